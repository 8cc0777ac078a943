/*
 * Condenses a draw call's render modes, tiles and settings into one word of shader flags.
 * computeDrawShaderFlags collects the bits for geometry, filtering, level of detail, scaling and
 * tiles, then adds those of the blender class found by classifyBlender. Its result also carries
 * the class itself and whether a tile needs RAM brought up to date. The functions keep no state,
 * so the same input gives the same flags.
 */
#include "qx64/interpreter/draw_shader_flags.hpp"

namespace QX64 {

namespace {

constexpr std::uint32_t ForceBlend = 0x4000;
constexpr std::uint32_t Memory = 1;

std::uint32_t field(std::uint32_t word, std::uint32_t shift) { return (word >> shift) & 3u; }

std::uint32_t cycleType(std::uint32_t otherModeH) { return (otherModeH >> 20) & 3u; }

bool isOneOrMinusOne(std::uint16_t step) { return step == 0x0400 || step == 0xFC00; }

// Packs one tile's codes into the first or second slot of the flag word: address codes from bit 9
// or 13, the wrap code from bit 19 or 23. With sCode 2, tCode 1 and half 1 the address part is 6
// << 13.
std::uint32_t tileHalf(const ShaderFlagTile& tile, std::uint32_t half) {
    const std::uint32_t codes = (tile.sCode & 3u) | ((tile.tCode & 3u) << 2);
    return (codes << (9 + half * 4)) | (std::uint32_t(tile.wrapCode & 15u) << (19 + half * 4));
}

bool sameSampling(const ShaderFlagTile& a, const ShaderFlagTile& b) {
    return a.leadingWords[0] == b.leadingWords[0] && a.leadingWords[1] == b.leadingWords[1] &&
           a.sCode == b.sCode && a.tCode == b.tCode;
}

}  // namespace

BlenderClass classifyBlender(std::uint32_t L, std::uint32_t H) {
    const std::uint32_t type = cycleType(H);
    const std::uint32_t cycles = type == 0 ? 1 : type == 1 ? 2 : 0;
    // Without ForceBlend the last cycle is not analysed, so one-cycle draws are Standard and
    // two-cycle draws are judged by their first cycle. Cycle types 2 and 3 have none to judge.
    const std::uint32_t analysed = (L & ForceBlend) ? cycles : (cycles == 0 ? 0 : cycles - 1);
    if (analysed == 0) return BlenderClass::Standard;

    const std::uint32_t p0 = field(L, 30), a0 = field(L, 26), m0 = field(L, 22), b0 = field(L, 18);
    const std::uint32_t p1 = field(L, 28), a1 = field(L, 24), m1 = field(L, 20), b1 = field(L, 16);
    const bool reads0 = p0 == Memory || m0 == Memory;
    const bool reads1 = p1 == Memory || m1 == Memory;

    if (analysed == 1) {
        const bool nonStandard = b0 != 0 && b0 != 3 && a0 != 3 && reads0;
        return nonStandard ? BlenderClass::NonStandard : BlenderClass::Standard;
    }

    // A cycle that reads memory is acceptable when b is 0 (one minus a), or when a or b is 3
    // (zero).
    const bool secondOk = !reads1 || b1 == 0 || b1 == 3 || a1 == 3;
    const bool firstOk = !reads0 || b0 == 0 || b0 == 3 || a0 == 3;
    // A first cycle that mixes memory with something else fails here even if firstOk holds,
    // because its result feeds the second cycle. Equal inputs with b 0 pass, since p * a + p * (1
    // - a) is p.
    const bool firstPassThrough = !reads0 || b0 == 3 || a0 == 3 || (m0 == p0 && b0 == 0);
    if (secondOk && firstOk && firstPassThrough) return BlenderClass::Standard;
    const bool bothMemory = m0 == Memory && m1 == Memory;
    // Must come before the next test, which would accept this case too. With two cycles and
    // ForceBlend, L = 0x00504000 has just m0 and m1 set to memory and ends here.
    if (bothMemory && (p0 | p1 | a0 | a1 | b0 | b1) == 0) return BlenderClass::TwoCycleMemoryBlend;
    const bool c = b0 != 0 || p1 != 0;
    if (bothMemory && b1 == 0 && !c && p0 != Memory) return BlenderClass::SecondCycleMemoryBlend;
    return BlenderClass::NonStandard;
}

std::uint32_t blenderFlagBits(BlenderClass c) {
    switch (c) {
        case BlenderClass::TwoCycleMemoryBlend: return DrawShaderFlag::TwoCycleMemoryBlend;
        case BlenderClass::SecondCycleMemoryBlend: return DrawShaderFlag::SecondCycleMemoryBlend;
        // Standard and NonStandard both give no bits; callers tell them apart by the class in the
        // result.
        default: return 0;
    }
}

std::uint8_t tileClampMirrorCode(std::uint8_t cm, std::uint8_t mask) {
    // An axis without a mask has nothing to wrap at, so it clamps whatever cm says.
    return static_cast<std::uint8_t>((cm | (mask == 0 ? 2u : 0u)) & 3u);
}

bool isUnitTexelStep(std::uint16_t stepS, std::uint16_t stepT) {
    // Steps have 10 fraction bits: 0x0400 is 1.0 and 0xFC00 is -1.0, so flipped rectangles count
    // as unscaled too.
    return isOneOrMinusOne(stepS) && isOneOrMinusOne(stepT);
}

bool clearsAlphaThresholdWord(std::uint32_t L) {
    // 0x2001 qualifies, while 0x3001 does not because bit 0x1000 is set.
    return (L & 3u) == 1 && (L & 0x2000u) != 0 && (L & 0x1000u) == 0;
}

bool submitsRasterShader(std::uint32_t otherModeH) { return cycleType(otherModeH) != 3; }

ShaderFlagResult computeDrawShaderFlags(const ShaderFlagDrawCall& dc, const ShaderFlagSettings& settings) {
    using namespace DrawShaderFlag;
    ShaderFlagResult result;
    std::uint32_t f = 0;
    const bool rectangle = dc.projection == ProjectionKind::Rectangle;
    if (rectangle) f |= Rectangle | NoNearClipping | Key7;
    // Triangles of an RDP list are the RDP's own: it steps their shade across every pixel, culls
    // and clips nothing, whatever geometry mode the RSP was last given.
    else if (dc.projection == ProjectionKind::RDPTriangle) f |= NoNearClipping | Key7;
    else {
        if (dc.noNearClipping) f |= NoNearClipping;
        if (dc.geometryMode & dc.cullMask) f |= Culling;
        if (dc.geometryMode & dc.key7Mask) f |= Key7;
    }

    const std::uint32_t filterOverride = (dc.extendedFlags >> 1) & 3u;
    const bool rdpBilinear = ((dc.otherModeH >> 12) & 3u) == 2;
    bool linear;
    // Override 2 forces linear filtering. Override 1 does so for draws whose filter field is 2 and
    // otherwise follows the setting, as 0 and 3 do.
    if (filterOverride == 2) linear = true;
    else if (filterOverride == 1) linear = rdpBilinear || !settings.threePointFiltering;
    else linear = !settings.threePointFiltering;
    if (linear) f |= LinearFiltering;

    if (dc.readsTexel0) f |= TexelZero;
    if (dc.readsTexel1) f |= TexelOne;
    if (settings.usesHDR) f |= HDR;
    // The top two bits hold the logarithm, so 8 samples are stored as 3.
    f |= (settings.sampleCountLog2 & 3u) << 30;

    const bool lodOn = (dc.otherModeH >> 16) & 1u;
    if (lodOn && !settings.scaleLOD) {
        if (dc.extendedFlags & 8u) f |= ScaledLOD;
    } else if (lodOn) {
        f |= ScaledLOD;
    }

    bool upscale = true;
    if (rectangle && settings.upscale2D != Upscale2D::All) {
        // Bit 0 of extendedFlags upscales a rectangle under every setting. ScaledOnly adds those
        // whose texture step is not one texel per pixel.
        upscale = (dc.extendedFlags & 1u) != 0 ||
                  (settings.upscale2D == Upscale2D::ScaledOnly && !isUnitTexelStep(dc.textureStepS, dc.textureStepT));
    }
    if (upscale) f |= Upscale;

    if (!dc.tiles.empty()) {
        for (const ShaderFlagTile& tile : dc.tiles) {
            if (tile.rawTMEM) f |= RawTMEM;
            if (tile.samplesFramebuffer && !tile.usesTileCopy) result.needsRAMSync = true;
        }
        const ShaderFlagTile& first = dc.tiles[0];
        if (dc.tiles.size() == 1 || !lodOn) {
            // Without level of detail the first two tiles fill the two slots, and a lone tile
            // fills both.
            const ShaderFlagTile& second = dc.tiles.size() > 1 ? dc.tiles[1] : first;
            f |= tileHalf(first, 0) | tileHalf(second, 1);
        } else {
            bool agree = true;
            // Level of detail can pick among the tiles, so one set of codes serves only if they
            // all agree with the first. Otherwise DifferentTiles is set and both slots stay empty.
            for (std::size_t i = 1; i < dc.tiles.size() && agree; ++i) agree = sameSampling(first, dc.tiles[i]);
            if (agree) f |= tileHalf(first, 0) | tileHalf(first, 1);
            else f |= DifferentTiles;
        }
    }

    result.blender = classifyBlender(dc.otherModeL, dc.otherModeH);
    f |= blenderFlagBits(result.blender);
    result.flags = f;
    return result;
}

}  // namespace QX64
