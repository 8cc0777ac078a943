#pragma once
// The descriptor sets and push constants of the two vertex compute passes: the processing pass
// that turns a workload's raw vertex streams into screen positions, texture coordinates and
// colours, and the modify pass that writes modified screen positions over them.

#include <cstdint>
#include <memory>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/interpreter/fixed_point_rect.hpp"
#include "qx64/textures/draw_data.hpp"

namespace QX64 {

class ShaderLibrary;

class DrawDescriptorSets {
public:
    explicit DrawDescriptorSets(varne::RenderDevice* device);

    // Binds the uploaded streams of the draw data, the caller's view-projection and world matrix
    // buffers and the draw data's output buffers; the processed range starts at the output
    // positions' offset and covers every vertex after it, and the offsets move past it.
    // Returns false (binding nothing) when a needed stream or output buffer has no GPU buffer.
    bool bindDrawBuffers(WorkloadDrawData& data, varne::RenderBuffer* viewProjTransforms,
                         varne::RenderBuffer* worldTransforms, float prevFrameWeight, float curFrameWeight);
    // Records the processing pass, then the modify pass, each only when it has work.
    void recordDispatches(varne::RenderCommandList* list, const ShaderLibrary& library, WorkloadDrawData& data) const;

    // Push constants of the processing pass, in this order, then of the modify pass.
    std::uint32_t vertexStart = 0, vertexCount = 0;
    float prevFrameWeight = 0.0f, curFrameWeight = 1.0f;
    std::uint32_t modifyCount = 0;
    std::unique_ptr<RSPProcessDescriptorSet> processSet;
    std::unique_ptr<RSPModifyDescriptorSet> modifySet;
};

// A console rectangle (quarter pixels) as a scissor or viewport of a render target `scale` times
// the console's size, with the horizontal ratio applied around each edge's origin (in 1/1024 of
// the target width: 0 left, 512 centre, 1024 right, 2048 and above none) and edges with an
// origin aligned to the vertical scale. A null rectangle gives an all-zero scissor.
void computeScissorRect(varne::RenderRect& result, const FixedPointRect& rect, float scaleX, float scaleY,
                        std::int32_t targetWidth, float horizontalRatio, float originBlend,
                        std::int32_t alignmentOffset, std::uint16_t leftOrigin, std::uint16_t rightOrigin);
void computeViewportRect(varne::RenderViewport& result, const FixedPointRect& rect, float scaleX, float scaleY,
                         std::int32_t targetWidth, float horizontalRatio, float originBlend,
                         std::int32_t alignmentOffset, std::uint16_t leftOrigin, std::uint16_t rightOrigin);

}  // namespace QX64
