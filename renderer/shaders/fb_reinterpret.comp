#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
// Re-reads a colour target as another console pixel size and format.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1) uniform texture2D gInputColor;
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
layout(set = 0, binding = 3, rgba32f) uniform writeonly image2D gOutput;
layout(push_constant) uniform FbReinterpretCB {
    uvec2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uvec2 ditherOffset;
    uint usesHDR;
} gConstants;

uint tlutByte(uint j) { return texelFetch(gInputTLUT, int(j & 4095u), 0).r & 255u; }

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(p, gConstants.resolution))) return;
    uvec2 s = uvec2(uint(floor(float(p.x) * gConstants.sampleScale)), p.y);
    vec4 c = texelFetch(gInputColor, ivec2(s), 0);
    vec4 result = c;
    bool even = (p.x & 1u) == 0u;
    if (gConstants.srcFmt == 0u && gConstants.srcSiz == 2u && gConstants.dstSiz == 1u && gConstants.tlutFormat > 0u) {
        uvec2 q = s + gConstants.ditherOffset;
        uint index = q.y * gConstants.resolution.x + q.x;
        uint v = ditherValue(gConstants.ditherPattern, q, gConstants.ditherRandomSeed, index);
        uint word = encodeRGBA16(c, v, gConstants.usesHDR);
        uint b = even ? (word >> 8) & 255u : word & 255u;
        uint e = 2048u + (b << 3);
        uint palette = (tlutByte(e) << 8) | tlutByte(e + 1u);
        uint tlut = gConstants.tlutFormat - 1u;
        result = tlut == 0x8000u ? decodeRGBA16(palette) : (tlut == 0xC000u ? decodeIA16(palette) : vec4(0, 0, 0, 1));
    } else if (gConstants.srcSiz == 1u && gConstants.dstSiz == 1u && (gConstants.dstFmt == 2u || gConstants.dstFmt == 4u)) {
        float x = (s.x & 1u) == 0u ? c.r : c.g;
        uint v = uint(roundEven(clamp(x, 0.0, 1.0) * 255.0));
        result = vec4(float(v) * kInv255);
    } else if (gConstants.srcSiz == 1u && gConstants.dstSiz == 1u && gConstants.dstFmt == 3u) {
        float x = (s.x & 1u) == 0u ? c.r : c.g;
        uint v = uint(roundEven(clamp(x, 0.0, 1.0) * 255.0));
        float i = float(((v >> 4) & 15u) * 17u);
        result = vec4(i, i, i, float((v & 15u) * 17u)) * kInv255;
    } else if (gConstants.srcFmt == 0u && gConstants.srcSiz == 2u && gConstants.dstFmt == 3u && gConstants.dstSiz == 2u) {
        uvec4 u = uvec4(roundEven(clamp(c * 1023.0, 0.0, 1023.0)));
        uint w = (u.r << 22) | (u.g << 12) | (u.b << 2) | (u.a > 0u ? 3u : 0u);
        float h = float((w >> 16) & 65535u);
        float l = float(w & 65535u);
        result = vec4(h, h, h, l) * (1.0 / 65535.0);
    }
    imageStore(gOutput, ivec2(p), result);
}
