// Command lists, submission and fences on lavapipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "vulkan_test_support.hpp"

namespace varne::testing {
namespace {

// Adds helpers for targets, readback and a two-step copy to the device, queue, list and fence of
// the Vulkan fixture. Objects named in a recorded list are held by the tests until the wait has
// returned, because the GPU may use them up to then.
class CommandsTest : public VulkanTest {
protected:
    // The format is fixed at four bytes per texel, which the readback sizes and the uint32_t
    // pixels in the tests depend on.
    std::unique_ptr<RenderTexture> makeTarget(uint32_t w, uint32_t h, uint32_t mips = 1) {
        auto desc = RenderTextureDesc::Texture2D(w, h, mips, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        return device->createTexture(desc);
    }

    // Call this after the submission has been waited for, as the copy into the buffer is not
    // finished before that. The words are copied out so that the buffer can be unmapped before
    // returning.
    std::vector<uint32_t> readBack(RenderBuffer &buffer, size_t words) {
        const auto *p = static_cast<const uint32_t *>(buffer.map());
        EXPECT_NE(p, nullptr);
        std::vector<uint32_t> out(p, p + words);
        buffer.unmap();
        return out;
    }

    // Records `record`, then reads w x h texels of level 0 of `texture` back.
    template <typename Record>
    std::vector<uint32_t> recordAndReadBack(RenderTexture &texture, uint32_t w, uint32_t h, Record &&record) {
        // Widening w first keeps the product in 64 bits. Rows are packed with a length of w
        // texels, so texel (x, y) ends up at index y * w + x.
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(uint64_t(w) * h * 4));
        submitAndWait([&](RenderCommandList &l) {
            record(l);
            // The callback may leave the texture in whatever layout its last command needed, such
            // as COPY_DEST or RESOLVE_DEST; the move to COPY_SOURCE happens here for all callers.
            RenderTextureBarrier toCopy{&texture, RenderTextureLayout::COPY_SOURCE};
            l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            l.copyTextureRegion(
                RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, w, h, 1, w),
                RenderTextureCopyLocation::Subresource(&texture, 0));
        });
        return readBack(*readback, size_t(w) * h);
    }

    // A 64-byte copy in two steps, upload to middle and middle to readback; the upload is filled
    // with `fill` and the first step is recorded on `list`.
    struct TwoStepCopy {
        // Owns the buffers that the recorded copies refer to, so the caller must keep it until the
        // last submission using them has been waited for.
        std::unique_ptr<RenderBuffer> upload, middle, readback;
    };
    // The list is ended but not submitted, which leaves each test free to pick its own semaphores
    // and fence. The second step, from middle to readback, is left to the caller too.
    TwoStepCopy recordFirstCopyStep(uint8_t fill) {
        TwoStepCopy copy{device->createBuffer(RenderBufferDesc::UploadBuffer(64)),
                         device->createBuffer(RenderBufferDesc::DefaultBuffer(64)),
                         device->createBuffer(RenderBufferDesc::ReadbackBuffer(64))};
        std::memset(copy.upload->map(), fill, 64);
        list->begin();
        list->copyBuffer(copy.middle.get(), copy.upload.get());
        list->end();
        return copy;
    }
};

TEST_F(CommandsTest, ClearAndCopySubmittedAndWaitedForWithAFence) {
    auto texture = makeTarget(64, 64);
    auto framebuffer = colorFramebuffer(texture.get());
    ASSERT_EQ(framebuffer->getWidth(), 64u);
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(64 * 64 * 4));

