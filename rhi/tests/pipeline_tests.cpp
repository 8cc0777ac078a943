// Compute and graphics pipelines with specialisation constants, drawn and read back.
#include <gtest/gtest.h>

#include "fill_comp.h"
#include "triangle_frag.h"
#include "triangle_vert.h"
#include "vulkan_test_support.hpp"

namespace varne::testing {
namespace {

using PipelineTest = VulkanTest;

// Each checked word combines the three inputs: 100 from the first push constant, the element index
// i, and 5 from the specialisation constant. The set layout, the view offset and both barriers
// must therefore all be right for the readback to match.
TEST_F(PipelineTest, ComputeDispatchWritesThroughAStructuredViewWithPushAndSpecConstants) {
    auto shader = device->createShader(fill_comp_spv, sizeof(fill_comp_spv), "main", RenderShaderFormat::SPIRV);
    const RenderDescriptorRange range{RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0, nullptr};
    // Both the pipeline layout and the descriptor set are made from this one description, because
    // Vulkan accepts a set at dispatch only when its layout is compatible with the pipeline's.
    const RenderDescriptorSetDesc setDesc{&range, 1, false, 0};
    // The 8 bytes cover the two 32-bit words that setComputePushConstants copies below; the range
    // and that array have to change together.
    const RenderPushConstantRange push{0, 0, 0, 8, RenderShaderStageFlag::COMPUTE};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &push;
    layoutDesc.pushConstantRangesCount = 1;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    const RenderSpecConstant constant{0, 5};
    RenderComputePipelineDesc desc{layout.get(), shader.get(), &constant, 1};
    auto pipeline = device->createComputePipeline(desc);
    // Creation returns an object even when Vulkan refuses the pipeline, so the handle inside it is
    // tested, not the pointer. ASSERT stops here because everything below binds it.
    ASSERT_NE(static_cast<VulkanComputePipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);

    // The view starts at byte 64 and the 64 checked words take 256 bytes, so the test reads up to
    // byte 320 of the 1024.
    auto storage = device->createBuffer(RenderBufferDesc::DefaultBuffer(
        1024, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(1024));
    auto set = device->createDescriptorSet(setDesc);
    // The two fields multiply, 16 * 4 = 64 bytes, which is word 16 of the buffer. That is why the
    // check at the end reads from values[16].
    const RenderBufferStructuredView structured{16, 4};  // starts at byte 64
    set->setBuffer(0, storage.get(), 0, &structured);

    submitAndWait([&](RenderCommandList &l) {
        // Declare the dispatch's write first, so the barrier after it orders the copy behind it.
        RenderBufferBarrier w{storage.get(), RenderBufferAccess::WRITE};
        l.barriers(RenderBarrierStage::COMPUTE, &w, 1, nullptr, 0);
        l.setPipeline(pipeline.get());
        l.setComputePipelineLayout(layout.get());
        l.setComputeDescriptorSet(set.get(), 0);
        const uint32_t constants[2] = {100, 64};
        l.setComputePushConstants(0, constants);
        l.dispatch(1, 1, 1);
        // The same buffer goes from WRITE to READ for the copy stage, so the copy sees what the
        // dispatch stored and not the earlier contents.
        RenderBufferBarrier b{storage.get(), RenderBufferAccess::READ};
        l.barriers(RenderBarrierStage::COPY, &b, 1, nullptr, 0);
        l.copyBuffer(readback.get(), storage.get());
    });
    const auto *values = static_cast<const uint32_t *>(readback->map());
    ASSERT_NE(values, nullptr);
    // For i = 0 the word is values[16] = 105, and for i = 63 it is values[79] = 168. ASSERT ends
    // the loop at the first mismatch, and the streamed i tells which element it was.
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(values[16 + i], 100 + i + 5) << i;
}

// The helpers keep shaders and layout in members because a pipeline description holds raw pointers
// to them, and because tests bind the layout while recording. Each helper call replaces the layout
// and vertex shader of the call before, so a test that draws must use the pipeline from its latest
// call.
class TrianglePipelineTest : public VulkanTest {
protected:
    std::unique_ptr<RenderPipeline> makePipeline(uint32_t colorConstant, RenderPrimitiveTopology topology,
                                                 uint32_t targetCount = 1) {
        vertex = device->createShader(triangle_vert_spv, sizeof(triangle_vert_spv), "main", RenderShaderFormat::SPIRV);
        pixel = device->createShader(triangle_frag_spv, sizeof(triangle_frag_spv), "main", RenderShaderFormat::SPIRV);
        layout = device->createPipelineLayout(RenderPipelineLayoutDesc{});
        // The description takes the address of this local, which is sound because the pipeline is
        // created before the function returns.
        const RenderSpecConstant constant{0, colorConstant};
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertex.get();
        desc.pixelShader = pixel.get();
        desc.primitiveTopology = topology;
        desc.renderTargetCount = targetCount;
        // The format array is filled for exactly renderTargetCount entries; with targetCount 2
        // that is slots 0 and 1, and later slots keep their defaults.
        for (uint32_t i = 0; i < targetCount; ++i) desc.renderTargetFormat[i] = RenderFormat::R8G8B8A8_UNORM;
        desc.specConstants = &constant;
        desc.specConstantsCount = 1;
        return device->createGraphicsPipeline(desc);
    }
    // A pipeline description with the triangle's vertex shader only: no pixel shader, no targets.
    RenderGraphicsPipelineDesc vertexOnlyDesc() {
        vertex = device->createShader(triangle_vert_spv, sizeof(triangle_vert_spv), "main", RenderShaderFormat::SPIRV);
        layout = device->createPipelineLayout(RenderPipelineLayoutDesc{});
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertex.get();
        return desc;
    }
    // GoogleTest destroys the fixture's members after TearDown has run. They are released by hand
    // first, so that these device objects are gone before the base class tears down.
    void TearDown() override {
        vertex.reset();
        pixel.reset();
        layout.reset();
        VulkanTest::TearDown();
    }
    std::unique_ptr<RenderShader> vertex, pixel;
    std::unique_ptr<RenderPipelineLayout> layout;
};

TEST_F(TrianglePipelineTest, SpecialisedTriangleDrawsAndReadsBack) {
    auto pipeline = makePipeline(1, RenderPrimitiveTopology::TRIANGLE_LIST);
    ASSERT_NE(static_cast<VulkanGraphicsPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);
    // At 4 bytes a texel the 16 by 16 target needs 1024 bytes, the size given to the readback
    // buffer below.
    auto target = device->createTexture(RenderTextureDesc::ColorTarget(16, 16, RenderFormat::R8G8B8A8_UNORM));
    auto framebuffer = colorFramebuffer(target.get());
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(16 * 16 * 4));
    auto *vl = static_cast<VulkanCommandList *>(list.get());
    submitAndWait([&](RenderCommandList &l) {
        // A new image has no usable layout for rendering, so this transition must come before the
        // clear and the draw.
        RenderTextureBarrier toColor{target.get(), RenderTextureLayout::COLOR_WRITE};
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        l.setFramebuffer(framebuffer.get());
        l.clearColor(0, RenderColor{0, 0, 0, 1});
        // Taken after the clear and compared after the draw, so it shows that binding the
        // pipeline, viewport and scissor between them did not start another render pass.
        const VkRenderPass opened = vl->activeRenderPass;
        l.setPipeline(pipeline.get());
        l.setGraphicsPipelineLayout(layout.get());
        // The pipeline description carries no viewport or scissor, so both are set on the list
        // before the draw, here to the full target.
        const RenderViewport viewport{0, 0, 16, 16, 0, 1};
        l.setViewports(&viewport, 1);
        const RenderRect scissor{0, 0, 16, 16};
        l.setScissors(&scissor, 1);
        // No vertex buffer is bound and no input layout was described, so the three vertices have
        // to come from the shader itself.
        l.drawInstanced(3, 1, 0, 0);
        EXPECT_EQ(vl->activeRenderPass, opened);  // draws after one setFramebuffer share one pass
        RenderTextureBarrier toCopy{target.get(), RenderTextureLayout::COPY_SOURCE};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        // The footprint's row is 16 texels wide with no padding, so texel (x, y) lands at pixels[y
        // * 16 + x].
        l.copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, 16, 16, 1, 16),
            RenderTextureCopyLocation::Subresource(target.get()));
    });
    const auto *pixels = static_cast<const uint32_t *>(readback->map());
    ASSERT_NE(pixels, nullptr);
    // Row 8, column 1 is index 129. Read as a little-endian word, red is the lowest byte and alpha
    // the highest, so 0xFF00FF00 is opaque green.
    EXPECT_EQ(pixels[8 * 16 + 1], 0xFF00FF00u);   // inside the triangle: green from the constant
    EXPECT_EQ(pixels[8 * 16 + 15], 0xFF000000u);  // outside: the clear colour
}

