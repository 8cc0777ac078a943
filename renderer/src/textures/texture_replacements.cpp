// The texture cache's side of texture packs: loading and clearing packs, matching cached
// textures against them, the replacement pool and single-folder editing.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>

#include "qx64/app/ui_hooks.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/textures/dds.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "qx64/textures/tmem_hash.hpp"
#include "qx64/textures/utilities.hpp"
#include "tarvo/json_reader.hpp"

namespace QX64 {

namespace fs = std::filesystem;

namespace {

constexpr const char* DatabaseFileName = "qx64.json";
// Sizes the hash table in matchReplacement, which also takes a texture's own hash as the hash of
// this version. It therefore has to stay equal to the version TextureManager names textures with.
constexpr std::uint32_t NewestHashVersion = 5;
// Preload progress goes to the log at most this often (in images).
constexpr std::uint32_t ProgressLogStep = 256;

// Atomic, so the hook can be set or cleared on one thread while a load on another reports
// progress.
std::atomic<UITexturePackProgressHook> g_texturePackProgress{nullptr};

// Gives the path as UTF-8 on every platform, where path::string() would use the platform's narrow
// encoding.
std::string pathText(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace

void setUITexturePackProgressHook(UITexturePackProgressHook hook) { g_texturePackProgress.store(hook); }
UITexturePackProgressHook getUITexturePackProgressHook() { return g_texturePackProgress.load(); }

// Both receivers are called, first the cache's own callback, then the UI hook. The hook is read
// once into a local, so clearing it between the test and the call cannot lead to a call through
// null. During a pack load this runs with replacementMutex and textureMapMutex held, so a receiver
// must not wait on a thread that needs either.
void TextureCache::reportReplacementProgress(std::uint32_t loaded, std::uint32_t total) {
    if (replacementProgress) replacementProgress(loaded, total);
    if (UITexturePackProgressHook hook = getUITexturePackProgressHook()) hook(loaded, total);
}

// The names have a mutex of their own, so a log line can name a pack whether or not the caller
// holds textureMapMutex, as addReplacement does. An index past the list gives its number, such as
// "#3".
std::string TextureCache::packName(std::uint32_t packIndex) {
    std::lock_guard lock(packNamesMutex);
    return packIndex < packNames.size() ? packNames[packIndex] : "#" + std::to_string(packIndex);
}

// Reads from streamSource when one is set and otherwise from the loaded packs. It takes no map
// lock, so the packs must stay in place while stream threads run; clearReplacements waits for
// those threads before it drops them. A pack index that is not loaded fails silently, and other
// failures are logged with their reason.
bool TextureCache::loadPackFile(std::uint32_t packIndex, const std::string& relativePath,
                                std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::string error;
    if (streamSource != nullptr) {
        const std::uint64_t size = streamSource->fileSize(packIndex, relativePath);
        if (size == 0) {
            error = "absent or empty";
        } else if (size > MaxReplacementTextureBytes) {
            error = "too large: " + std::to_string(size) + " bytes, at most " +
                    std::to_string(MaxReplacementTextureBytes) + " allowed";
        } else {
            // The source fills a buffer that already has the file's size; on failure it is
            // emptied, so no partly read image reaches the caller.
            bytes.resize(static_cast<std::size_t>(size));
            if (streamSource->loadFile(packIndex, relativePath, bytes)) return true;
            bytes.clear();
            error = "could not be read";
        }
    } else {
        auto& packs = textureMap.replacementMap.packs;
        if (packIndex >= packs.size() || !packs[packIndex]) return false;
        // An image file is never larger than the upload it makes; the data is sized by what it
        // really holds, whatever an archive's directory claims.
        if (packs[packIndex]->read(relativePath, MaxReplacementTextureBytes, bytes, error)) {
            if (!bytes.empty()) return true;
            error = "empty file";
        }
    }
    std::fprintf(stderr, "QX64: texture pack %s: %s not read: %s\n", packName(packIndex).c_str(),
                 tarvo::quote_bytes(relativePath).c_str(), error.c_str());
    return false;
}

std::uint64_t TextureCache::getAverageStreamLoadTime() {
    std::lock_guard lock(streamStatsMutex);
    // With nothing loaded yet the average is 0, which also keeps the division away from a count of
    // 0.
    return streamLoadTimeTotal_ == 0 || streamLoadCount_ == 0 ? 0 : streamLoadTimeTotal_ / streamLoadCount_;
}

// Takes the lock that a pack load holds from start to end, so the callback cannot be swapped in
// the middle of a load.
void TextureCache::setReplacementProgress(ReplacementProgress progress) {
    std::lock_guard lock(replacementMutex);
    replacementProgress = std::move(progress);
}

// Opens the packs in the order of the list, so that a pack's index is also its index in
// `directories`. The first path that cannot be opened fails the whole call, since leaving one out
// would shift the indexes after it.
bool TextureCache::openPacks(const std::vector<ReplacementDirectory>& directories,
                             std::vector<std::unique_ptr<FileSystem>>& packs, bool& singleDirectory) {
    singleDirectory = false;
    for (const ReplacementDirectory& directory : directories) {
        std::error_code ec;
        const fs::file_status status = fs::status(directory.path, ec);
        if (!ec && fs::is_regular_file(status)) {
            auto zip = FileSystemZip::create(directory.path, directory.basePath);
            if (!zip) {
                std::fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
                return false;
            }
            packs.push_back(std::move(zip));
            continue;
        }
        if (!ec && !fs::is_directory(status)) {
            std::fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return false;
        }
        // A missing path or a folder: asked again, since a folder may have gone meanwhile.
        const fs::file_status again = fs::status(directory.path, ec);
        if (ec || !fs::exists(again)) {
            std::fprintf(stderr, ec && ec != std::errc::no_such_file_or_directory
                                     ? "Failed to load file system as a directory for replacements.\n"
                                     : "Failed to identify what type of filesystem the path is.\n");
            return false;
        }
        if (!fs::is_directory(again)) {
            std::fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return false;
        }
        packs.push_back(std::make_unique<FileSystemDirectory>(directory.path));
        // True just for a lone folder. A lone archive leaves it false, and the editing functions
        // then refuse to work.
        singleDirectory = directories.size() == 1;
    }
    return true;
}

// Replaces all loaded packs with those of the list. The old ones are cleared before the new ones
// are opened, so a path that fails to open returns false with no pack loaded. A pack whose
// database is missing or refused keeps its index and simply has no replacements. An empty list
// clears everything and succeeds.
bool TextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    std::lock_guard replacementLock(replacementMutex);
    // Takes replacementMutex again on this same thread, so that mutex has to be a recursive one.
    // It runs before textureMapMutex is taken here, because it waits for the stream threads.
    clearReplacements();
    std::lock_guard mapLock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    map.directories = directories;

    std::vector<std::unique_ptr<FileSystem>> packs;
    bool singleDirectory = false;
    if (!openPacks(directories, packs, singleDirectory)) return false;
    map.singleDirectoryMode = singleDirectory;
    // The edited pack's new replacements may come from a folder beside it.
    if (singleDirectory)
        if (auto* folder = dynamic_cast<FileSystemDirectory*>(packs.front().get())) folder->siblingFolders = true;

    const std::size_t count = packs.size();
    std::vector<ReplacementResolvedPaths> resolvedPaths(count);
    std::vector<std::uint32_t> packHashVersions(count, 0);
    std::vector<ReplacementPathSet> streamedPaths(count);
    std::set<std::uint32_t> versions;
    std::vector<std::unique_ptr<varne::RenderBuffer>> lowMipUploads;
    std::uint64_t lowMipBytes = 0;
    const bool gpu = copyWorker != nullptr;
    // One recording takes the low-mip copies of all packs. It is begun before the loop and ended
    // after it, even if no pack adds anything.
    if (gpu) copyWorker->commandList->begin();
    // Last pack first, the same order in which matchReplacement searches them.
    for (std::size_t n = count; n-- > 0;) {
        FileSystem& pack = *packs[n];
        const auto index = static_cast<std::uint32_t>(n);
        // The choice yields a temporary string, which the reference keeps alive for this pass of
        // the loop.
        const std::string& name = directories[n].name.empty() ? pathText(directories[n].path) : directories[n].name;
        if (pack.getSize(DatabaseFileName) > 0) {
            std::vector<std::uint8_t> bytes;
            std::string error;
            nlohmann::json document;
            if (!pack.read(DatabaseFileName, MaxPackDatabaseBytes, bytes, error)) {
                std::fprintf(stderr, "QX64: texture pack %s: %s not read: %s\n", name.c_str(), DatabaseFileName,
                             error.c_str());
            } else if (!tarvo::parse_json_bytes(bytes, document, error, std::string(DatabaseFileName) + " of " + name)) {
                std::fprintf(stderr, "JSON parsing error: %s\n", error.c_str());
            } else {
                // Swapping with an empty vector gives the file's memory back before the database
                // is built; clear() would keep it allocated.
                std::vector<std::uint8_t>().swap(bytes);
                try {
                    ReplacementDatabase db = ReplacementDatabase::fromJSON(document);
                    if (db.configuration.hashVersion <= NewestHashVersion) {
                        db.resolvePaths(pack, index, resolvedPaths[n], streamedPaths[n]);
                        packHashVersions[n] = db.configuration.hashVersion;
                        // A set, so packs of the same version add it once and matchReplacement
                        // computes one hash per version and texture.
                        versions.insert(db.configuration.hashVersion);
                        // Moved out last, because the version above is still read from it. The
                        // database is kept just for the single folder, where it can be edited and
                        // saved.
                        if (singleDirectory) map.database = std::move(db);
                    } else {
                        std::fprintf(stderr,
                                     "QX64: texture pack %s: %s refused: hash version %u is newer than this program "
                                     "reads (at most %u)\n",
                                     name.c_str(), DatabaseFileName, db.configuration.hashVersion, NewestHashVersion);
                    }
                } catch (const nlohmann::json::exception& e) {
                    // A value the database cannot hold (a version past its field, a wrong type):
                    // the pack's replacements are refused, the value and the reason named.
                    std::fprintf(stderr, "JSON parsing error: %s of %s: %s\n", DatabaseFileName, name.c_str(),
                                 e.what());
                }
            }
        }
        if (const std::uint64_t size = pack.getSize(LowMipCacheFileName); size > 0) {
            // A folder's cache is mapped; an archive's is read out of the archive, sized by what
            // it really inflates to. Either way it is copied whole into one upload buffer, so
            // it is held to a limit.
            MappedFile mapped;
            // `mapped` and `bytes` are declared out here because `file` is just a view into one of
            // them and has to stay valid until the cache is loaded.
            std::vector<std::uint8_t> bytes;
            std::span<const std::uint8_t> file;
            std::string error;
            auto* folder = dynamic_cast<FileSystemDirectory*>(&pack);
            if (folder != nullptr) {
                if (size > MaxLowMipCacheBytes) {
                    error = "too large: " + std::to_string(size) + " bytes, at most " +
                            std::to_string(MaxLowMipCacheBytes) + " allowed";
                } else if (mapped.open(folder->hostPath(LowMipCacheFileName))) {
                    // Checked again on the mapping itself, as the file can have grown since its
                    // size was asked for.
                    if (static_cast<std::uint64_t>(mapped.size()) <= MaxLowMipCacheBytes)
                        file = std::span<const std::uint8_t>(mapped.data(), static_cast<std::size_t>(mapped.size()));
                    else
                        error = "grew past the limit of " + std::to_string(MaxLowMipCacheBytes) + " bytes";
                }
            } else if (pack.read(LowMipCacheFileName, MaxLowMipCacheBytes, bytes, error)) {
                file = bytes;
            }
            if (!error.empty()) {
                std::fprintf(stderr, "QX64: texture pack %s: %s not read: %s\n", name.c_str(), LowMipCacheFileName,
                             error.c_str());
            }
            // The upload buffers stay in this list until the copies have been executed and waited
            // for, because the GPU reads from them until then.
            lowMipUploads.emplace_back();
            if (!file.empty() && !loadLowMipCache(gpu ? copyWorker->device : nullptr,
                                                  gpu ? copyWorker->commandList.get() : nullptr, file,
                                                  lowMipUploads.back(), map.lowMipTextures, lowMipBytes)) {
                std::fprintf(stderr, "Failed to load low mip cache.\n");
            }
        }
        std::fprintf(stderr, "QX64: texture pack %s: %zu replacements, %zu to preload\n", name.c_str(),
                     resolvedPaths[n].size(), streamedPaths[n].size());
    }
    if (gpu) {
        copyWorker->commandList->end();
        // Without a placeholder there is nothing to copy, and the ended list is not submitted.
        if (!map.lowMipTextures.empty()) {
            copyWorker->execute();
            copyWorker->wait();
            // The placeholders are made readable at once, on the direct queue.
            std::vector<varne::RenderTextureBarrier> barriers;
            for (auto& [path, lowMip] : map.lowMipTextures) {
                if (lowMip.texture && lowMip.texture->texture && !lowMip.transitioned) {
                    barriers.push_back({lowMip.texture->texture.get(), varne::RenderTextureLayout::SHADER_READ});
                    // applyReplacement does not show a placeholder that has a GPU texture until
                    // this is set.
                    lowMip.transitioned = true;
                }
            }
            if (!barriers.empty()) {
                RenderWorkerExecution execution(directWorker);
                directWorker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS_AND_COMPUTE, nullptr, 0,
                                                    barriers.data(), static_cast<std::uint32_t>(barriers.size()));
            }
        }
    }
    map.usedBytes += lowMipBytes;
    map.cachedBytes += lowMipBytes;
    map.hashVersionsInUse.assign(versions.begin(), versions.end());
    // The packs have to be in the map before the preloads are queued below, since loadPackFile
    // looks them up there; a stream thread that came earlier would find no pack and fail its
    // image.
    map.packs = std::move(packs);
    map.resolvedPaths = std::move(resolvedPaths);
    map.packHashVersions = std::move(packHashVersions);
    map.streamedPaths = std::move(streamedPaths);
    map.pathIndex.assign(count, {});
    {
        std::lock_guard lock(packNamesMutex);
        packNames.clear();
        for (const ReplacementDirectory& directory : directories)
            packNames.push_back(directory.name.empty() ? pathText(directory.path) : directory.name);
    }

