#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
// Decodes the texels of one tile from TMEM (4096 bytes, one per texel of a 1D texture).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2) uniform writeonly image2D RGBA32;
layout(push_constant) uniform TextureDecodeCB {
    uvec2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
} gConstants;

uint tmemByte(uint a) { return texelFetch(TMEM, int(a & 4095u), 0).r & 255u; }

// The byte at offset j of the tile; the 32-bit words of odd rows are swapped in pairs.
uint tileByte(uint j, uint h, bool oddRow, uint mask) {
    uint a;
    if (!oddRow) {
        a = gConstants.address + j;
    } else {
        uint stride = gConstants.stride;
        uint r = stride == 0u ? 0u : (j / stride) * stride;
        uint c = j - r;
        a = gConstants.address + r + ((c / 4u) ^ 1u) * 4u + (j & 3u);
    }
    return tmemByte(((a & mask) | h) & 4095u);
}

vec4 bytes(uint a, uint b, uint c, uint d) { return vec4(a, b, c, d) * kInv255; }

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(p, gConstants.Resolution))) return;
    uint fmt = gConstants.fmt;
    uint siz = gConstants.siz;
    bool rgba32 = fmt == 0u && siz == 3u;
    uint s = rgba32 ? 2u : siz;
    uint mask = (rgba32 || gConstants.tlut > 0u) ? 2047u : 4095u;
    bool oddRow = (p.y & 1u) != 0u;
    bool oddX = (p.x & 1u) != 0u;
    uint k = p.y * gConstants.stride + ((p.x << s) >> 1);
    uint b0 = tileByte(k, 0u, oddRow, mask);
    uint b1 = tileByte(k + 1u, 0u, oddRow, mask);
    uint n = oddX ? (b0 & 15u) : ((b0 >> 4) & 15u);
    vec4 color = vec4(0.0, 0.0, 0.0, 1.0);
    if (gConstants.tlut > 0u) {
        uint e = siz == 0u ? 2048u + (gConstants.palette << 7) + (n << 3) : 2048u + (b0 << 3);
        uint c = tmemByte((e + 1u) & 4095u) | (tmemByte(e & 4095u) << 8);
        if (gConstants.tlut == 0x8000u) color = decodeRGBA16(c);
        else if (gConstants.tlut == 0xC000u) color = decodeIA16(c);
    } else {
        uint k2 = rgba32 ? k : k + 2u;
        uint h = rgba32 ? 2048u : 0u;
        uint b2 = tileByte(k2, h, oddRow, mask);
        uint b3 = tileByte(k2 + 1u, h, oddRow, mask);
        if (fmt != 1u) {
            if (siz == 3u) {
                if (fmt == 0u) color = bytes(b0, b1, b2, b3);
                else if (fmt == 2u || fmt == 3u || fmt == 4u) color = oddX ? bytes(b0, b1, b0, b1) : bytes(b2, b3, b2, b3);
            } else if (siz == 2u) {
                uint c = (b0 << 8) | b1;
                if (fmt == 0u) color = decodeRGBA16(c);
                else if (fmt == 3u) color = bytes(c >> 8, c >> 8, c >> 8, c & 255u);
                else if (fmt == 2u || fmt == 4u) color = bytes(b0, b1, b0, b1);
            } else if (siz == 1u) {
                if (fmt == 3u) {
                    uint i = (b0 >> 4) * 17u;
                    color = bytes(i, i, i, (b0 & 15u) * 17u);
                } else if (fmt == 4u || fmt == 0u || fmt == 2u) {
                    color = bytes(b0, b0, b0, b0);
                }
            } else if (siz == 0u) {
                if (fmt == 4u || fmt == 0u) {
                    color = bytes(n * 17u, n * 17u, n * 17u, n * 17u);
                } else if (fmt == 3u) {
                    uint t = n & 14u;
                    float v = float((t << 4) | (t << 1) | (t >> 2)) * kInv255;
                    color = vec4(v, v, v, float(n & 1u));
                } else if (fmt == 2u) {
                    uint v = (gConstants.palette << 4) | n;
                    color = bytes(v, v, v, v);
                }
            }
        }
    }
    imageStore(RGBA32, ivec2(p), color);
}
