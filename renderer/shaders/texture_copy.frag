#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Copies a texture into a colour target with a scroll and scale (SAMPLES set: averages the
// samples of a multisampled texture).
layout(location = 0) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;
#ifdef SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif
layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll;
    vec2 uvScale;
} gConstants;

void main() {
    ivec2 q = ivec2(uvec2(inTexCoord * gConstants.uvScale + gConstants.uvScroll));
#ifdef SAMPLES
    vec4 sum = vec4(0.0);
    for (int i = 0; i < SAMPLES; ++i) sum += texelFetch(gInput, q, i);
    outColor = sum / float(SAMPLES);
#else
    outColor = texelFetch(gInput, q, 0);
#endif
}
