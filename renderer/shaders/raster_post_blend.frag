#version 450
// Dither noise added to or taken from the blended colour (MODE 0 add, 1 subtract, 2 subtract the
// negative half); the fixed blending applies the sign. One step of a 5-bit channel (1/32) times
// the frame's dither noise strength, varying per pixel and frame.
layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uint padding0, padding1, padding2;
    vec2 screenScale;
    vec2 screenOffset;
} gRaster;
layout(set = 0, binding = 1) uniform FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
} gFrame;
layout(location = 0) out vec4 pixelColor;

void main() {
    uvec2 p = uvec2(gl_FragCoord.xy);
    uint h = (p.x * 1664525u) ^ (p.y * 1013904223u) ^ (gRaster.renderIndex * 747796405u) ^ (gFrame.frameCount * 2654435761u);
    h ^= h >> 16;
    h *= 0x045D9F3Bu;
    h ^= h >> 16;
    float n = float(h & 255u) / 255.0 / 32.0 * gFrame.ditherNoiseStrength;
#if MODE == 0
    pixelColor = vec4(vec3(n), 0.0);
#elif MODE == 1
    pixelColor = vec4(vec3(n * 0.5), 0.0);
#else
    pixelColor = vec4(vec3(gFrame.ditherNoiseStrength / 64.0 - n * 0.5), 0.0);
#endif
}
