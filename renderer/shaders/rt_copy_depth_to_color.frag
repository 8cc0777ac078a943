#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
// Writes a colour target from a depth texture as the console would read the depth words as
// RGBA5551 pixels (SAMPLES set: the nearest of all samples).
layout(location = 0) out vec4 outColor;
#ifdef SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif
layout(push_constant) uniform RenderTargetCopyCB {
    uint usesHDR;
} gConstants;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
#ifdef SAMPLES
    float d = 1.0;
    for (int i = 0; i < SAMPLES; ++i) d = min(d, texelFetch(gInput, p, i).r);
#else
    float d = texelFetch(gInput, p, 0).r;
#endif
    uint word = encodeDepth(d);
    outColor = decodeRGBA16(word);
}
