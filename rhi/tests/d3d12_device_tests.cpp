// The Direct3D 12 back-end on vkd3d over lavapipe. The validation layer writes what it finds into
// a log file through its settings file; each test fails when that log holds an error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "submit_support.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "varne/d3d12/d3d12_backend.hpp"

namespace varne {
namespace {

namespace fs = std::filesystem;

// The folder of the layer's settings file and of its log, made once for the process: the layer
// reads the settings and writes the log while the process runs, and the folder goes at its exit.
const tarvo::testing::TempFolder& layerFolder() {
    // A function-local static is built on the first call, so whichever helper asks first creates
    // the folder, and the returned reference stays valid until the process exits.
    static const tarvo::testing::TempFolder folder{"varne-d3d12"};
    return folder;
}

fs::path validationLogPath() { return layerFolder() / "validation.log"; }

// Points the validation layer at a settings file that logs errors into our file. Runs before
// the first device, when the layer reads its settings.
void configureValidationLog() {
    // Later fixtures return here without rewriting the file, so only the first SetUp in the
    // process sets the layer up and the following tests append to the same log.
    static bool done = false;
    if (done) return;
    done = true;
    const fs::path& dir = layerFolder().path();
    std::ofstream settings(dir / "vk_layer_settings.txt");
    // Only errors are let through, which is why the tests can treat any new text in the log as a
    // failure without parsing it.
    settings << "khronos_validation.report_flags = error\n"
             << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
             << "khronos_validation.log_filename = " << validationLogPath().string() << "\n";
    // Closing flushes the text to disk before the variable names the folder; a layer loaded while
    // the stream was still open could read an empty or partial file.
    settings.close();
    // setenv copies the string, and the last argument replaces a value inherited from the shell,
    // which would otherwise send the log to a place readValidationLog does not look.
    setenv("VK_LAYER_SETTINGS_PATH", dir.c_str(), 1);
}

// Reads the whole log as one string. When the file does not exist yet, nothing is inserted and the
// result is empty, so a run without a log counts as a run without errors.
std::string readValidationLog() {
    std::ifstream in(validationLogPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a fresh interface, device, direct queue, command list and fence, and checks in
// TearDown that the validation log did not grow meanwhile. The tests record through submitAndWait
// and reach back-end state through d3dDevice.
class D3D12DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        configureValidationLog();
        // The log is shared by all tests of the process, so its length before this test's device
        // exists marks where this test's own errors begin.
        logBefore = readValidationLog().size();
        renderInterface = createD3D12Interface();
        // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs;
        // its resets do nothing on the pointers left null.
        ASSERT_NE(renderInterface, nullptr) << "vkd3d made no device on this machine";
        device = renderInterface->createDevice();
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        fence = device->createCommandFence();
    }

    void TearDown() override {
        // The objects go in reverse order of creation, so nothing outlives the device it came
        // from. They are released by hand, not left to the members' destructors, so that errors
        // raised during destruction are in the log before it is read below.
        fence.reset();
        list.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
        const std::string log = readValidationLog();
        // With logBefore at 120 and a log of 150 characters, the last 30 are compared with the
        // empty string and shown on failure. The minimum covers a log that became shorter: substr
        // throws when its start lies past the end.
        EXPECT_EQ(log.substr(std::min(logBefore, log.size())), "") << "validation errors";
    }

    template <typename Record>
    void submitAndWait(Record &&record) {
        // The qualified name is needed, as the plain one would find this member template instead
        // of the shared helper.
        varne::testing::submitAndWait(*queue, *list, *fence, std::forward<Record>(record));
    }

    // The cast is unchecked and relies on the device having been made by createD3D12Interface. It
    // gives the tests the descriptor heap allocators, which RenderDevice does not offer.
    D3D12Device &d3dDevice() { return *static_cast<D3D12Device *>(device.get()); }

    size_t logBefore = 0;
    // Declared from owner to dependent, so that implicit destruction, which runs backwards,
    // follows the same order as TearDown.
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
};

TEST_F(D3D12DeviceTest, DescribesTheDeviceAndMakesItsHeaps) {
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::DXIL);
    ASSERT_EQ(renderInterface->getDeviceNames().size(), 1u);
    EXPECT_EQ(device->getDescription().name, renderInterface->getDeviceNames()[0]);
    EXPECT_NE(device->getDescription().name, "Unknown");
    EXPECT_FALSE(device->getCapabilities().raytracing);
    EXPECT_TRUE(device->getCapabilities().reserved);
    // Nothing has been created on this device except what SetUp made, so full free counts show
    // that the queue, list and fence take no view or sampler descriptors.
    EXPECT_EQ(d3dDevice().viewHeapAllocator->freeCount(), D3D12Device::kViewHeapSize);
    EXPECT_EQ(d3dDevice().samplerHeapAllocator->freeCount(), D3D12Device::kSamplerHeapSize);
    // Descriptor sizes differ between Direct3D 12 implementations, so this number belongs to the
    // one the tests run on.
    EXPECT_EQ(d3dDevice().viewHeapAllocator->descriptorSize, 32u);
    EXPECT_GT(d3dDevice().timestampFrequency, 1u);
    EXPECT_NE(device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & RenderSampleCount::COUNT_1, 0u);
    EXPECT_FALSE(device->isLost());
}

TEST_F(D3D12DeviceTest, BytesGoThroughATextureAndBack) {
    constexpr uint32_t width = 64, height = 4;  // 256-byte rows, as placed footprints need
    // 64 * 4 * 4 = 1024 bytes. As a row is exactly 256 bytes there is no padding between rows, and
    // both buffers can be filled and compared as one flat array.
    const uint64_t size = width * height * 4;
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(size));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, RenderFormat::R8G8B8A8_UNORM));
    auto *bytes = static_cast<uint8_t *>(upload->map());
    ASSERT_NE(bytes, nullptr);
    // The cast keeps the low eight bits: byte 0 is 3, byte 1 is 10, and byte 37 is 262 - 256 = 6.
    // Neighbours differ by 7, so data shifted by a few bytes does not match.
    for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    upload->unmap();

    submitAndWait([&](RenderCommandList &l) {
        RenderTextureBarrier toCopyDest{texture.get(), RenderTextureLayout::COPY_DEST};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopyDest, 1);
        // The destination comes first and the source second. The texture has to be in the copy
        // destination layout by now, and must change to the copy source layout before the second
        // copy reads it.
        l.copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                            RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, width,
                                                                       height, 1, width));
        RenderTextureBarrier toCopySource{texture.get(), RenderTextureLayout::COPY_SOURCE};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopySource, 1);
        l.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                       width, height, 1, width),
                            RenderTextureCopyLocation::Subresource(texture.get()));
    });
    // submitAndWait has returned, so the copy into the readback buffer is complete; mapping it
    // earlier could show old bytes.
    const auto *out = static_cast<const uint8_t *>(readback->map());
    ASSERT_NE(out, nullptr);
    // The assertion stops at the first wrong byte and prints its index, instead of reporting up to
    // 1024 failures.
    for (uint64_t i = 0; i < size; ++i) ASSERT_EQ(out[i], static_cast<uint8_t>(i * 7 + 3)) << i;
    readback->unmap();
}

