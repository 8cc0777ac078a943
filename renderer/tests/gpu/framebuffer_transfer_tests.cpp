// Framebuffer pixels between console RAM images and render targets, on lavapipe.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/gpu/framebuffer_transfer.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/shader_library.hpp"

namespace QX64::testing {
namespace {

using varne::RenderFormat;

// Checks the byte-lane mapping between console order and RAM images held as host-order 32-bit
// words, then sends pixels through upload, draw and readback on a real device. The GPU tests share
// one path: record work inside a RenderWorkerExecution scope, let the scope close, then call
// copyReadbackToRDRAM and compare the image word by word or byte by byte. The transfer object
// carries state from call to call, such as recorded entries, used slots and the last uploaded
// contents. Clearing its readback starts a new cycle, so the order of recording, copying and
// clearing matters.
TEST(ConsoleByteOrder, WholeWordsReverseAndPartialWordsFollowTheByteLanes) {
    const std::vector<uint8_t> console = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
    struct Case {
        uint64_t offset;
        size_t size;
        std::vector<uint8_t> image;  // the 12-byte image after writing, from 0xEE everywhere
    };
    const uint8_t E = 0xEE;
    const std::vector<Case> cases = {
        {0, 8, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, E, E, E, E}},
        // A 16-bit pixel alone in its word: bytes 3 and 2 only.
        {0, 2, {E, E, 0x22, 0x11, E, E, E, E, E, E, E, E}},
        {2, 2, {0x22, 0x11, E, E, E, E, E, E, E, E, E, E}},
        // A trailing part shorter than a word is kept, in its lanes.
        {0, 5, {0x44, 0x33, 0x22, 0x11, E, E, E, 0x55, E, E, E, E}},
        // A range that starts inside a word.
        {1, 9, {0x33, 0x22, 0x11, E, 0x77, 0x66, 0x55, 0x44, E, E, 0x99, 0x88}},
        {3, 1, {0x11, E, E, E, E, E, E, E, E, E, E, E}},
    };
    // Console byte i lands at image index (offset + i) ^ 3. For offset 1 and size 9, byte 0 goes
    // to 1 ^ 3 = 2 and byte 8 goes to 9 ^ 3 = 10, which is why 0x11 and 0x99 sit where the table
    // puts them.
    for (const Case &c : cases) {
        std::vector<uint8_t> image(12, E);
        imageBytesFromConsole(console.data(), image.data(), c.offset, c.size);
        // Comparing all 12 bytes, not just the written range, also catches a write that strays
        // into a neighbouring lane, because that lane would no longer hold 0xEE.
        EXPECT_EQ(image, c.image) << c.offset << "+" << c.size;
        std::vector<uint8_t> back(c.size, 0);
        consoleBytesFromImage(image.data(), c.offset, back.data(), c.size);
        // Reading the same range back must undo the lane swap, whatever the start offset, so the
        // result equals the first c.size console bytes.
        EXPECT_EQ(back, std::vector<uint8_t>(console.begin(), console.begin() + c.size)) << c.offset << "+" << c.size;
    }
    EXPECT_EQ(framebufferRowBytes(320, 2), 640u);
    // Size 0 packs two pixels into a byte, and an odd width rounds down: 321 pixels give 160
    // bytes, not 161.
    EXPECT_EQ(framebufferRowBytes(321, 0), 160u);
    EXPECT_EQ(pixelViewFormat(1), RenderFormat::R8_UINT);
    EXPECT_EQ(pixelViewFormat(2), RenderFormat::R16_UINT);
    EXPECT_EQ(pixelViewFormat(3), RenderFormat::R32_UINT);
    EXPECT_EQ(pixelViewFormat(4), RenderFormat::UNKNOWN);

