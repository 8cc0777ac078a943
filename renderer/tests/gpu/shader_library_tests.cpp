// The built-in shader library on lavapipe: every pipeline builds without validation errors, and
// the copy, resolve, downsample, video-interface and readback passes give exact pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/shader_library.hpp"

namespace QX64::testing {
namespace {

using varne::RenderFormat;
using varne::RenderTextureLayout;

// A wrapper object can exist while its Vulkan handle is null, so the pointer checks alone would
// not show that the build worked. The casts find out whether the pipeline is compute or graphics,
// and a pipeline of neither type counts as not built.
bool hasNativePipeline(const BuiltinPipeline &entry) {
    if (entry.pipeline == nullptr || entry.pipelineLayout == nullptr) return false;
    if (auto *c = dynamic_cast<const varne::VulkanComputePipeline *>(entry.pipeline.get())) return c->vk != VK_NULL_HANDLE;
    if (auto *g = dynamic_cast<const varne::VulkanGraphicsPipeline *>(entry.pipeline.get())) return g->vk != VK_NULL_HANDLE;
    return false;
}

// Builds the shader library on the device of the base fixture and adds helpers to upload a texture
// and draw one pass. Each helper records inside its own RenderWorkerExecution scope on the shared
// worker, so a test closes its own scope before it calls one.
class ShaderLibraryTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this check
        // the library would be built on a device that may not exist.
        if (HasFatalFailure()) return;
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
    }
    void TearDown() override {
        // The pipelines and samplers were created from the base fixture's device, so they are
        // released before the base teardown runs.
        library.reset();
        GpuTest::TearDown();
    }

    // The supported counts form a bit mask in which each count is its own bit, so 4 tests bit
    // value 4. Colour and depth must both support it because the multisampled programs read
    // targets of both kinds.
    bool supportsSamples(uint32_t count) const {
        return (device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & count) != 0 &&
               (device->getSampleCountsSupported(RenderFormat::D32_FLOAT) & count) != 0;
    }

    void setupMultisampling(uint32_t samples) {
        varne::RenderMultisampling ms;
        ms.sampleCount = samples;
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), ms);
    }

    // A w x h RGBA8 texture holding `texels` (4 bytes each), ready to be sampled.
    std::unique_ptr<varne::RenderTexture> uploadTexture(uint32_t w, uint32_t h, const std::vector<uint8_t> &texels) {
        // The texture goes through two layouts: COPY_DEST for the copy, then SHADER_READ. Callers
        // can bind it for sampling at once, with no barrier of their own.
        auto texture = device->createTexture(varne::RenderTextureDesc::Texture2D(w, h, 1, RenderFormat::R8G8B8A8_UNORM));
        auto upload = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(texels.size()));
        std::memcpy(upload->map(), texels.data(), texels.size());
        upload->unmap();
        // Declared after the upload buffer, so it is destroyed first. The buffer is the source of
        // the recorded copy and has to outlive this scope.
        RenderWorkerExecution execution(worker.get());
        varne::RenderTextureBarrier toCopy{texture.get(), RenderTextureLayout::COPY_DEST};
        worker->commandList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        // The last footprint argument repeats w as the row width, which matches the tightly packed
        // rows that memcpy wrote. A padded row width would shear the image.
        worker->commandList->copyTextureRegion(
            varne::RenderTextureCopyLocation::Subresource(texture.get()),
            varne::RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, w, h, 1, w));
        varne::RenderTextureBarrier toRead{texture.get(), RenderTextureLayout::SHADER_READ};
        worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS_AND_COMPUTE, nullptr, 0, &toRead, 1);
        return texture;
    }

    // Draws one full-screen pass of `entry` into `target` (w x h).
    void drawPass(const BuiltinPipeline &entry, varne::RenderDescriptorSet *set, varne::RenderTexture *target,
                  uint32_t w, uint32_t h, const void *push, uint32_t pushSize) {
        // The framebuffer is declared before the execution scope and so outlives it, as the
        // recorded commands refer to it.
        auto framebuffer = colorFramebuffer(target);
        RenderWorkerExecution execution(worker.get());
        auto *list = worker->commandList.get();
        // Only the target changes layout here. The texture bound in the descriptor set must
        // already be in SHADER_READ when this is called.
        varne::RenderTextureBarrier toColor{target, RenderTextureLayout::COLOR_WRITE};
        list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list->setFramebuffer(framebuffer.get());
        list->setPipeline(entry.pipeline.get());
        list->setGraphicsPipelineLayout(entry.pipelineLayout.get());
        list->setGraphicsDescriptorSet(set, 0);
        // A pass without push constants gives a size of 0 and skips the call, so push may then be
        // null.
        if (pushSize > 0) list->setGraphicsPushConstants(0, push, 0, pushSize);
        const varne::RenderViewport viewport{0, 0, float(w), float(h), 0, 1};
        list->setViewports(&viewport, 1);
        const varne::RenderRect scissor{0, 0, int32_t(w), int32_t(h)};
        list->setScissors(&scissor, 1);
        // Three vertices with no vertex buffer bound: the vertex shader has to make the positions
        // itself. The viewport and scissor limit the result to w x h pixels.
        list->drawInstanced(3, 1, 0, 0);
    }

    std::unique_ptr<ShaderLibrary> library;
};

