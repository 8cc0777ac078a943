#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
// Encodes a depth target into console depth words with their two bytes swapped (MULTISAMPLED:
// sample 0 of a multisampled depth texture).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1, r32ui) uniform writeonly uimageBuffer gOutput;
#ifdef MULTISAMPLED
layout(set = 1, binding = 0) uniform texture2DMS gInput;
#else
layout(set = 1, binding = 0) uniform texture2D gInput;
#endif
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
    float d = clamp(texelFetch(gInput, ivec2(q), 0).r, 0.0, 1.0);
    uint word = encodeDepth(d);
    imageStore(gOutput, int(q.y * gConstants.resolution.x + q.x), uvec4(((word << 8) & 0xFF00u) | ((word >> 8) & 0xFFu)));
}
