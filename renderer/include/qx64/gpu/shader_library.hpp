// The fixed GPU pipelines of the renderer (copies and conversions between render targets, the
// framebuffer transfers to and from console RAM, the vertex compute passes, texture decoding and
// the video-interface pass), and the two sampler sets they and the raster pipelines share.
#pragma once

#include <cstdint>
#include <memory>

#include "varne/render_interface.hpp"

namespace QX64 {

// Ten samplers of one filter, one per pair of U and V address modes (clamp is clamp to edge,
// border is clamp to border). Declared in entry order, so destruction releases entry 9 first.
struct SamplerSet {
    std::unique_ptr<varne::RenderSampler> wrapWrap, wrapMirror, wrapClamp, mirrorWrap, mirrorMirror, mirrorClamp,
        clampWrap, clampMirror, clampClamp, borderBorder;
    static constexpr uint32_t Count = 10;
    // Entry i (0 to 9) in the order above; null before the set is built or past the end.
    const varne::RenderSampler *entry(uint32_t i) const;
    std::unique_ptr<varne::RenderSampler> &slot(uint32_t i);  // i must be below Count
};

struct BuiltinPipeline {
    std::unique_ptr<varne::RenderPipeline> pipeline;
    std::unique_ptr<varne::RenderPipelineLayout> pipelineLayout;
};

class ShaderLibrary {
public:
    ShaderLibrary(bool usesHDR, bool hardwareResolve) : usesHDR(usesHDR), hardwareResolve(hardwareResolve) {}
    ShaderLibrary(const ShaderLibrary &) = delete;
    ShaderLibrary &operator=(const ShaderLibrary &) = delete;

    // The samplers and the pipelines that do not depend on multisampling.
    void setupCommonShaders(varne::RenderInterface *renderInterface, varne::RenderDevice *device);
    // The pipelines that follow the multisampling; run again after a change of it. A sample
    // count other than 2, 4 or 8 leaves the three multisampled-copy entries as they were.
    void setupMultisamplingShaders(varne::RenderInterface *renderInterface, varne::RenderDevice *device,
                                   const varne::RenderMultisampling &multisampling);

    SamplerSet linearSamplers;
    SamplerSet nearestSamplers;
    bool usesHDR;
    bool hardwareResolve;

    BuiltinPipeline bicubicScaling;
    BuiltinPipeline boxFilter;
    BuiltinPipeline lightingCompose;
    BuiltinPipeline bufferVisualization;
    BuiltinPipeline fbChangesClear;
    BuiltinPipeline fbChangesDrawColor;
    BuiltinPipeline fbChangesDrawDepth;
    BuiltinPipeline fbChangesCompare;
    BuiltinPipeline fbChangesFull;
    BuiltinPipeline fbReinterpret;
    BuiltinPipeline fbReadbackColor;
    BuiltinPipeline fbReadbackDepth;
    BuiltinPipeline fbReadbackDepthMS;
    BuiltinPipeline textureFilter;
    BuiltinPipeline histogramAverage;
    BuiltinPipeline histogramClear;
    BuiltinPipeline histogramSet;
    BuiltinPipeline idle;
    BuiltinPipeline luminanceHistogram;
    BuiltinPipeline postProcess;
    BuiltinPipeline rspModify;
    BuiltinPipeline rspProcess;
    BuiltinPipeline rspSmoothNormal;
    BuiltinPipeline rspVertexTestZ;
    BuiltinPipeline rspVertexTestZMS;
    BuiltinPipeline rspWorld;
    BuiltinPipeline rtCopyColorToDepth;
    BuiltinPipeline rtCopyDepthToColor;
    BuiltinPipeline rtCopyColorToDepthMS;
    BuiltinPipeline rtCopyDepthToColorMS;
    BuiltinPipeline textureDecode;
    BuiltinPipeline textureCopy;
    BuiltinPipeline textureResolve;
    BuiltinPipeline videoInterfaceLinear;
    BuiltinPipeline videoInterfaceNearest;
    BuiltinPipeline videoInterfacePixelScaling;
};

// Push-constant blocks of the built-in programs, laid out as the programs read them.
struct BicubicCB {
    uint32_t InputResolution[2];
    uint32_t OutputResolution[2];
};
struct BoxFilterCB {
    int32_t Resolution[2];
    int32_t ResolutionScale[2];
    int32_t Misalignment[2];
};
struct FbCommonCB {
    uint32_t offset[2];
    uint32_t resolution[2];
    uint32_t fmt, siz, ditherPattern, ditherRandomSeed, usesHDR;
};
struct FbReinterpretCB {
    uint32_t resolution[2];
    float sampleScale;
    uint32_t srcSiz, srcFmt, dstSiz, dstFmt, tlutFormat, ditherPattern, ditherRandomSeed;
    uint32_t ditherOffset[2];
    uint32_t usesHDR;
};
struct TextureCB {
    uint32_t TextureSize[2];
    float TexelSize[2];
};
struct HistogramAverageCB {
    uint32_t pixelCount;
    float minLuminance, luminanceRange, timeDelta, tau;
};
struct HistogramSetCB {
    float luminanceValue;
};
struct LuminanceHistogramCB {
    uint32_t inputWidth, inputHeight;
    float minLuminance, oneOverLuminanceRange;
};
struct RSPModifyCB {
    uint32_t modifyCount;
};
struct RSPProcessCB {
    uint32_t vertexStart, vertexCount;
    float prevFrameWeight, curFrameWeight;
};
struct RSPSmoothNormalCB {
    uint32_t indexStart, indexCount;
};
struct RSPWorldCB {
    uint32_t vertexStart, vertexCount;
    float prevFrameWeight, curFrameWeight;
};
struct RSPVertexTestZCB {
    float resolutionScale[2];
    uint32_t vertexIndex, srcIndexStart, dstIndexStart, indexCount;
};
struct TextureCopyCB {
    float uvScroll[2];
    float uvScale[2];
};
struct TextureDecodeCB {
    uint32_t Resolution[2];
    uint32_t fmt, siz, address, stride, tlut, palette;
};
struct VideoInterfaceCB {
    float upperLeft[2];
    float videoResolution[2];
    float textureResolution[2];
    float gamma;
};
struct RenderTargetCopyCB {
    uint32_t usesHDR;
};
struct FbChangesDrawCommonCB {
    uint32_t Resolution[2];
};

static_assert(sizeof(BicubicCB) == 16 && sizeof(BoxFilterCB) == 24 && sizeof(FbCommonCB) == 36);
static_assert(sizeof(FbReinterpretCB) == 52 && sizeof(TextureCB) == 16 && sizeof(HistogramAverageCB) == 20);
static_assert(sizeof(LuminanceHistogramCB) == 16 && sizeof(RSPVertexTestZCB) == 24 && sizeof(TextureDecodeCB) == 32);
static_assert(sizeof(VideoInterfaceCB) == 28 && sizeof(FbChangesDrawCommonCB) == 8);

}  // namespace QX64