// Makes a repeatable image whose neighbouring texels differ, so a shifted or swapped read shows
// up. The first bytes are 11, 48, 85 and alpha 255, and the next texel starts with 4 * 37 + 11 =
// 159. With multiplesOfFour the low two bits are cleared, so 11 becomes 8 and 85 becomes 84. Alpha
// is 255 in both modes.
std::vector<uint8_t> pattern(uint32_t w, uint32_t h, bool multiplesOfFour) {
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t v = uint8_t((i * 37 + 11) & 0xFF);
        if (multiplesOfFour) v &= 0xFC;
        bytes[i] = (i % 4 == 3) ? 0xFF : v;
    }
    return bytes;
}

// Follows one library through several multisampling setups. The order matters, because each step
// checks what the previous setup left behind: no multisampled programs at first, then a set for 4
// samples, then the same set kept, then a replaced one.
TEST_F(ShaderLibraryTest, EveryPipelineBuildsAndMultisampledCopiesFollowTheSampleCount) {
    const BuiltinPipeline *common[] = {
        &library->bicubicScaling,     &library->boxFilter,         &library->lightingCompose,
        &library->idle,               &library->fbChangesClear,    &library->fbChangesCompare,
        &library->fbChangesFull,      &library->fbReinterpret,     &library->fbReadbackColor,
        &library->fbReadbackDepth,    &library->fbReadbackDepthMS, &library->textureFilter,
        &library->histogramAverage,   &library->histogramClear,    &library->histogramSet,
        &library->luminanceHistogram, &library->rspModify,         &library->rspProcess,
        &library->rspSmoothNormal,    &library->rspWorld,          &library->textureCopy,
        &library->textureDecode,      &library->videoInterfaceNearest, &library->videoInterfaceLinear,
        &library->videoInterfacePixelScaling};
    for (const BuiltinPipeline *entry : common) EXPECT_TRUE(hasNativePipeline(*entry)) << (entry - &library->bicubicScaling);
    EXPECT_NE(library->linearSamplers.borderBorder, nullptr);
    EXPECT_NE(library->nearestSamplers.wrapWrap, nullptr);

    setupMultisampling(1);
    const BuiltinPipeline *multisampling[] = {&library->fbChangesDrawColor, &library->fbChangesDrawDepth,
                                              &library->rtCopyDepthToColor, &library->rtCopyColorToDepth,
                                              &library->postProcess,        &library->bufferVisualization,
                                              &library->rspVertexTestZ,     &library->rspVertexTestZMS};
    for (const BuiltinPipeline *entry : multisampling) EXPECT_TRUE(hasNativePipeline(*entry));
    // With one sample there is nothing to resolve, so the multisampled copies and the resolve
    // program stay empty until a higher count is set up.
    EXPECT_EQ(library->rtCopyColorToDepthMS.pipeline, nullptr);
    EXPECT_EQ(library->rtCopyDepthToColorMS.pipeline, nullptr);
    EXPECT_EQ(library->textureResolve.pipeline, nullptr);

    // Skipping here leaves the checks above in force: a failure already recorded still fails the
    // test.
    if (!supportsSamples(4)) GTEST_SKIP() << "no 4-sample targets";
    setupMultisampling(4);
    EXPECT_TRUE(hasNativePipeline(library->rtCopyColorToDepthMS));
    EXPECT_TRUE(hasNativePipeline(library->rtCopyDepthToColorMS));
    EXPECT_TRUE(hasNativePipeline(library->textureResolve));
    // The raw address identifies the 4-sample program, so the checks below can tell a kept
    // pipeline from a rebuilt one.
    const varne::RenderPipeline *resolve4 = library->textureResolve.pipeline.get();
    setupMultisampling(1);  // keeps the 4-sample programs
    EXPECT_EQ(library->textureResolve.pipeline.get(), resolve4);
    EXPECT_TRUE(hasNativePipeline(library->rtCopyDepthToColorMS));
    // A plain return and not a skip: the 4-sample part has run by now, so the test still counts as
    // passed.
    if (!supportsSamples(2)) return;
    setupMultisampling(2);  // another count replaces them
    EXPECT_NE(library->textureResolve.pipeline.get(), resolve4);
    EXPECT_TRUE(hasNativePipeline(library->textureResolve));
}

