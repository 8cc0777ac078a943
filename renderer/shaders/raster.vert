#version 450
// Raster vertex program: screen-space positions to clip space, the texture coordinate, and the
// vertex colour both interpolated and flat (NO_FLAT leaves the flat colour out).
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uint padding0, padding1, padding2;
    vec2 screenScale;
    vec2 screenOffset;
} gRaster;

layout(location = 0) in vec4 iPosition;
layout(location = 1) in vec2 iUV;
layout(location = 2) in vec4 iColor;
layout(location = 0) out vec2 oUV;
layout(location = 1) out vec4 oSmoothColor;
#ifndef NO_FLAT
layout(location = 2) flat out vec4 oFlatColor;
#endif

void main() {
    vec2 xy = iPosition.xy * gRaster.screenScale + gRaster.screenOffset;
    gl_Position = vec4(xy * iPosition.w, iPosition.z * iPosition.w, iPosition.w);
    oUV = iUV;
    oSmoothColor = iColor;
#ifndef NO_FLAT
    oFlatColor = iColor;
#endif
}