    FramebufferTransfer transfer;
    EXPECT_EQ(transfer.largestDrawCounter(), 0u);
    transfer.drawCounters = {1, 5, 5, 2};
    // Slots 1 and 2 tie at 5, and the lower index wins.
    EXPECT_EQ(transfer.largestDrawCounter(), 1u);
    // A transfer with nothing recorded already counts as ready, so a caller has nothing to wait
    // for.
    EXPECT_TRUE(transfer.readback.isReady());
}

// Fixture that adds a shader library, a texture pool and a list of render targets to the worker of
// GpuTest. The targets stay owned here, so tests can hold plain pointers to them until TearDown.
class TransferTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // tested again here before the device is used to build shaders.
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
    }
    void TearDown() override {
        // GPU objects are released before the base TearDown, which drops the worker and then runs
        // the Vulkan teardown they depend on.
        pool.reset();
        targets.clear();
        library.reset();
        GpuTest::TearDown();
    }

    // Makes a target of w by h, cleared to opaque black, which reads back as 0x0001 in 16-bit
    // pixels. It opens an execution of its own, so the tests call it before they open theirs.
    RenderTarget *colorTarget(uint32_t w, uint32_t h) {
        targets.push_back(std::make_unique<RenderTarget>(0x100000, RenderTarget::ColorUsage,
                                                         varne::RenderMultisampling{}, false));
        // The pointer stays valid when the vector grows, since growth moves the unique_ptr and not
        // the target it owns.
        RenderTarget *target = targets.back().get();
        RenderWorkerExecution execution(worker.get());
        target->resize(worker.get(), w, h);
        target->clearColorTarget(worker.get());
        return target;
    }

    // A 16-bit transfer record with dithering off (the largest draw counter picks pattern 3).
    static FramebufferTransfer sixteenBit(uint32_t width) {
        FramebufferTransfer transfer;
        transfer.address = 0x100000;
        transfer.pixelSize = 2;
        transfer.width = width;
        // The single nonzero counter is at index 3, so largestDrawCounter picks that pattern.
        transfer.drawCounters = {0, 0, 0, 1};
        return transfer;
    }

    std::unique_ptr<ShaderLibrary> library;
    std::vector<std::unique_ptr<RenderTarget>> targets;
    std::unique_ptr<RenderTexturePool> pool = std::make_unique<RenderTexturePool>();
};

TEST_F(TransferTest, ReadbackOfTenRowsFillsOnlyThoseRows) {
    constexpr uint32_t W = 320, H = 240;
    RenderTarget *target = colorTarget(W, H);
    {
        // Pixel 0 of every row white, the rest opaque black.
        RenderWorkerExecution execution(worker.get());
        worker->commandList->setFramebuffer(target->framebuffer.get());
        const varne::RenderRect column{0, 0, 1, int32_t(H)};
        // The rectangle limits the clear to x = 0, giving each row one white pixel that marks
        // where the row begins. A wrong row stride in the readback would shift these marks.
        worker->commandList->clearColor(0, {1, 1, 1, 1}, &column, 1);
    }
    FramebufferTransfer transfer = sixteenBit(W);
    {
        RenderWorkerExecution execution(worker.get());
        // The two numbers after the width are a first row and an end row that is not included, so
        // 0 and 10 mean rows 0 to 9.
        transfer.recordReadback(worker.get(), target, W, 0, 10, 0, 1, library.get());
    }
    std::vector<uint8_t> image(W * H * 2, 0xAA);
    ASSERT_TRUE(transfer.copyReadbackToRDRAM(image.data(), W, 0, 10));
    EXPECT_EQ(transfer.readback.entriesRead, 1u);
    // 6400 bytes in 1600 host-order words: the first pixel of a word in the upper half.
    for (uint32_t word = 0; word < 1600; ++word) {
        uint32_t value;
        std::memcpy(&value, &image[word * 4], 4);
        // A row is 320 * 2 = 640 bytes, or 160 words, so words 0, 160, 320 and so on hold the
        // white pixel. White is 0xFFFF and sits in the upper half, with the black neighbour 0x0001
        // below it.
        const bool rowStart = (word % (W / 2)) == 0;
        ASSERT_EQ(value, rowStart ? 0xFFFF0001u : 0x00010001u) << word;
    }
    // The 230 rows outside the readback must keep their fill value.
    for (size_t i = 6400; i < image.size(); ++i) ASSERT_EQ(image[i], 0xAA) << i;
    // Nothing more to read.
    EXPECT_FALSE(transfer.copyReadbackToRDRAM(image.data(), W, 0, 10));
}

