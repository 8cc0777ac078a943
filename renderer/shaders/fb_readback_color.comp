#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
// Encodes a colour target into console framebuffer words, dithered, in console byte order.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1, r32ui) uniform writeonly uimageBuffer gOutput;
layout(set = 1, binding = 0) uniform texture2D gInput;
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
    uvec2 q = gConstants.offset + p;
    uint index = q.y * gConstants.resolution.x + q.x;
    vec4 c = texelFetch(gInput, ivec2(q), 0);
    uint v = ditherValue(gConstants.ditherPattern, q, gConstants.ditherRandomSeed, index);
    uint word = 0u;
    if (gConstants.siz == 3u && gConstants.fmt == 0u) {
        uvec4 b = uvec4(roundEven(clamp(c, 0.0, 1.0) * 255.0));
        word = (b.r << 24) | (b.g << 16) | (b.b << 8) | b.a;
    } else if (gConstants.siz == 2u && gConstants.fmt == 0u) {
        word = encodeRGBA16(c, v, gConstants.usesHDR);
    } else if (gConstants.siz == 1u && (gConstants.fmt == 2u || gConstants.fmt == 4u)) {
        float x = (q.x & 1u) == 0u ? c.r : c.g;
        word = uint(roundEven(clamp(x, 0.0, 1.0) * 255.0));
    }
    imageStore(gOutput, int(index), uvec4(consoleByteOrder(word, gConstants.siz)));
}