TEST_F(ShaderLibraryTest, IdleLayoutHasNoSetsAndNoPushConstants) {
    // The generic layout type does not expose its contents here, so the cast reaches the Vulkan
    // class that keeps the set layouts and push constant ranges.
    auto *layout = dynamic_cast<const varne::VulkanPipelineLayout *>(library->idle.pipelineLayout.get());
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->descriptorSetLayouts.empty());
    EXPECT_TRUE(layout->pushConstantRanges.empty());
    // Dispatched as idle work.
    RenderWorkerExecution execution(worker.get());
    // As the layout is empty, the dispatch needs only the pipeline and the layout, with no
    // descriptor set or push constants before it.
    worker->commandList->setPipeline(library->idle.pipeline.get());
    worker->commandList->setComputePipelineLayout(library->idle.pipelineLayout.get());
    worker->commandList->dispatch(1, 1, 1);
}

TEST_F(ShaderLibraryTest, TextureCopyIsPixelExact) {
    const auto texels = pattern(8, 4, false);
    auto input = uploadTexture(8, 4, texels);
    auto target = device->createTexture(varne::RenderTextureDesc::ColorTarget(8, 4, RenderFormat::R8G8B8A8_UNORM));
    TextureCopyDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
    // The second pair equals both the input size and the target size, so each target pixel reads
    // exactly one texel. The 8 x 4 shape would also reveal swapped axes.
    const TextureCopyCB push{{0.0f, 0.0f}, {8.0f, 4.0f}};
    drawPass(library->textureCopy, set.descriptorSet.get(), target.get(), 8, 4, &push, sizeof(push));
    EXPECT_EQ(readTexture(target.get(), RenderFormat::R8G8B8A8_UNORM, 8, 4, 4), texels);
}

TEST_F(ShaderLibraryTest, TextureResolveAveragesTheSamples) {
    if (!supportsSamples(4)) GTEST_SKIP() << "no 4-sample targets";
    setupMultisampling(4);
    auto desc = varne::RenderTextureDesc::ColorTarget(4, 4, RenderFormat::R8G8B8A8_UNORM);
    // The sample count has to match the one given to setupMultisampling above, since the resolve
    // program is built for that count.
    desc.multisampling.sampleCount = 4;
    auto source = device->createTexture(desc);
    {
        // Left half one colour, right half another, in every sample.
        auto framebuffer = colorFramebuffer(source.get());
        RenderWorkerExecution execution(worker.get());
        varne::RenderTextureBarrier toColor{source.get(), RenderTextureLayout::COLOR_WRITE};
        worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        worker->commandList->setFramebuffer(framebuffer.get());
        // The rectangles meet at x = 2, on a pixel border, so no pixel holds samples of both
        // colours. The average of four equal samples is the clear colour itself, which allows an
        // exact comparison.
        const varne::RenderRect left{0, 0, 2, 4}, right{2, 0, 4, 4};
        // Dividing by 255 gives values that an 8-bit channel stores without loss: 20 / 255 comes
        // back as 20.
        worker->commandList->clearColor(0, {20 / 255.0f, 40 / 255.0f, 60 / 255.0f, 1.0f}, &left, 1);
        worker->commandList->clearColor(0, {200 / 255.0f, 0.0f, 100 / 255.0f, 0.0f}, &right, 1);
        // drawPass moves only its target, so the source is made readable here, before it is bound
        // as the input.
        varne::RenderTextureBarrier toRead{source.get(), RenderTextureLayout::SHADER_READ};
        worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    }
    auto target = device->createTexture(varne::RenderTextureDesc::ColorTarget(4, 4, RenderFormat::R8G8B8A8_UNORM));
    TextureCopyDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    const TextureCopyCB push{{0.0f, 0.0f}, {4.0f, 4.0f}};
    drawPass(library->textureResolve, set.descriptorSet.get(), target.get(), 4, 4, &push, sizeof(push));
    const auto pixels = readTexture(target.get(), RenderFormat::R8G8B8A8_UNORM, 4, 4, 4);
    // Fatal on purpose: the loops below take pointers into this vector and would read past its end
    // if the readback were short.
    ASSERT_EQ(pixels.size(), 64u);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t *p = &pixels[(y * 4 + x) * 4];
            const std::vector<uint8_t> got(p, p + 4);
            const std::vector<uint8_t> want = x < 2 ? std::vector<uint8_t>{20, 40, 60, 255}
                                                    : std::vector<uint8_t>{200, 0, 100, 0};
            EXPECT_EQ(got, want) << x << "," << y;
        }
    }
}

