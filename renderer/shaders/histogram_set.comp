#version 450
// Writes a fixed luminance value.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
layout(set = 0, binding = 1, r32f) uniform writeonly image2D LuminanceOutput;
layout(push_constant) uniform HistogramSetCB {
    float luminanceValue;
} gConstants;
void main() { imageStore(LuminanceOutput, ivec2(0), vec4(gConstants.luminanceValue)); }