TEST_F(D3D12DeviceTest, ClearsATargetThroughItsFramebuffer) {
    constexpr uint32_t width = 64, height = 2;
    auto target = device->createTexture(RenderTextureDesc::ColorTarget(width, height, RenderFormat::R8G8B8A8_UNORM));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(width * height * 4));
    const RenderTexture *attachments[] = {target.get()};
    RenderFramebufferDesc fbDesc;
    fbDesc.colorAttachments = attachments;
    fbDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(fbDesc);
    EXPECT_EQ(framebuffer->getWidth(), width);
    // The framebuffer takes one descriptor for its single colour attachment and holds it until it
    // is destroyed, which the last check of this test confirms.
    EXPECT_EQ(d3dDevice().colorTargetHeapAllocator->freeCount(), D3D12Device::kTargetHeapSize - 1);

    submitAndWait([&](RenderCommandList &l) {
        RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        l.setFramebuffer(framebuffer.get());
        // The whole target is cleared to magenta first and then columns 0 to 31 to green. The
        // order matters, as a full clear coming second would wipe out the rectangle.
        l.clearColor(0, {1.0f, 0.0f, 1.0f, 1.0f});
        const RenderRect half{0, 0, 32, 2};
        l.clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f}, &half, 1);
        RenderTextureBarrier toCopy{target.get(), RenderTextureLayout::COPY_SOURCE};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        l.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                       width, height, 1, width),
                            RenderTextureCopyLocation::Subresource(target.get()));
    });
    const auto *px = static_cast<const uint8_t *>(readback->map());
    ASSERT_NE(px, nullptr);
    // Pixel 0 is in the green half, so its R, G, B, A bytes are 00 ff 00 ff. memcmp is used
    // because the expected bytes start with a zero, where a string comparison would stop.
    EXPECT_EQ(std::memcmp(px, "\x00\xff\x00\xff", 4), 0);              // inside the rectangle
    // Pixel 40 of the first row starts at byte 160, and column 40 lies beyond the rectangle's 32
    // columns, so it keeps the magenta of the first clear.
    EXPECT_EQ(std::memcmp(px + 40 * 4, "\xff\x00\xff\xff", 4), 0);     // outside it
    readback->unmap();
    framebuffer.reset();
    EXPECT_EQ(d3dDevice().colorTargetHeapAllocator->freeCount(), D3D12Device::kTargetHeapSize);
}