    // Reset before the requests are queued, or preloads that finish quickly would be missing from
    // the totals logged at the end.
    preloadsLoaded.store(0, std::memory_order_relaxed);
    preloadsRefused.store(0, std::memory_order_relaxed);
    std::uint32_t preloads = 0;
    {
        std::lock_guard lock(streamMutex);
        for (std::size_t j = 0; j < count; ++j) {
            // resolvePaths filled these sets with the images to preload. applyReplacement later
            // adds to the same sets, so a preloaded image is not requested a second time.
            for (const std::string& path : map.streamedPaths[j]) {
                streamQueue.push_back({static_cast<std::uint32_t>(j), path, true});
                ++preloads;
            }
        }
    }
    reportReplacementProgress(0, preloads);
    if (preloads > 0) {
        streamQueueChanged.notify_all();
        // Both locks taken above are still held during this wait, so a stream thread must be able
        // to finish a preload without replacementMutex or textureMapMutex; needing either would
        // hang the load.
        waitForPreloads(preloads);
    }
    // What became a texture, and what was refused (each with its own line).
    std::fprintf(stderr,
                 "QX64: texture packs loaded: %zu packs, %u images preloaded, %u refused, %zu low-mip placeholders\n",
                 count, preloadsLoaded.load(std::memory_order_relaxed), preloadsRefused.load(std::memory_order_relaxed),
                 map.lowMipTextures.size());
    // Drops matches still queued and matches all cached textures afresh. It comes after the
    // preloads, so their images can be shown at once.
    checkReplacements(true, 0);
    return true;
}

// Polls the stream queue until it is empty and no thread is at work. An image counts as done once
// it leaves the queue, so with 300 of 1000 left it reports 700, and those being decoded are
// already counted; an empty queue alone is therefore not the end.
void TextureCache::waitForPreloads(std::uint32_t total) {
    std::uint32_t reported = 0;
    for (;;) {
        std::size_t left;
        bool idle;
        {
            // Queue length and activity are read under one lock, so that both describe the same
            // moment.
            std::lock_guard lock(streamMutex);
            left = streamQueue.size();
            idle = activeStreamThreads <= 0;
            // With no stream threads nobody would empty the queue, and the loop would not end.
            if (streamThreads.empty()) return;
        }
        // The queue's length is capped at the total, so requests beyond the preloads cannot make
        // the subtraction wrap.
        const auto loaded = static_cast<std::uint32_t>(total - std::min<std::size_t>(left, total));
        // Reports when the count has changed and either 256 more images are done, the threads are
        // idle or the total is reached. A pack of 1000 images thus gives a handful of reports and
        // not one per millisecond.
        if (loaded != reported && (idle || loaded - reported >= ProgressLogStep || loaded == total)) {
            reported = loaded;
            reportReplacementProgress(loaded, total);
            if (total >= ProgressLogStep) std::fprintf(stderr, "QX64: preloading: %u of %u images done\n", loaded, total);
        }
        if (idle && left == 0) break;
        sleepMilliseconds(1);
    }
    if (reported != total) reportReplacementProgress(total, total);
}

bool TextureCache::loadReplacementDirectory(const ReplacementDirectory& directory) {
    return loadReplacementDirectories({directory});
}

// Takes everything the packs brought out of the cache, in a fixed order: stream threads first,
// then what waits for the upload thread, then the slots, and last the map that owns the images.
void TextureCache::clearReplacements() {
    std::lock_guard replacementLock(replacementMutex);
    // Has to come before textureMapMutex is taken and the packs go, as the stream threads read
    // from the packs without a lock.
    waitForStreamThreads(true);
    {
        std::lock_guard lock(streamStatsMutex);
        streamLoadTimeTotal_ = 0;
        streamLoadCount_ = 0;
    }
    std::vector<LoadedReplacement> dropped;
    {
        std::lock_guard lock(uploadMutex);
        // Taken out under uploadMutex and disposed of later under textureMapMutex.
        // checkReplacements takes uploadMutex while textureMapMutex is held, so nesting the two
        // the other way round here could deadlock.
        dropped = std::move(pendingLoadedReplacements);
        // A moved-from vector may hold anything valid, so it is emptied explicitly.
        pendingLoadedReplacements.clear();
        pendingReplacements.clear();
    }
    waitingReplacements.clear();
    std::lock_guard lock(textureMapMutex);
    for (LoadedReplacement& loaded : dropped) {
        if (loaded.texture) textureMap.deferredDeletions.push_back(std::move(loaded.texture));
    }
    ReplacementMap& map = textureMap.replacementMap;
    for (auto& set : map.streamedPaths) set.clear();
    for (std::uint32_t slot = 0; slot < textureMap.slotCount(); ++slot) {
        // Slots hold plain pointers to replacement textures, so they are reset before map.clear()
        // gives those textures up.
        if (textureMap.replacements[slot] != nullptr) textureMap.replace(textureMap.hashes[slot], nullptr, false, false);
    }
    map.clear(textureMap.deferredDeletions);
    // While lockCounter is above 0 the textures stay in deferredDeletions and are freed later, as
    // they may still be in use.
    if (lockCounter == 0) textureMap.freeDeferredDeletions();
}

// Adds at most one match for the texture, from the last pack that lists it. A nonzero `onlyHash`
// is compared with the texture's hash in the pack's own version, the number under which that pack
// lists it. The caller holds textureMapMutex.
void TextureCache::matchReplacement(std::uint64_t hash, const Texture& texture,
                                    std::vector<ReplacementResolvedPath>& out, std::uint64_t onlyHash) {
    const ReplacementMap& map = textureMap.replacementMap;
    std::array<std::uint64_t, NewestHashVersion + 1> hashes{};
    // Zero-filled to the full 4096 bytes of TMEM, so hashTMEM can read anywhere in it even when
    // the texture kept fewer bytes.
    std::array<std::uint8_t, 4096> tmem{};
    const bool hasTMEM = texture.decodeTMEM && !texture.bytesTMEM.empty();
    if (hasTMEM) std::copy_n(texture.bytesTMEM.begin(), std::min<std::size_t>(4096, texture.bytesTMEM.size()), tmem.begin());
    for (const std::uint32_t v : map.hashVersionsInUse) {
        if (v > NewestHashVersion) continue;
        // The texture's own hash is that of the newest version, so just older ones are computed.
        // With versions 1 and 5 in use, hashes[1] comes from hashTMEM, hashes[5] is `hash` and the
        // rest stay 0. Without TMEM bytes there is nothing to hash again, and the texture's own
        // hash serves for all versions.
        hashes[v] = (!hasTMEM || v == NewestHashVersion)
                        ? hash
                        : hashTMEM(tmem.data(), texture.loadTile, static_cast<std::uint16_t>(texture.width),
                                   static_cast<std::uint16_t>(texture.height), texture.tlut, v);
    }
    // From the last pack to the first, returning at the first hit, so a later pack in the list
    // overrides an earlier one.
    for (std::size_t n = map.resolvedPaths.size(); n-- > 0;) {
        const std::uint32_t version = n < map.packHashVersions.size() ? map.packHashVersions[n] : 0;
        const std::uint64_t h = hashes[std::min<std::uint32_t>(version, NewestHashVersion)];
        // 0 is no hash: every version not in use reads as 0, and so does an entry without one.
        if (h == 0 || (onlyHash != 0 && onlyHash != h)) continue;
        const auto it = map.resolvedPaths[n].find(h);
        if (it == map.resolvedPaths[n].end()) continue;
        // The match names the slot by the texture's own hash: a pack of an older hash version
        // lists another number for the same texture.
        ReplacementResolvedPath match = it->second;
        match.hash = hash;
        out.push_back(std::move(match));
        return;
    }
}

// Queues matches for the upload thread and applies none itself. The caller must hold
// textureMapMutex, since the slots are read without locking here; uploadMutex is then taken inside
// it, the order that all code holding both has to follow. An `onlyHash` of 0 means no limit.
void TextureCache::checkReplacements(bool clearPending, std::uint64_t onlyHash) {
    {
        std::lock_guard lock(uploadMutex);
        if (clearPending) pendingReplacements.clear();
        for (std::uint32_t slot = 0; slot < textureMap.slotCount(); ++slot) {
            const Texture* texture = textureMap.textures[slot].get();
            if (texture == nullptr) continue;
            matchReplacement(textureMap.hashes[slot], *texture, pendingReplacements, onlyHash);
        }
        ++replacementChecksQueued;
    }
    // Notified after the lock is released, so the woken thread does not run straight into it.
    uploadsChanged.notify_all();
}

// Points the slot at its replacement. True means the image itself is shown; false means it is
// missing or still to be streamed, perhaps with a placeholder in the slot. Images to fetch are
// added to `requests` for the caller to queue.
bool TextureCache::applyReplacement(const ReplacementResolvedPath& resolved, std::vector<StreamRequest>& requests) {
    ReplacementMap& map = textureMap.replacementMap;
    const bool half = resolved.shift == ReplacementShift::Half;
    if (resolved.operation != ReplacementOperation::Stream) {
        // Stall and Preload images were loaded by this batch or earlier; no image (a file that
        // is missing or no picture) shows nothing. A stream still awaited for the slot is void.
        waitingReplacements.erase(resolved.hash);
        Texture* loaded = map.getFromRelativePath(resolved.packIndex, resolved.relativePath);
        if (loaded != nullptr) textureMap.replace(resolved.hash, loaded, half, map.isPooled(loaded));
        return loaded != nullptr;
    }
    if (Texture* loaded = map.getFromRelativePath(resolved.packIndex, resolved.relativePath)) {
        textureMap.replace(resolved.hash, loaded, half, map.isPooled(loaded));
        return true;
    }
    const auto lowMip = map.lowMipTextures.find(resolved.relativePath);
    // A placeholder can be shown in two cases: its GPU texture has been made readable, or it has
    // no GPU texture and so needs no transition. One with a texture not yet transitioned is passed
    // over.
    if (lowMip != map.lowMipTextures.end() && lowMip->second.texture && lowMip->second.transitioned) {
        textureMap.replace(resolved.hash, lowMip->second.texture.get(), half, false);
    } else if (lowMip != map.lowMipTextures.end() && lowMip->second.texture && !lowMip->second.texture->texture) {
        textureMap.replace(resolved.hash, lowMip->second.texture.get(), half, false);
    }
    // One image awaited per slot: a later match for the slot replaces an earlier one.
    waitingReplacements.insert_or_assign(resolved.hash, resolved);
    // insert() reports true just the first time a path is added, so two slots that share an image
    // lead to one request while both wait for it.
    if (resolved.packIndex < map.streamedPaths.size() &&
        map.streamedPaths[resolved.packIndex].insert(resolved.relativePath).second) {
        requests.push_back({resolved.packIndex, resolved.relativePath, false});
    }
    return false;
}

bool TextureCache::hasReplacement(std::uint64_t hash) {
    std::lock_guard lock(textureMapMutex);
    const ReplacementMap& map = textureMap.replacementMap;
    for (std::size_t n = map.resolvedPaths.size(); n-- > 0;) {
        if (map.resolvedPaths[n].count(hash) != 0) return true;
    }
    return false;
}

// Returns a copy made under the lock, so the caller can read it while packs are loaded or cleared.
std::vector<ReplacementDirectory> TextureCache::replacementDirectories() {
    std::lock_guard lock(textureMapMutex);
    return textureMap.replacementMap.directories;
}

ReplacementDatabase TextureCache::replacementDatabase() {
    std::lock_guard lock(textureMapMutex);
    return textureMap.replacementMap.database;
}

bool TextureCache::replacementSingleDirectoryMode() {
    std::lock_guard lock(textureMapMutex);
    return textureMap.replacementMap.singleDirectoryMode;
}

// Adds or changes one replacement in the single folder being edited: loads the image if needed,
// enters it in the database and the resolved paths, and queues the match. True means it is queued;
// the slot changes when the upload thread gets to it. If the file cannot be read or decoded,
// neither database nor paths are touched.
bool TextureCache::addReplacement(std::uint64_t hash, const std::string& path, ReplacementShift shift) {
    {
        std::lock_guard lock(textureMapMutex);
        // An early refusal that saves the waiting below. The lock is let go again, so the mode is
        // tested once more when it is retaken.
        if (!textureMap.replacementMap.singleDirectoryMode) return false;
    }
    // Waited for before the replacement lock: the upload thread needs that lock to drain.
    waitForStreamThreads(false);
    {
        std::unique_lock lock(uploadMutex);
        uploadsDrained.wait(lock, [&] { return pendingUploads.empty(); });
    }
    // Held so that the upload thread neither records on the copy worker nor applies matches
    // while the file is loaded here.
    std::lock_guard replacementLock(replacementMutex);
    std::lock_guard mapLock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectoryMode || map.packs.empty()) return false;
    std::vector<std::uint8_t> bytes;
    std::string error;
    // Read even if the image is already loaded, so a path that cannot be read is refused in either
    // case.
    if (!map.packs[0]->read(path, MaxReplacementTextureBytes, bytes, error)) {
        std::fprintf(stderr, "QX64: texture pack %s: %s not read: %s\n", packName(0).c_str(),
                     tarvo::quote_bytes(path).c_str(), error.c_str());
        return false;
    }
    std::string normalized = path;
    // Loaded images are found by their path with forward slashes, so ui\logo.png and ui/logo.png
    // count as one.
    std::replace(normalized.begin(), normalized.end(), '\\', '/');

