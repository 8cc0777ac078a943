// Helpers shared by the built-in programs: the console's depth words, colour words, byte order
// and dither values.

const float kInv255 = 1.0 / 255.0;

// An 18-bit depth in an exponent and mantissa word; the two low bits (dz) are left 0.
uint encodeDepth(float d) {
    uint z = uint(roundEven(d * 262143.0));
    uint shifted = z << 14;
    int leadingOnes = 31 - findMSB(~shifted);
    uint e = uint(clamp(leadingOnes, 0, 7));
    uint m = z >> (6u - min(e, 6u));
    return (e << 13) | ((m << 2) & 0x1FFCu);
}

float decodeDepth(uint w) {
    uint e = (w & 0xE000u) >> 13;
    uint m = (w & 0x1FFCu) >> 2;
    uint z = (m << (6u - min(6u, e))) + (0x40000u - (0x40000u >> e));
    return float(z) * 3.8147118e-06;
}

uint widen5(uint v) { return (v << 3) | (v >> 2); }

vec4 decodeRGBA16(uint c) {
    uint r = widen5((c >> 11) & 31u);
    uint g = widen5((c >> 6) & 31u);
    uint b = widen5((c >> 1) & 31u);
    return vec4(vec3(r, g, b) * kInv255, (c & 1u) != 0u ? 1.0 : 0.0);
}

vec4 decodeIA16(uint c) {
    float i = float((c >> 8) & 255u) * kInv255;
    return vec4(i, i, i, float(c & 255u) * kInv255);
}

// Console words: 32-bit ones have their four bytes reversed, 16-bit ones their two bytes
// swapped; 4- and 8-bit ones are unchanged. The same swap converts in both directions.
uint consoleByteOrder(uint w, uint siz) {
    if (siz == 3u) return ((w & 0xFFu) << 24) | ((w & 0xFF00u) << 8) | ((w >> 8) & 0xFF00u) | (w >> 24);
    if (siz == 2u) return ((w & 0xFFu) << 8) | ((w >> 8) & 0xFFu);
    if (siz == 0u || siz == 1u) return w;
    return 0u;
}

// The tiny encryption algorithm as a hash of two words (16 cycles).
uint teaHash(uint v0, uint v1) {
    uint sum = 0u;
    for (int n = 0; n < 16; ++n) {
        sum += 0x9E3779B9u;
        v0 += ((v1 << 4) + 0xA341316Cu) ^ (v1 + sum) ^ ((v1 >> 5) + 0xC8013EA4u);
        v1 += ((v0 << 4) + 0xAD90777Du) ^ (v0 + sum) ^ ((v0 >> 5) + 0x7E95761Eu);
    }
    return v0;
}

const uint kBayer[16] = uint[16](0u, 4u, 1u, 5u, 4u, 0u, 5u, 1u, 3u, 7u, 2u, 6u, 7u, 3u, 6u, 2u);
const uint kMagicSquare[16] = uint[16](0u, 6u, 1u, 7u, 4u, 2u, 5u, 3u, 3u, 5u, 2u, 4u, 7u, 1u, 6u, 0u);

uint ditherValue(uint pattern, uvec2 q, uint seed, uint index) {
    uint cell = (q.y & 3u) * 4u + (q.x & 3u);
    if (pattern == 0u) return kMagicSquare[cell];
    if (pattern == 1u) return kBayer[cell];
    if (pattern == 2u) return teaHash(seed, index) & 7u;
    return 0u;
}

uint alphaBit(float a, uint usesHDR) {
    uint A = uint(roundEven(a * (usesHDR != 0u ? 65535.0 : 255.0)));
    return ((A & 7u) >> 2) & 1u;
}

// A dithered RGBA5551 word.
uint encodeRGBA16(vec4 c, uint v, uint usesHDR) {
    uvec3 rgb = uvec3(roundEven(clamp(c.rgb * 255.0, 0.0, 255.0)));
    uvec3 d = min(rgb + uvec3(v), uvec3(255u)) >> 3;
    return (d.r << 11) | (d.g << 6) | (d.b << 1) | alphaBit(c.a, usesHDR);
}
