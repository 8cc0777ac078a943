#version 450
// One triangle over the whole viewport; draw 3 vertices without vertex buffers.
layout(location = 0) out vec2 outTexCoord;

void main() {
    int i = gl_VertexIndex;
    vec2 t = vec2(i == 2 ? 2.0 : 0.0, i == 1 ? 2.0 : 0.0);
    outTexCoord = t;
    // Vulkan's y axis points down: the y of the position is negated.
    gl_Position = vec4(2.0 * t.x - 1.0, -(1.0 - 2.0 * t.y), 1.0, 1.0);
}
