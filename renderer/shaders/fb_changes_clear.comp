#version 450
// Resets the counter of changed framebuffer pixels.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
layout(set = 0, binding = 0) buffer OutputCount { uint gOutputCount[]; };
void main() { gOutputCount[0] = 0u; }