TEST_F(TransferTest, OnePixelRowsChangeOnlyTheirByteLanes) {
    RenderTarget *target = colorTarget(1, 2);
    FramebufferTransfer transfer = sixteenBit(1);
    {
        RenderWorkerExecution execution(worker.get());
        // A row is just 2 bytes here, so two rows share one word and each copy has to write half a
        // word without disturbing the other half.
        transfer.recordReadback(worker.get(), target, 1, 0, 1, 0, 1, library.get());
        transfer.recordReadback(worker.get(), target, 1, 1, 2, 0, 2, library.get());
    }
    std::vector<uint8_t> image(4, 0xAA);
    ASSERT_TRUE(transfer.copyReadbackToRDRAM(image.data(), 1, 0, 1));
    // Row 0 holds console bytes 00 01 at offsets 0 and 1, which map to image bytes 3 and 2. Row 1
    // starts at offset 2 and maps to bytes 1 and 0, so the second copy fills the rest.
    EXPECT_EQ(image, (std::vector<uint8_t>{0xAA, 0xAA, 0x01, 0x00}));
    ASSERT_TRUE(transfer.copyReadbackToRDRAM(image.data(), 1, 1, 2));
    EXPECT_EQ(image, (std::vector<uint8_t>{0x01, 0x00, 0x01, 0x00}));
    // Copying an entry out does not lower the recorded count; clear() is what sets it back to
    // zero.
    EXPECT_EQ(transfer.readback.entriesRecorded, 2u);
    transfer.readback.clear();
    EXPECT_EQ(transfer.readback.entriesRecorded, 0u);
    EXPECT_TRUE(transfer.readback.isReady());
}

TEST_F(TransferTest, RamToTargetToRamIsByteIdentical) {
    constexpr uint32_t W = 64, H = 20;
    // The fixed seed makes a failure repeatable, while random words exercise the colour bits and
    // the alpha bit together.
    std::mt19937 random(7);
    std::vector<uint8_t> image(W * H * 2);
    for (auto &b : image) b = uint8_t(random());
    FramebufferTransfer transfer = sixteenBit(W);
    RenderTarget *target = colorTarget(W, H);
    RenderTexturePool::Entry *entry = nullptr;
    {
        RenderWorkerExecution execution(worker.get());
        entry = transfer.uploadRAMToTexture(worker.get(), pool.get(), RenderTarget::ColorUsage, 0, image.data(), 0, H,
                                            library.get());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->width, 64u);
        // The pool's texture is taller than the 20 rows asked for, so the draw is given W and H
        // rather than the size of the entry.
        EXPECT_EQ(entry->height, 32u);
        target->drawFromTexture(worker.get(), entry, W, H, 0, library.get());
    }
    // The upload's execution has closed by now, so the readback below is recorded in a fresh
    // cycle.
    transfer.readback.clear();
    {
        RenderWorkerExecution execution(worker.get());
        transfer.recordReadback(worker.get(), target, W, 0, H, 0, 1, library.get());
    }
    std::vector<uint8_t> back(image.size(), 0);
    ASSERT_TRUE(transfer.copyReadbackToRDRAM(back.data(), W, 0, H));
    EXPECT_EQ(back, image);
}

TEST_F(TransferTest, DepthRowsRoundTrip) {
    constexpr uint32_t W = 16, H = 8;
    // Console depth words: a ramp in the upper 14 bits.
    std::vector<uint8_t> image(W * H * 2);
    for (uint32_t i = 0; i < W * H; ++i) {
        // The two low bits stay zero. Pixel 1 gives 517 << 2 = 0x0814, and the ramp wraps at pixel
        // 32, where 66176 is cut to 640, so the values spread over the 16-bit range.
        const uint16_t word = uint16_t((i * 517u) << 2);
        // Console byte order for pixel i, then into the image's byte lanes.
        const uint8_t console[2] = {uint8_t(word >> 8), uint8_t(word)};
        // Pixel i starts at console offset i * 2. For pixel 1 the high byte 0x08 goes to image
        // byte 1 and the low byte 0x14 to byte 0.
        imageBytesFromConsole(console, image.data(), i * 2, 2);
    }
    FramebufferTransfer transfer = sixteenBit(W);
    targets.push_back(std::make_unique<RenderTarget>(0x200000, RenderTarget::DepthUsage, varne::RenderMultisampling{},
                                                     false));
    RenderTarget *depth = targets.back().get();
    {
        RenderWorkerExecution execution(worker.get());
        depth->resize(worker.get(), W, H);
        depth->clearDepthTarget(worker.get());
        RenderTexturePool::Entry *entry = transfer.uploadRAMToTexture(
            worker.get(), pool.get(), RenderTarget::DepthUsage, DepthFramebufferFormat, image.data(), 0, H, library.get());
        ASSERT_NE(entry, nullptr);
        // The depth usage must yield a depth texture, as the same draw call then has to write
        // depth instead of colour.
        EXPECT_TRUE(entry->isDepth);
        depth->drawFromTexture(worker.get(), entry, W, H, 0, library.get());
    }
    transfer.readback.clear();
    {
        RenderWorkerExecution execution(worker.get());
        transfer.recordReadback(worker.get(), depth, W, 0, H, DepthFramebufferFormat, 1, library.get());
    }
    std::vector<uint8_t> back(image.size(), 0);
    ASSERT_TRUE(transfer.copyReadbackToRDRAM(back.data(), W, 0, H));
    // Equality demands that the trip through the depth target loses none of the upper 14 bits.
    EXPECT_EQ(back, image);
}