TEST_F(ShaderLibraryTest, BoxFilterDownsamplesPixelExact) {
    // Multiples of four keep the average of four texels a whole number, so the result does not
    // depend on how the shader rounds. Alpha is 255 throughout and averages to 255 as well.
    const auto texels = pattern(4, 4, true);
    auto input = uploadTexture(4, 4, texels);
    // The compute pass writes this texture directly, which is why it has the STORAGE flag and is
    // bound in the GENERAL layout.
    auto output = device->createTexture(
        varne::RenderTextureDesc::Texture2D(2, 2, 1, RenderFormat::R8G8B8A8_UNORM, varne::RenderTextureFlag::STORAGE));
    BoxFilterDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
    // A 4 x 4 input and a 2 x 2 output make each output pixel the average of a 2 x 2 block of
    // texels.
    const BoxFilterCB push{{4, 4}, {2, 2}, {0, 0}};
    {
        RenderWorkerExecution execution(worker.get());
        auto *list = worker->commandList.get();
        varne::RenderTextureBarrier toWrite{output.get(), RenderTextureLayout::GENERAL};
        list->barriers(varne::RenderBarrierStage::COMPUTE, nullptr, 0, &toWrite, 1);
        list->setPipeline(library->boxFilter.pipeline.get());
        list->setComputePipelineLayout(library->boxFilter.pipelineLayout.get());
        list->setComputeDescriptorSet(set.descriptorSet.get(), 0);
        list->setComputePushConstants(0, &push, 0, sizeof(push));
        list->dispatch(1, 1, 1);
    }
    const auto pixels = readTexture(output.get(), RenderFormat::R8G8B8A8_UNORM, 2, 2, 4);
    ASSERT_EQ(pixels.size(), 16u);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 2; ++x) {
            for (uint32_t c = 0; c < 4; ++c) {
                // For output pixel (0,0), channel 0, the bytes at 0, 4, 16 and 20 are 8, 156, 88
                // and 236. Their sum is 488, so the expected value is 122.
                uint32_t sum = 0;
                for (uint32_t j = 0; j < 2; ++j)
                    for (uint32_t i = 0; i < 2; ++i) sum += texels[((2 * y + j) * 4 + 2 * x + i) * 4 + c];
                EXPECT_EQ(pixels[(y * 2 + x) * 4 + c], sum / 4) << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST_F(ShaderLibraryTest, VideoInterfaceDrawsTheImageIntoThePresentationFormat) {
    const auto texels = pattern(8, 6, false);
    auto input = uploadTexture(8, 6, texels);
    auto target = device->createTexture(varne::RenderTextureDesc::ColorTarget(8, 6, RenderFormat::B8G8R8A8_UNORM));
    VideoInterfaceDescriptorSet set(library->nearestSamplers.borderBorder.get(), device.get());
    set.descriptorSet->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
    // Image area, texture and target all measure 8 x 6, so nearest sampling must return each texel
    // unchanged.
    const VideoInterfaceCB push{{0.0f, 0.0f}, {8.0f, 6.0f}, {8.0f, 6.0f}, 1.0f};
    drawPass(library->videoInterfaceNearest, set.descriptorSet.get(), target.get(), 8, 6, &push, sizeof(push));
    const auto pixels = readTexture(target.get(), RenderFormat::B8G8R8A8_UNORM, 8, 6, 4);
    ASSERT_EQ(pixels.size(), texels.size());
    // The target stores blue first and the input red first, so bytes 0 and 2 change places while
    // green stays. Alpha is 255 in every texel of the pattern.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i + 0], texels[i + 2]) << i / 4;
        EXPECT_EQ(pixels[i + 1], texels[i + 1]) << i / 4;
        EXPECT_EQ(pixels[i + 2], texels[i + 0]) << i / 4;
        EXPECT_EQ(pixels[i + 3], 0xFF);
    }

    // Pixel scaling at one target pixel per texel samples the texel centres, as the linear
    // program does there. (Anisotropic filtering on lavapipe mixes in neighbours even at the
    // centres, so the two are compared with each other rather than with the image.)
    VideoInterfaceDescriptorSet linearSet(library->linearSamplers.borderBorder.get(), device.get());
    linearSet.descriptorSet->setTexture(linearSet.gInput, input.get(), RenderTextureLayout::SHADER_READ);
    auto linear = device->createTexture(varne::RenderTextureDesc::ColorTarget(8, 6, RenderFormat::B8G8R8A8_UNORM));
    drawPass(library->videoInterfaceLinear, linearSet.descriptorSet.get(), linear.get(), 8, 6, &push, sizeof(push));
    auto scaled = device->createTexture(varne::RenderTextureDesc::ColorTarget(8, 6, RenderFormat::B8G8R8A8_UNORM));
    // The descriptor set, input and push constants are those of the linear pass, so a difference
    // between the two images can come only from the program.
    drawPass(library->videoInterfacePixelScaling, linearSet.descriptorSet.get(), scaled.get(), 8, 6, &push,
             sizeof(push));
    EXPECT_EQ(readTexture(scaled.get(), RenderFormat::B8G8R8A8_UNORM, 8, 6, 4),
              readTexture(linear.get(), RenderFormat::B8G8R8A8_UNORM, 8, 6, 4));

    // A video area of half the texture shows its upper-left quarter over the whole target.
    auto cropped = device->createTexture(varne::RenderTextureDesc::ColorTarget(4, 3, RenderFormat::B8G8R8A8_UNORM));
    // Only the second pair shrinks, while the third keeps the full texture size. A 4 x 3 area on a
    // 4 x 3 target still maps one texel to one pixel.
    const VideoInterfaceCB half{{0.0f, 0.0f}, {4.0f, 3.0f}, {8.0f, 6.0f}, 1.0f};
    drawPass(library->videoInterfaceNearest, set.descriptorSet.get(), cropped.get(), 4, 3, &half, sizeof(half));
    const auto quarter = readTexture(cropped.get(), RenderFormat::B8G8R8A8_UNORM, 4, 3, 4);
    ASSERT_EQ(quarter.size(), 48u);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t *got = &quarter[(y * 4 + x) * 4];
            // The source rows are 8 texels wide and the target rows 4, hence the two strides.
            // Target pixel (1,2) is compared with texel 2 * 8 + 1 = 17, which starts at byte 68.
            const uint8_t *want = &texels[(y * 8 + x) * 4];
            EXPECT_EQ(got[0], want[2]) << x << "," << y;
            EXPECT_EQ(got[1], want[1]) << x << "," << y;
            EXPECT_EQ(got[2], want[0]) << x << "," << y;
        }
    }
}

