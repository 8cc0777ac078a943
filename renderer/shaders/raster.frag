#version 450
// Raster pixel program: the colour combiner (two cycles of (A - B) * C + D for colour and alpha),
// alpha compare and the blender (P * A + M * B) / (A + B). The render state comes from the five
// specialisation constants, or from the per-draw record when they are all zero (the
// unspecialised ubershader). Everything is written in main() with selections only: no loops, no
// dynamic vector indexing, so the program can be specialised and folded.
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 2) const uint rpColorCombinerL = 0u;
layout(constant_id = 3) const uint rpColorCombinerH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;

struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    uint flags;
};

// The RDP colours of one draw call.
struct RasterRDPParams {
    vec4 primColor;
    vec4 envColor;
    vec4 fogColor;
    vec4 blendColor;
    vec4 keyCenter;
    vec4 keyScale;
    vec4 misc;  // x prim LOD fraction, y K4, z K5, w LOD fraction
};

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uint padding0, padding1, padding2;
    vec2 screenScale;
    vec2 screenOffset;
} gRaster;

layout(std430, set = 0, binding = 2) readonly buffer InstanceRDPParams { RasterRDPParams v[]; } gRDP;
layout(std430, set = 0, binding = 6) readonly buffer DynamicRenderParams { uint w[]; } gDynamic;

layout(location = 0) in vec2 vertexUV;
layout(location = 1) in vec4 vertexSmoothColor;
#ifndef NO_FLAT
layout(location = 2) flat in vec4 vertexFlatColor;
#endif
layout(location = 0, index = 0) out vec4 pixelColor;
layout(location = 0, index = 1) out vec4 pixelAlpha;

#define FIELD(word, shift, count) (((word) >> (shift)) & ((1u << (count)) - 1u))

// Colour inputs of the combiner, by slot. SEL6 picks between the six common inputs
// (combined, texel 0, texel 1, primitive, shade, environment) and a fallback.
#define SEL6(i, comb, t0, t1, prim, shade, env, other)                                             \
    ((i) == 0u ? (comb) : (i) == 1u ? (t0) : (i) == 2u ? (t1) : (i) == 3u ? (prim)              \
    : (i) == 4u ? (shade) : (i) == 5u ? (env) : (other))