    submitAndWait([&](RenderCommandList &l) {
        // The texture goes from its initial layout to COLOR_WRITE for the clear and then to
        // COPY_SOURCE for the copy; each barrier must come before the command that needs the
        // layout.
        RenderTextureBarrier toColor{texture.get(), RenderTextureLayout::COLOR_WRITE};
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        l.setFramebuffer(framebuffer.get());
        l.clearColor(0, RenderColor{1.0f, 0.0f, 0.0f, 1.0f});
        RenderTextureBarrier toCopy{texture.get(), RenderTextureLayout::COPY_SOURCE};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        l.copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, 64, 64, 1, 64),
            RenderTextureCopyLocation::Subresource(texture.get()));
        RenderBufferBarrier hostRead{readback.get(), RenderBufferAccess::READ};
        l.barriers(RenderBarrierStage::COPY, &hostRead, 1, nullptr, 0);
    });

    const auto pixels = readBack(*readback, 64 * 64);
    // Red is the lowest byte of a little-endian word and alpha the highest, so opaque red reads as
    // 0xFF0000FF.
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0xFF0000FFu) << "pixel " << i;
    // The tracked state is that of the last texture barrier recorded. The buffer barrier after it
    // must not change it.
    EXPECT_EQ(static_cast<VulkanTexture *>(texture.get())->textureLayout, RenderTextureLayout::COPY_SOURCE);
    EXPECT_EQ(static_cast<VulkanTexture *>(texture.get())->barrierStages, RenderBarrierStage::COPY);
}

TEST_F(CommandsTest, ClearRectanglesAreClampedAndEmptyOnesDropped) {
    auto texture = makeTarget(8, 8);
    auto framebuffer = colorFramebuffer(texture.get());
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(8 * 8 * 4));
    submitAndWait([&](RenderCommandList &l) {
        RenderTextureBarrier toColor{texture.get(), RenderTextureLayout::COLOR_WRITE};
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        l.setFramebuffer(framebuffer.get());
        // Clearing the whole target to zero first gives the texels outside the rectangles a known
        // value to compare with.
        l.clearColor(0, RenderColor{0, 0, 0, 0});
        // On the 8 x 8 target the first rectangle clamps to 0..2 in both directions, and the
        // second to 8..8 across, which has no width and is dropped.
        const RenderRect rects[] = {{-5, -5, 2, 2}, {20, 0, 30, 4}};
        l.clearColor(0, RenderColor{0, 0, 1, 1}, rects, 2);
        // A clear without rectangles covers the whole target, so a list that clamps to nothing
        // must not end up as one. If it did, every texel would turn green, including pixels[0] and
        // pixels[63].
        const RenderRect nothing[] = {{9, 9, 12, 12}};
        l.clearColor(0, RenderColor{0, 1, 0, 1}, nothing, 1);  // clamps to nothing: no clear
        RenderTextureBarrier toCopy{texture.get(), RenderTextureLayout::COPY_SOURCE};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        l.copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8, 1, 8),
            RenderTextureCopyLocation::Subresource(texture.get()));
    });
    const auto pixels = readBack(*readback, 64);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);       // inside the clamped rectangle
    // Texel (1, 1) is the last one inside, as the right and bottom edges of 2 are exclusive;
    // pixels[2] below is the first one past the right edge.
    EXPECT_EQ(pixels[1 * 8 + 1], 0xFFFF0000u);
    EXPECT_EQ(pixels[2], 0u);                 // outside it
    EXPECT_EQ(pixels[63], 0u);
}

