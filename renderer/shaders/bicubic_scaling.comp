#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Resamples gInput to gOutput of another size with Catmull-Rom bicubic weights over 4 x 4 texels.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;
layout(push_constant) uniform BicubicCB {
    uvec2 InputResolution;
    uvec2 OutputResolution;
} gConstants;

vec4 weights(float t) {
    float t2 = t * t, t3 = t2 * t;
    return vec4(-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0, -1.5 * t3 + 2.0 * t2 + 0.5 * t, 0.5 * t3 - 0.5 * t2);
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(p, gConstants.OutputResolution))) return;
    vec2 inRes = vec2(gConstants.InputResolution);
    vec2 src = (vec2(p) + 0.5) * inRes / vec2(gConstants.OutputResolution) - 0.5;
    vec2 base = floor(src);
    vec2 f = src - base;
    vec4 wx = weights(f.x), wy = weights(f.y);
    ivec2 maxCoord = ivec2(gConstants.InputResolution) - 1;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 4; ++j) {
        vec4 row = vec4(0.0);
        for (int i = 0; i < 4; ++i) {
            ivec2 q = clamp(ivec2(base) + ivec2(i - 1, j - 1), ivec2(0), maxCoord);
            row += texelFetch(gInput, q, 0) * wx[i];
        }
        sum += row * wy[j];
    }
    imageStore(gOutput, ivec2(p), sum);
}
