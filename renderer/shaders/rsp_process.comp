#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The console vertex stage: transforms, lights and fogs the vertices of a workload into screen
// positions, texture coordinates and colours, blending the previous and current frame's data.
// Matrices are stored row by row; with GLSL's column-major reading, M * v is the row vector v
// times M and v * M brings a world direction into the model's space.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

struct RSPViewport { vec3 scale; float scalePad; vec3 translate; float translatePad; };
struct RSPFog { float mul; float offset; };
struct RSPLight { vec3 posDir; uint kc; vec3 col; uint kl; vec3 colc; uint kq; };
struct RSPLookAt { vec3 x; float xPad; vec3 y; float yPad; };

layout(set = 0, binding = 1) uniform textureBuffer srcPos;
layout(set = 0, binding = 2) uniform textureBuffer srcVel;
layout(set = 0, binding = 3) uniform textureBuffer srcTc;
layout(set = 0, binding = 4) uniform textureBuffer srcTcVel;
layout(set = 0, binding = 5) uniform utextureBuffer srcCol;
layout(set = 0, binding = 6) uniform itextureBuffer srcNorm;
layout(set = 0, binding = 7) uniform utextureBuffer srcViewProjIndices;
layout(set = 0, binding = 8) uniform utextureBuffer srcWorldIndices;
layout(set = 0, binding = 9) uniform utextureBuffer srcFogIndices;
layout(set = 0, binding = 10) uniform utextureBuffer srcLightIndices;
layout(set = 0, binding = 11) uniform utextureBuffer srcLightCounts;
layout(set = 0, binding = 12) uniform utextureBuffer srcLookAtIndices;
layout(set = 0, binding = 13, std430) readonly buffer Viewports { RSPViewport rspViewportVector[]; };
layout(set = 0, binding = 14, std430) readonly buffer Fogs { RSPFog rspFogVector[]; };
layout(set = 0, binding = 15, std430) readonly buffer Lights { RSPLight rspLightVector[]; };
layout(set = 0, binding = 16, std430) readonly buffer LookAts { RSPLookAt rspLookAtVector[]; };
layout(set = 0, binding = 17, std430) readonly buffer ViewProj { mat4 viewProjTransforms[]; };
layout(set = 0, binding = 18, std430) readonly buffer World { mat4 worldTransforms[]; };
layout(set = 0, binding = 19, std430) writeonly buffer DstPos { vec4 dstPos[]; };
layout(set = 0, binding = 20, std430) writeonly buffer DstTc { vec2 dstTc[]; };
layout(set = 0, binding = 21, std430) writeonly buffer DstCol { vec4 dstCol[]; };
layout(push_constant) uniform RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} gConstants;

vec3 fetch3(textureBuffer b, int i) { return vec3(texelFetch(b, 3 * i).r, texelFetch(b, 3 * i + 1).r, texelFetch(b, 3 * i + 2).r); }

vec3 normalizedIfLong(vec3 v) {
    float l = length(v);
    return l > 0.0 ? v / l : v;
}

void main() {
    uint x = gl_GlobalInvocationID.x;
    if (x >= gConstants.vertexCount) return;
    int i = int(gConstants.vertexStart + x);
    uint viewProjIndex = texelFetch(srcViewProjIndices, i).r;
    mat4 VP = viewProjTransforms[viewProjIndex];
    mat4 W = worldTransforms[texelFetch(srcWorldIndices, i).r];
    vec3 n = vec3(texelFetch(srcNorm, 4 * i).r, texelFetch(srcNorm, 4 * i + 1).r, texelFetch(srcNorm, 4 * i + 2).r) *
             (1.0 / 127.0);
    vec3 p = fetch3(srcPos, i);
    vec3 v = fetch3(srcVel, i);
    float k = 1.0 - gConstants.curFrameWeight;
    vec4 clip = VP * (W * vec4(p - v * k, 1.0));

    float alpha;
    uint f = texelFetch(srcFogIndices, i).r;
    if (f > 0u) {
        RSPFog F = rspFogVector[f - 1u];
        alpha = clamp((clip.z / clip.w * F.mul + F.offset) / 255.0, 0.0, 1.0);
    } else {
        alpha = float(texelFetch(srcCol, 4 * i + 3).r) / 255.0;
    }

    vec2 t = vec2(texelFetch(srcTc, 2 * i).r, texelFetch(srcTc, 2 * i + 1).r);
    uint g = texelFetch(srcLookAtIndices, i).r;
    if ((g & 1u) == 0u) {
        t -= vec2(texelFetch(srcTcVel, 2 * i).r, texelFetch(srcTcVel, 2 * i + 1).r) * k;
    } else {
        RSPLookAt L = rspLookAtVector[g >> 2];
        vec3 X = normalizedIfLong((vec4(L.x, 0.0) * W).xyz);
        vec3 Y = normalizedIfLong((vec4(L.y, 0.0) * W).xyz);
        vec2 d = clamp(vec2(dot(n, X), dot(n, Y)), -1.0, 1.0);
        vec2 u = (g & 2u) != 0u ? acos(-d) * 325.9493 : (d + 1.0) * 512.0;
        t = t * (1.0 / 65536.0) * u;
    }

    vec3 rgb;
    uint c = texelFetch(srcLightCounts, i).r;
    if (c == 0u) {
        rgb = vec3(texelFetch(srcCol, 4 * i).r, texelFetch(srcCol, 4 * i + 1).r, texelFetch(srcCol, 4 * i + 2).r) / 255.0;
    } else {
        uint l = texelFetch(srcLightIndices, i).r;
        vec3 acc = rspLightVector[l + c - 1u].col;
        for (uint j = l; j + 1u < l + c; ++j) {
            RSPLight light = rspLightVector[j];
            if (light.kc == 0u) {
                vec3 D = normalizedIfLong((vec4(light.posDir, 0.0) * W).xyz);
                acc += light.col * max(dot(n, D), 0.0);
            } else {
                vec3 P = (W * vec4(p, 1.0)).xyz;
                vec3 E = light.posDir - P;
                float r = sqrt(E.x * E.x + E.y * E.y + 2.0 * E.z * E.z);
                if (r > 0.0) E /= r;
                vec3 D = (vec4(E, 0.0) * W).xyz;
                float s = clamp(dot(n, D) * 4.0, 0.0, 1.0);
                float a = 1.0 / (0.5 + float(light.kc) / 16.0 + float(light.kl) * r / 32768.0 +
                                 float(light.kq) * r * r / 524288.0);
                float wrapped = a - 1.000001 * trunc(a / 1.000001);
                acc += light.col * s * wrapped;
            }
        }
        rgb = min(acc, vec3(1.0));
    }

    float w = clip.w == 0.0 ? 0.000001 : clip.w;
    RSPViewport V = rspViewportVector[viewProjIndex];
    vec3 q = vec3(clip.x / w, clip.y / -w, clip.z / w) * V.scale + V.translate;
    dstPos[i] = vec4(q, w);
    dstTc[i] = t;
    dstCol[i] = vec4(rgb, alpha);
}
