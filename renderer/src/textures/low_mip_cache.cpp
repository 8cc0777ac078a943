/*
 * Reads a file of packed small mip levels and turns it into textures. parseLowMipCache walks the
 * records and checks each size and offset against the file, producing entries whose levels point
 * into it. loadLowMipCache copies the whole file into one upload buffer, creates a texture per
 * entry and records the copies from those same offsets. Both work on local results first, so a
 * refused file adds nothing to the caller's texture map or byte total.
 */
#include "qx64/textures/low_mip_cache.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "qx64/textures/dds.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "varne/render_format_size.hpp"

namespace QX64 {

namespace {

constexpr std::uint32_t Magic = 0x434D4F4C;  // "LOMC"
// Seven 32-bit words: the magic, a number that may be at most 3, width, height, format, mip count
// and path length.
constexpr std::uint64_t HeaderSize = 28;

// Assembles the value byte by byte, so neither the alignment of `p` nor the byte order of the host
// matters.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Works for any non-zero `a`, not just powers of two: alignUp(46, 512) is 512 and alignUp(512,
// 512) stays 512.
constexpr std::uint64_t alignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }
constexpr std::uint64_t ceilDiv(std::uint64_t v, std::uint64_t d) { return (v + d - 1) / d; }

}  // namespace

// FNV-1a over the bytes of the path. The cast to an unsigned byte keeps characters above 127 from
// being sign-extended into the upper bits, which would make the hash depend on whether char is
// signed.
std::size_t LowMipPathHasher::operator()(const std::string& path) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : path) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ull;
    }
    return static_cast<std::size_t>(h);
}

// One bad record refuses the whole file and leaves `entries` as it was. A record is the header,
// the level sizes, the row pitches, the path, and then the level data, each level starting at a
// multiple of 512 from the start of the file. An empty file parses to no entries.
bool parseLowMipCache(std::span<const std::uint8_t> file, const LowMipTextures& existing,
                      std::vector<LowMipEntry>& entries) {
    std::vector<LowMipEntry> parsed;
    std::unordered_set<std::string> seen;
    const std::uint64_t size = file.size();
    std::uint64_t p = 0;
    while (p < size) {
        const std::uint64_t e = p;
        // `p` never passes `size` here, so the subtraction cannot wrap.
        if (size - e < HeaderSize) return false;
        const std::uint8_t* h = file.data() + e;
        if (le32(h) != Magic || le32(h + 4) > 3) return false;
        LowMipEntry entry;
        entry.width = le32(h + 8);
        entry.height = le32(h + 12);
        const std::uint32_t dxgi = le32(h + 16);
        const std::uint64_t mipCount = le32(h + 20);
        const std::uint64_t pathLength = le32(h + 24);
        // The sums are done in 64 bits, where eight times a 32-bit count cannot overflow. Passing
        // this check is what makes the reads of both tables and the path below stay within the
        // file.
        if (8 * mipCount + pathLength > size - e - HeaderSize) return false;
        const std::uint8_t* sizes = h + HeaderSize;
        const std::uint8_t* pitches = sizes + 4 * mipCount;
        entry.path.assign(reinterpret_cast<const char*>(pitches + 4 * mipCount), static_cast<std::size_t>(pathLength));
        std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
        p = e + HeaderSize + 8 * mipCount + pathLength;

        entry.renderFormat = dxgiToRenderFormat(dxgi);
        // A path that is already loaded, or that came earlier in this file, keeps its first
        // texture. The record is still walked with its levels bounds-checked, because that is the
        // only way to find where the next one starts.
        const bool skip = existing.count(entry.path) != 0 || seen.count(entry.path) != 0;
        if (!skip) {
            if (entry.renderFormat == 0 || entry.width == 0 || entry.height == 0 ||
                entry.width > MaxReplacementTextureSize || entry.height > MaxReplacementTextureSize ||
                mipCount == 0 || mipCount > std::uint64_t(std::bit_width(std::max(entry.width, entry.height)))) {
                return false;
            }
        }
        const std::uint32_t texelSize = varne::RenderFormatSize(entry.renderFormat);
        // Formats from this value on are measured in blocks of 4 by 4 texels, and `texelSize` is
        // then the size of a block.
        const std::uint32_t block = entry.renderFormat >= 54 ? 4 : 1;
        for (std::uint64_t i = 0; i < mipCount; ++i) {
            const std::uint32_t levelSize = le32(sizes + 4 * i);
            p = alignUp(p, 512);
            if (p > size || levelSize > size - p) return false;
            if (!skip) {
                LowMipLevel level;
                level.fileOffset = p;
                level.size = levelSize;
                // The mip count limit keeps `i` below 32, so the shift is defined. The shorter
                // side runs out first: in a 256x16 texture, level 5 would have height 0 and is
                // held at 1.
                level.width = std::max<std::uint32_t>(1, entry.width >> i);
                level.height = std::max<std::uint32_t>(1, entry.height >> i);
                // The pitch is stored in bytes but the copy wants texels. With 8-byte blocks, a
                // pitch of 256 is 32 units, or 128 texels.
                const std::uint64_t rowUnits = ceilDiv(le32(pitches + 4 * i), texelSize);
                const std::uint64_t rowWidth = rowUnits * block;
                // The copy reads whole rows at this pitch: they must lie within the level.
                const std::uint64_t rows = ceilDiv(level.height, block);
                // The last row needs no padding up to the pitch. A 100x100 level with 8-byte
                // blocks and a pitch of 256 has 25 rows of 200 bytes used, so it needs 24 * 256 +
                // 200 = 6344 bytes.
                const std::uint64_t lastRow = ceilDiv(level.width, block) * texelSize;
                if (rowWidth < level.width || rowWidth > MaxReplacementTextureSize * 4u ||
                    (rows - 1) * rowUnits * texelSize + lastRow > levelSize) {
                    return false;
                }
                level.rowWidth = static_cast<std::uint32_t>(rowWidth);
                entry.levels.push_back(level);
            }
            p += levelSize;
        }
        if (!skip) {
            seen.insert(entry.path);
            parsed.push_back(std::move(entry));
        }
    }
    entries = std::move(parsed);
    return true;
}

