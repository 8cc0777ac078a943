/*
 * Turns a draw's packed mode words into fixed pipeline state and builds a graphics pipeline from
 * it. rasterPipelineSwitches decodes the words into booleans; the caller puts them in a
 * RasterPipelineCreation with the shaders and the layout, rasterPipelineDesc maps that to the
 * device's record, and createRasterPipeline hands the record over. multisamplingFromSampleCount
 * prepares the sample pattern for the same creation record. Nothing here keeps state between
 * calls.
 */
#include "qx64/gpu/raster_pipeline.hpp"

#include <stdexcept>

#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/interpreter/frame_flush.hpp"

namespace QX64 {

namespace {

// count has to stay below 32, since shifting a 32-bit value by 32 is undefined. bits(0x00300000,
// 20, 2) gives 3.
constexpr std::uint32_t bits(std::uint32_t word, unsigned shift, unsigned count) {
    return (word >> shift) & ((1u << count) - 1u);
}

// Blender inputs of one cycle: P and M equal to 1 select the memory colour, A and B equal to 3
// select zero.
struct BlenderCycle {
    std::uint32_t p, a, m, b;
};

// The second cycle's fields sit two bits below the first's. With omL 0x00400000, cycle 0 has m = 1
// and the rest 0, while cycle 1 is all zero.
BlenderCycle blenderCycle(std::uint32_t omL, unsigned cycle) {
    if (cycle == 0) {
        return {bits(omL, 30, 2), bits(omL, 26, 2), bits(omL, 22, 2), bits(omL, 18, 2)};
    }
    return {bits(omL, 28, 2), bits(omL, 24, 2), bits(omL, 20, 2), bits(omL, 16, 2)};
}

bool readsMemorySimple(const BlenderCycle &c) { return c.p == 1; }
// A memory input whose factor is zero does not count here: p = 1 with a = 3 and m = 0 passes the
// simple test but not this one.
bool readsMemoryFull(const BlenderCycle &c) { return (c.p == 1 && c.a != 3) || (c.m == 1 && c.b != 3); }

}  // namespace

RasterPipelineSwitches rasterPipelineSwitches(const ShaderDescription &description) {
    const std::uint32_t omL = description.otherModeLow;
    const std::uint32_t omH = description.otherModeHigh;
    const std::uint32_t flags = description.flags;
    const std::uint32_t cycleType = bits(omH, 20, 2);
    RasterPipelineSwitches s;
    // Cycle type 2 leaves blending, culling and depth at the defaults of RasterPipelineSwitches.
    if (cycleType != 2) {
        const bool twoCycle = cycleType == 1;
        const bool forceBlend = bits(omL, 14, 1) != 0;
        const BlenderCycle c0 = blenderCycle(omL, 0);
        const BlenderCycle c1 = blenderCycle(omL, 1);
        const bool second = twoCycle && (forceBlend ? readsMemoryFull(c1) : readsMemorySimple(c1));
        // Type 2 is already excluded, so bit 21 is set only for type 3, which therefore never
        // blends but still takes its culling and depth bits.
        const bool notFill = bits(omH, 21, 1) == 0;
        const bool first = notFill && ((twoCycle || forceBlend) ? readsMemoryFull(c0) : readsMemorySimple(c0));
        // A keyed draw blends too: a pixel on the key's edge keeps only part of its weight.
        const bool keyed = notFill && bits(omH, 8, 1) != 0;
        s.alphaBlend = second || first || keyed;
        s.cullFront = bits(flags, 2, 1) != 0;
        // A 3 in bits 10 and 11 turns the test off even when bit 4 asks for it; depth writing is
        // decided independently.
        s.depthTest = bits(omL, 4, 1) != 0 && bits(omL, 10, 2) != 3;
        s.depthWrite = bits(omL, 5, 1) != 0;
    }
    s.noDepthClip = bits(flags, 1, 1) != 0;
    s.coverageWrapAlpha = bits(omL, 8, 1) != 0;
    s.usesHDR = bits(flags, 29, 1) != 0;
    return s;
}

varne::RenderGraphicsPipelineDesc rasterPipelineDesc(const RasterPipelineCreation &c) {
    using namespace varne;
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = c.pipelineLayout;
    desc.vertexShader = c.vertexShader;
    desc.pixelShader = c.pixelShader;
    // The record borrows this array, so c has to outlive the use of the record.
    desc.specConstants = c.specConstants.empty() ? nullptr : c.specConstants.data();
    desc.specConstantsCount = static_cast<uint32_t>(c.specConstants.size());
    const RasterInputLayout &input = rasterInputLayout();
    desc.inputSlots = input.slots;
    desc.inputSlotsCount = 3;
    desc.inputElements = input.elements;
    desc.inputElementsCount = 3;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = c.cullFront ? RenderCullMode::FRONT : RenderCullMode::NONE;
    desc.depthClipEnabled = !c.noDepthClip;
    // Depth is written only while the depth stage is enabled, so a draw that writes without
    // testing enables it and compares with ALWAYS.
    desc.depthEnabled = c.depthTest || c.depthWrite;
    desc.depthFunction = c.depthTest ? RenderComparisonFunction::LESS : RenderComparisonFunction::ALWAYS;
    desc.depthWriteEnabled = c.depthWrite;
    desc.stencilEnabled = false;
    desc.renderTargetFormat[0] = RenderTarget::colorBufferFormat(c.usesHDR);
    desc.depthTargetFormat = RenderTarget::depthBufferFormat();
    desc.renderTargetCount = 1;
    RenderBlendDesc &blend = desc.renderTargetBlend[0];
    blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    if (c.alphaBlend) {
        // Without a device, dual-source blending is assumed. The colour becomes source * f +
        // destination * (1 - f), where f is the alpha of the second shader output, or of the first
        // where the device lacks the feature.
        const bool dualSource = c.device == nullptr || c.device->getCapabilities().dualSourceBlending;
        blend.blendEnabled = 1;
        blend.srcBlend = dualSource ? RenderBlend::SRC1_ALPHA : RenderBlend::SRC_ALPHA;
        blend.dstBlend = dualSource ? RenderBlend::INV_SRC1_ALPHA : RenderBlend::INV_SRC_ALPHA;
        blend.blendOp = RenderBlendOperation::ADD;
    }
    if (c.coverageWrapAlpha) {
        // Coverage accumulates in alpha: source plus destination.
        blend.blendEnabled = 1;
        blend.dstBlendAlpha = RenderBlend::ONE;
    }
    desc.multisampling = c.multisampling;
    desc.logicOpEnabled = false;
    return desc;
}

std::unique_ptr<varne::RenderPipeline> createRasterPipeline(const RasterPipelineCreation &creation) {
    if (creation.device == nullptr) {
        throw std::invalid_argument("createRasterPipeline: no device");
    }
    return creation.device->createGraphicsPipeline(rasterPipelineDesc(creation));
}

varne::RenderMultisampling multisamplingFromSampleCount(std::uint32_t sampleCount, bool samplePositionsSupported) {
    varne::RenderMultisampling m;
    // Without custom sample positions the requested count is dropped and the default record is
    // returned.
    if (!samplePositionsSupported) {
        return m;
    }
    m.sampleCount = sampleCount;
    if (sampleCount < 2) {
        return m;
    }
    m.sampleLocationsEnabled = true;
    // Positions in eighths of a pixel from the upper-left corner.
    static constexpr std::uint8_t two[][2] = {{2, 2}, {6, 6}};
    static constexpr std::uint8_t four[][2] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
    static constexpr std::uint8_t eight[][2] = {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}};
    const std::uint8_t(*table)[2] = nullptr;
    std::uint32_t count = 0;
    if (sampleCount == 2) {
        table = two, count = 2;
    } else if (sampleCount == 4) {
        table = four, count = 4;
    } else if (sampleCount == 8) {
        table = eight, count = 8;
    }
    // The record holds sixteenths of a pixel from the centre.
    for (std::uint32_t i = 0; i < count; i++) {
        // An eighth is two sixteenths and the centre lies at 8 sixteenths: {3, 1} becomes (-2,
        // -6), and table values 0 to 7 give -8 to 6.
        m.sampleLocations[i].x = static_cast<std::int8_t>(table[i][0] * 2 - 8);
        m.sampleLocations[i].y = static_cast<std::int8_t>(table[i][1] * 2 - 8);
    }
    return m;
}

}  // namespace QX64
