// Binding a workload's buffers into the vertex passes' descriptor sets and recording the passes.

#include "qx64/textures/draw_descriptor_sets.hpp"

#include <cmath>

#include "qx64/gpu/shader_library.hpp"

namespace QX64 {

DrawDescriptorSets::DrawDescriptorSets(varne::RenderDevice* device)
    : processSet(std::make_unique<RSPProcessDescriptorSet>(device)),
      modifySet(std::make_unique<RSPModifyDescriptorSet>(device)) {}

namespace {
using S = WorkloadDrawData;

// The slot's buffer and its formatted view number `view`, or nulls when it has none.
struct Bound {
    varne::RenderBuffer* buffer = nullptr;
    varne::RenderBufferFormattedView* view = nullptr;
};
// A view number past the end gives a null view but still the buffer. Streams bound as structured
// buffers depend on that, as they are requested without formats. The pointers are borrowed from
// the slot, which keeps ownership.
Bound slot(WorkloadDrawData& d, WorkloadDrawData::Stream s, std::size_t view) {
    BufferPair& p = d.gpuSlots[s];
    Bound b{p.defaultBuffer.get(), nullptr};
    if (view < p.formattedViews.size()) b.view = p.formattedViews[view].get();
    return b;
}
}  // namespace

// Prepares the passes for the vertices not yet processed and stores the counts that
// recordDispatches uses. All checks come before the first change, so after a false result the
// offsets and the stored counts are as they were and the call can be repeated once the buffers
// exist.
bool DrawDescriptorSets::bindDrawBuffers(WorkloadDrawData& data, varne::RenderBuffer* viewProjTransforms,
                                         varne::RenderBuffer* worldTransforms, float prevWeight, float curWeight) {
    OutputBuffer& pos = data.outputs[S::OutPositions];
    OutputBuffer& tc = data.outputs[S::OutTexcoords];
    OutputBuffer& col = data.outputs[S::OutColors];
    // The position offset doubles as the progress mark at 16 bytes per vertex. After 100 vertices
    // it is 1600; if the workload has since grown to 140, start is 100 and count is 40.
    const auto start = static_cast<std::uint32_t>(pos.offset / 16);
    const std::uint32_t vertices = data.vertexCount();
    const std::uint32_t count = vertices > start ? vertices - start : 0;
    // Each modification takes two words of the stream.
    const auto modifications = static_cast<std::uint32_t>(data.modifiedScreenPositions.size() / 2);

    struct Typed {
        std::uint32_t index;
        S::Stream stream;
        std::size_t view;
    };
    const RSPProcessDescriptorSet& p = *processSet;
    // These need a formatted view as well as a buffer, whereas the structured ones below need only
    // the buffer.
    const Typed typed[] = {
        {p.srcPos, S::Positions, 0},          {p.srcVel, S::PosDeltas, 0},
        {p.srcTc, S::Texcoords, 0},           {p.srcTcVel, S::TexcoordDeltas, 0},
        {p.srcCol, S::Colors, 0},             {p.srcNorm, S::Colors, 1},
        {p.srcViewProjIndices, S::ViewProjIndices, 0}, {p.srcWorldIndices, S::WorldIndices, 0},
        {p.srcFogIndices, S::FogIndices, 0},  {p.srcLightIndices, S::LightIndices, 0},
        {p.srcLightCounts, S::LightCounts, 0}, {p.srcLookAtIndices, S::LookAtIndices, 0},
    };
    const Typed structured[] = {{p.rspViewportVector, S::Viewports, 0},
                                {p.rspFogVector, S::Fogs, 0},
                                {p.rspLightVector, S::Lights, 0},
                                {p.rspLookAtVector, S::LookAts, 0}};
    // With no new vertices the processing pass is skipped, so missing source buffers are no reason
    // to fail.
    if (count != 0) {
        for (const Typed& t : typed) {
            const Bound b = slot(data, t.stream, t.view);
            if (b.buffer == nullptr || b.view == nullptr) return false;
        }
        for (const Typed& t : structured)
            if (slot(data, t.stream, 0).buffer == nullptr) return false;
        if (viewProjTransforms == nullptr || worldTransforms == nullptr || pos.buffer == nullptr ||
            tc.buffer == nullptr || col.buffer == nullptr) {
            return false;
        }
    }
    if (modifications != 0 && (slot(data, S::ModifiedScreenPositions, 0).view == nullptr || pos.buffer == nullptr)) {
        return false;
    }

    vertexStart = start;
    vertexCount = count;
    prevFrameWeight = prevWeight;
    curFrameWeight = curWeight;
    // Advances by the bytes the recorded pass will fill, so binding again without new vertices
    // gives a count of 0.
    pos.offset += std::uint64_t{count} * 16;
    tc.offset += std::uint64_t{count} * 8;
    col.offset += std::uint64_t{count} * 16;
    if (count != 0) {
        varne::RenderDescriptorSet& set = *processSet->descriptorSet;
        for (const Typed& t : typed) {
            const Bound b = slot(data, t.stream, t.view);
            set.setBuffer(t.index, b.buffer, 0, nullptr, b.view);
        }
        for (const Typed& t : structured) set.setBuffer(t.index, slot(data, t.stream, 0).buffer);
        set.setBuffer(p.viewProjTransforms, viewProjTransforms);
        set.setBuffer(p.worldTransforms, worldTransforms);
        set.setBuffer(p.dstPos, pos.buffer.get());
        set.setBuffer(p.dstTc, tc.buffer.get());
        set.setBuffer(p.dstCol, col.buffer.get());
    }
    // Covers the whole list at each bind, not just new entries, and is stored even when 0 so that
    // recordDispatches skips the pass.
    modifyCount = modifications;
    if (modifications != 0) {
        const Bound b = slot(data, S::ModifiedScreenPositions, 0);
        modifySet->descriptorSet->setBuffer(modifySet->srcModifyPos, b.buffer, 0, nullptr, b.view);
        modifySet->descriptorSet->setBuffer(modifySet->screenPos, pos.buffer.get());
    }
    return true;
}

// Call after bindDrawBuffers has returned true, with the same data: the ranges come from that
// call, but the output buffers are fetched from data again. The modify pass is recorded second
// because it writes to positions that the first pass fills.
void DrawDescriptorSets::recordDispatches(varne::RenderCommandList* list, const ShaderLibrary& library,
                                          WorkloadDrawData& data) const {
    using varne::RenderBufferAccess::READ;
    using varne::RenderBufferAccess::WRITE;
    varne::RenderBuffer* pos = data.outputs[S::OutPositions].buffer.get();
    if (vertexCount != 0) {
        varne::RenderBuffer* outputs[3] = {pos, data.outputs[S::OutTexcoords].buffer.get(),
                                           data.outputs[S::OutColors].buffer.get()};
        varne::RenderBufferBarrier before[3], after[3];
        for (int i = 0; i < 3; ++i) {
            before[i] = {outputs[i], WRITE};
            after[i] = {outputs[i], READ};
        }
        list->barriers(varne::RenderBarrierStage::COMPUTE, before, 3, nullptr, 0);
        list->setPipeline(library.rspProcess.pipeline.get());
        list->setComputePipelineLayout(library.rspProcess.pipelineLayout.get());
        const RSPProcessCB constants{vertexStart, vertexCount, prevFrameWeight, curFrameWeight};
        list->setComputePushConstants(0, &constants, 0, sizeof(constants));
        list->setComputeDescriptorSet(processSet->descriptorSet.get(), 0);
        // One group for every 64 vertices begun: 64 give 1 group and 100 give 2.
        list->dispatch((vertexCount + 63) / 64, 1, 1);
        list->barriers(varne::RenderBarrierStage::GRAPHICS, after, 3, nullptr, 0);
    }
    if (modifyCount != 0) {
        // The first pass, if recorded, left the positions readable for graphics, so they must
        // return to compute writing before this pass touches them.
        varne::RenderBufferBarrier before{pos, WRITE}, after{pos, READ};
        list->barriers(varne::RenderBarrierStage::COMPUTE, &before, 1, nullptr, 0);
        list->setPipeline(library.rspModify.pipeline.get());
        list->setComputePipelineLayout(library.rspModify.pipelineLayout.get());
        const RSPModifyCB constants{modifyCount};
        list->setComputePushConstants(0, &constants, 0, sizeof(constants));
        list->setComputeDescriptorSet(modifySet->descriptorSet.get(), 0);
        list->dispatch((modifyCount + 63) / 64, 1, 1);
        list->barriers(varne::RenderBarrierStage::GRAPHICS, &after, 1, nullptr, 0);
    }
}

}  // namespace QX64