void main() {
    RenderParams rp;
    rp.ccL = rpColorCombinerL;
    rp.ccH = rpColorCombinerH;
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
    rp.flags = rpFlagsValue;
    if ((rp.ccL | rp.ccH | rp.omL | rp.omH | rp.flags) == 0u) {
        uint base = gRaster.renderIndex * 5u;
        rp.ccL = gDynamic.w[base + 0u];
        rp.ccH = gDynamic.w[base + 1u];
        rp.omL = gDynamic.w[base + 2u];
        rp.omH = gDynamic.w[base + 3u];
        rp.flags = gDynamic.w[base + 4u];
    }
    RasterRDPParams rdp = gRDP.v[gRaster.renderIndex];

    vec4 shade = clamp(vertexSmoothColor, 0.0, 1.0);
    // Texture sampling is not bound yet: both texels read as opaque white.
    vec4 texel0 = vec4(1.0);
    vec4 texel1 = vec4(1.0);
    vec4 prim = rdp.primColor;
    vec4 env = rdp.envColor;
    float primLod = rdp.misc.x;
    float lodFrac = rdp.misc.w;

    uint cycleType = FIELD(rp.omH, 20, 2);
    bool twoCycle = cycleType == 1u;
    bool copyMode = cycleType == 2u;

    // Cycle 0 selectors, then cycle 1.
    uint aC0 = FIELD(rp.ccH, 20, 4), cC0 = FIELD(rp.ccH, 15, 5), aA0 = FIELD(rp.ccH, 12, 3), cA0 = FIELD(rp.ccH, 9, 3);
    uint aC1 = FIELD(rp.ccH, 5, 4), cC1 = FIELD(rp.ccH, 0, 5);
    uint bC0 = FIELD(rp.ccL, 28, 4), bC1 = FIELD(rp.ccL, 24, 4), aA1 = FIELD(rp.ccL, 21, 3), cA1 = FIELD(rp.ccL, 18, 3);
    uint dC0 = FIELD(rp.ccL, 15, 3), bA0 = FIELD(rp.ccL, 12, 3), dA0 = FIELD(rp.ccL, 9, 3), dC1 = FIELD(rp.ccL, 6, 3);
    uint bA1 = FIELD(rp.ccL, 3, 3), dA1 = FIELD(rp.ccL, 0, 3);

    vec3 one3 = vec3(1.0), zero3 = vec3(0.0);
    vec3 noise = zero3;

    // Cycle 0: "combined" is zero.
    vec4 combined = vec4(0.0);
    vec3 a = SEL6(aC0, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb,
                  aC0 == 6u ? one3 : aC0 == 7u ? noise : zero3);
    vec3 b = SEL6(bC0, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb,
                  bC0 == 6u ? rdp.keyCenter.rgb : bC0 == 7u ? vec3(rdp.misc.y) : zero3);
    vec3 c = cC0 < 7u ? SEL6(cC0, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb, rdp.keyScale.rgb)
           : vec3(cC0 == 7u ? combined.a : cC0 == 8u ? texel0.a : cC0 == 9u ? texel1.a : cC0 == 10u ? prim.a
                  : cC0 == 11u ? shade.a : cC0 == 12u ? env.a : cC0 == 13u ? lodFrac : cC0 == 14u ? primLod
                  : cC0 == 15u ? rdp.misc.z : 0.0);
    vec3 d = SEL6(dC0, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb, dC0 == 6u ? one3 : zero3);
    float aa = SEL6(aA0, combined.a, texel0.a, texel1.a, prim.a, shade.a, env.a, aA0 == 6u ? 1.0 : 0.0);
    float ba = SEL6(bA0, combined.a, texel0.a, texel1.a, prim.a, shade.a, env.a, bA0 == 6u ? 1.0 : 0.0);
    float ca = cA0 == 0u ? lodFrac : SEL6(cA0, 0.0, texel0.a, texel1.a, prim.a, shade.a, env.a, cA0 == 6u ? primLod : 0.0);
    float da = SEL6(dA0, combined.a, texel0.a, texel1.a, prim.a, shade.a, env.a, dA0 == 6u ? 1.0 : 0.0);
    vec4 cycle0 = clamp(vec4((a - b) * c + d, (aa - ba) * ca + da), 0.0, 1.0);

    // Cycle 1 reads cycle 0's result as "combined"; in one-cycle mode the hardware uses the
    // second cycle's selectors too, so games set both the same: one cycle keeps cycle 0's result.
    combined = cycle0;
    a = SEL6(aC1, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb,
             aC1 == 6u ? one3 : aC1 == 7u ? noise : zero3);
    b = SEL6(bC1, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb,
             bC1 == 6u ? rdp.keyCenter.rgb : bC1 == 7u ? vec3(rdp.misc.y) : zero3);
    c = cC1 < 7u ? SEL6(cC1, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb, rdp.keyScale.rgb)
      : vec3(cC1 == 7u ? combined.a : cC1 == 8u ? texel0.a : cC1 == 9u ? texel1.a : cC1 == 10u ? prim.a
             : cC1 == 11u ? shade.a : cC1 == 12u ? env.a : cC1 == 13u ? lodFrac : cC1 == 14u ? primLod
             : cC1 == 15u ? rdp.misc.z : 0.0);
    d = SEL6(dC1, combined.rgb, texel0.rgb, texel1.rgb, prim.rgb, shade.rgb, env.rgb, dC1 == 6u ? one3 : zero3);
    aa = SEL6(aA1, combined.a, texel0.a, texel1.a, prim.a, shade.a, env.a, aA1 == 6u ? 1.0 : 0.0);
    ba = SEL6(bA1, combined.a, texel0.a, texel1.a, prim.a, shade.a, env.a, bA1 == 6u ? 1.0 : 0.0);
    ca = cA1 == 0u ? lodFrac : SEL6(cA1, 0.0, texel0.a, texel1.a, prim.a, shade.a, env.a, cA1 == 6u ? primLod : 0.0);
    da = SEL6(dA1, combined.a, texel0.a, texel1.a, prim.a, shade.a, env.a, dA1 == 6u ? 1.0 : 0.0);
    vec4 cycle1 = clamp(vec4((a - b) * c + d, (aa - ba) * ca + da), 0.0, 1.0);
    vec4 color = twoCycle ? cycle1 : cycle0;
    if (copyMode) color = texel0;

    // Alpha compare against the blend colour's alpha (mode 1); mode 3 compares with noise,
    // taken as zero here.
    uint alphaCompare = FIELD(rp.omL, 0, 2);
    if (!copyMode && alphaCompare == 1u && color.a < rdp.blendColor.a) discard;
    if (copyMode && alphaCompare != 0u && color.a < 0.5) discard;
    // Coverage times alpha and alpha from coverage: full coverage is 1.
    bool alphaCvgSel = FIELD(rp.omL, 13, 1) != 0u;
    float outAlpha = alphaCvgSel ? 1.0 : color.a;

    // Blender. P and M: 0 combined (cycle 1: cycle 0's blend), 1 memory, 2 blend colour, 3 fog
    // colour. A: 0 combined alpha, 1 fog alpha, 2 shade alpha, 3 zero. B: 0 one minus A,
    // 1 memory coverage (taken as one), 2 one, 3 zero. A pass that reads memory leaves the
    // memory term to the fixed blending: the colour output holds the other term and the second
    // output's alpha the weight of the colour output.
    bool forceBlend = FIELD(rp.omL, 14, 1) != 0u;
    vec3 blendIn = color.rgb;
    float blendWeight = 1.0;
    bool fillMode = cycleType == 3u;
    if (!copyMode && !fillMode) {
        // First pass: the cycle 0 inputs; second pass only in two-cycle mode.
        uint p0 = FIELD(rp.omL, 30, 2), a0 = FIELD(rp.omL, 26, 2), m0 = FIELD(rp.omL, 22, 2), b0 = FIELD(rp.omL, 18, 2);
        uint p1 = FIELD(rp.omL, 28, 2), a1 = FIELD(rp.omL, 24, 2), m1 = FIELD(rp.omL, 20, 2), b1 = FIELD(rp.omL, 16, 2);
        vec3 pc = p0 == 0u ? blendIn : p0 == 2u ? rdp.blendColor.rgb : p0 == 3u ? rdp.fogColor.rgb : vec3(0.0);
        vec3 mc = m0 == 0u ? blendIn : m0 == 2u ? rdp.blendColor.rgb : m0 == 3u ? rdp.fogColor.rgb : vec3(0.0);
        float af = a0 == 0u ? color.a : a0 == 1u ? rdp.fogColor.a : a0 == 2u ? shade.a : 0.0;
        float bf = b0 == 0u ? 1.0 - af : b0 == 3u ? 0.0 : 1.0;
        bool memory0 = p0 == 1u || m0 == 1u;
        vec3 result0 = blendIn;
        float weight0 = 1.0;
        if (!memory0) {
            // Without memory the blender runs only when forced or in the first of two cycles.
            float sum = af + bf;
            vec3 mixed = sum > 0.0 ? (pc * af + mc * bf) / sum : vec3(0.0);
            result0 = (forceBlend || twoCycle) ? mixed : blendIn;
        } else if (p0 == 1u) {
            float sum = af + bf;
            result0 = mc;
            weight0 = sum > 0.0 ? bf / sum : 0.0;
        } else {
            float sum = af + bf;
            result0 = pc;
            weight0 = sum > 0.0 ? af / sum : 0.0;
        }
        blendIn = result0;
        blendWeight = weight0;
        if (twoCycle) {
            pc = p1 == 0u ? result0 : p1 == 2u ? rdp.blendColor.rgb : p1 == 3u ? rdp.fogColor.rgb : vec3(0.0);
            mc = m1 == 0u ? result0 : m1 == 2u ? rdp.blendColor.rgb : m1 == 3u ? rdp.fogColor.rgb : vec3(0.0);
            af = a1 == 0u ? color.a : a1 == 1u ? rdp.fogColor.a : a1 == 2u ? shade.a : 0.0;
            bf = b1 == 0u ? 1.0 - af : b1 == 3u ? 0.0 : 1.0;
            float sum = af + bf;
            if (p1 == 1u) {
                blendIn = mc;
                blendWeight = sum > 0.0 ? bf / sum : 0.0;
            } else if (m1 == 1u) {
                blendIn = pc;
                blendWeight = sum > 0.0 ? af / sum : 0.0;
            } else {
                blendIn = sum > 0.0 ? (pc * af + mc * bf) / sum : vec3(0.0);
                blendWeight = 1.0;
            }
        }
    }
    pixelColor = vec4(blendIn, outAlpha);
    pixelAlpha = vec4(0.0, 0.0, 0.0, blendWeight);
}
