#version 450
#extension GL_EXT_samplerless_texture_functions : require
// World-space positions, normals and velocities of vertices, between the previous and current
// frame by the two weights. Matrices are stored row by row (M * v is the row vector v times M).
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(set = 0, binding = 1) uniform textureBuffer srcPos;
layout(set = 0, binding = 2) uniform textureBuffer srcVel;
layout(set = 0, binding = 3) uniform itextureBuffer srcNorm;
layout(set = 0, binding = 4) uniform utextureBuffer srcIndices;
layout(set = 0, binding = 5, std430) readonly buffer WorldMats { mat4 worldMats[]; };
layout(set = 0, binding = 6, std430) readonly buffer InvTWorldMats { mat4 invTWorldMats[]; };
layout(set = 0, binding = 7, std430) readonly buffer PrevWorldMats { mat4 prevWorldMats[]; };
layout(set = 0, binding = 8, std430) writeonly buffer DstPos { vec4 dstPos[]; };
layout(set = 0, binding = 9, std430) writeonly buffer DstNorm { vec4 dstNorm[]; };
layout(set = 0, binding = 10, std430) writeonly buffer DstVel { vec4 dstVel[]; };
layout(push_constant) uniform RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} gConstants;

vec3 fetch3(textureBuffer b, int i) { return vec3(texelFetch(b, 3 * i).r, texelFetch(b, 3 * i + 1).r, texelFetch(b, 3 * i + 2).r); }

void main() {
    uint x = gl_GlobalInvocationID.x;
    if (x >= gConstants.vertexCount) return;
    int i = int(gConstants.vertexStart + x);
    uint m = texelFetch(srcIndices, i).r;
    vec3 p = fetch3(srcPos, i);
    vec3 v = fetch3(srcVel, i);
    vec3 n = vec3(texelFetch(srcNorm, 4 * i).r, texelFetch(srcNorm, 4 * i + 1).r, texelFetch(srcNorm, 4 * i + 2).r);
    vec4 w = worldMats[m] * vec4(p - v * (1.0 - gConstants.curFrameWeight), 1.0);
    vec4 wPrev = prevWorldMats[m] * vec4(p - v * (1.0 - gConstants.prevFrameWeight), 1.0);
    dstPos[i] = w;
    dstVel[i] = w - wPrev;
    dstNorm[i] = all(equal(n, vec3(0.0))) ? vec4(0.0, 0.0, 0.0, 1.0)
                                          : vec4(normalize((invTWorldMats[m] * vec4(n, 0.0)).xyz), 1.0);
}