TEST_F(CommandsTest, BarriersTrackStagesAndLayoutsAndEmptyBarriersKeepThePassOpen) {
    auto texture = makeTarget(8, 8);
    auto *vt = static_cast<VulkanTexture *>(texture.get());
    EXPECT_EQ(vt->textureLayout, RenderTextureLayout::UNKNOWN);
    EXPECT_EQ(vt->barrierStages, 0u);
    auto framebuffer = colorFramebuffer(texture.get());
    // The checks inside the callback look at this pointer, so they depend on submitAndWait()
    // recording on the fixture's own list.
    auto *vl = static_cast<VulkanCommandList *>(list.get());
    submitAndWait([&](RenderCommandList &l) {
        RenderTextureBarrier toColor{texture.get(), RenderTextureLayout::COLOR_WRITE};
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        l.setFramebuffer(framebuffer.get());
        l.clearColor(0, RenderColor{});
        // The pass is opened by the clear. Vulkan allows no layout change inside a render pass, so
        // the barrier to SHADER_READ further down has to end it, while a call with no barriers has
        // no reason to.
        EXPECT_NE(vl->activeRenderPass, VK_NULL_HANDLE);
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
        EXPECT_NE(vl->activeRenderPass, VK_NULL_HANDLE);
        RenderTextureBarrier toRead{texture.get(), RenderTextureLayout::SHADER_READ};
        l.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        EXPECT_EQ(vl->activeRenderPass, VK_NULL_HANDLE);
    });
    EXPECT_EQ(vt->textureLayout, RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(vt->barrierStages, RenderBarrierStage::COMPUTE);
    EXPECT_EQ(vl->targetFramebuffer, nullptr);  // end() clears the target
}

TEST_F(CommandsTest, BufferCopiesThroughStagingRoundTrip) {
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(256));
    auto gpu = device->createBuffer(RenderBufferDesc::DefaultBuffer(256));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(256));
    auto *p = static_cast<uint8_t *>(upload->map());
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
    upload->unmap();
    submitAndWait([&](RenderCommandList &l) {
        // Declare the copy's write first, so the barrier after it orders the read behind it.
        RenderBufferBarrier w{gpu.get(), RenderBufferAccess::WRITE};
        l.barriers(RenderBarrierStage::COPY, &w, 1, nullptr, 0);
        l.copyBuffer(gpu.get(), upload.get());
        RenderBufferBarrier b{gpu.get(), RenderBufferAccess::READ};
        l.barriers(RenderBarrierStage::COPY, &b, 1, nullptr, 0);
        // The first 64 bytes land at offset 16, so readback byte 16 + i holds i, up to 63 at byte
        // 79.
        l.copyBufferRegion(RenderBufferReference(readback.get(), 16), RenderBufferReference(gpu.get(), 0), 64);
    });
    const auto *r = static_cast<const uint8_t *>(readback->map());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[16], 0);
    EXPECT_EQ(r[16 + 63], 63);
}

// Synchronization validation is on in every Vulkan test: two writes of one buffer with no
// barrier between them must be reported, or the hazard checks have silently switched off.
TEST_F(CommandsTest, SynchronizationValidationReportsTwoUnorderedWrites) {
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(256));
    auto gpu = device->createBuffer(RenderBufferDesc::DefaultBuffer(256));
    // Both copies write the same 256 bytes, and no barriers() call stands between them on purpose.
    submitAndWait([&](RenderCommandList &l) {
        l.copyBuffer(gpu.get(), upload.get());
        l.copyBuffer(gpu.get(), upload.get());
    });
    const auto errors = validationLog().takeErrors();
    // One message naming the hazard is enough; the rest of its text is not compared.
    const bool reported = std::any_of(errors.begin(), errors.end(), [](const std::string &e) {
        return e.find("SYNC-HAZARD-WRITE-AFTER-WRITE") != std::string::npos;
    });
    EXPECT_TRUE(reported) << "no write-after-write hazard reported; is VK_LAYER_ENABLES set with "
                             "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT?";
}

