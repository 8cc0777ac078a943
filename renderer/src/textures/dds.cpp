/*
 * Turns a DDS file held in memory into a tightly described upload buffer. readDDSHeader fills a
 * DDSInfo with DXGI format numbers, computeDDSLayout translates the format through the tables here
 * and plans where each mip level lies in the file and in the buffer, and copyDDSMips moves the
 * rows according to that plan. The steps depend on each other in this order, because the copy
 * makes no bounds checks of its own. Note the opposite results: readDDSHeader returns true when it
 * rejects a file, computeDDSLayout returns true when it succeeds.
 */
#include "qx64/textures/dds.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "varne/render_format_size.hpp"

namespace QX64 {

namespace {

// The first character goes into the lowest byte, so the value equals what le32 reads from the same
// four characters in a file. The cast to uint8_t keeps a negative char from spreading its sign
// into the upper bytes.
constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
           std::uint32_t(std::uint8_t(d)) << 24;
}

// Built byte by byte, so neither host byte order nor alignment matters. There is no bounds check:
// the caller must know that at + 3 lies inside the span.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

constexpr std::uint32_t PixelFourCC = 0x4, PixelRGB = 0x40, PixelLuminance = 0x20000, PixelAlpha = 0x2,
                        PixelBumpDuDv = 0x80000;

// Channel masks as the header stores them; is() demands that the bit count and all four masks
// agree exactly.
struct Masks {
    std::uint32_t bits, r, g, b, a;
    bool is(std::uint32_t bits_, std::uint32_t r_, std::uint32_t g_, std::uint32_t b_, std::uint32_t a_) const {
        return bits == bits_ && r == r_ && g == g_ && b == b_ && a == a_;
    }
};

// Maps the older pixel description to a DXGI number, or 0 when nothing fits. The first flag set
// decides alone: an unknown code under PixelFourCC gives 0 even if the RGB masks would match. A 0
// is not an error here; computeDDSLayout refuses it later.
std::uint32_t legacyFormat(std::uint32_t flags, std::uint32_t code, const Masks& m) {
    if (flags & PixelFourCC) {
        switch (code) {
        case fourCC('D', 'X', 'T', '1'): return 71;
        case fourCC('D', 'X', 'T', '2'):
        case fourCC('D', 'X', 'T', '3'): return 74;
        case fourCC('D', 'X', 'T', '4'):
        case fourCC('D', 'X', 'T', '5'): return 77;
        case fourCC('A', 'T', 'I', '1'):
        case fourCC('B', 'C', '4', 'U'): return 80;
        case fourCC('B', 'C', '4', 'S'): return 81;
        case fourCC('A', 'T', 'I', '2'):
        case fourCC('B', 'C', '5', 'U'): return 83;
        case fourCC('B', 'C', '5', 'S'): return 84;
        case fourCC('R', 'G', 'B', 'G'): return 68;
        case fourCC('G', 'R', 'G', 'B'): return 69;
        case fourCC('Y', 'U', 'Y', '2'): return 107;
        // From here on the field holds a small number instead of four characters, so it is
        // compared directly.
        case 23: return 85;
        case 25: return 86;
        case 26: return 115;
        case 28: return 61;
        case 31: return 24;
        case 36: return 11;
        case 110: return 13;
        case 111: return 54;
        case 112: return 34;
        case 113: return 10;
        case 114: return 41;
        case 115: return 16;
        case 116: return 2;
        default: return 0;
        }
    }
    if (flags & PixelRGB) {
        // The position of the red mask separates the two 32-bit orders: red in the lowest byte
        // gives 28, red in the third byte gives 87.
        if (m.is(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 28;
        if (m.is(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return 87;
        if (m.is(32, 0xFF0000, 0xFF00, 0xFF, 0)) return 88;
        if (m.is(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return 24;
        if (m.is(32, 0xFFFF, 0xFFFF0000, 0, 0)) return 35;
        if (m.is(32, 0xFFFFFFFF, 0, 0, 0)) return 41;
        if (m.bits == 24 && m.r == 0xFF0000 && m.g == 0xFF00 && m.b == 0xFF) return 88;
        if (m.is(16, 0x7C00, 0x3E0, 0x1F, 0x8000)) return 86;
        if (m.is(16, 0xF800, 0x7E0, 0x1F, 0)) return 85;
        if (m.is(16, 0xF00, 0xF0, 0xF, 0xF000)) return 115;
        return 0;
    }
    if (flags & PixelLuminance) {
        if (m.is(8, 0xFF, 0, 0, 0)) return 61;
        // The alpha mask lies above bit 7, so in spite of the bit count of 8 this is the same
        // two-byte layout as the 16-bit case below, and both give 49.
        if (m.is(8, 0xFF, 0, 0, 0xFF00)) return 49;
        if (m.is(16, 0xFFFF, 0, 0, 0)) return 56;
        if (m.is(16, 0xFF, 0, 0, 0xFF00)) return 49;
        return 0;
    }
    if (flags & PixelAlpha) return m.bits == 8 ? 65 : 0;
    if (flags & PixelBumpDuDv) {
        if (m.is(16, 0xFF, 0xFF00, 0, 0)) return 51;
        if (m.is(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 31;
        if (m.is(32, 0xFFFF, 0xFFFF0000, 0, 0)) return 37;
        return 0;
    }
    return 0;
}

// Works for any non-zero a, not just powers of two: alignUp(10, 4) is 12 and alignUp(300, 256) is
// 512.
constexpr std::uint64_t alignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }
// ceilDiv(10, 4) is 3, but 0 stays 0, which is why the row counts below are raised to at least 1.
constexpr std::uint64_t ceilDiv(std::uint64_t v, std::uint64_t d) { return (v + d - 1) / d; }

}  // namespace

// The result is gathered in a local and copied at the very end, so out is unchanged whenever true
// is returned. The size test has to come first, since le32 reads without checking.
bool readDDSHeader(std::span<const std::uint8_t> file, DDSInfo& out) {
    if (file.size() < DDSHeaderSize || le32(file, 0) != DDSMagic) return true;
    DDSInfo info;
    const std::uint32_t flags = le32(file, 8);
    // A stored 0 counts as 1 for the sides and the mip count, so later code can rely on at least
    // one level of one pixel.
    info.height = std::max<std::uint32_t>(1, le32(file, 12));
    info.width = std::max<std::uint32_t>(1, le32(file, 16));
    info.mipCount = std::max<std::uint32_t>(1, le32(file, 28));
    const std::uint32_t pixelFlags = le32(file, 80);
    const std::uint32_t code = le32(file, 84);
    const std::uint32_t caps2 = le32(file, 112);
    info.dimension = 1;
    info.format = 0;
    if ((pixelFlags & PixelFourCC) != 0 && code == fourCC('D', 'X', '1', '0')) {
        // The extended fields start at byte 128, beyond what the first size test covers.
        if (file.size() < DDSHeaderSizeDX10) return true;
        info.format = le32(file, 128);
        info.dataOffset = DDSHeaderSizeDX10;
        const std::uint8_t resource = file[132];
        const std::uint32_t misc = le32(file, 136);
        if (resource == 4) info.dimension = 2;
        // A two-dimensional resource is read as a cube when misc flag value 2 is set.
        else if (resource == 3) info.dimension = (misc & 0x2) != 0 ? 3 : 1;
        else if (resource == 2) info.dimension = 0;
    } else {
        const Masks masks{le32(file, 88), le32(file, 92), le32(file, 96), le32(file, 100), le32(file, 104)};
        info.format = legacyFormat(pixelFlags, code, masks);
        // The volume bits are tested before the cube bit, so a header with both is a volume.
        if ((flags & 0x800000) != 0 || (caps2 & 0x200000) != 0) {
            info.dimension = 2;
        } else if ((caps2 & 0x200) != 0) {
            // A cube needs all seven bits of 0xFE00; one with only some of them, such as 0x600, is
            // rejected.
            if ((caps2 & 0xFE00) != 0xFE00) return true;
            info.dimension = 3;
        }
        info.dataOffset = DDSHeaderSize;
    }
    info.bitsPerElement = dxgiBitsPerElement(info.format);
    dxgiBlockSize(info.format, info.blockWidth, info.blockHeight);
    out = info;
    return false;
}

// Returns 0 for a format the renderer numbering has no entry for. The three runs at the end rely
// on both numberings listing those formats in the same order, for example 71 becomes 55.
std::uint32_t dxgiToRenderFormat(std::uint32_t f) {
    if (f >= 1 && f <= 18) return f;
    switch (f) {
    case 27: return 19;
    case 28: return 20;
    case 30: return 21;
    case 31: return 22;
    case 32: return 23;
    case 87: return 24;
    case 33: return 25;
    case 34: return 26;
    case 35: return 27;
    case 36: return 28;
    case 37: return 29;
    case 38: return 30;
    case 39: return 31;
    case 40: return 32;
    case 41: return 34;
    case 42: return 35;
    case 43: return 36;
    default: break;
    }
    if (f >= 48 && f <= 64) return f - 48 + 37;
    if (f >= 70 && f <= 84) return f - 70 + 54;
    if (f >= 94 && f <= 99) return f - 94 + 69;
    return 0;
}

// An element is one pixel, or one whole block for block formats: 71 gives 64 bits for 4 x 4
// pixels. Unknown numbers, 0 included, give 32.
std::uint32_t dxgiBitsPerElement(std::uint32_t f) {
    if (f >= 1 && f <= 4) return 128;
    if (f >= 5 && f <= 8) return 96;
    if (f >= 9 && f <= 22) return 64;
    if (f >= 23 && f <= 47) return 32;
    if (f >= 48 && f <= 59) return 16;
    if (f >= 60 && f <= 65) return 8;
    if (f == 66) return 1;
    if (f >= 67 && f <= 69) return 32;
    if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81)) return 64;
    if ((f >= 73 && f <= 78) || f == 83 || f == 84 || f == 95 || f == 96 || f == 98 || f == 99) return 128;
    if (f == 82 || f == 94 || f == 97) return 32;
    if (f == 85 || f == 86) return 16;
    if (f >= 87 && f <= 93) return 32;
    if (f == 100 || f == 101) return 32;
    if (f == 102) return 64;
    if (f == 103 || f == 106 || f == 110) return 12;
    if (f == 104 || f == 105) return 24;
    if (f == 107) return 32;
    if (f == 108 || f == 109) return 64;
    if (f >= 111 && f <= 113) return 8;
    if (f == 114 || f == 115) return 16;
    if (f >= 133 && f <= 187) return 128;
    return 32;
}

// Both outputs are set on every path; anything not listed counts as 1 x 1.
void dxgiBlockSize(std::uint32_t f, std::uint32_t& blockWidth, std::uint32_t& blockHeight) {
    if ((f >= 70 && f <= 81) || f == 83 || f == 84 || f == 95 || f == 96 || f == 98 || f == 99 ||
        (f >= 133 && f <= 135)) {
        blockWidth = blockHeight = 4;
    } else if (f >= 137 && f <= 139) {
        blockWidth = 5;
        blockHeight = 4;
    } else if (f >= 141 && f <= 143) {
        blockWidth = blockHeight = 5;
    } else {
        blockWidth = blockHeight = 1;
    }
}

// Plans the buffer and leaves out alone on refusal. Take format 71 at 10 x 6 pixels with four
// levels: the texture becomes 12 x 8, level 0 has two rows of 24 bytes padded to 256, and the
// levels start at 0, 512, 1024 and 1536 in the buffer.
bool computeDDSLayout(const DDSInfo& info, std::uint64_t fileSize, DDSLayout& out) {
    const std::uint32_t renderFormat = dxgiToRenderFormat(info.format);
    if (renderFormat == 0 || info.dimension != 1) return false;
    if (info.width > MaxReplacementTextureSize || info.height > MaxReplacementTextureSize) return false;
    // These values are divisors below, so zero must be stopped here.
    if (info.blockWidth == 0 || info.blockHeight == 0 || info.bitsPerElement == 0) return false;
    // The copy footprint counts rows in whole blocks of the renderer format: the DDS tables must
    // agree with it (a typeless block format is listed there with 1 x 1 elements).
    const bool blockFormat = renderFormat >= 54;
    if (blockFormat != (info.blockWidth == 4 && info.blockHeight == 4)) return false;
    if (info.bitsPerElement != varne::RenderFormatSize(renderFormat) * 8) return false;

    DDSLayout layout;
    layout.renderFormat = renderFormat;
    layout.textureWidth = static_cast<std::uint32_t>(alignUp(info.width, info.blockWidth));
    layout.textureHeight = static_cast<std::uint32_t>(alignUp(info.height, info.blockHeight));
    // The number of halvings down to one pixel: a longest side of 10 gives 4 levels (10, 5, 2, 1).
    // Clamping to it also keeps the shifts by i below 32 whatever the header claims.
    const std::uint32_t fullChain = std::bit_width(std::max(info.width, info.height));
    layout.mipCount = std::min(info.mipCount, fullChain);
    std::uint64_t bufferSize = 0;
    std::uint64_t fileOffset = info.dataOffset;
    for (std::uint32_t i = 0; i < layout.mipCount; ++i) {
        DDSMipLayout mip;
        // The copy covers the texture's own level, whose sides are whole blocks or the level's.
        mip.width = std::max<std::uint32_t>(1, layout.textureWidth >> i);
        mip.height = std::max<std::uint32_t>(1, layout.textureHeight >> i);
        const std::uint32_t fileWidth = std::max<std::uint32_t>(1, info.width >> i);
        mip.rowBytes = static_cast<std::uint32_t>((ceilDiv(fileWidth, info.blockWidth) * info.bitsPerElement + 7) / 8);
        mip.alignedRowBytes = static_cast<std::uint32_t>(alignUp(mip.rowBytes, 256));
        mip.rows = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, ceilDiv(layout.textureHeight >> i, info.blockHeight)));
        // Counted from the unpadded height, so it can be less than rows: a height of 9 in 4-pixel
        // blocks is padded to 12, and level 1 then has 2 rows in the texture but 1 in the file.
        mip.fileRows = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, ceilDiv(info.height >> i, info.blockHeight)));
        mip.bufferOffset = alignUp(bufferSize, 512);
        mip.fileOffset = fileOffset;
        bufferSize = mip.bufferOffset + std::uint64_t(mip.alignedRowBytes) * mip.rows;
        fileOffset += std::uint64_t(mip.rowBytes) * mip.fileRows;
        layout.mips.push_back(mip);
    }
    // fileOffset is now the end of the last level, so this one test proves that every level lies
    // within the file.
    if (fileOffset > fileSize || bufferSize > MaxReplacementTextureBytes) return false;
    layout.bufferSize = bufferSize;
    out = std::move(layout);
    return true;
}

// The layout must come from computeDDSLayout for this same file, and buffer must hold
// layout.bufferSize bytes. Clearing first leaves zeros in the row padding and in rows the file
// lacks.
void copyDDSMips(const DDSLayout& layout, std::span<const std::uint8_t> file, std::uint8_t* buffer) {
    std::memset(buffer, 0, static_cast<std::size_t>(layout.bufferSize));
    for (const DDSMipLayout& mip : layout.mips) {
        const std::uint32_t rows = std::min(mip.rows, mip.fileRows);
        const std::uint8_t* from = file.data() + mip.fileOffset;
        std::uint8_t* to = buffer + mip.bufferOffset;
        // With no padding the rows are contiguous on both sides and go over in one copy.
        if (mip.rowBytes == mip.alignedRowBytes) {
            std::memcpy(to, from, std::size_t(mip.rowBytes) * rows);
        } else {
            for (std::uint32_t r = 0; r < rows; ++r) {
                std::memcpy(to + std::size_t(r) * mip.alignedRowBytes, from + std::size_t(r) * mip.rowBytes, mip.rowBytes);
            }
        }
    }
}

}  // namespace QX64
