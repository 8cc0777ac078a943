// The fixed descriptor-set shapes of the built-in and raster pipelines. Each constructor declares
// the set's bindings in order and records the descriptor index of each; given a device it also
// creates the live set. Without a device the object is a template whose description goes into a
// pipeline layout, so a layout and the sets bound with it come from one constructor. Writers of a
// set address descriptors by the recorded indexes, never by binding numbers.
#pragma once

#include <cstdint>
#include <memory>

#include "qx64/gpu/layout_builders.hpp"

namespace QX64 {

class ShaderLibrary;

class BuiltinDescriptorSet : public varne::DescriptorSetBuilder {
public:
    std::unique_ptr<varne::RenderDescriptorSet> descriptorSet;

protected:
    // Ends the description and, with a device, creates the set.
    void finish(varne::RenderDevice *device, bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);
};

class BicubicScalingDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit BicubicScalingDescriptorSet(const ShaderLibrary *library, varne::RenderDevice *device = nullptr);
    uint32_t gInput = 0, gOutput = 0, gSampler = 0;
};

class BoxFilterDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit BoxFilterDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gInput = 0, gOutput = 0;
};

class LightingComposeDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit LightingComposeDescriptorSet(const ShaderLibrary *library, varne::RenderDevice *device = nullptr);
    uint32_t gSampler = 0, unusedTexture = 0, gDiffuse = 0, gDirectLight = 0, gIndirectLight = 0, gReflection = 0,
             gRefraction = 0, gTransparent = 0;
};

class FbChangesClearDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit FbChangesClearDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gOutputCount = 0;
};

class FbChangesInputDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit FbChangesInputDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gNewInput = 0, gCurInput = 0, gOutputCount = 0;
};

class FbChangesOutputDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit FbChangesOutputDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gOutputChangeColor = 0, gOutputChangeDepth = 0, gOutputChangeBoolean = 0;
};

class FbReinterpretDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit FbReinterpretDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gInputColor = 0, gInputTLUT = 0, gOutput = 0;
};

class FbReadbackOutputDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit FbReadbackOutputDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gOutput = 0;
};

class FbReadbackInputDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit FbReadbackInputDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gInput = 0;
};

class TextureFilterDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit TextureFilterDescriptorSet(const ShaderLibrary *library, varne::RenderDevice *device = nullptr);
    uint32_t gInput = 0, gOutput = 0, gSampler = 0;
};

class HistogramAverageDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit HistogramAverageDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t LuminanceHistogram = 0, LuminanceOutput = 0;
};

class HistogramClearDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit HistogramClearDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t LuminanceHistogram = 0;
};

class HistogramSetDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit HistogramSetDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t LuminanceOutput = 0;
};

class LuminanceHistogramDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit LuminanceHistogramDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t HDRTexture = 0, LuminanceHistogram = 0;
};

class RSPModifyDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit RSPModifyDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t srcModifyPos = 0, screenPos = 0;
};

class RSPProcessDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit RSPProcessDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t srcPos = 0, srcVel = 0, srcTc = 0, srcTcVel = 0, srcCol = 0, srcNorm = 0, srcViewProjIndices = 0,
             srcWorldIndices = 0, srcFogIndices = 0, srcLightIndices = 0, srcLightCounts = 0, srcLookAtIndices = 0;
    uint32_t rspViewportVector = 0, rspFogVector = 0, rspLightVector = 0, rspLookAtVector = 0, viewProjTransforms = 0,
             worldTransforms = 0;
    uint32_t dstPos = 0, dstTc = 0, dstCol = 0;
};

class RSPSmoothNormalDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit RSPSmoothNormalDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t srcWorldPos = 0, srcCol = 0, srcFaceIndices = 0, dstWorldNorm = 0;
};

class RSPWorldDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit RSPWorldDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t srcPos = 0, srcVel = 0, srcNorm = 0, srcIndices = 0;
    uint32_t worldMats = 0, invTWorldMats = 0, prevWorldMats = 0;
    uint32_t dstPos = 0, dstNorm = 0, dstVel = 0;
};

class TextureCopyDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit TextureCopyDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gInput = 0;
};

class VideoInterfaceDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit VideoInterfaceDescriptorSet(const varne::RenderSampler *sampler, varne::RenderDevice *device = nullptr);
    uint32_t gInput = 0, gSampler = 0;
};

class FbChangesDrawDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit FbChangesDrawDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gColor = 0, gDepth = 0, gBoolean = 0;
};

class RenderTargetCopyDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit RenderTargetCopyDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gInput = 0;
};

class PostProcessDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit PostProcessDescriptorSet(const ShaderLibrary *library, varne::RenderDevice *device = nullptr);
    uint32_t RtParams = 0, gInput = 0, gFlow = 0, gLumaAvg = 0, gSampler = 0;
};

class RSPVertexTestZDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit RSPVertexTestZDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t screenPos = 0, srcFaceIndices = 0, dstFaceIndices = 0;
};

// Set 0 of the raster pipelines: frame and draw records, the fixed samplers, the ray-tracing
// inputs and the shading buffers.
class RasterDescriptorSet : public BuiltinDescriptorSet {
public:
    RasterDescriptorSet(const ShaderLibrary *library, bool raytracing, varne::RenderDevice *device = nullptr);
    uint32_t FrParams = 0;
    uint32_t instanceRDPParams = 0, RDPTiles = 0, GPUTiles = 0, instanceRenderIndices = 0, DynamicRenderParams = 0;
    uint32_t linearSamplers[9] = {};   // bindings 7 to 15
    uint32_t nearestSamplers[9] = {};  // bindings 16 to 24
    uint32_t RtParams = 0;
    uint32_t accelerationStructure = 0;  // binding 26, 0 when not declared
    uint32_t byteAddressBuffers[9] = {};     // bindings 27 to 35
    uint32_t structuredBuffers[5] = {};      // bindings 36 to 40
    uint32_t readWriteTypedBuffers[4] = {};  // bindings 41 to 44
    uint32_t readWriteTextures[22] = {};     // bindings 45 to 66
    uint32_t texture = 0;                    // binding 67
};

class FramebufferDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit FramebufferDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t FbParams = 0, unusedTexture = 0, gBackgroundDepth = 0;
};

class TileTextureDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit TileTextureDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gTileTexture[8] = {};
    uint32_t gTileSampler[8] = {};
};

class TMEMPoolDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit TMEMPoolDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t gTMEMPool = 0;
};

class TextureArrayDescriptorSet : public BuiltinDescriptorSet {
public:
    static constexpr uint32_t ArraySize = 8192;
    explicit TextureArrayDescriptorSet(uint32_t boundlessRangeSize, varne::RenderDevice *device = nullptr);
    uint32_t gTextures = 0;
};

// The texture cache's decode set: the one-dimensional TMEM bytes and the decoded RGBA32 output.
class TextureDecodeDescriptorSet : public BuiltinDescriptorSet {
public:
    explicit TextureDecodeDescriptorSet(varne::RenderDevice *device = nullptr);
    uint32_t TMEM = 0, RGBA32 = 0;
};

// Sets 1 and 2 of the raster-style layouts: the boundless texture arrays with descriptor
// indexing, otherwise the eight tile textures and samplers and the TMEM pool.
void addTextureDescriptorSets(varne::PipelineLayoutBuilder &builder, const varne::RenderDeviceCapabilities &caps);

}  // namespace QX64
