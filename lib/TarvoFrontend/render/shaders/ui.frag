#version 450
// Texture sample times the vertex colour (straight alpha; the pipeline blends).
layout(set = 0, binding = 1) uniform sampler uiSampler;
layout(set = 1, binding = 2) uniform texture2D uiTexture;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(sampler2D(uiTexture, uiSampler), inTexCoord) * inColor;
}
