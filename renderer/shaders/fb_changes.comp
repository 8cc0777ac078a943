#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
// Decodes console framebuffer words into colour or depth with a per-pixel change flag. COMPARE
// builds the variant that skips words equal to the ones last known and counts the changes.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1) uniform utextureBuffer gNewInput;
layout(set = 0, binding = 2) uniform utextureBuffer gCurInput;
layout(set = 0, binding = 3) buffer OutputCount { uint gOutputCount[]; };
layout(set = 1, binding = 0, rgba32f) uniform writeonly image2D gOutputChangeColor;
layout(set = 1, binding = 1, r32f) uniform writeonly image2D gOutputChangeDepth;
layout(set = 1, binding = 2, r32ui) uniform writeonly uimage2D gOutputChangeBoolean;
layout(push_constant) uniform FbCommonCB {
    uvec2 offset;
    uvec2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
} gConstants;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(p, gConstants.resolution))) return;
    int i = int(p.y * gConstants.resolution.x + p.x);
    ivec2 q = ivec2(gConstants.offset + p);
    uint w = texelFetch(gNewInput, i).r;
#ifdef COMPARE
    if (w == texelFetch(gCurInput, i).r) {
        imageStore(gOutputChangeBoolean, q, uvec4(0u));
        return;
    }
#endif
    w = consoleByteOrder(w, gConstants.siz);
    if (gConstants.fmt == 5u) {
        imageStore(gOutputChangeDepth, q, vec4(decodeDepth(w)));
    } else {
        vec4 c = vec4(0.0);
        if (gConstants.siz == 3u && gConstants.fmt == 0u)
            c = vec4((w >> 24) & 255u, (w >> 16) & 255u, (w >> 8) & 255u, w & 255u) * kInv255;
        else if (gConstants.siz == 2u && gConstants.fmt == 0u)
            c = decodeRGBA16(w);
        else if (gConstants.siz == 1u)
            c = vec4(float(w) * kInv255);
        imageStore(gOutputChangeColor, q, c);
    }
    imageStore(gOutputChangeBoolean, q, uvec4(1u));
#ifdef COMPARE
    atomicAdd(gOutputCount[0], 1u);
#endif
}
