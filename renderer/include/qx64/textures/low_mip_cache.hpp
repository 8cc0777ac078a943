#pragma once
// A texture pack's "qx64-low-mip-cache.bin": small GPU-ready versions of the pack's images,
// shown as placeholders while the full images stream in. Every entry, table and level is
// checked against the file; a bad entry makes the whole file count as unread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/platform/mapped_file.hpp"
#include "varne/render_interface.hpp"

namespace QX64 {

struct Texture;

inline constexpr const char* LowMipCacheFileName = "qx64-low-mip-cache.bin";

struct LowMipTexture {
    std::unique_ptr<Texture> texture;
    bool transitioned = false;
};

// 64-bit FNV-1a over the path's bytes.
struct LowMipPathHasher {
    std::size_t operator()(const std::string& path) const;
};

using LowMipTextures = std::unordered_map<std::string, LowMipTexture, LowMipPathHasher>;

struct LowMipLevel {
    std::uint64_t fileOffset = 0;  // multiple of 512
    std::uint32_t size = 0;
    std::uint32_t width = 1, height = 1;
    std::uint32_t rowWidth = 0;  // texels between row starts
};

struct LowMipEntry {
    std::string path;  // forward slashes
    std::uint32_t width = 0, height = 0;
    std::uint32_t renderFormat = 0;
    std::vector<LowMipLevel> levels;
};

// Reads the entries of one file, leaving out those whose path `existing` already holds (or an
// earlier entry of the file). False for a bad entry: wrong magic, a version above 3, a table,
// path or level outside the file, no renderer format, sides above the replacement cap, more
// levels than the full chain, or a level smaller than its rows at its row pitch.
bool parseLowMipCache(std::span<const std::uint8_t> file, const LowMipTextures& existing,
                      std::vector<LowMipEntry>& entries);

// Stages the whole file in one upload buffer (kept by the caller until the copies have run),
// records a barrier and a copy per level on `commandList` and adds one texture per new entry
// to `lowMipTextures`, their bytes to `totalBytes`. Nothing is added when it returns false.
// Without a device the records are made without GPU objects.
bool loadLowMipCache(varne::RenderDevice* device, varne::RenderCommandList* commandList,
                     std::span<const std::uint8_t> file, std::unique_ptr<varne::RenderBuffer>& uploadBuffer,
                     LowMipTextures& lowMipTextures, std::uint64_t& totalBytes);

// A read-only mapped file; failures are reported on standard error.
class MappedFile {
public:
    bool open(const std::filesystem::path& path);
    void close() { file.close(); }
    const std::uint8_t* data() const { return file.data(); }
    std::int64_t size() const { return file.size(); }

private:
    tarvo::platform::MappedFile file;
};

}  // namespace QX64
