#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
// Writes a depth target from a colour texture as the console would read RGBA5551 pixels as
// depth words (SAMPLES set: every sample converted, the nearest written).
layout(location = 0) out vec4 outColor;
#ifdef SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif
layout(push_constant) uniform RenderTargetCopyCB {
    uint usesHDR;
} gConstants;

float depthOf(vec4 c) {
    uvec3 rgb = uvec3(roundEven(clamp(c.rgb * 255.0, 0.0, 255.0)));
    uint word = ((rgb.r >> 3) << 11) | ((rgb.g >> 3) << 6) | ((rgb.b >> 3) << 1) | alphaBit(c.a, gConstants.usesHDR);
    return decodeDepth(word);
}

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
#ifdef SAMPLES
    float d = 1.0;
    for (int i = 0; i < SAMPLES; ++i) d = min(d, depthOf(texelFetch(gInput, p, i)));
#else
    float d = depthOf(texelFetch(gInput, p, 0));
#endif
    outColor = vec4(0.0);
    gl_FragDepth = d;
}
