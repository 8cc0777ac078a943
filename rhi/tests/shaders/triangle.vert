#version 450
// A triangle from the vertex index alone, covering the left half of the target.
void main() {
    const vec2 positions[3] = vec2[3](vec2(-1.0, -1.0), vec2(0.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(positions[gl_VertexIndex], 0.0, 1.0);
}
