#pragma once
// DDS files of texture packs: the header (legacy pixel formats and the DX10 extension), the
// DXGI format tables, and the layout of a file's mip chain in an upload buffer. Every size is
// checked against the file before texels are read.

#include <cstdint>
#include <span>
#include <vector>

namespace QX64 {

struct DDSInfo {
    std::uint32_t format = 0;  // DXGI_FORMAT code; 0 for a pixel format not recognised
    std::uint8_t dimension = 1;  // 0 1D, 1 2D, 2 3D, 3 cube
    std::uint32_t width = 1, height = 1, mipCount = 1;
    std::uint32_t bitsPerElement = 0;  // per texel, or per block for block formats
    std::uint32_t blockWidth = 1, blockHeight = 1;
    std::uint32_t dataOffset = 128;
};

inline constexpr std::uint32_t DDSMagic = 0x20534444;  // "DDS "
inline constexpr std::uint32_t DDSHeaderSize = 128;
inline constexpr std::uint32_t DDSHeaderSizeDX10 = 148;
// The largest texture side a pack may bring.
inline constexpr std::uint32_t MaxReplacementTextureSize = 16384;
// The most one image of a pack may take in its upload buffer (a PNG decoded to RGBA8, a DDS
// with its mips at the copy strides): an 8192 x 8192 RGBA8 image with its full mip chain
// (341 MiB) fits, a 16384 x 16384 one (1 GiB and more) does not.
inline constexpr std::uint64_t MaxReplacementTextureBytes = 384ull << 20;

// Reads the header. True (an error) when the bytes are not a DDS file, are shorter than the
// header they declare, or describe a legacy cube map without all six faces.
bool readDDSHeader(std::span<const std::uint8_t> file, DDSInfo& out);

std::uint32_t dxgiToRenderFormat(std::uint32_t dxgiFormat);
std::uint32_t dxgiBitsPerElement(std::uint32_t dxgiFormat);
void dxgiBlockSize(std::uint32_t dxgiFormat, std::uint32_t& blockWidth, std::uint32_t& blockHeight);

// Where one mip level's rows go in the upload buffer and where they come from in the file.
struct DDSMipLayout {
    std::uint64_t bufferOffset = 0;   // multiple of 512
    std::uint64_t fileOffset = 0;     // within the file
    std::uint32_t width = 1, height = 1;  // texel size of the texture's level (at least 1)
    std::uint32_t rowBytes = 0;       // bytes of one row of texels or blocks in the file
    std::uint32_t alignedRowBytes = 0;  // multiple of 256
    std::uint32_t rows = 1;           // rows in the buffer
    std::uint32_t fileRows = 1;       // rows the file holds for the level
};

struct DDSLayout {
    std::uint32_t renderFormat = 0;
    std::uint32_t textureWidth = 1, textureHeight = 1;  // rounded up to whole blocks
    std::uint32_t mipCount = 1;       // the file's count, capped at the full chain
    std::uint64_t bufferSize = 0;
    std::vector<DDSMipLayout> mips;
};

// The upload layout of a two-dimensional DDS file; false when it cannot become a texture:
// no renderer format, a format whose table entries disagree, a side above
// MaxReplacementTextureSize, an upload buffer above MaxReplacementTextureBytes, not
// two-dimensional, or a file shorter than its mip data.
bool computeDDSLayout(const DDSInfo& info, std::uint64_t fileSize, DDSLayout& out);

// Copies every level's rows from the file into `buffer` (`layout.bufferSize` bytes, zeroed
// first) at the aligned strides. `file` must be the bytes the layout was computed for.
void copyDDSMips(const DDSLayout& layout, std::span<const std::uint8_t> file, std::uint8_t* buffer);

}  // namespace QX64
