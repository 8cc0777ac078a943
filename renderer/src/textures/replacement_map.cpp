/*
 * Stores loaded replacement textures under a hash of pack index and path, and keeps a byte-limited
 * pool of those that may be dropped. A pooled texture sits on releasedList while its usage count
 * is zero and leaves it on first use; trimPool takes its victims from the back of that list.
 * usedBytes covers what is in use, cachedBytes all that is charged. Removed textures are handed to
 * the caller's deferred list instead of being destroyed here.
 */
#include "qx64/textures/replacement_map.hpp"

#include <xxhash.h>

#include <cstring>

#include "qx64/textures/texture_cache.hpp"

namespace QX64 {

std::uint64_t ReplacementMap::key(std::uint32_t packIndex, const std::string& relativePath) {
    // The pack index goes first as four bytes, lowest first, so equal paths in different packs
    // give different input: pack 1 with "a.png" hashes 01 00 00 00 and then the five path bytes.
    std::vector<std::uint8_t> bytes(4 + relativePath.size());
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(packIndex >> (8 * i));
    std::memcpy(bytes.data() + 4, relativePath.data(), relativePath.size());
    return XXH3_64bits(bytes.data(), bytes.size());
}

void ReplacementMap::addLoadedTexture(std::unique_ptr<Texture> texture, std::uint32_t packIndex,
                                      const std::string& relativePath, bool pooled,
                                      std::vector<std::unique_ptr<Texture>>& deferred) {
    const std::uint64_t k = key(packIndex, relativePath);
    auto it = loadedTextures.find(k);
    if (it != loadedTextures.end()) {
        LoadedTexture& old = it->second;
        // The old entry's list node, reverse lookup and byte charges are undone while old.texture
        // still owns the pointer, because the move below leaves it null.
        if (old.pooled) {
            textureToEntry.erase(old.texture.get());
            if (old.usageCount == 0) releasedList.erase(old.releasedPosition);
            else usedBytes -= old.texture->memorySize;
            cachedBytes -= old.texture->memorySize;
        }
        deferred.push_back(std::move(old.texture));
        loadedTextures.erase(it);
    }
    LoadedTexture entry;
    entry.packIndex = packIndex;
    entry.relativePath = relativePath;
    entry.pooled = pooled;
    Texture* raw = texture.get();
    entry.texture = std::move(texture);
    if (pooled) {
        // A new pooled texture starts unused, so trimPool may take it until addUsage is called.
        releasedList.push_front(raw);
        entry.releasedPosition = releasedList.begin();
        textureToEntry[raw] = k;
        cachedBytes += raw->memorySize;
    }
    loadedTextures.emplace(k, std::move(entry));
}

Texture* ReplacementMap::getFromRelativePath(std::uint32_t packIndex, const std::string& relativePath) const {
    const auto it = loadedTextures.find(key(packIndex, relativePath));
    return it == loadedTextures.end() ? nullptr : it->second.texture.get();
}

bool ReplacementMap::isPooled(const Texture* texture) const { return textureToEntry.count(texture) != 0; }

void ReplacementMap::addUsage(const Texture* texture) {
    const auto found = textureToEntry.find(texture);
    if (found == textureToEntry.end()) return;
    LoadedTexture& entry = loadedTextures.at(found->second);
    if (entry.usageCount++ == 0) {
        releasedList.erase(entry.releasedPosition);
        entry.releasedPosition = releasedList.end();
        usedBytes += entry.texture->memorySize;
    }
}

void ReplacementMap::removeUsage(const Texture* texture) {
    const auto found = textureToEntry.find(texture);
    if (found == textureToEntry.end()) return;
    LoadedTexture& entry = loadedTextures.at(found->second);
    if (entry.usageCount == 0) return;
    if (--entry.usageCount == 0) {
        // The front marks the most recent release, so trimPool reaches this texture last.
        releasedList.push_front(entry.texture.get());
        entry.releasedPosition = releasedList.begin();
        usedBytes -= entry.texture->memorySize;
    }
}

void ReplacementMap::trimPool(std::vector<std::unique_ptr<Texture>>& deferred) {
    // Textures in use are not on the list, so cachedBytes can stay above the limit. With a limit
    // of 100, 130 cached and released textures of 20 and 15 at the back, both go and the total
    // ends at 95.
    while (cachedBytes > poolMaxSize && !releasedList.empty()) {
        Texture* texture = releasedList.back();
        releasedList.pop_back();
        const std::uint64_t k = textureToEntry.at(texture);
        LoadedTexture& entry = loadedTextures.at(k);
        if (entry.packIndex < streamedPaths.size()) streamedPaths[entry.packIndex].erase(entry.relativePath);
        cachedBytes -= texture->memorySize;
        textureToEntry.erase(texture);
        deferred.push_back(std::move(entry.texture));
        loadedTextures.erase(k);
    }
}

void ReplacementMap::clear(std::vector<std::unique_ptr<Texture>>& deferred) {
    for (auto& [k, entry] : loadedTextures) deferred.push_back(std::move(entry.texture));
    for (auto& [path, lowMip] : lowMipTextures) deferred.push_back(std::move(lowMip.texture));
    loadedTextures.clear();
    textureToEntry.clear();
    releasedList.clear();
    lowMipTextures.clear();
    directories.clear();
    hashVersionsInUse.clear();
    pathIndex.clear();
    singleDirectoryMode = false;
    usedBytes = 0;
    cachedBytes = 0;
}

void ReplacementMap::removeUnusedEntries() {
    std::vector<ReplacementTexture> kept;
    for (ReplacementTexture& t : database.textures) {
        bool used = !t.path.empty();
        if (!used && !resolvedPaths.empty()) {
            const auto it = resolvedPaths[0].find(ReplacementDatabase::stringToHash(t.hashes.qx64));
            used = it != resolvedPaths[0].end() && !it->second.relativePath.empty();
        }
        if (used) kept.push_back(std::move(t));
    }
    database.textures = std::move(kept);
    // The kept entries have moved to new positions, so the index is rebuilt.
    database.buildHashIndex();
}

}  // namespace QX64
