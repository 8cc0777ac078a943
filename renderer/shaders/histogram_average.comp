#version 450
// Averages the luminance histogram (black pixels left out) and moves the stored luminance toward
// it by 1 - exp(-timeDelta * tau).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1, std430) readonly buffer Histogram { uint LuminanceHistogram[]; };
layout(set = 0, binding = 2, r32f) uniform image2D LuminanceOutput;
layout(push_constant) uniform HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
} gConstants;

void main() {
    if (gl_GlobalInvocationID.x != 0u || gl_GlobalInvocationID.y != 0u) return;
    float weighted = 0.0;
    for (uint i = 1u; i < 256u; ++i) weighted += float(i) * float(LuminanceHistogram[i]);
    float counted = max(float(gConstants.pixelCount) - float(LuminanceHistogram[0]), 1.0);
    float meanBin = weighted / counted - 1.0;
    float target = exp2(meanBin / 254.0 * gConstants.luminanceRange + gConstants.minLuminance);
    float previous = imageLoad(LuminanceOutput, ivec2(0)).r;
    float adapted = previous + (target - previous) * (1.0 - exp(-gConstants.timeDelta * gConstants.tau));
    imageStore(LuminanceOutput, ivec2(0), vec4(adapted));
}