// Without a device the entries still get their sizes and byte counts, but no GPU texture or copy.
// The copies are only recorded here, so the caller must keep `uploadBuffer` alive until the
// command list has finished executing.
bool loadLowMipCache(varne::RenderDevice* device, varne::RenderCommandList* commandList,
                     std::span<const std::uint8_t> file, std::unique_ptr<varne::RenderBuffer>& uploadBuffer,
                     LowMipTextures& lowMipTextures, std::uint64_t& totalBytes) {
    std::vector<LowMipEntry> entries;
    if (file.empty() || !parseLowMipCache(file, lowMipTextures, entries)) return false;
    if (device != nullptr) {
        uploadBuffer = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(file.size()));
        void* mapped = uploadBuffer ? uploadBuffer->map() : nullptr;
        if (mapped == nullptr) return false;
        // The file is copied unchanged to the start of the buffer, which is why a level's file
        // offset serves directly as its buffer offset.
        std::memcpy(mapped, file.data(), file.size());
        uploadBuffer->unmap();
    }
    std::vector<std::pair<std::string, std::unique_ptr<Texture>>> made;
    std::vector<varne::RenderTextureBarrier> barriers;
    struct Copy {
        // A raw pointer to the GPU texture; it stays valid when the owning Texture is moved from
        // `made` into the map.
        varne::RenderTexture* texture;
        std::uint32_t level;
        varne::RenderTextureCopyLocation source;
    };
    std::vector<Copy> copies;
    std::uint64_t bytes = 0;
    for (const LowMipEntry& entry : entries) {
        auto texture = std::make_unique<Texture>();
        texture->format = entry.renderFormat;
        texture->width = entry.width;
        texture->height = entry.height;
        texture->mipmaps = static_cast<std::uint32_t>(entry.levels.size());
        const auto format = static_cast<varne::RenderFormat>(entry.renderFormat);
        if (device != nullptr) {
            texture->texture = device->createTexture(
                varne::RenderTextureDesc::Texture2D(entry.width, entry.height, texture->mipmaps, format));
            if (!texture->texture) return false;
            texture->texture->setName("Low Mip " + entry.path);
            barriers.push_back({texture->texture.get(), varne::RenderTextureLayout::COPY_DEST});
        }
        for (std::uint32_t i = 0; i < entry.levels.size(); ++i) {
            const LowMipLevel& level = entry.levels[i];
            if (device != nullptr) {
                copies.push_back({texture->texture.get(), i,
                                  varne::RenderTextureCopyLocation::PlacedFootprint(
                                      uploadBuffer.get(), format, level.width, level.height, 1, level.rowWidth,
                                      level.fileOffset)});
            }
            texture->memorySize += level.size;
        }
        bytes += texture->memorySize;
        made.emplace_back(entry.path, std::move(texture));
    }
    if (commandList != nullptr && !barriers.empty()) {
        // One batch puts all textures into the copy layout before the first copy writes to any of
        // them.
        commandList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, barriers.data(),
                              static_cast<std::uint32_t>(barriers.size()));
        for (const Copy& c : copies) {
            commandList->copyTextureRegion(varne::RenderTextureCopyLocation::Subresource(c.texture, c.level), c.source);
        }
    }
    // Done last, after everything that can return false. The parser left out known and repeated
    // paths, so each emplace finds its key free and keeps the texture that the recorded copies
    // refer to.
    for (auto& [path, texture] : made) lowMipTextures.emplace(path, LowMipTexture{std::move(texture), false});
    totalBytes += bytes;
    return true;
}

// On failure prints which step of opening failed along with the system's error code; a step other
// than opening or sizing is reported as a mapping failure.
bool MappedFile::open(const std::filesystem::path& path) {
    if (file.open(path)) return true;
    const unsigned long code = static_cast<unsigned long>(file.errorCode());
    switch (file.failedStep()) {
    case tarvo::platform::MappedFile::Step::Open: {
        const std::u8string name = path.u8string();
        std::fprintf(stderr, "CreateFileW for %s failed with error %lu.\n", reinterpret_cast<const char*>(name.c_str()),
                     code);
        break;
    }
    case tarvo::platform::MappedFile::Step::Size: std::fprintf(stderr, "GetFileSizeEx failed with error %lu.\n", code); break;
    default: std::fprintf(stderr, "CreateFileMappingW failed with error %lu.\n", code); break;
    }
    return false;
}

}  // namespace QX64