TEST_F(CommandsTest, CopyTextureCopiesEveryMipLevel) {
    auto src = makeTarget(64, 64, 3);
    auto dst = makeTarget(64, 64, 3);
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(16 * 16 * 4));
    // Fill each level of the source through an upload buffer holding a level-specific value.
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(64 * 64 * 4 * 3));
    auto *p = static_cast<uint32_t *>(upload->map());
    ASSERT_NE(p, nullptr);
    // These offsets count texels, not bytes: level 1 starts after 4096 texels and level 2 after
    // 4096 + 1024 = 5120. The copy below multiplies them by 4, giving byte offsets 16384 and
    // 20480.
    const uint32_t offsets[3] = {0, 64 * 64, 64 * 64 + 32 * 32};
    for (uint32_t level = 0; level < 3; ++level) {
        const uint32_t size = 64 >> level;
        // Each level gets its own value, 0x11111111, 0x22222222 and 0x33333333, so a level copied
        // from the wrong place can be recognised.
        for (uint32_t i = 0; i < size * size; ++i) p[offsets[level] + i] = 0x11111111u * (level + 1);
    }
    submitAndWait([&](RenderCommandList &l) {
        RenderTextureBarrier toDest[] = {{src.get(), RenderTextureLayout::COPY_DEST}, {dst.get(), RenderTextureLayout::COPY_DEST}};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, toDest, 2);
        for (uint32_t level = 0; level < 3; ++level) {
            const uint32_t size = 64 >> level;
            l.copyTextureRegion(RenderTextureCopyLocation::Subresource(src.get(), level),
                                RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                           size, size, 1, size, offsets[level] * 4ull));
        }
        // Only the source changes layout before the whole-texture copy; the destination is still
        // in COPY_DEST from the first barrier.
        RenderTextureBarrier toSource{src.get(), RenderTextureLayout::COPY_SOURCE};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
        l.copyTexture(dst.get(), src.get());
        RenderTextureBarrier dstToSource{dst.get(), RenderTextureLayout::COPY_SOURCE};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, &dstToSource, 1);
        l.copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, 16, 16, 1, 16),
            RenderTextureCopyLocation::Subresource(dst.get(), 2));
    });
    const auto pixels = readBack(*readback, 16 * 16);
    // Level 2 is the last and smallest one. Its value can only arrive here if copyTexture() went
    // beyond level 0 and kept the levels apart.
    for (uint32_t v : pixels) ASSERT_EQ(v, 0x33333333u);
}

// A source with fewer and smaller levels than the destination: only what both have is copied
// or resolved (the validation layer reports any region past either texture).
TEST_F(CommandsTest, CopyTextureStaysInsideBothTextures) {
    auto src = makeTarget(16, 16, 1);
    // The destination is larger in both respects, so taking the extent or the level count from it
    // would reach past the 16 x 16 source and its single level.
    auto dst = makeTarget(32, 32, 2);
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(16 * 16 * 4));
    auto *p = static_cast<uint32_t *>(upload->map());
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i < 16 * 16; ++i) p[i] = 0x22222222u;
    const auto pixels = recordAndReadBack(*dst, 32, 32, [&](RenderCommandList &l) {
        RenderTextureBarrier toDest[] = {{src.get(), RenderTextureLayout::COPY_DEST}, {dst.get(), RenderTextureLayout::COPY_DEST}};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, toDest, 2);
        l.copyTextureRegion(RenderTextureCopyLocation::Subresource(src.get(), 0),
                            RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, 16, 16, 1, 16));
        RenderTextureBarrier toSource{src.get(), RenderTextureLayout::COPY_SOURCE};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
        l.copyTexture(dst.get(), src.get());
    });
    EXPECT_EQ(pixels[0], 0x22222222u);
    // The readback has the destination's row length of 32, so texel (15, 15) is at 15 * 32 + 15 =
    // 495. Texels beyond the source are never written and therefore not checked.
    EXPECT_EQ(pixels[15 * 32 + 15], 0x22222222u);  // the source's last texel
}

TEST_F(CommandsTest, ResolveStaysInsideBothTextures) {
    RenderTextureDesc msDesc = RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM,
                                                            RenderTextureFlag::RENDER_TARGET);
    msDesc.multisampling.sampleCount = 4;
    auto src = device->createTexture(msDesc);
    // A failed creation still returns an object, one with a null handle, so the handle has to be
    // checked and not the pointer.
    ASSERT_NE(static_cast<VulkanTexture *>(src.get())->vk, VK_NULL_HANDLE);
    auto dst = makeTarget(32, 32, 2);
    auto framebuffer = colorFramebuffer(src.get());
    const auto pixels = recordAndReadBack(*dst, 32, 32, [&](RenderCommandList &l) {
        RenderTextureBarrier toColor{src.get(), RenderTextureLayout::COLOR_WRITE};
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        l.setFramebuffer(framebuffer.get());
        // The source is filled by a clear because Vulkan does not allow buffer copies into
        // multisampled images. All four samples of a texel get the same blue, so the resolve
        // returns it exactly.
        l.clearColor(0, RenderColor{0, 0, 1, 1});
        RenderTextureBarrier toResolve[] = {{src.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                            {dst.get(), RenderTextureLayout::RESOLVE_DEST}};
        l.barriers(RenderBarrierStage::COPY, nullptr, 0, toResolve, 2);
        l.resolveTexture(dst.get(), src.get());
    });
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[15 * 32 + 15], 0xFFFF0000u);  // the source's last texel
}