TEST_F(D3D12DeviceTest, TimestampsResolveInOrder) {
    auto pool = device->createQueryPool(2);
    // The buffers are 1 MiB each and never filled: the copy only gives the GPU work between the
    // two timestamps, and its contents do not matter.
    auto a = device->createBuffer(RenderBufferDesc::DefaultBuffer(1 << 20));
    auto b = device->createBuffer(RenderBufferDesc::DefaultBuffer(1 << 20));
    submitAndWait([&](RenderCommandList &l) {
        l.writeTimestamp(pool.get(), 0);
        l.copyBuffer(b.get(), a.get());
        l.writeTimestamp(pool.get(), 1);
    });
    // The results are fetched only after the wait, once the GPU has written both timestamps.
    pool->queryResults();
    ASSERT_EQ(pool->getCount(), 2u);
    EXPECT_GT(pool->getResults()[0], 0u);
    // Equal values are accepted, since a clock with coarse ticks may not advance during the copy.
    EXPECT_GE(pool->getResults()[1], pool->getResults()[0]);
}

TEST_F(D3D12DeviceTest, LayoutsAndDescriptorSets) {
    auto sampler = device->createSampler({});
    // The 16 bytes are the four 32-bit values pushed when the list is recorded below.
    const RenderPushConstantRange push[] = {{0, 0, 0, 16, RenderShaderStageFlag::PIXEL}};
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 1, 1, nullptr}};
    // The same three ranges are described twice. This boundless form gives the last range 64
    // textures and is used for the set, while the bounded form further down is used for the
    // layout.
    const RenderDescriptorSetDesc setDesc{ranges, 3, true, 64};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = push;
    layoutDesc.pushConstantRangesCount = 1;
    // vkd3d refuses unbounded ranges in root signatures: the layout declares the range's size.
    const RenderDescriptorSetDesc boundedDesc{ranges, 3, false, 0};
    layoutDesc.descriptorSetDescs = &boundedDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    const auto *d3dLayout = static_cast<const D3D12PipelineLayout *>(layout.get());
    EXPECT_NE(d3dLayout->rootSignature, nullptr);
    // One push constant range, one table of views and one of samplers; Direct3D 12 does not allow
    // samplers in the same table as other views.
    EXPECT_EQ(d3dLayout->rootCount, 3u);

    auto set = device->createDescriptorSet(setDesc);
    const auto *d3dSet = static_cast<const D3D12DescriptorSet *>(set.get());
    // The constant buffer takes one view and the boundless range 64, giving 65. The sampler is
    // counted apart because it lives in a different heap.
    EXPECT_EQ(d3dSet->viewCount, 1u + 64u);
    EXPECT_EQ(d3dSet->samplerCount, 1u);
    // Direct3D 12 wants constant buffer views in multiples of 256 bytes, so 100 exercises a buffer
    // whose own size does not fit that rule.
    auto constants = device->createBuffer(RenderBufferDesc::UploadBuffer(100, RenderBufferFlag::CONSTANT));
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    // Indices run through the ranges in order: 0 is the constant buffer, 1 the sampler, and 2 to
    // 65 the textures.
    set->setBuffer(0, constants.get());
    set->setSampler(1, sampler.get());
    set->setTexture(2, texture.get(), RenderTextureLayout::SHADER_READ);
    set->setTexture(2 + 63, nullptr, RenderTextureLayout::SHADER_READ);  // last slot of the boundless range
    set->setTexture(2 + 64, texture.get(), RenderTextureLayout::SHADER_READ);  // past it: ignored

    submitAndWait([&](RenderCommandList &l) {
        // The layout comes first, because push constants and descriptor sets are bound to the root
        // signature it sets.
        l.setGraphicsPipelineLayout(layout.get());
        const uint32_t values[4] = {1, 2, 3, 4};
        l.setGraphicsPushConstants(0, values);
        l.setGraphicsDescriptorSet(set.get(), 0);
    });
    // The set can go now that the GPU has finished with it. All 65 views must return to the heap,
    // including those never written.
    set.reset();
    EXPECT_EQ(d3dDevice().viewHeapAllocator->freeCount(), D3D12Device::kViewHeapSize);
}

