#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Draws the changed pixels of a console framebuffer: colour, or with DEPTH the depth.
layout(location = 0) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 1) uniform texture2D gColor;
layout(set = 0, binding = 2) uniform texture2D gDepth;
layout(set = 0, binding = 3) uniform utexture2D gBoolean;
layout(push_constant) uniform FbChangesDrawCommonCB {
    uvec2 Resolution;
} gConstants;

void main() {
    ivec2 q = ivec2(uvec2(inTexCoord * vec2(gConstants.Resolution)));
    if (texelFetch(gBoolean, q, 0).r == 0u) discard;
#ifdef DEPTH
    outColor = vec4(0.0);
    gl_FragDepth = texelFetch(gDepth, q, 0).r;
#else
    outColor = texelFetch(gColor, q, 0);
#endif
}
