#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Counts the pixels of an HDR texture into 256 bins of log2 luminance; bin 0 holds the black ones.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1) uniform texture2D HDRTexture;
layout(set = 0, binding = 2, std430) buffer Histogram { uint LuminanceHistogram[]; };
layout(push_constant) uniform LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
} gConstants;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= gConstants.inputWidth || p.y >= gConstants.inputHeight) return;
    vec3 c = texelFetch(HDRTexture, ivec2(p), 0).rgb;
    float luminance = dot(c, vec3(0.2126, 0.7152, 0.0722));
    uint bin = 0u;
    if (luminance > 0.005) {
        float t = clamp((log2(luminance) - gConstants.minLuminance) * gConstants.oneOverLuminanceRange, 0.0, 1.0);
        bin = uint(t * 254.0 + 1.0);
    }
    atomicAdd(LuminanceHistogram[bin], 1u);
}