// Readback of render targets into console framebuffer words.
class ReadbackTest : public ShaderLibraryTest {
protected:
    // Sixteen pixels, each read back as one 32-bit word, which makes the output buffer 64 bytes
    // long.
    static constexpr uint32_t W = 4, H = 4;

    // Runs `entry` over a W x H `input` and returns the W x H words it wrote.
    std::vector<uint32_t> readback(const BuiltinPipeline &entry, varne::RenderTexture *input, const FbCommonCB &push) {
        auto output = device->createBuffer(varne::RenderBufferDesc::DefaultBuffer(
            W * H * 4, varne::RenderBufferFlag::STORAGE | varne::RenderBufferFlag::FORMATTED |
                           varne::RenderBufferFlag::UNORDERED_ACCESS));
        // The R32_UINT view makes every buffer element a full 32-bit word, even for 16-bit pixels.
        // Those are expected in the low half, with the upper half zero.
        auto view = output->createBufferFormattedView(RenderFormat::R32_UINT);
        FbReadbackOutputDescriptorSet outputSet(device.get());
        FbReadbackInputDescriptorSet inputSet(device.get());
        outputSet.descriptorSet->setBuffer(outputSet.gOutput, output.get(), 0, nullptr, view.get());
        inputSet.descriptorSet->setTexture(inputSet.gInput, input, RenderTextureLayout::SHADER_READ);
        {
            RenderWorkerExecution execution(worker.get());
            auto *list = worker->commandList.get();
            // The output is prepared for shader writes, and the input leaves the write layout in
            // which clearedColor or clearedDepth returned it. Both must happen before the
            // dispatch.
            varne::RenderBufferBarrier toWrite{output.get(), varne::RenderBufferAccess::WRITE};
            varne::RenderTextureBarrier toRead{input, RenderTextureLayout::SHADER_READ};
            list->barriers(varne::RenderBarrierStage::COMPUTE, &toWrite, 1, &toRead, 1);
            list->setPipeline(entry.pipeline.get());
            list->setComputePipelineLayout(entry.pipelineLayout.get());
            // The output belongs to set 0 and the input to set 1. The indices have to agree with
            // the pipeline layout.
            list->setComputeDescriptorSet(outputSet.descriptorSet.get(), 0);
            list->setComputeDescriptorSet(inputSet.descriptorSet.get(), 1);
            list->setComputePushConstants(0, &push, 0, sizeof(push));
            list->dispatch(1, 1, 1);
        }
        const auto bytes = readBuffer(output.get(), W * H * 4);
        // The words start at zero and are filled only if the readback has the expected size, so
        // memcpy cannot read beyond the returned bytes.
        std::vector<uint32_t> words(W * H);
        if (bytes.size() == W * H * 4) std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }

