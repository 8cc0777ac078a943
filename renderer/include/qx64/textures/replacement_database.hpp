#pragma once
// A texture pack's database "qx64.json": which texture hash each image replaces, how the image
// is loaded (operation) and shifted (shift), the pack-wide defaults and the wildcard filters
// that choose an operation or a shift by path. Also the resolution of a pack's entries against
// the pack's files.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace QX64 {

class FileSystem;

enum class ReplacementAutoPath : std::uint32_t { QX64 = 0, Rice = 1 };
enum class ReplacementOperation : std::uint32_t { Preload = 0, Stream = 1, Stall = 2, Auto = 3 };
enum class ReplacementShift : std::uint32_t { None = 0, Half = 1, Auto = 2 };

struct ReplacementConfiguration {
    ReplacementAutoPath autoPath = ReplacementAutoPath::QX64;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    std::uint32_t configurationVersion = 3;
    std::uint32_t hashVersion = 5;
};

struct ReplacementHashes {
    std::string qx64;
    std::string rice;
};

struct ReplacementTexture {
    std::string path;
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
};

struct ReplacementResolvedPath {
    std::uint32_t packIndex = 0;
    std::uint64_t hash = 0;
    std::string relativePath;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementOperation databaseOperation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    ReplacementShift databaseShift = ReplacementShift::Auto;
};

using ReplacementResolvedPaths = std::unordered_map<std::uint64_t, ReplacementResolvedPath>;
using ReplacementPathSet = std::unordered_set<std::string>;

// Byte-wise, case-sensitive; "*" any run, "?" one byte; the pattern covers the whole text.
bool matchWildcard(std::string_view pattern, std::string_view text);

struct ReplacementDatabase {
    ReplacementConfiguration configuration;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles;
    std::unordered_map<std::uint64_t, std::uint32_t> hashIndex;

    // Reads the database from a parsed "qx64.json"; the JSON library's errors propagate.
    static ReplacementDatabase fromJSON(const nlohmann::json& j);
    nlohmann::json toJSON() const;

    std::uint32_t addReplacement(const ReplacementTexture& texture);
    ReplacementTexture getReplacement(std::uint64_t hash) const;
    void buildHashIndex();
    ReplacementOperation resolveOperation(std::string_view relativePath, ReplacementOperation operation) const;
    ReplacementShift resolveShift(std::string_view relativePath, ReplacementShift shift) const;
    void resolveOperations(ReplacementResolvedPaths& paths) const;
    void resolveShifts(ReplacementResolvedPaths& paths) const;

    // Fills `paths` with the entries whose files exist in the pack and `preload` with the paths
    // of those that resolve to Preload. Paths that are absolute or leave the pack are refused.
    void resolvePaths(FileSystem& fileSystem, std::uint32_t packIndex, ReplacementResolvedPaths& paths,
                      ReplacementPathSet& preload) const;
    void addResolvedPath(ReplacementResolvedPaths& paths, std::uint32_t packIndex, ReplacementPathSet& preload,
                         std::uint64_t hash, const std::string& relativePath, ReplacementOperation databaseOperation,
                         ReplacementShift databaseShift) const;

    static std::uint64_t stringToHash(const std::string& text);
    static std::string hashToString(std::uint64_t hash);
    static std::string removeKnownExtension(const std::string& path);
};

}  // namespace QX64