    const bool alreadyLoaded = map.getFromRelativePath(0, normalized) != nullptr;
    std::unique_ptr<Texture> texture;
    if (!alreadyLoaded) {
        // Declared outside the recording, so the buffer outlives execute() and wait(), during
        // which the GPU copies from it.
        std::unique_ptr<varne::RenderBuffer> upload;
        if (copyWorker != nullptr) {
            copyWorker->commandList->begin();
            texture = loadReplacementImage(copyWorker->device, copyWorker->commandList.get(), 0, path, bytes, upload,
                                           nullptr, nullptr);
            // Ended even when no texture came out, so that the next begin() finds a closed list;
            // it is executed just on success.
            copyWorker->commandList->end();
            if (texture) {
                copyWorker->execute();
                copyWorker->wait();
            }
        } else {
            texture = loadReplacementImage(nullptr, nullptr, 0, path, bytes, upload, nullptr, nullptr);
        }
        if (!texture) return false;
    }

    ReplacementTexture entry;
    // The database stores the path without its known extension, while the resolved path below
    // keeps it.
    entry.path = ReplacementDatabase::removeKnownExtension(normalized);
    entry.hashes.qx64 = ReplacementDatabase::hashToString(hash);
    entry.operation = ReplacementOperation::Auto;
    entry.shift = shift;
    map.database.addReplacement(entry);