namespace QX64 {

namespace {
// Origins are counted in 1024ths of the target width, so 512 is the center and 1024 the right
// side. Values from 2048 up mean no origin: such an edge scales about the center and is not
// aligned.
constexpr std::uint16_t NoOrigin = 2048;

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t rnd(double x) { return static_cast<std::int32_t>(std::lround(x)); }

// An edge moved onto the grid of the vertical scale: left-anchored edges down, others up.
std::int32_t alignEdge(std::int32_t x, std::int32_t g, std::int32_t d, std::uint16_t origin) {
    if (origin >= NoOrigin || g <= 0) return x;  // a scale below half a pixel has no grid
    // For x at or above 0, the result plus d is a multiple of g: x = 103, g = 4 and d = 1 give 99.
    if (origin <= 512) return x - (x % g + d);
    // The same grid, reached upwards: with g = 4 and d = 0, 103 has remainder 3 and becomes 104,
    // while an edge already on the grid stays.
    const std::int32_t r = (d + x) % g;
    return x + (r > 0 ? g : 0) - r;
}
// Float counterpart for the viewport; writing the test as a negated comparison also sends a NaN
// scale down the early return.
float alignEdge(float x, float g, float d, std::uint16_t origin) {
    if (origin >= NoOrigin || !(g > 0.0f)) return x;
    if (origin <= 512) return x - (std::fmod(x, g) + d);
    const float r = std::fmod(d + x, g);
    return x + (r > 0.0f ? g : 0.0f) - r;
}
}  // namespace

// Scales a rectangle to target pixels, squeezing or stretching it horizontally around an origin
// chosen for each side. A null rectangle gives an empty result. The vertical edges are only scaled
// and rounded, without origin or grid.
void computeScissorRect(varne::RenderRect& result, const FixedPointRect& rect, float scaleX, float scaleY,
                        std::int32_t targetWidth, float horizontalRatio, float originBlend,
                        std::int32_t alignmentOffset, std::uint16_t leftOrigin, std::uint16_t rightOrigin) {
    if (rect.isNull()) {
        result = {};
        return;
    }
    const std::int32_t o = targetWidth / 2;
    const auto originPosition = [&](std::uint16_t origin) {
        if (origin >= NoOrigin) return o;
        // originBlend moves the fixed point from the center (0) to the origin's own place (1). The
        // integer division drops fractions of a pixel.
        return rnd(static_cast<double>(targetWidth * origin / 1024) * originBlend + (1.0 - originBlend) * o);
    };
    const auto edge = [&](std::int32_t pixels, std::uint16_t origin) {
        const std::int32_t p = originPosition(origin);
        // The distance to the fixed point is scaled, so a point on it keeps its place before
        // scaleX. With the fixed point at 320, a ratio of 0.75 and scaleX 2, pixel 300 becomes 305
        // and then 610.
        return rnd((static_cast<double>(pixels - p) * horizontalRatio + p) * scaleX);
    };
    const std::int32_t g = rnd(scaleY);
    result.left = alignEdge(edge(rect.left(1), leftOrigin), g, alignmentOffset, leftOrigin);
    result.right = alignEdge(edge(rect.right(1), rightOrigin), g, alignmentOffset, rightOrigin);
    result.top = rnd(static_cast<double>(rect.top(1)) * scaleY);
    result.bottom = rnd(static_cast<double>(rect.bottom(1)) * scaleY);
}

// Follows the same steps as computeScissorRect in floats, so a change to one usually belongs in
// the other too.
void computeViewportRect(varne::RenderViewport& result, const FixedPointRect& rect, float scaleX, float scaleY,
                         std::int32_t targetWidth, float horizontalRatio, float originBlend,
                         std::int32_t alignmentOffset, std::uint16_t leftOrigin, std::uint16_t rightOrigin) {
    if (rect.isNull()) {
        result = {};
        return;
    }
    const float a = static_cast<float>(targetWidth);
    const auto originPosition = [&](std::uint16_t origin) {
        // Without an origin an odd width keeps its half pixel here: 321 gives 160.5, where the
        // scissor version uses 160.
        if (origin >= NoOrigin) return a * 0.5f;
        return static_cast<float>(targetWidth * origin / 1024) * originBlend +
               (1.0f - originBlend) * static_cast<float>(targetWidth / 2);
    };
    const auto edge = [&](std::int32_t pixels, std::uint16_t origin) {
        const float p = originPosition(origin);
        return std::round(((static_cast<float>(pixels) - p) * horizontalRatio + p) * scaleX);
    };
    const float g = std::round(scaleY);
    const auto d = static_cast<float>(alignmentOffset);
    const float left = alignEdge(edge(rect.left(1), leftOrigin), g, d, leftOrigin);
    const float right = alignEdge(edge(rect.right(1), rightOrigin), g, d, rightOrigin);
    const float top = std::round(static_cast<float>(rect.top(1)) * scaleY);
    const float bottom = std::round(static_cast<float>(rect.bottom(1)) * scaleY);
    // Width and height are differences of edges already rounded and aligned, so the far sides land
    // on whole pixels too; scaling the size separately could round them differently. The depth
    // range is 0 to 1.
    result = {left, top, right - left, bottom - top, 0.0f, 1.0f};
}

}  // namespace QX64
