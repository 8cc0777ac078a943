#pragma once
// The per-draw-call pass of the frame flush that picks the raster-shader variant: the fifth word
// of a draw call's shader description (its draw shader flags) and the classification of its
// blender into the fast memory-blend paths.

#include <cstdint>
#include <span>

namespace QX64 {

namespace DrawShaderFlag {
constexpr std::uint32_t Rectangle = 1u << 0;
constexpr std::uint32_t NoNearClipping = 1u << 1;
constexpr std::uint32_t Culling = 1u << 2;
constexpr std::uint32_t Key7 = 1u << 3;
constexpr std::uint32_t LinearFiltering = 1u << 4;
constexpr std::uint32_t TwoCycleMemoryBlend = 1u << 5;
constexpr std::uint32_t SecondCycleMemoryBlend = 1u << 6;
constexpr std::uint32_t DifferentTiles = 1u << 7;
constexpr std::uint32_t RawTMEM = 1u << 8;
constexpr std::uint32_t TexelZero = 1u << 17;
constexpr std::uint32_t TexelOne = 1u << 18;
constexpr std::uint32_t Upscale = 1u << 27;
constexpr std::uint32_t ScaledLOD = 1u << 28;
constexpr std::uint32_t HDR = 1u << 29;
constexpr std::uint32_t TileCodeMask = 0x7FE00u | (0xFFu << 19);  // bits 9-16 and 19-26
}  // namespace DrawShaderFlag

// The projection kinds of a framebuffer pair.
enum class ProjectionKind : std::uint32_t { Perspective = 1, Orthographic = 2, Rectangle = 3, RDPTriangle = 4 };

// How rectangles are drawn at the scaled resolution.
enum class Upscale2D : std::uint32_t { Original = 0, ScaledOnly = 1, All = 2 };

enum class BlenderClass {
    Standard,                // no memory-blend path needed (or not analysed)
    TwoCycleMemoryBlend,     // bit 5
    SecondCycleMemoryBlend,  // bit 6
    NonStandard,             // drawn without a blender bit; worth a developer warning
};

// Classifies the blender of an other-mode pair (L the low word, H the high word).
BlenderClass classifyBlender(std::uint32_t otherModeL, std::uint32_t otherModeH);
// The flag bits a class sets.
std::uint32_t blenderFlagBits(BlenderClass c);

// One of a draw call's tiles as the flag pass sees it: the two leading words of its GPU tile
// record, its clamp/mirror codes (clamp forced on for mask 0), its wrap code, and its TMEM state.
struct ShaderFlagTile {
    std::uint32_t leadingWords[2] = {};
    std::uint8_t sCode = 0, tCode = 0;  // 2 bits each
    std::uint8_t wrapCode = 0;          // 4 bits
    bool rawTMEM = false;
    bool samplesFramebuffer = false;
    bool usesTileCopy = false;
};

// A tile's s or t code: the clamp/mirror bits, with clamp forced on when the mask is 0.
std::uint8_t tileClampMirrorCode(std::uint8_t cm, std::uint8_t mask);

struct ShaderFlagDrawCall {
    ProjectionKind projection = ProjectionKind::Perspective;
    bool noNearClipping = false;
    std::uint32_t geometryMode = 0;
    std::uint32_t cullMask = 0;  // the microcode's cull bits
    std::uint32_t key7Mask = 0;
    std::uint32_t extendedFlags = 0;  // bit 0 upscale, bits 1-2 filter override, bit 3 scaled LOD
    std::uint16_t textureStepS = 0, textureStepT = 0;  // rectangles, s5.10
    std::uint32_t otherModeL = 0, otherModeH = 0;
    bool readsTexel0 = false, readsTexel1 = false;
    std::span<const ShaderFlagTile> tiles;
};

struct ShaderFlagSettings {
    Upscale2D upscale2D = Upscale2D::All;
    bool threePointFiltering = true;
    bool scaleLOD = true;
    bool usesHDR = false;
    std::uint32_t sampleCountLog2 = 0;
};

struct ShaderFlagResult {
    std::uint32_t flags = 0;
    BlenderClass blender = BlenderClass::Standard;
    bool needsRAMSync = false;  // a tile samples a framebuffer without a GPU tile copy
};

ShaderFlagResult computeDrawShaderFlags(const ShaderFlagDrawCall& drawCall, const ShaderFlagSettings& settings);

// Whether a rectangle's texture steps are both exactly +1.0 or -1.0.
bool isUnitTexelStep(std::uint16_t stepS, std::uint16_t stepT);

// The word at byte 76 of a draw call's parameter block is zeroed when alpha compare is the
// threshold, alpha-from-coverage is on and coverage-times-alpha is off.
bool clearsAlphaThresholdWord(std::uint32_t otherModeL);

// Whether a draw call goes to the raster-shader cache (every cycle type but fill).
bool submitsRasterShader(std::uint32_t otherModeH);

inline constexpr const char* NonStandardBlenderMessage =
    "Unable to provide a fast rendering path for blender with non-standard behavior. The render mode might not be "
    "intentional.";

}  // namespace QX64
