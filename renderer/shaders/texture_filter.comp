#version 450
// Filters gInput through its sampler into gOutput, one texel per thread at texel centres.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;
layout(push_constant) uniform TextureCB {
    uvec2 TextureSize;
    vec2 TexelSize;
} gConstants;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(p, gConstants.TextureSize))) return;
    vec2 uv = (vec2(p) + 0.5) * gConstants.TexelSize;
    imageStore(gOutput, ivec2(p), textureLod(sampler2D(gInput, gSampler), uv, 0.0));
}