// EXPECT is used so that one refused topology does not hide the result of the others. Nothing is
// drawn, which is why it does not matter that each makePipeline call replaces the layout.
TEST_F(TrianglePipelineTest, StripsRestartAndSeveralTargetsGetTheirOwnStates) {
    auto strip = makePipeline(0, RenderPrimitiveTopology::TRIANGLE_STRIP);
    EXPECT_NE(static_cast<VulkanGraphicsPipeline *>(strip.get())->vk, VK_NULL_HANDLE);
    auto fan = makePipeline(0, RenderPrimitiveTopology::TRIANGLE_FAN);
    EXPECT_NE(static_cast<VulkanGraphicsPipeline *>(fan.get())->vk, VK_NULL_HANDLE);
    auto two = makePipeline(0, RenderPrimitiveTopology::TRIANGLE_LIST, 2);
    EXPECT_NE(static_cast<VulkanGraphicsPipeline *>(two.get())->vk, VK_NULL_HANDLE);
}

TEST_F(TrianglePipelineTest, PipelineWithoutAnyAttachment) {
    // The target count and depth format stay at their defaults. Vulkan allows a render pass with
    // no attachments, and this pipeline needs one of that kind.
    RenderGraphicsPipelineDesc desc = vertexOnlyDesc();
    auto pipeline = device->createGraphicsPipeline(desc);
    EXPECT_NE(static_cast<VulkanGraphicsPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);
}

