#pragma once
// The one record every raster pipeline is made from (ubershader and specialised alike), the fixed
// state derived from it, the switches a shader description sets, and the multisampling record
// carried by raster pipelines and render targets.

#include <cstdint>
#include <memory>
#include <vector>

#include "varne/render_interface.hpp"

namespace QX64 {

struct ShaderDescription;

struct RasterPipelineCreation {
    varne::RenderDevice *device = nullptr;
    const varne::RenderPipelineLayout *pipelineLayout = nullptr;
    const varne::RenderShader *vertexShader = nullptr;
    const varne::RenderShader *pixelShader = nullptr;
    bool alphaBlend = false;
    bool cullFront = false;
    bool noDepthClip = false;
    bool depthTest = false;
    bool depthWrite = false;
    bool coverageWrapAlpha = false;
    bool usesHDR = false;
    std::vector<varne::RenderSpecConstant> specConstants;
    varne::RenderMultisampling multisampling;
};

// The pipeline switches a description selects; the layout, shaders and multisampling come from
// the caller.
struct RasterPipelineSwitches {
    bool alphaBlend = false;
    bool cullFront = false;
    bool noDepthClip = false;
    bool depthTest = false;
    bool depthWrite = false;
    bool coverageWrapAlpha = false;
    bool usesHDR = false;
};
RasterPipelineSwitches rasterPipelineSwitches(const ShaderDescription &description);

// The graphics-pipeline record `createRasterPipeline` hands to the device (kept separate so the
// derived state can be checked without a device).
varne::RenderGraphicsPipelineDesc rasterPipelineDesc(const RasterPipelineCreation &creation);
std::unique_ptr<varne::RenderPipeline> createRasterPipeline(const RasterPipelineCreation &creation);

// Sample positions are the standard 2, 4 and 8 sample patterns; without programmable positions
// the result is always one sample.
varne::RenderMultisampling multisamplingFromSampleCount(std::uint32_t sampleCount, bool samplePositionsSupported);

}  // namespace QX64
