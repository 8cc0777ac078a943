#version 450
// Draws the output image into the window. PIXEL_SCALING builds the anti-aliased pixel-scaling
// variant, which snaps sample positions to texel centres except across texel edges.
layout(location = 0) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;
layout(push_constant) uniform VideoInterfaceCB {
    vec2 upperLeft;
    vec2 videoResolution;
    vec2 textureResolution;
    float gamma;
} gConstants;

void main() {
    vec2 T = gConstants.textureResolution;
    vec2 V = gConstants.videoResolution;
#ifdef PIXEL_SCALING
    vec2 P = inTexCoord * V;
    vec2 b = floor(P + 0.5);
    vec2 f = (P - b) / fwidth(P);
    vec2 s = clamp(b + f, b - 0.5, b + 0.5) / T;
#else
    vec2 s = inTexCoord * V / T;
#endif
    vec2 h = 0.5 / T;
    vec2 e = V / T;
    vec2 c = max(s, gConstants.upperLeft + h);
    vec2 o = step(e, c);
    vec4 color = textureLod(sampler2D(gInput, gSampler), clamp(c, h, e - h), 0.0);
    outColor = vec4(pow(color.rgb, vec3(gConstants.gamma)) * max(1.0 - o.x - o.y, 0.0), 1.0);
}