    ReplacementResolvedPath resolved;
    resolved.packIndex = 0;
    resolved.hash = hash;
    resolved.relativePath = normalized;
    // The database's own value is kept beside the resolved one, because what Auto resolves to
    // changes with the configuration's default.
    resolved.databaseOperation = ReplacementOperation::Auto;
    resolved.operation = map.database.resolveOperation(normalized, ReplacementOperation::Auto);
    resolved.databaseShift = shift;
    resolved.shift = map.database.resolveShift(normalized, shift);
    if (map.resolvedPaths.empty()) map.resolvedPaths.resize(1);
    map.resolvedPaths[0][hash] = resolved;
    {
        std::lock_guard lock(uploadMutex);
        if (alreadyLoaded) {
            pendingReplacements.push_back(resolved);
        } else {
            // The texture and its match are queued under one hold of uploadMutex, so the upload
            // thread cannot take the match without the image it needs.
            pendingLoadedReplacements.push_back({std::move(texture), 0, normalized, false});
            if (map.pathIndex.empty()) map.pathIndex.resize(1);
            map.pathIndex[0][normalized] = resolved;
            pendingReplacements.push_back(resolved);
        }
    }
    uploadsChanged.notify_all();
    return true;
}

// Changes what entries without an operation of their own resolve to, then resolves the folder's
// paths again and queues a match for all cached textures. Matches already pending are kept.
void TextureCache::setReplacementDefaultOperation(ReplacementOperation operation) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectoryMode) return;
    map.database.configuration.defaultOperation = operation;
    if (!map.resolvedPaths.empty()) map.database.resolveOperations(map.resolvedPaths[0]);
    checkReplacements(false, 0);
}

