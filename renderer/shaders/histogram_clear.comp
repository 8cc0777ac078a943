#version 450
// Zeroes the 256 bins of the luminance histogram.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0, std430) writeonly buffer Histogram { uint LuminanceHistogram[]; };
void main() {
    uint i = gl_LocalInvocationIndex + 64u * (gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x);
    if (i < 256u) LuminanceHistogram[i] = 0u;
}
