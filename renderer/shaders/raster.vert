#version 450
// Raster vertex program: screen-space positions to clip space, the texture coordinate, and the
// vertex colour both interpolated and flat (NO_FLAT leaves the flat colour out). Draws with near
// clipping are cut at depth 0 and 1 by clip distances. With the
// primitive depth source (other modes low bit 2) every vertex takes the draw's primitive depth,
// which gives the whole primitive that depth without the pixel program writing one.
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;

struct RDPParams {
    vec4 primColor;
    vec4 envColor;
    vec4 fogColor;
    vec4 keyCenter;
    vec4 blendColor;
    vec4 keyScale;
    vec4 keyWidth;
    vec4 lod;
    vec4 depth;  // x primitive depth (0..1), y its delta
};

struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uint padding0, padding1, padding2;
    vec2 screenScale;
    vec2 screenOffset;
} gRaster;

layout(std430, set = 0, binding = 2) readonly buffer InstanceRDPParams { RDPParams v[]; } gRDP;
layout(std430, set = 0, binding = 5) readonly buffer InstanceRenderIndices { RenderIndices v[]; } gIndices;
layout(std430, set = 0, binding = 6) readonly buffer DynamicRenderParams { uint w[]; } gDynamic;

layout(location = 0) in vec4 iPosition;
layout(location = 1) in vec2 iUV;
layout(location = 2) in vec4 iColor;
layout(location = 0) out vec2 oUV;
layout(location = 1) out vec4 oSmoothColor;
#ifndef NO_FLAT
layout(location = 2) flat out vec4 oFlatColor;
#endif
out gl_PerVertex {
    vec4 gl_Position;
    float gl_ClipDistance[2];
};

void main() {
    // Copies of the constants, so that no specialisation-constant expression is formed.
    uint omL = rpOtherModeL;
    uint omH = rpOtherModeH;
    uint flags = rpFlagsValue;
    RenderIndices ri = gIndices.v[gRaster.renderIndex];
    // The unspecialised program reads the other modes and flags from the draw's record.
    if ((omL | omH | flags) == 0u) {
        omL = gDynamic.w[ri.instanceIndex * 5u + 2u];
        flags = gDynamic.w[ri.instanceIndex * 5u + 4u];
    }
    float z = ((omL >> 2) & 1u) != 0u ? gRDP.v[ri.instanceIndex].depth.x : iPosition.z;
    vec2 xy = iPosition.xy * gRaster.screenScale + gRaster.screenOffset;
    gl_Position = vec4(xy * iPosition.w, z * iPosition.w, iPosition.w);
    // Depth clipping unless the draw has no near clipping (flags bit 1): the same planes a
    // pipeline with depth clipping cuts at, for the pipelines that clamp depth instead.
    bool depthClip = ((flags >> 1) & 1u) == 0u;
    gl_ClipDistance[0] = depthClip ? z * iPosition.w : 1.0;
    gl_ClipDistance[1] = depthClip ? (1.0 - z) * iPosition.w : 1.0;
    oUV = iUV;
    oSmoothColor = iColor;
#ifndef NO_FLAT
    oFlatColor = iColor;
#endif
}
