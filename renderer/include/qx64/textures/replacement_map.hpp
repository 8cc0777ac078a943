#pragma once
// The loaded texture packs: their file systems, resolved paths and hash versions, the
// replacement images loaded from them (a size-limited pool of those loaded on demand), the
// low-mip placeholders, and the editable database of a single loaded folder. Guarded by the
// texture cache's texture-map lock.

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qx64/textures/file_system.hpp"
#include "qx64/textures/low_mip_cache.hpp"
#include "qx64/textures/replacement_database.hpp"

namespace QX64 {

struct Texture;

// A pack location: a folder or an archive, the folder inside an archive that serves as the
// pack's root (empty for its root), and a name for messages (the mod id).
struct ReplacementDirectory {
    std::filesystem::path path;
    std::string basePath;
    std::string name{};
    bool operator==(const ReplacementDirectory&) const = default;
};

struct ReplacementMap {
    struct LoadedTexture {
        std::uint32_t packIndex = 0;
        std::string relativePath;
        std::unique_ptr<Texture> texture;
        std::uint32_t usageCount = 0;
        bool pooled = false;
        std::list<Texture*>::iterator releasedPosition;
    };

    // The key of a loaded replacement: XXH3-64 of the little-endian pack index and the path.
    static std::uint64_t key(std::uint32_t packIndex, const std::string& relativePath);

    // Enters (or overwrites, the old texture going to `deferred`) a loaded file. A pooled one
    // goes to the front of the released list and is charged to `cachedBytes`.
    void addLoadedTexture(std::unique_ptr<Texture> texture, std::uint32_t packIndex, const std::string& relativePath,
                          bool pooled, std::vector<std::unique_ptr<Texture>>& deferred);
    Texture* getFromRelativePath(std::uint32_t packIndex, const std::string& relativePath) const;
    bool isPooled(const Texture* texture) const;
    // Called for pooled replacements as slots start and stop showing them.
    void addUsage(const Texture* texture);
    void removeUsage(const Texture* texture);
    // Evicts released pooled replacements, longest released first, while the pool is over
    // its limit.
    void trimPool(std::vector<std::unique_ptr<Texture>>& deferred);
    // Drops every loaded and low-mip texture (to `deferred`) and the per-load state; the packs,
    // their resolved paths and hash versions and the database stay until the next load.
    void clear(std::vector<std::unique_ptr<Texture>>& deferred);
    // Keeps the database entries that have a path or that pack 0 resolves to a file.
    void removeUnusedEntries();

    std::unordered_map<std::uint64_t, LoadedTexture> loadedTextures;
    std::unordered_map<const Texture*, std::uint64_t> textureToEntry;
    std::list<Texture*> releasedList;
    std::vector<std::uint32_t> hashVersionsInUse;
    LowMipTextures lowMipTextures;
    std::vector<std::unique_ptr<FileSystem>> packs;
    std::vector<ReplacementResolvedPaths> resolvedPaths;
    std::vector<std::uint32_t> packHashVersions;
    std::vector<ReplacementPathSet> streamedPaths;
    std::vector<std::unordered_map<std::string, ReplacementResolvedPath>> pathIndex;
    std::vector<ReplacementDirectory> directories;
    std::uint64_t usedBytes = 0;
    std::uint64_t cachedBytes = 0;
    std::uint64_t poolMaxSize = 0x20000000;
    ReplacementDatabase database;
    bool singleDirectoryMode = false;
};

}  // namespace QX64