TEST_F(TransferTest, DrawnRowsFollowTheResolutionScale) {
    constexpr uint32_t W = 4;
    std::vector<uint8_t> image(W * 2, 0xFF);  // one row of opaque white
    FramebufferTransfer transfer = sixteenBit(W);
    RenderTarget *target = colorTarget(8, 8);
    // Set after the resize, so the target keeps its 8 x 8 pixels and just the mapping of console
    // coordinates changes.
    target->resolutionScale = {2.0f, 2.0f};
    {
        RenderWorkerExecution execution(worker.get());
        RenderTexturePool::Entry *entry = transfer.uploadRAMToTexture(
            worker.get(), pool.get(), RenderTarget::ColorUsage, 0, image.data(), 0, 1, library.get());
        ASSERT_NE(entry, nullptr);
        // Console row 1 covers target rows 2 and 3.
        target->drawFromTexture(worker.get(), entry, W, 1, 1, library.get());
    }
    const auto bytes = readTexture(target->texture.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8, 4);
    ASSERT_EQ(bytes.size(), 8u * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const bool drawn = y == 2 || y == 3;
            // The red byte is enough to tell white from the cleared black. Four console pixels at
            // scale 2 span all 8 columns, so the expected result depends on y alone.
            EXPECT_EQ(bytes[(y * 8 + x) * 4], drawn ? 255 : 0) << x << "," << y;
        }
    }
}

TEST_F(TransferTest, UploadsCountChangedPixels) {
    constexpr uint32_t W = 16, H = 4;
    std::vector<uint8_t> image(W * H * 2, 0x10);
    FramebufferTransfer transfer = sixteenBit(W);
    RenderTexturePool::Entry *entry = pool->acquire(worker.get(), false, W, H, false);
    uint32_t first = 0, same = 0, changed = 0, forced = 0;
    {
        RenderWorkerExecution execution(worker.get());
        // The first upload of all never compares.
        first = transfer.uploadRAMAndCountChanges(worker.get(), entry, image.data(), 0, H, 0, false, library.get());
        same = transfer.uploadRAMAndCountChanges(worker.get(), entry, image.data(), 0, H, 0, false, library.get());
        image[0] ^= 0xFF;             // pixel 1 of row 0 (byte lane 0 of word 0)
        // Byte 37 is console byte 37 ^ 3 = 38, which is 6 bytes into row 1 and so belongs to pixel
        // 3.
        image[W * 2 + 5] ^= 0xFF;     // a pixel of row 1
        image[W * 2 * 3 + 31] ^= 0x1; // the last pixel of row 3
        changed = transfer.uploadRAMAndCountChanges(worker.get(), entry, image.data(), 0, H, 0, false, library.get());
        // The image has not changed since the previous upload, so a full count here can come from
        // the force flag alone.
        forced = transfer.uploadRAMAndCountChanges(worker.get(), entry, image.data(), 0, H, 0, true, library.get());
    }
    EXPECT_EQ(first, W * H);
    EXPECT_EQ(same, 0u);
    // The three edited bytes lie in three different pixels. The count is of pixels and not of
    // bits, so the single flipped bit weighs as much as a whole inverted byte.
    EXPECT_EQ(changed, 3u);
    EXPECT_EQ(forced, W * H);
    // Each of the four uploads took a slot of its own, including the one that found no change.
    EXPECT_EQ(transfer.readback.slotsUsed, 4u);
    transfer.readback.clear();
    // One slot stays in use across the clear, which lets the next cycle's first upload compare
    // instead of counting everything as changed.
    EXPECT_EQ(transfer.readback.slotsUsed, 1u);
    // After a new cycle the next upload compares with the last one of the cycle before.
    {
        RenderWorkerExecution execution(worker.get());
        EXPECT_EQ(transfer.uploadRAMAndCountChanges(worker.get(), entry, image.data(), 0, H, 0, false, library.get()),
                  0u);
    }

    // Nothing to upload gives no texture.
    FramebufferTransfer empty = sixteenBit(0);
    {
        RenderWorkerExecution execution(worker.get());
        // A width of zero, or zero rows in the next call, is enough to get a null entry, so
        // callers must check the result before drawing from it.
        EXPECT_EQ(empty.uploadRAMToTexture(worker.get(), pool.get(), 1, 0, image.data(), 0, 4, library.get()), nullptr);
        EXPECT_EQ(transfer.uploadRAMToTexture(worker.get(), pool.get(), 1, 0, image.data(), 0, 0, library.get()),
                  nullptr);
    }
}