TEST_F(D3D12DeviceTest, BufferViewsOfEveryKind) {
    // Binding numbers 0 to 2 appear twice without clashing, since read-only and read-write views
    // use separate register spaces.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::FORMATTED_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::STRUCTURED_BUFFER, 1, 1, nullptr},
                                            {RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER, 1, 2, nullptr},
                                            {RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 1, nullptr},
                                            {RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER, 1, 2, nullptr}};
    auto set = device->createDescriptorSet({ranges, 6, false, 0});
    auto buffer = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS));
    auto formatted = buffer->createBufferFormattedView(RenderFormat::R32_UINT);
    const RenderBufferStructuredView structured{16, 2};
    // Each loop covers a read-only range and its read-write counterpart three places later, so 0
    // and 3 are the formatted pair, 1 and 4 the structured, 2 and 5 the byte-address.
    for (uint32_t i : {0u, 3u}) set->setBuffer(i, buffer.get(), 0, nullptr, formatted.get());
    for (uint32_t i : {1u, 4u}) set->setBuffer(i, buffer.get(), 512, &structured);
    for (uint32_t i : {2u, 5u}) set->setBuffer(i, buffer.get());
    set->setBuffer(1, buffer.get(), 0, nullptr);  // a structured view without a stride writes nothing
    set->setBuffer(9, buffer.get());              // past the set: ignored
    // The count comes from the six ranges of the description and not from the writes, so the two
    // ignored calls leave it unchanged.
    EXPECT_EQ(static_cast<const D3D12DescriptorSet *>(set.get())->viewCount, 6u);
}

TEST_F(D3D12DeviceTest, AFullHeapIsReportedAndTheSetStaysEmpty) {
    // One sampler more than the whole heap holds, so the allocation fails however much of the heap
    // is free.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::SAMPLER, D3D12Device::kSamplerHeapSize + 1, 0,
                                             nullptr}};
    ::testing::internal::CaptureStderr();
    auto set = device->createDescriptorSet({ranges, 1, false, 0});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Allocator was unable to find free space for the set.");
    // A count of zero means the failed set owns no descriptors, so destroying it must give none
    // back; the free count checked at the end would show it if it did.
    EXPECT_EQ(static_cast<const D3D12DescriptorSet *>(set.get())->samplerCount, 0u);
    set.reset();
    EXPECT_EQ(d3dDevice().samplerHeapAllocator->freeCount(), D3D12Device::kSamplerHeapSize);
}

