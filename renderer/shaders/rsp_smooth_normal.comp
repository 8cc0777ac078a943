#version 450
// Smoothed normals from faces: each thread takes one triangle (three indices from indexStart on)
// and writes its face normal, with the vertex colour's alpha byte as the w weight, to the three
// vertices. Shared vertices keep the last face written.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(set = 0, binding = 1, std430) readonly buffer SrcWorldPos { vec4 srcWorldPos[]; };
layout(set = 0, binding = 2, std430) readonly buffer SrcCol { uint srcCol[]; };
layout(set = 0, binding = 3, std430) readonly buffer SrcFaceIndices { uint srcFaceIndices[]; };
layout(set = 0, binding = 4, std430) writeonly buffer DstWorldNorm { vec4 dstWorldNorm[]; };
layout(push_constant) uniform RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
} gConstants;

void main() {
    uint t = gl_GlobalInvocationID.x * 3u;
    if (t + 2u >= gConstants.indexCount) return;
    uint i0 = srcFaceIndices[gConstants.indexStart + t];
    uint i1 = srcFaceIndices[gConstants.indexStart + t + 1u];
    uint i2 = srcFaceIndices[gConstants.indexStart + t + 2u];
    vec3 e1 = srcWorldPos[i1].xyz - srcWorldPos[i0].xyz;
    vec3 e2 = srcWorldPos[i2].xyz - srcWorldPos[i0].xyz;
    vec3 n = cross(e1, e2);
    float l = length(n);
    n = l > 0.0 ? n / l : vec3(0.0);
    float weight = float(srcCol[i0] & 255u) / 255.0;
    dstWorldNorm[i0] = vec4(n, weight);
    dstWorldNorm[i1] = vec4(n, weight);
    dstWorldNorm[i2] = vec4(n, weight);
}