    // Returns a W x H target filled with one colour and still in the COLOR_WRITE layout. The
    // caller has to move it to SHADER_READ before a shader samples it, as readback does.
    std::unique_ptr<varne::RenderTexture> clearedColor(varne::RenderColor color) {
        auto target = device->createTexture(varne::RenderTextureDesc::ColorTarget(W, H, RenderFormat::R8G8B8A8_UNORM));
        auto framebuffer = colorFramebuffer(target.get());
        RenderWorkerExecution execution(worker.get());
        varne::RenderTextureBarrier toColor{target.get(), RenderTextureLayout::COLOR_WRITE};
        worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        worker->commandList->setFramebuffer(framebuffer.get());
        worker->commandList->clearColor(0, color);
        return target;
    }

    // The depth counterpart of clearedColor. The target comes back in DEPTH_WRITE, so it also
    // needs a barrier before it is sampled.
    std::unique_ptr<varne::RenderTexture> clearedDepth(float depth) {
        auto target = device->createTexture(varne::RenderTextureDesc::DepthTarget(W, H, RenderFormat::D32_FLOAT));
        varne::RenderFramebufferDesc desc;
        desc.depthAttachment = target.get();
        auto framebuffer = device->createFramebuffer(desc);
        RenderWorkerExecution execution(worker.get());
        varne::RenderTextureBarrier toDepth{target.get(), RenderTextureLayout::DEPTH_WRITE};
        worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toDepth, 1);
        worker->commandList->setFramebuffer(framebuffer.get());
        // The two flags select depth and leave out stencil, as D32_FLOAT has no stencil part.
        worker->commandList->clearDepthStencil(true, false, depth, 0);
        return target;
    }

    // Describes the whole W x H image starting at the origin. In the cases below, siz 2 selects
    // 16-bit pixels and siz 3 selects 32-bit pixels.
    static FbCommonCB common(uint32_t fmt, uint32_t siz, uint32_t dither) {
        return FbCommonCB{{0, 0}, {W, H}, fmt, siz, dither, 0, 0};
    }
};