TEST_F(TransferTest, ReadbacksInOneCycleUseEntriesAndGrowSlots) {
    constexpr uint32_t W = 32, H = 240;
    RenderTarget *target = colorTarget(W, H);
    FramebufferTransfer transfer = sixteenBit(W);
    {
        RenderWorkerExecution execution(worker.get());
        transfer.recordReadback(worker.get(), target, W, 0, 100, 0, 1, library.get());
        // The end row is 240, not a count of 140 rows. This range begins where the first one
        // ended, so the two together cover the image.
        transfer.recordReadback(worker.get(), target, W, 100, 240, 0, 2, library.get());
    }
    EXPECT_EQ(transfer.readback.entriesRecorded, 2u);
    // The second readback needs more rows than the first slot holds: it moves to a second one.
    EXPECT_EQ(transfer.readback.slotsUsed, 2u);
    std::vector<uint8_t> image(W * H * 2, 0xAA);
    ASSERT_TRUE(transfer.copyReadbackToRDRAM(image.data(), W, 0, 100));
    // The copies follow the order of recording, with the same row ranges.
    ASSERT_TRUE(transfer.copyReadbackToRDRAM(image.data(), W, 100, 240));
    for (size_t i = 0; i < image.size(); i += 4) {
        uint32_t value;
        std::memcpy(&value, &image[i], 4);
        // Both pixels of a word are opaque black. A row missed at the seam between the ranges
        // would still show 0xAA bytes.
        ASSERT_EQ(value, 0x00010001u) << i;
    }
}

TEST_F(TransferTest, SnapshotUploads) {
    constexpr uint32_t W = 8;
    std::vector<uint8_t> stored(W * 2 * 2, 0x42);
    FramebufferTransfer transfer = sixteenBit(W);
    uint32_t askedAddress = 0;
    uint64_t askedLimit = 0;
    const RAMSnapshotLookup lookup = [&](uint64_t limit, uint32_t address) -> const uint8_t * {
        askedAddress = address;
        askedLimit = limit;
        // Answers for the start of row 2 alone: 0x100000 + 2 * 8 * 2 = 0x100020. The stored buffer
        // holds exactly the two rows asked for.
        return address == 0x100000 + 2 * W * 2 ? stored.data() : nullptr;
    };
    RenderWorkerExecution execution(worker.get());
    // Unlike the readback calls, uploads take a first row and a row count, so 2 and 2 mean rows 2
    // and 3. The limit 9 must reach the lookup unchanged.
    EXPECT_NE(transfer.uploadSnapshotToTexture(worker.get(), lookup, pool.get(), 1, 0, 9, 2, 2, library.get()),
              nullptr);
    EXPECT_EQ(askedAddress, 0x100000u + 32);
    EXPECT_EQ(askedLimit, 9u);
    // Starting at row 1 asks for 0x100010, for which the lookup returns null, and the upload then
    // gives no texture.
    EXPECT_EQ(transfer.uploadSnapshotToTexture(worker.get(), lookup, pool.get(), 1, 0, 9, 1, 2, library.get()),
              nullptr);
}

}  // namespace
}  // namespace QX64::testing