TEST_F(D3D12DeviceTest, CopyQueueBarriersOnlyUpdateTheState) {
    auto copyQueue = device->createCommandQueue(RenderCommandListType::COPY);
    auto copyList = copyQueue->createCommandList();
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    copyList->begin();
    RenderTextureBarrier barrier{texture.get(), RenderTextureLayout::COPY_DEST};
    copyList->barriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    copyList->end();
    // The list is never submitted, so the new state and layout seen here were stored on the
    // texture while recording, not by the GPU.
    const auto *t = static_cast<const D3D12Texture *>(texture.get());
    EXPECT_EQ(t->resourceStates, D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(t->layout, RenderTextureLayout::COPY_DEST);
}

TEST_F(D3D12DeviceTest, SmallResourcesArePlacedInSharedHeapsAndLargeOnesCommitted) {
    auto a = device->createBuffer(RenderBufferDesc::DefaultBuffer(4096));
    auto b = device->createBuffer(RenderBufferDesc::DefaultBuffer(4096));
    // These are references into the buffers themselves, so each is valid only while its buffer
    // lives.
    const auto &pa = static_cast<const D3D12Buffer *>(a.get())->allocation;
    const auto &pb = static_cast<const D3D12Buffer *>(b.get())->allocation;
    // A pool pointer marks a resource placed in a shared heap; for committed resources, checked
    // further down, it is null.
    ASSERT_NE(pa.pool, nullptr);
    EXPECT_EQ(pa.heap, pb.heap);
    EXPECT_NE(pa.offset, pb.offset);
    // Copied before a is destroyed, because pa dangles after the reset.
    const uint64_t freedOffset = pa.offset;
    a.reset();
    auto c = device->createBuffer(RenderBufferDesc::DefaultBuffer(4096));
    EXPECT_EQ(static_cast<const D3D12Buffer *>(c.get())->allocation.offset, freedOffset);  // the space came back

    RenderBufferDesc committed = RenderBufferDesc::DefaultBuffer(4096);
    // The size alone would have this buffer placed, as with the ones above; the flag overrides
    // that.
    committed.committed = true;
    auto d = device->createBuffer(committed);
    EXPECT_EQ(static_cast<const D3D12Buffer *>(d.get())->allocation.pool, nullptr);
    // One byte over half a general block, which is enough to get a committed resource although a
    // whole block could still hold it.
    auto large = device->createBuffer(RenderBufferDesc::DefaultBuffer(D3D12Device::kGeneralBlockSize / 2 + 1));
    EXPECT_EQ(static_cast<const D3D12Buffer *>(large.get())->allocation.pool, nullptr);
    EXPECT_NE(static_cast<const D3D12Buffer *>(large.get())->resource, nullptr);

    // Targets and plain textures live in heaps of their own kind.
    auto target = device->createTexture(RenderTextureDesc::ColorTarget(64, 64, RenderFormat::R8G8B8A8_UNORM));
    auto plain = device->createTexture(RenderTextureDesc::Texture2D(64, 64, 1, RenderFormat::R8G8B8A8_UNORM));
    const auto &pt = static_cast<const D3D12Texture *>(target.get())->allocation;
    const auto &pp = static_cast<const D3D12Texture *>(plain.get())->allocation;
    ASSERT_NE(pt.pool, nullptr);
    ASSERT_NE(pp.pool, nullptr);
    EXPECT_NE(pt.heap, pp.heap);
    EXPECT_NE(pt.heap, pb.heap);
}

TEST_F(D3D12DeviceTest, PoolsKeepTheirOwnHeaps) {
    RenderPoolDesc desc;
    desc.heapType = RenderHeapType::UPLOAD;
    desc.useLinearAlgorithm = true;
    desc.minBlockCount = 1;
    desc.maxBlockCount = 1;
    desc.allowOnlyBuffers = true;
    auto pool = device->createPool(desc);
    auto *d3dPool = static_cast<D3D12Pool *>(pool.get());
    // The block exists before any buffer is requested, as the minimum block count is one. With the
    // maximum also one, the pool cannot grow beyond it.
    EXPECT_EQ(d3dPool->heapsFor(D3D12HeapPool::Category::Buffers)->blockCount(), 1u);
    EXPECT_EQ(d3dPool->heapsFor(D3D12HeapPool::Category::Textures), nullptr);
    auto first = pool->createBuffer(RenderBufferDesc::UploadBuffer(1024));
    auto second = pool->createBuffer(RenderBufferDesc::UploadBuffer(1024));
    const auto &a = static_cast<const D3D12Buffer *>(first.get())->allocation;
    const auto &b = static_cast<const D3D12Buffer *>(second.get())->allocation;
    EXPECT_EQ(a.pool, d3dPool->heapsFor(D3D12HeapPool::Category::Buffers));
    EXPECT_LT(a.offset, b.offset);  // ring order
    // The second buffer starts at a non-zero offset in the shared heap, so this checks that
    // mapping works for a buffer that is not at the start of its block.
    auto *bytes = static_cast<uint8_t *>(second->map());
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 7;
    second->unmap();
    // A texture asked of an only-buffers pool comes from the device's general heaps.
    auto texture = pool->createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM));
    EXPECT_NE(static_cast<const D3D12Texture *>(texture.get())->resource, nullptr);
}

TEST_F(D3D12DeviceTest, PipelinesAndSwapChainsAreUnavailableHere) {
    RenderGraphicsPipelineDesc desc;
    desc.cullMode = RenderCullMode::NONE;
    auto pipeline = device->createGraphicsPipeline(desc);
    // The description names no shaders, so no pipeline state comes of it; the caller still gets an
    // object, whose state is null, instead of a null pointer.
    EXPECT_EQ(static_cast<const D3D12Pipeline *>(pipeline.get())->state, nullptr);
    ::testing::internal::CaptureStderr();
    // The empty description carries no window, so creation fails, yet an object is returned. The
    // checks below pin how it behaves: it reports itself empty and in need of a resize, and resize
    // and present return false.
    auto swapChain = queue->createSwapChain({});
    // Only part of the message is matched, so the rest of its text is free to vary.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("CreateSwapChainForHwnd failed"), std::string::npos);
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_FALSE(swapChain->present(0, nullptr, 0));
}

}  // namespace
}  // namespace varne