TEST_F(ReadbackTest, DepthWordsAreEncodedWithTheirBytesSwapped) {
    struct Case {
        float depth;
        uint32_t word;
    };
    // The two ends of the depth range are tested. The words are listed before the byte swap, so
    // the table shows the encoding itself.
    for (const Case c : {Case{1.0f, 0xFFFC}, Case{0.0f, 0x0000}}) {
        auto depth = clearedDepth(c.depth);
        const auto words = readback(library->fbReadbackDepth, depth.get(), common(0, 2, 0));
        // Swaps the two bytes of a 16-bit word: 0xFFFC gives 0xFC00 | 0x00FF = 0xFCFF. The masks
        // keep the upper half of the 32-bit word zero, as the comparison requires.
        const uint32_t swapped = ((c.word << 8) & 0xFF00) | ((c.word >> 8) & 0xFF);
        for (uint32_t w : words) EXPECT_EQ(w, swapped) << "depth " << c.depth;
    }
}

TEST_F(ReadbackTest, ColorWordsByPixelSizeInConsoleByteOrder) {
    struct Case {
        const char *what;
        varne::RenderColor color;
        uint32_t fmt, siz, dither, word;
    };
    // White must stay 0xFFFF under both dither patterns, so dithering may not push a full channel
    // out of range. Red has alpha 0, which leaves the lowest bit clear: 0xF800 becomes 0x00F8
    // after the swap. In 32 bits the bytes FF 00 00 00 read as 0x000000FF on a little-endian host.
    const Case cases[] = {
        {"opaque white, 16-bit, Bayer dither", {1, 1, 1, 1}, 0, 2, 1, 0xFFFF},
        {"opaque white, 16-bit, magic-square dither", {1, 1, 1, 1}, 0, 2, 0, 0xFFFF},
        {"transparent black, 16-bit, no dither", {0, 0, 0, 0}, 0, 2, 3, 0x0000},
        {"pure red, 16-bit, no dither (0xF800 swapped)", {1, 0, 0, 0}, 0, 2, 3, 0x00F8},
        {"red, 32-bit (0xFF000000 reversed)", {1, 0, 0, 0}, 0, 3, 0, 0x000000FF},
        {"opaque white, 32-bit", {1, 1, 1, 1}, 0, 3, 0, 0xFFFFFFFF},
        {"a YUV image has no encoding", {1, 1, 1, 1}, 1, 2, 0, 0x0000},
    };
    for (const Case &c : cases) {
        // A new target is made for each case, so no layout or content carries over from the one
        // before.
        auto color = clearedColor(c.color);
        const auto words = readback(library->fbReadbackColor, color.get(), common(c.fmt, c.siz, c.dither));
        for (uint32_t w : words) EXPECT_EQ(w, c.word) << c.what;
    }
}

TEST_F(ReadbackTest, DepthToColorCopyShowsTheDepthWordAsAPixel) {
    // The copy programs between depth and colour come from the multisampling setup and not from
    // the common one, so this call must precede their use. One sample selects the variant without
    // multisampling.
    setupMultisampling(1);
    auto depth = clearedDepth(1.0f);
    auto target = device->createTexture(varne::RenderTextureDesc::ColorTarget(W, H, RenderFormat::R8G8B8A8_UNORM));
    RenderTargetCopyDescriptorSet set(device.get());
    set.descriptorSet->setTexture(set.gInput, depth.get(), RenderTextureLayout::SHADER_READ);
    {
        RenderWorkerExecution execution(worker.get());
        // clearedDepth leaves the texture in DEPTH_WRITE and drawPass does not touch its input, so
        // the change to SHADER_READ needs a scope of its own before the draw.
        varne::RenderTextureBarrier toRead{depth.get(), RenderTextureLayout::SHADER_READ};
        worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    }
    const RenderTargetCopyCB push{0};
    drawPass(library->rtCopyDepthToColor, set.descriptorSet.get(), target.get(), W, H, &push, sizeof(push));
    const auto pixels = readTexture(target.get(), RenderFormat::R8G8B8A8_UNORM, W, H, 4);
    // 0xFFFC as RGBA5551: red 31, green 31, blue 30, alpha bit clear.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Five-bit channels widen to eight bits: 31 becomes 255, and 30 becomes 247, as 30 * 255 /
        // 31 is about 246.8. The word is used here without the byte swap that the buffer readback
        // applies.
        EXPECT_EQ(pixels[i + 0], 255);
        EXPECT_EQ(pixels[i + 1], 255);
        EXPECT_EQ(pixels[i + 2], 247);
        EXPECT_EQ(pixels[i + 3], 0);
    }
}

}  // namespace
}  // namespace QX64::testing
