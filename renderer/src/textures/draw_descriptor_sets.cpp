// Binding a workload's buffers into the vertex passes' descriptor sets and recording the passes.

#include "qx64/textures/draw_descriptor_sets.hpp"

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
Bound slot(WorkloadDrawData& d, WorkloadDrawData::Stream s, std::size_t view) {
    BufferPair& p = d.gpuSlots[s];
    Bound b{p.defaultBuffer.get(), nullptr};
    if (view < p.formattedViews.size()) b.view = p.formattedViews[view].get();
    return b;
}
}  // namespace

bool DrawDescriptorSets::bindDrawBuffers(WorkloadDrawData& data, varne::RenderBuffer* viewProjTransforms,
                                         varne::RenderBuffer* worldTransforms, float prevWeight, float curWeight) {
    OutputBuffer& pos = data.outputs[S::OutPositions];
    OutputBuffer& tc = data.outputs[S::OutTexcoords];
    OutputBuffer& col = data.outputs[S::OutColors];
    const auto start = static_cast<std::uint32_t>(pos.offset / 16);
    const std::uint32_t vertices = data.vertexCount();
    const std::uint32_t count = vertices > start ? vertices - start : 0;
    const auto modifications = static_cast<std::uint32_t>(data.modifiedScreenPositions.size() / 2);

    struct Typed {
        std::uint32_t index;
        S::Stream stream;
        std::size_t view;
    };
    const RSPProcessDescriptorSet& p = *processSet;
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
    modifyCount = modifications;
    if (modifications != 0) {
        const Bound b = slot(data, S::ModifiedScreenPositions, 0);
        modifySet->descriptorSet->setBuffer(modifySet->srcModifyPos, b.buffer, 0, nullptr, b.view);
        modifySet->descriptorSet->setBuffer(modifySet->screenPos, pos.buffer.get());
    }
    return true;
}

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
        list->dispatch((vertexCount + 63) / 64, 1, 1);
        list->barriers(varne::RenderBarrierStage::GRAPHICS, after, 3, nullptr, 0);
    }
    if (modifyCount != 0) {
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
