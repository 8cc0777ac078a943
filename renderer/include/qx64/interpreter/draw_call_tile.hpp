#pragma once
// The per-tile records a draw call's texture set-up produces: the tile as the texture cache
// and inspector see it, and the tile as the shaders sample it (`RDPTile`).

#include <cstdint>

#include "qx64/gpu/raster_records.hpp"

namespace QX64 {

struct DrawCallTile {
    bool valid = false;
    std::uint8_t fmt = 0, siz = 0;
    std::uint16_t line = 0, tmem = 0;
    std::uint8_t palette = 0, cms = 0, cmt = 0, masks = 0, maskt = 0, shifts = 0, shiftt = 0;
    std::uint16_t uls = 0, ult = 0, lrs = 0, lrt = 0;
    std::uint8_t paletteMode = 0;  // other mode's texture-LUT bits
    std::int32_t minS = 2147483647, minT = 2147483647;
    std::int32_t maxS = -2147483647 - 1, maxT = -2147483647 - 1;
    std::uint32_t lineTexels = 0;
    std::uint32_t sampleWidth = 0, sampleHeight = 0;
    bool rawTMEM = false;
    bool samplesFramebuffer = false;
    bool usesTileCopy = false;
    std::uint64_t textureHash = 0;
    // With a tile copy: its size, whether it is reinterpreted, and the source's pixel format.
    std::uint32_t tileCopyWidth = 0, tileCopyHeight = 0;
    bool tileCopyReinterpret = false;
    std::uint8_t tileCopySourceSiz = 0, tileCopySourceFmt = 0;
};

}  // namespace QX64
