#version 450
// Geometry without a texture: the vertex colour as it stands (straight alpha; the pipeline
// blends). The same picture as the textured shader over a white texel, without the sampling.
layout(location = 0) in vec4 inColor;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = inColor;
}