void TextureCache::setReplacementDefaultShift(ReplacementShift shift) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectoryMode) return;
    map.database.configuration.defaultShift = shift;
    // Resolved before the check below, because matchReplacement copies the shift out of these
    // entries.
    if (!map.resolvedPaths.empty()) map.database.resolveShifts(map.resolvedPaths[0]);
    checkReplacements(false, 0);
}

void TextureCache::setReplacementOperation(std::uint64_t hash, ReplacementOperation operation) {
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.singleDirectoryMode) return;
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    // An empty hash text means the database has no entry for this hash, and none is created here.
    if (entry.hashes.qx64.empty()) return;
    entry.operation = operation;
    updateReplacement(hash, entry);
}

void TextureCache::setReplacementShift(std::uint64_t hash, ReplacementShift shift) {
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.singleDirectoryMode) return;
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    if (entry.hashes.qx64.empty()) return;
    // The entry is a copy, so its path and operation go back unchanged with the new shift.
    entry.shift = shift;
    updateReplacement(hash, entry);
}

// Brings the database entry and its resolved path into line, then matches this hash alone. The
// relative path stays as it was, so the same image file is used. The caller holds textureMapMutex.
void TextureCache::updateReplacement(std::uint64_t hash, const ReplacementTexture& entry) {
    ReplacementMap& map = textureMap.replacementMap;
    map.database.addReplacement(entry);
    if (!map.resolvedPaths.empty()) {
        const auto it = map.resolvedPaths[0].find(hash);
        if (it != map.resolvedPaths[0].end()) {
            it->second.databaseOperation = entry.operation;
            it->second.databaseShift = entry.shift;
            it->second.operation = map.database.resolveOperation(it->second.relativePath, entry.operation);
            it->second.shift = map.database.resolveShift(it->second.relativePath, entry.shift);
        }
    }
    checkReplacements(false, hash);
}