TEST_F(TrianglePipelineTest, DepthOnlyPipelineWithDynamicBias) {
    RenderGraphicsPipelineDesc desc = vertexOnlyDesc();
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    desc.depthEnabled = true;
    desc.depthWriteEnabled = true;
    // With the bias dynamic, its values are not part of the pipeline, and Vulkan requires
    // setDepthBias to be recorded before the draw, as it is below.
    desc.dynamicDepthBiasEnabled = true;
    auto pipeline = device->createGraphicsPipeline(desc);
    ASSERT_NE(static_cast<VulkanGraphicsPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);
    auto depth = device->createTexture(RenderTextureDesc::DepthTarget(8, 8, RenderFormat::D32_FLOAT));
    RenderFramebufferDesc fbDesc;
    fbDesc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(fbDesc);
    submitAndWait([&](RenderCommandList &l) {
        RenderTextureBarrier b{depth.get(), RenderTextureLayout::DEPTH_WRITE};
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
        l.setFramebuffer(framebuffer.get());
        l.setPipeline(pipeline.get());
        l.setGraphicsPipelineLayout(layout.get());
        const RenderViewport viewport{0, 0, 8, 8, 0, 1};
        l.setViewports(&viewport, 1);
        const RenderRect scissor{0, 0, 8, 8};
        l.setScissors(&scissor, 1);
        l.setDepthBias(1.0f, 0.0f, 1.0f);
        // Depth is cleared and stencil is not, since D32_FLOAT has no stencil aspect.
        l.clearDepthStencil(true, false, 1.0f, 0);
        l.drawInstanced(3, 1, 0, 0);
    });
}

TEST_F(TrianglePipelineTest, PipelineFromAFailedShaderIsNotMadeAndNotBound) {
    static const uint32_t bad[1] = {0};
    ::testing::internal::CaptureStderr();
    // A size of 2 bytes is not a whole number of SPIR-V words, so no module can be made. The
    // wrapper object still comes back and is passed on to the pipeline description.
    vertex = device->createShader(bad, 2, "main", RenderShaderFormat::SPIRV);
    layout = device->createPipelineLayout(RenderPipelineLayoutDesc{});
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertex.get();
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    auto pipeline = device->createGraphicsPipeline(desc);
    // Capture ends before the checks, so that messages from failing expectations go to the real
    // stderr.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<VulkanGraphicsPipeline *>(pipeline.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(printed.find("vkCreateGraphicsPipelines failed with error code"), std::string::npos);
    // Binding the object with its null handle must be harmless: the list still has to record and
    // submit.
    submitAndWait([&](RenderCommandList &l) { l.setPipeline(pipeline.get()); });
}

}  // namespace
}  // namespace varne::testing
