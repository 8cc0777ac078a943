#version 450
// Writes value + index into every element of a storage buffer.
layout(local_size_x = 64) in;
layout(constant_id = 0) const uint kAdd = 0;
layout(set = 0, binding = 0) buffer Output { uint values[]; };
layout(push_constant) uniform Push { uint value; uint count; } pc;
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i < pc.count) values[i] = pc.value + i + kAdd;
}