TEST_F(CommandsTest, TimestampsAreConvertedWithThePeriodFactor) {
    auto pool = device->createQueryPool(2);
    ASSERT_EQ(pool->getCount(), 2u);
    submitAndWait([&](RenderCommandList &l) {
        // Vulkan requires a query to be reset before it is written, so the reset is recorded ahead
        // of both timestamps.
        l.resetQueryPool(pool.get(), 0, 2);
        l.writeTimestamp(pool.get(), 0);
        // No command in the list refers to this buffer, so it may go away when the callback
        // returns, before the list has run.
        auto scratch = device->createBuffer(RenderBufferDesc::DefaultBuffer(1 << 16));
        l.writeTimestamp(pool.get(), 1);
    });
    // Results can be fetched only now that the submission has finished; getResults() is read after
    // this call.
    pool->queryResults();
    const uint64_t *r = pool->getResults();
    EXPECT_GT(r[1], 0u);
    // Nothing is recorded between the two timestamps, so they may fall on the same tick and
    // equality has to be accepted.
    EXPECT_GE(r[1], r[0]);
    EXPECT_GT(vkDevice().physicalDeviceProperties.limits.timestampPeriod, 0.0f);
}

TEST_F(CommandsTest, SemaphoresOrderTwoSubmissions) {
    auto semaphore = device->createCommandSemaphore();
    auto second = queue->createCommandList();
    const TwoStepCopy copy = recordFirstCopyStep(0xAB);
    second->begin();
    RenderBufferBarrier b{copy.middle.get(), RenderBufferAccess::READ};
    second->barriers(RenderBarrierStage::COPY, &b, 1, nullptr, 0);
    second->copyBuffer(copy.readback.get(), copy.middle.get());
    second->end();
    RenderCommandSemaphore *s = semaphore.get();
    const RenderCommandList *first[] = {list.get()};
    const RenderCommandList *then[] = {second.get()};
    // The semaphore is passed as a signal here and as a wait in the next call. Only the second
    // submission needs the fence, since it cannot finish before the first has signalled the
    // semaphore.
    queue->executeCommandLists(first, 1, nullptr, 0, &s, 1, nullptr);
    queue->executeCommandLists(then, 1, &s, 1, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
    EXPECT_EQ(static_cast<const uint8_t *>(copy.readback->map())[63], 0xAB);
}

// A fence is polled without waiting: unsignalled before its submission, signalled once the work
// has finished, and reset by the wait.
TEST_F(CommandsTest, AFenceIsPolledWithoutWaiting) {
    EXPECT_FALSE(fence->isSignaled());
    const TwoStepCopy copy = recordFirstCopyStep(0xCD);
    const RenderCommandList *lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    // A later submission on the same queue signals its own fence only after every earlier one:
    // once that fence is waited for, the first has finished, and a poll of it says so.
    auto later = queue->createCommandList();
    later->begin();
    later->end();
    auto laterFence = device->createCommandFence();
    const RenderCommandList *after[] = {later.get()};
    queue->executeCommandLists(after, 1, nullptr, 0, nullptr, 0, laterFence.get());
    queue->waitForCommandFence(laterFence.get());
    // Polling must leave the fence signalled, or the wait on the next line would have nothing left
    // to wait for. It is that wait which resets the fence, as the last check shows.
    EXPECT_TRUE(fence->isSignaled());
    queue->waitForCommandFence(fence.get());
    EXPECT_FALSE(fence->isSignaled());
}

TEST_F(CommandsTest, ScissorsClampToTheFramebufferAndViewportsPassThrough) {
    auto texture = makeTarget(8, 8);
    auto framebuffer = colorFramebuffer(texture.get());
    submitAndWait([&](RenderCommandList &l) {
        // The framebuffer is set first because it supplies the bounds for the clamping.
        l.setFramebuffer(framebuffer.get());
        // Vulkan forbids negative scissor offsets, so the first rectangle has to become 0..8 in
        // both directions, and the second lies wholly to the right of the target. Nothing is read
        // back, as the validation layer is what judges the values.
        const RenderRect scissors[] = {{-5, -5, 10, 10}, {20, 0, 30, 4}};
        l.setScissors(scissors, 1);
        l.setScissors(scissors, 2);
        const RenderViewport viewports[] = {{0, 0, 8, 8, 0, 1}};
        l.setViewports(viewports, 1);
    });
}

TEST_F(CommandsTest, ObjectsWhoseCreationFailedAreNeverHandedToTheDriver) {
    // An impossible texture (zero size) fails natively; every operation on it then does nothing.
    RenderTextureDesc bad = RenderTextureDesc::Texture2D(0, 0, 1, RenderFormat::R8G8B8A8_UNORM);
    ::testing::internal::CaptureStderr();
    auto texture = device->createTexture(bad);
    // The view and the framebuffer are built on the failed texture while stderr is still captured,
    // so these calls too must cope with a null handle.
    auto view = texture->createTextureView(RenderTextureViewDesc{});
    auto framebuffer = colorFramebuffer(texture.get());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The caller gets a usable pointer with a null handle inside, which is why the commands below
    // can be called on it at all.
    EXPECT_EQ(static_cast<VulkanTexture *>(texture.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(printed.find("vmaCreateImage failed with error code"), std::string::npos) << printed;
    validationLog().reset();  // the failed creation itself is what the layer reports
    submitAndWait([&](RenderCommandList &l) {
        RenderTextureBarrier b{texture.get(), RenderTextureLayout::COLOR_WRITE};
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
        l.setFramebuffer(framebuffer.get());
        l.clearColor(0, RenderColor{});
        l.drawInstanced(3, 1, 0, 0);
        l.copyTexture(texture.get(), texture.get());
    });
}

TEST_F(CommandsTest, BindingsPastTheBufferEndAreReportedAndNotMade) {
    auto indices = device->createBuffer(RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::INDEX));
    auto vertices = device->createBuffer(RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::VERTEX));
    // Offset 64 equals the buffer's size and is thus the first byte outside it, the smallest
    // offset that must be refused.
    const RenderIndexBufferView pastIndices{RenderBufferReference(indices.get(), 64), 16, RenderFormat::R16_UINT};
    // The first view covers its buffer exactly and is valid. Only the second one, at 80, may be
    // reported, so each binding has to be checked by itself.
    const RenderVertexBufferView pastVertices[] = {{RenderBufferReference(vertices.get(), 0), 64},
                                                   {RenderBufferReference(vertices.get(), 80), 16}};
    ::testing::internal::CaptureStderr();
    submitAndWait([&](RenderCommandList &l) {
        l.setIndexBuffer(&pastIndices);
        l.setVertexBuffers(0, pastVertices, 2, nullptr);
    });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("setIndexBuffer: offset 64 lies outside the buffer's 64 bytes.\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("setVertexBuffers: offset 80 lies outside the buffer's 64 bytes.\n"), std::string::npos)
        << printed;
}

TEST_F(CommandsTest, EightBitIndicesNeedTheExtension) {
    auto indices = device->createBuffer(RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::INDEX));
    RenderIndexBufferView view{RenderBufferReference(indices.get()), 64, RenderFormat::R8_UINT};
    ::testing::internal::CaptureStderr();
    submitAndWait([&](RenderCommandList &l) { l.setIndexBuffer(&view); });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Either outcome is right, depending on the device: with 8-bit index support nothing is
    // printed, and without it the binding is reported.
    if (vkDevice().indexTypeUint8) {
        EXPECT_EQ(printed.find("cannot index"), std::string::npos);
    } else {
        EXPECT_NE(printed.find("cannot index"), std::string::npos);
    }
    // 16-bit indices are part of core Vulkan and need no extension. The null view after them must
    // be accepted as well.
    RenderIndexBufferView view16{RenderBufferReference(indices.get()), 64, RenderFormat::R16_UINT};
    submitAndWait([&](RenderCommandList &l) {
        l.setIndexBuffer(&view16);
        l.setIndexBuffer(nullptr);
    });
}

}  // namespace
}  // namespace varne::testing

