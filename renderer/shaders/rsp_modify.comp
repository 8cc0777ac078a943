#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Applies vertex modifications to the processed screen positions: bit 0 of the first word picks
// the depth or the packed x and y (signed 14.2 fixed point) of vertex (first word >> 1).
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(set = 0, binding = 1) uniform utextureBuffer srcModifyPos;
layout(set = 0, binding = 2) buffer ScreenPos { vec4 screenPos[]; };
layout(push_constant) uniform RSPModifyCB {
    uint modifyCount;
} gConstants;

void main() {
    uint x = gl_GlobalInvocationID.x;
    if (x >= gConstants.modifyCount) return;
    uint a = texelFetch(srcModifyPos, int(2u * x)).r;
    uint b = texelFetch(srcModifyPos, int(2u * x + 1u)).r;
    uint vertex = a >> 1;
    if ((a & 1u) != 0u) {
        screenPos[vertex].z = float(b) / 65536.0;
    } else {
        screenPos[vertex].x = float(int(b) >> 16) * 0.25;
        screenPos[vertex].y = float(int(b << 16) >> 16) * 0.25;
    }
}
