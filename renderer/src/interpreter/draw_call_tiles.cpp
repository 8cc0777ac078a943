// The texture tile set-up of a draw call.

#include <algorithm>

#include "qx64/emulator_configuration.hpp"
#include "qx64/interpreter/state.hpp"

namespace QX64 {

namespace {

// Indexed by the 4-bit shift code: 0 to 10 divide by 2^n, 11 to 15 multiply by 2^(16 - n), so 11
// gives 32.
constexpr float ShiftScales[16] = {1.0f,        0.5f,         0.25f,         0.125f, 0.0625f, 0.03125f,
                                   0.015625f,   0.0078125f,   0.00390625f,   0.001953125f,
                                   0.0009765625f, 32.0f,      16.0f,         8.0f,   4.0f,    2.0f};

constexpr std::uint32_t MirrorBit = 1, ClampBit = 2;

// Texels an axis can reach: the smaller of the mask's size and, when clamping or unmasked, the
// tile's extent. The corners are in quarter texels, so ul 0 and lr 124 give (124 + 4) / 4 = 32;
// with mask 4 the result is 16. Reversed corners give 1.
std::uint32_t sampleExtent(std::uint8_t mask, bool clamps, std::uint16_t ul, std::uint16_t lr) {
    const std::uint32_t masked = mask != 0 ? (1u << std::min<std::uint8_t>(mask, 15)) : 0xFFFFu;
    std::uint32_t clampWidth = 0xFFFF;
    if (clamps || mask == 0) {
        const std::int32_t w = (static_cast<std::int32_t>(lr) - static_cast<std::int32_t>(ul) + 4) / 4;
        clampWidth = static_cast<std::uint32_t>(std::max(1, w));
    }
    return std::min(masked, clampWidth);
}

// 0 wrap, 1 mirror, 2 clamp (an axis without a mask clamps).
std::uint32_t addressMode(std::uint32_t bits) {
    if (bits & ClampBit) return 2;
    if (bits & MirrorBit) return 1;
    return 0;
}

// Tells whether a clamped, masked axis has a tile extent other than the mask's size, which a
// native sampler clamping at the texture's edge would get wrong. Corners 0 and 124 span 32 texels:
// mask 5 matches, mask 6 (64) does not.
bool clampExtentMismatch(std::uint32_t bits, std::uint8_t mask, float ul, float lr) {
    if (!(bits & ClampBit) || mask == 0) return false;
    const auto extent = static_cast<std::int32_t>(lr) / 4 + 1 - static_cast<std::int32_t>(ul) / 4;
    return extent != (1 << std::min<std::uint8_t>(mask, 15));
}

}  // namespace

void State::setupTextureTiles() {
    DrawCall& d = drawCall;
    const RDP& r = *rdp;
    const auto otherHigh = static_cast<std::uint32_t>(d.otherMode >> 32);
    const auto paletteMode = static_cast<std::uint8_t>((otherHigh >> 14) & 3);

    // Both tile arrays grow in step, so that one index serves this draw call in each.
    d.tileIndex = static_cast<std::uint32_t>(shaderTiles.size());
    drawCallTiles.resize(d.tileIndex + d.tileCount);
    shaderTiles.resize(d.tileIndex + d.tileCount);

    for (std::uint32_t i = 0; i < d.tileCount; ++i) {
        // Descriptor numbers wrap around the eight tiles: textureTile 7 with i = 1 uses tile 0.
        const RDP::Tile& t = r.tiles[(d.textureTile + i) & 7];
        DrawCallTile& out = drawCallTiles[d.tileIndex + i];
        RDPTile& sh = shaderTiles[d.tileIndex + i];
        if (t.line == 0) continue;  // nothing loaded for this descriptor

        const bool rgba32 = t.fmt == 0 && t.siz == 3;
        out.valid = true;
        out.fmt = t.fmt;
        out.siz = t.siz;
        out.line = t.line;
        out.tmem = t.tmem;
        out.palette = t.palette;
        out.cms = t.cms;
        out.cmt = t.cmt;
        out.masks = t.masks;
        out.maskt = t.maskt;
        out.shifts = t.shifts;
        out.shiftt = t.shiftt;
        out.uls = t.uls;
        out.ult = t.ult;
        out.lrs = t.lrs;
        out.lrt = t.lrt;
        out.paletteMode = paletteMode;
        const std::uint32_t u = rgba32 ? 5 : 4;
        out.lineTexels = static_cast<std::uint32_t>(t.line) << (u - std::min<std::uint32_t>(t.siz, u));
        out.sampleWidth = sampleExtent(t.masks, (t.cms & ClampBit) != 0, t.uls, t.lrs);
        out.sampleHeight = sampleExtent(t.maskt, (t.cmt & ClampBit) != 0, t.ult, t.lrt);
        const std::uint64_t bytes = (static_cast<std::uint64_t>(out.sampleWidth) << std::min<std::uint32_t>(t.siz, 2)) / 2 +
                                    static_cast<std::uint64_t>(out.sampleHeight - 1) * 8 * t.line;
        // Palettes occupy the upper half of TMEM and 32-bit texels use both halves, which leaves
        // 2048 bytes instead of 4096. Exactly 2048 still fits.
        out.rawTMEM = bytes > ((paletteMode != 0 || rgba32) ? 2048u : 4096u);
        // Tiles whose TMEM came from a framebuffer sample it, or a tile copy stands for them.
        const FramebufferTileAnswer fb = geometry->framebufferTile(t.tmem, out.lineTexels, t.siz, t.fmt, t.palette,
                                                                   paletteMode != 0);
        out.samplesFramebuffer = fb.samplesFramebuffer;
        const bool copies = services.emulatorConfiguration == nullptr || services.emulatorConfiguration->framebuffer.copyWithGPU;
        out.usesTileCopy = fb.tileCopy && copies;
        if (out.usesTileCopy) {
            out.textureHash = fb.copyId;
            out.tileCopyWidth = fb.width;
            out.tileCopyHeight = fb.height;
            out.tileCopyReinterpret = fb.reinterpret || paletteMode != 0;
            out.tileCopySourceSiz = fb.sourceSiz;
            out.tileCopySourceFmt = fb.sourceFmt;
        } else {
            out.textureHash = r.tileReplacementHash[(d.textureTile + i) & 7];
            // Marked only when the framebuffer is sampled without a tile copy standing in for it.
            if (out.samplesFramebuffer) workload->markFramebufferSampled();
        }

        sh.fmt = t.fmt;
        sh.siz = t.siz;
        sh.stride = static_cast<std::uint32_t>(t.line) * 8;
        sh.address = static_cast<std::uint32_t>(t.tmem) * 8;
        sh.palette = t.palette;
        // The shader tile stores the mask as a size in texels, with 0 for no mask, unlike the
        // exponent kept in the draw call tile.
        sh.masks = t.masks != 0 ? 1u << std::min<std::uint8_t>(t.masks, 15) : 0;
        sh.maskt = t.maskt != 0 ? 1u << std::min<std::uint8_t>(t.maskt, 15) : 0;
        sh.shifts = ShiftScales[t.shifts & 15];
        sh.shiftt = ShiftScales[t.shiftt & 15];
        sh.uls = static_cast<float>(t.uls);
        sh.ult = static_cast<float>(t.ult);
        sh.cms = (t.cms & 3u) | (t.masks == 0 ? ClampBit : 0u);
        sh.cmt = (t.cmt & 3u) | (t.maskt == 0 ? ClampBit : 0u);
        if (d.textureOn != 0) {
            sh.lrs = static_cast<float>(t.lrs);
            sh.lrt = static_cast<float>(t.lrt);
        } else {
            // With texturing off the tile shrinks to a single point and clamps on both axes, so
            // every coordinate lands on the same texel.
            sh.lrs = sh.uls;
            sh.lrt = sh.ult;
            sh.cms |= ClampBit;
            sh.cmt |= ClampBit;
        }
        if (out.usesTileCopy || clampExtentMismatch(sh.cms, t.masks, sh.uls, sh.lrs) ||
            clampExtentMismatch(sh.cmt, t.maskt, sh.ult, sh.lrt)) {
            sh.nativeSampler = 0;
        } else {
            // Numbers the nine mode pairs from 1, leaving 0 for tiles that can't use a native
            // sampler. Mirror in s with clamp in t gives 1 + 3 * 1 + 2 = 6.
            sh.nativeSampler = 1 + 3 * addressMode(sh.cms) + addressMode(sh.cmt);
        }
    }

    const auto loads = static_cast<std::uint32_t>(loadOperations.size());
    // This draw call takes the loads added since the previous one: with 5 assigned and 8 recorded,
    // index 5 and count 3. The minimum keeps the count from wrapping if the list has become
    // shorter.
    d.loadIndex = std::min(loadsAssigned, loads);
    d.loadCount = loads - d.loadIndex;
    loadsAssigned = loads;
}

}  // namespace QX64
