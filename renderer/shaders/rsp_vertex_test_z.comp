#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Tests one vertex's screen position against the background depth and keeps or collapses a
// range of face indices (MULTISAMPLED: sample 0 of a multisampled background depth).
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
layout(set = 0, binding = 1, std430) readonly buffer ScreenPos { vec4 screenPos[]; };
layout(set = 0, binding = 2, std430) readonly buffer SrcFaceIndices { uint srcFaceIndices[]; };
layout(set = 0, binding = 3, std430) writeonly buffer DstFaceIndices { uint dstFaceIndices[]; };
#ifdef MULTISAMPLED
layout(set = 1, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 1, binding = 2) uniform texture2D gBackgroundDepth;
#endif
layout(push_constant) uniform RSPVertexTestZCB {
    vec2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
} gConstants;

void main() {
    vec4 s = screenPos[gConstants.vertexIndex];
    float b = texelFetch(gBackgroundDepth, ivec2(s.xy * gConstants.resolutionScale), 0).r;
    bool hidden = b <= s.z;
    for (uint j = 0u; j < gConstants.indexCount; ++j) {
        dstFaceIndices[gConstants.dstIndexStart + j] =
            hidden ? gConstants.vertexIndex : srcFaceIndices[gConstants.srcIndexStart + j];
    }
}