void TextureCache::removeUnusedEntriesFromDatabase() {
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.singleDirectoryMode) return;
    textureMap.replacementMap.removeUnusedEntries();
}

// Writes the database beside the old one and swaps them by renaming: qx64.json.new is completed
// first, qx64.json becomes qx64.json.old, and the new file takes its name. A failed write thus
// leaves the current database alone, and a failed last rename leaves it as .old.
bool TextureCache::saveReplacementDatabase() {
    std::lock_guard lock(textureMapMutex);
    const ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectoryMode || map.directories.empty()) return false;
    const fs::path folder = map.directories[0].path;
    const fs::path file = folder / DatabaseFileName;
    const fs::path newFile = folder / (std::string(DatabaseFileName) + ".new");
    const fs::path oldFile = folder / (std::string(DatabaseFileName) + ".old");
    {
        // The stream lives in this block so that the file is closed before it is renamed; Windows
        // does not rename a file that is open this way.
        std::ofstream out(newFile);
        if (!out) return false;
        try {
            // dump() throws on a string that is not valid UTF-8, which a path in the database can
            // be.
            out << map.database.toJSON().dump(4) << "\n";
        } catch (const nlohmann::json::exception& e) {
            std::fprintf(stderr, "JSON writing error: %s\n", e.what());
            // Closed before the removal, for the same reason as before the renaming.
            out.close();
            std::error_code ignored;
            fs::remove(newFile, ignored);
            return false;
        }
        // Pushes out buffered bytes so that a full disk shows up as an error here, before the good
        // file is moved aside.
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    // On a first save there is no file to move aside and the new one is renamed directly. Each
    // later step runs just while `ec` is clear, so a failed removal or rename stops the swap.
    if (fs::exists(file, ec)) {
        if (fs::exists(oldFile, ec)) fs::remove(oldFile, ec);
        if (!ec) fs::rename(file, oldFile, ec);
    }
    if (!ec) fs::rename(newFile, file, ec);
    if (ec) {
        std::fprintf(stderr, "%s\n", ec.message().c_str());
        return false;
    }
    return true;
}

// Sets the limit alone; nothing is evicted by this call.
void TextureCache::setReplacementPoolMaxSize(std::uint64_t bytes) {
    std::lock_guard lock(textureMapMutex);
    textureMap.replacementMap.poolMaxSize = bytes;
}

// The three figures are read under one lock, so they belong to the same moment.
void TextureCache::getReplacementPoolStats(std::uint64_t& used, std::uint64_t& cached, std::uint64_t& limit) {
    std::lock_guard lock(textureMapMutex);
    used = textureMap.replacementMap.usedBytes;
    cached = textureMap.replacementMap.cachedBytes;
    limit = textureMap.replacementMap.poolMaxSize;
}

}  // namespace QX64