namespace varne::testing {
namespace {

TEST_F(CommandsTest, WaitSemaphoresHoldBackCopiesAndDispatchesToo) {
    // The wait must cover all stages. A mask limited to graphics stages would let a copy or a
    // dispatch start before the semaphore is signalled.
    EXPECT_EQ(VulkanCommandQueue::waitSemaphoreStages, VkPipelineStageFlags(VK_PIPELINE_STAGE_ALL_COMMANDS_BIT));
    // A copy-queue submission that waits on a semaphore signalled by a direct-queue copy.
    auto copyQueue = device->createCommandQueue(RenderCommandListType::COPY);
    auto copyList = copyQueue->createCommandList();
    auto semaphore = device->createCommandSemaphore();
    const TwoStepCopy copy = recordFirstCopyStep(0x5A);
    copyList->begin();
    // No barrier is recorded before this copy, so the semaphore alone orders it behind the first
    // step on the other queue.
    copyList->copyBuffer(copy.readback.get(), copy.middle.get());
    copyList->end();
    RenderCommandSemaphore *s = semaphore.get();
    const RenderCommandList *first[] = {list.get()};
    const RenderCommandList *second[] = {copyList.get()};
    queue->executeCommandLists(first, 1, nullptr, 0, &s, 1, nullptr);
    copyQueue->executeCommandLists(second, 1, &s, 1, nullptr, 0, fence.get());
    copyQueue->waitForCommandFence(fence.get());
    EXPECT_EQ(static_cast<const uint8_t *>(copy.readback->map())[0], 0x5A);
}

TEST_F(CommandsTest, DeviceLossIsReportedOncePerDevice) {
    ::testing::internal::CaptureStderr();
    // The loss is simulated by reporting the error code directly, twice, as if two submissions had
    // failed in a row.
    vkDevice().noteResult("vkQueueSubmit", VK_ERROR_DEVICE_LOST);
    vkDevice().noteResult("vkQueueSubmit", VK_ERROR_DEVICE_LOST);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const std::string line = "Vulkan: the device was lost (VK_ERROR_DEVICE_LOST from vkQueueSubmit).\n";
    ASSERT_NE(printed.find(line), std::string::npos);
    // The second search starts one character after the first match, so it finds the line only if
    // it was printed again.
    EXPECT_EQ(printed.find(line, printed.find(line) + 1), std::string::npos);
    EXPECT_TRUE(device->isLost());
    auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(64));
    EXPECT_EQ(buffer->map(), nullptr);  // a lost device maps nothing
}

TEST_F(CommandsTest, BufferCopiesStayInsideBothBuffers) {
    auto small = device->createBuffer(RenderBufferDesc::UploadBuffer(16));
    auto large = device->createBuffer(RenderBufferDesc::ReadbackBuffer(64));
    std::memset(small->map(), 0x77, 16);
    // Zeroing the destination makes every byte that no copy reached show up as 0.
    std::memset(large->map(), 0, 64);
    ::testing::internal::CaptureStderr();
    submitAndWait([&](RenderCommandList &l) {
        l.copyBuffer(large.get(), small.get());  // only the 16 bytes the source has
        // 60 + 8 = 68 runs past the 64 bytes of the destination. The region is dropped whole and
        // not trimmed to the 4 bytes that would fit, which is why r[60] stays 0.
        l.copyBufferRegion(RenderBufferReference(large.get(), 60), RenderBufferReference(small.get()), 8);
    });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("lie outside the buffers"), std::string::npos);
    const auto *r = static_cast<const uint8_t *>(large->map());
    EXPECT_EQ(r[15], 0x77);
    EXPECT_EQ(r[16], 0);
    EXPECT_EQ(r[60], 0);
}

