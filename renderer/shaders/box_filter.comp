#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Averages blocks of ResolutionScale texels into one (render-target downsampling).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
layout(push_constant) uniform BoxFilterCB {
    ivec2 Resolution;
    ivec2 ResolutionScale;
    ivec2 Misalignment;
} gConstants;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(gOutput)))) return;
    ivec2 scale = gConstants.ResolutionScale;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < scale.y; ++j) {
        for (int i = 0; i < scale.x; ++i) {
            ivec2 q = clamp(p * scale + ivec2(i, j) + gConstants.Misalignment, ivec2(0), gConstants.Resolution - 1);
            sum += texelFetch(gInput, q, 0);
        }
    }
    imageStore(gOutput, p, sum / float(scale.x * scale.y));
}
