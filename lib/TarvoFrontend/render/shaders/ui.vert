#version 450
// The UI's vertices: pixel positions offset by the draw's translation and mapped to clip space
// by one matrix. y is turned over so that pixel (0, 0) is the top-left corner.
layout(push_constant) uniform Constants {
    mat4 transform;
    vec2 translation;
} pc;

layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
    vec4 position = pc.transform * vec4(inPosition + pc.translation, 0.0, 1.0);
    position.y = -position.y;
    gl_Position = position;
    outColor = inColor;
    outTexCoord = inTexCoord;
}