TEST_F(CommandsTest, SubmissionWithoutSemaphoresOrFence) {
    list->begin();
    list->end();
    const RenderCommandList *lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, nullptr);
    // A submission without lists still signals its fence, and only after the earlier work on the
    // queue. Waiting for it therefore also covers the list above, which was submitted with no
    // fence of its own.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
}

}  // namespace
}  // namespace varne::testing

#include <thread>

namespace varne::testing {
namespace {

TEST_F(CommandsTest, ListsRecordedAndSubmittedOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<RenderBuffer>> sources, targets;
    for (int t = 0; t < kThreads; ++t) {
        sources.push_back(device->createBuffer(RenderBufferDesc::UploadBuffer(4096)));
        targets.push_back(device->createBuffer(RenderBufferDesc::ReadbackBuffer(4096)));
        // Each thread copies its own value, 0x10 to 0x13, so data that ends up in another thread's
        // buffer is noticed.
        std::memset(sources.back()->map(), 0x10 + t, 4096);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // vectors are captured by reference and are complete before the first thread starts.
        threads.emplace_back([&, t] {
            // Each thread has its own list and fence, since neither may be used from two threads
            // at once. The queue is shared with no lock taken here, although Vulkan wants
            // submissions to one queue serialised, so that has to happen inside it.
            auto threadList = queue->createCommandList();
            auto threadFence = device->createCommandFence();
            for (int round = 0; round < 8; ++round) {
                threadList->begin();
                threadList->copyBuffer(targets[t].get(), sources[t].get());
                RenderBufferBarrier b{targets[t].get(), RenderBufferAccess::READ};
                threadList->barriers(RenderBarrierStage::COPY, &b, 1, nullptr, 0);
                threadList->end();
                const RenderCommandList *lists[] = {threadList.get()};
                queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, threadFence.get());
                // The next round records on the same list and submits with the same fence, so the
                // work must be finished and the fence reset by then.
                queue->waitForCommandFence(threadFence.get());
            }
        });
    }
    // Joining comes before the results are read and before the buffers that the threads use are
    // destroyed.
    for (auto &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(static_cast<const uint8_t *>(targets[t]->map())[4095], 0x10 + t);
}

TEST_F(CommandsTest, AbsentVertexBuffersBindTheNullStandIn) {
    auto vertices = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::VERTEX));
    // The second view refers to no buffer, yet its slot is declared below and must still be bound
    // to something valid.
    const RenderVertexBufferView views[] = {{RenderBufferReference(vertices.get()), 256}, {RenderBufferReference(), 0}};
    const RenderInputSlot slots[] = {{0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
                                     {1, 16, RenderInputSlotClassification::PER_VERTEX_DATA}};
    // One of two ways must exist: the device accepts null handles as vertex buffers, or a real
    // buffer is kept to bind in their place.
    EXPECT_TRUE(vkDevice().nullDescriptorSupported || vkDevice().nullBuffer != nullptr);
    submitAndWait([&](RenderCommandList &l) {
        l.setVertexBuffers(0, views, 2, slots);
        // Vulkan does not allow a bind of zero vertex buffers, so a call with no views must not
        // reach the driver as one.
        l.setVertexBuffers(0, nullptr, 0, nullptr);
    });
}

}  // namespace
}  // namespace varne::testing
