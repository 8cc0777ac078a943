// A textured rectangle rendered to RAM at the full sync on lavapipe: the flush names the tile's
// texture, the texture cache makes it and the pixels that reach console RAM are its texels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "display_list_builder.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "synced_state_test.hpp"
#include "tarvo/rdram.hpp"

namespace QX64::testing {
namespace {

constexpr std::uint32_t Image = 0x80000, Width = 320, Height = 240, Texels = 0x30000;
// Saturated channels only, so dithering cannot change them.
constexpr std::uint16_t Red = 0xF801, Blue = 0x003F;
// Upper-left pixel of the 8 x 8 rectangle, per case.
struct Corner {
    std::int32_t left, top;
};

std::uint16_t texel(std::uint32_t s, std::uint32_t t) { return ((s / 4 + t / 4) % 2 == 0) ? Red : Blue; }

// A State rendering to RAM with raster shaders and a texture cache; `ram` holds `bytesPastRAM`
// bytes more than console RAM.
class TexturedStateTest : public SyncedStateTest {
protected:
    explicit TexturedStateTest(std::size_t bytesPastRAM = 0) : bytesPastRAM(bytesPastRAM) {}
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        shaders = readyRasterShaders(library.get(), 1, 2);
        direct = std::make_unique<RenderWorker>(device.get(), "Texture Direct", varne::RenderCommandListType::DIRECT);
        copy = std::make_unique<RenderWorker>(device.get(), "Texture Copy", varne::RenderCommandListType::COPY);
        textures = std::make_unique<TextureCache>(direct.get(), copy.get(), 1, library.get());

        makeSyncedState(shaders.get(), textures.get(), bytesPastRAM);
    }
    void TearDown() override {
        releaseSyncedState();
        textures.reset();
        copy.reset();
        direct.reset();
        shaders.reset();
        library.reset();
        GpuTest::TearDown();
    }
    // An 8 x 8 RGBA16 texture at `texels` drawn by a texture rectangle at (left, top): a block
    // load into tile 7, sampled through tile 0 (masks 3), colour and alpha texel 0.
    void drawTexturedRectangle(std::uint32_t texels, std::int32_t left, std::int32_t top) {
        RDP& rdp = *state->rdp;
        rdp.setColorImage(0, 2, Width, Image);
        rdp.setScissor(0, 0, 0, Width * 4, Height * 4);
        rdp.setOtherMode(0, 0);  // one cycle
        rdp.setCombine(qx64test::rdp::combineMux(qx64test::rdp::TexelOnly));
        rdp.setTextureImage(0, 2, 8, texels);
        rdp.setTile(7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        rdp.loadBlock(7, 0, 0, 63, 1024);
        rdp.setTile(0, 0, 2, 2, 0, 0, 0, 0, 3, 3, 0, 0);
        rdp.setTileSize(0, 0, 0, 7 * 4, 7 * 4);
        state->geometry->textureRectangle(left * 4, top * 4, (left + 8) * 4, (top + 8) * 4, 0, 0, 0, 1 << 10, 1 << 10,
                                          false);
    }
    std::uint16_t pixel(std::int32_t x, std::int32_t y) const {
        return tarvo::rdram_read_u16(ram.data(), tarvo::rdram_base_vram | (Image + (std::uint32_t(y) * Width + std::uint32_t(x)) * 2));
    }

    const std::size_t bytesPastRAM;
    std::unique_ptr<RasterShaderCache> shaders;
    std::unique_ptr<RenderWorker> direct, copy;
    std::unique_ptr<TextureCache> textures;
};

class TexturedRenderToRAMTest : public TexturedStateTest, public ::testing::WithParamInterface<Corner> {};

// Every pixel holds its own texel wherever the rectangle sits: near the origin, on an odd column
// and row, and at the centre.
TEST_P(TexturedRenderToRAMTest, TheRectangleInRAMHoldsTheTexelsItLoaded) {
    const std::int32_t Left = GetParam().left, Top = GetParam().top;
    ASSERT_TRUE(config.framebuffer.renderToRAM);
    for (std::uint32_t t = 0; t < 64; ++t)
        tarvo::rdram_write_u16(ram.data(), tarvo::rdram_base_vram | (Texels + t * 2), texel(t % 8, t / 8));
    state->listStart();
    drawTexturedRectangle(Texels, Left, Top);
    state->flush();

    ASSERT_TRUE(workload->flushed.renderedToRAM);
    ASSERT_FALSE(workload->tiles.empty());
    EXPECT_NE(workload->tiles[0].textureHash, 0u);
    TextureLookup lookup;
    EXPECT_TRUE(textures->useTexture(workload->tiles[0].textureHash, 0, lookup));
    std::uint32_t wrong = 0;
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            if (pixel(Left + x, Top + y) != texel(x, y) && ++wrong <= 4)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel(Left + x, Top + y)
                              << ", texel " << texel(x, y);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(pixel(Left - 1, Top), 0u);
    EXPECT_EQ(pixel(Left + 8, Top + 8), 0u);
}

// Frames rendered to RAM one after another, their workloads taking turns as in the workload
// queue's ring: a texture drawn in frame 0 only leaves with the flush of frame 8, and one drawn
// in every frame stays. The flush and the render name textures in the State's frame count.
using TexturedRenderToRAMFramesTest = TexturedRenderToRAMTest;
TEST_F(TexturedRenderToRAMFramesTest, ATextureDrawnInTheFirstFrameOnlyLeavesAfterEightFrames) {
    constexpr std::uint32_t OtherTexels = 0x30100;
    for (std::uint32_t t = 0; t < 64; ++t) {
        tarvo::rdram_write_u16(ram.data(), tarvo::rdram_base_vram | (Texels + t * 2), texel(t % 8, t / 8));
        tarvo::rdram_write_u16(ram.data(), tarvo::rdram_base_vram | (OtherTexels + t * 2), texel(t % 8 + 1, t / 8));
    }
    std::array<std::unique_ptr<WorkloadHandoff>, 5> ring;
    const auto cached = [&](std::uint64_t hash) {
        bool found = false;
        textures->readTextureMap([&](const TextureMap& map) { found = map.hashMap.contains(hash); });
        return found;
    };
    std::uint64_t kept = 0, dropped = 0, droppedLeftAt = 0;
    for (std::uint64_t frame = 0; frame < 20; ++frame) {
        state->listStart();
        drawTexturedRectangle(Texels, 16, 16);
        if (frame == 0) drawTexturedRectangle(OtherTexels, 32, 16);
        state->flush();
        ASSERT_TRUE(workload->flushed.renderedToRAM);
        EXPECT_EQ(workload->frame, frame);
        if (frame == 0) {
            ASSERT_EQ(workload->tiles.size(), 2u);
            kept = workload->tiles[0].textureHash;
            dropped = workload->tiles[1].textureHash;
            ASSERT_NE(kept, dropped);
        }
        EXPECT_TRUE(cached(kept)) << frame;
        if (droppedLeftAt == 0 && !cached(dropped)) droppedLeftAt = frame;
        // The next frame goes into the workload the ring hands back (a new one while it fills).
        std::unique_ptr<WorkloadHandoff>& slot = ring[frame % ring.size()];
        std::unique_ptr<WorkloadHandoff> spare = std::move(slot);
        slot = std::move(state->workload);
        if (spare == nullptr) spare = std::make_unique<Workload>();
        workload = static_cast<Workload*>(spare.get());
        workload->begin(ram.data());
        state->startWorkload(std::move(spare));
    }
    EXPECT_EQ(droppedLeftAt, 8u);
}

INSTANTIATE_TEST_SUITE_P(RectanglePositions, TexturedRenderToRAMTest,
                         ::testing::Values(Corner{16, 16}, Corner{17, 3}, Corner{160, 120}),
                         [](const ::testing::TestParamInfo<Corner> &info) {
                             return "At" + std::to_string(info.param.left) + "x" + std::to_string(info.param.top);
                         });

// A framebuffer A, 32 pixels wide, drawn 16 rows tall where console RAM holds only its top 8
// (placed near the end of RAM, as a game on a console with less memory may), and the same with
// A wholly inside RAM. RAM ends after A's eighth row, or part-way through its ninth (8 or 56 of
// the row's 64 bytes inside RAM): either way RAM holds eight whole rows of A. Rendered to RAM,
// A's rows inside RAM reach it. Then the CPU touches up a few of its pixels, or the render
// targets are thrown away (as a new sample count does); the next frame copies A's top eight
// rows over a framebuffer B through a texture load, after it filled A's top two rows (A's
// target takes RAM again first) or without that. B shows A as RAM holds it: the fill, the CPU's
// pixels and the first frame's rows. Nothing is written past RAM's end. Rows move between RAM
// and the targets whole, so the part of a cut row inside RAM (which the console's RDP would
// write as well) stays out of it; that part is not checked.
enum class Placement { InsideRAM, PastRAMsEnd, CutNearARowsStart, CutNearARowsEnd };
enum class Between { CPUTouchUp, CPUTouchUpThenFill, TargetsDiscardedThenFill };

const char *placementName(Placement placement) {
    switch (placement) {
    case Placement::InsideRAM: return "InsideRAM";
    case Placement::PastRAMsEnd: return "PastRAMsEnd";
    case Placement::CutNearARowsStart: return "CutNearARowsStart";
    case Placement::CutNearARowsEnd: return "CutNearARowsEnd";
    }
    return "?";
}

class FramebufferNearRAMsEndTest : public TexturedStateTest {
protected:
    static constexpr std::uint32_t AW = 32, RowBytes = AW * 2, RowsInRAM = 8, RowsDrawn = 16;
    static constexpr std::uint32_t B = 0x60000;
    static constexpr std::uint16_t Green = 0x07C1;
    // The CPU's pixels: [8, 16) x [4, 6).
    static constexpr std::uint32_t CX0 = 8, CY0 = 4, CX1 = 16, CY1 = 6;
    // Bytes after console RAM's end, all holding PastRAM: room for A's rows past the end.
    static constexpr std::size_t WatchedPastRAM = RowBytes * RowsDrawn;
    static constexpr std::uint8_t PastRAM = 0xA5;

    FramebufferNearRAMsEndTest() : TexturedStateTest(WatchedPastRAM) {}
    void SetUp() override {
        TexturedStateTest::SetUp();
        if (HasFatalFailure()) return;
        std::fill(ram.begin() + RAMBytes, ram.end(), PastRAM);
    }
    // Where A starts: its top RowsInRAM rows end at RAM's end, or for a cut 8 or 56 bytes into
    // the next row.
    static std::uint32_t placedAt(Placement placement) {
        const std::uint32_t rowsToTheEnd = std::uint32_t(RAMBytes) - RowBytes * RowsInRAM;
        switch (placement) {
        case Placement::InsideRAM: return 0x40000;
        case Placement::PastRAMsEnd: return rowsToTheEnd;
        case Placement::CutNearARowsStart: return rowsToTheEnd - 8;
        case Placement::CutNearARowsEnd: return rowsToTheEnd - (RowBytes - 8);
        }
        return 0;
    }
    // The bytes after RAM's end that no longer hold PastRAM.
    std::size_t writtenPastRAM() const {
        const auto changed = [](std::uint8_t b) { return b != PastRAM; };
        return std::size_t(std::count_if(ram.begin() + RAMBytes, ram.end(), changed));
    }

    std::uint16_t at(std::uint32_t image, std::uint32_t x, std::uint32_t y) const {
        return tarvo::rdram_read_u16(ram.data(), tarvo::rdram_base_vram | (image + y * RowBytes + x * 2));
    }
    void fill(std::uint32_t image, std::uint16_t color, std::uint32_t rows) {
        RDP& rdp = *state->rdp;
        rdp.setColorImage(0, 2, AW, image);
        rdp.setScissor(0, 0, 0, AW * 4, RowsDrawn * 4);
        rdp.setOtherMode(0x00300000, 0);  // fill cycle
        rdp.setFillColor((std::uint32_t(color) << 16) | color);
        rdp.fillRectangle(0, 0, (AW - 1) * 4, (rows - 1) * 4);
    }
    // Counts B's pixels in its top RowsInRAM rows that differ from `expected`, reporting the first few.
    std::uint32_t missesInB(const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& expected) {
        std::uint32_t wrong = 0;
        for (std::uint32_t y = 0; y < RowsInRAM; ++y)
            for (std::uint32_t x = 0; x < AW; ++x)
                if (at(B, x, y) != expected(x, y) && ++wrong <= 4)
                    ADD_FAILURE() << "B's pixel (" << x << ", " << y << ") is " << std::hex << at(B, x, y)
                                  << ", expected " << expected(x, y);
        return wrong;
    }
};

class FramebufferNearRAMsEnd : public FramebufferNearRAMsEndTest,
                               public ::testing::WithParamInterface<std::tuple<Placement, Between>> {};

TEST_P(FramebufferNearRAMsEnd, TheRowsInsideRAMAreReadBackAndTakenAgainFromIt) {
    const auto [placement, between] = GetParam();
    const bool touchedUp = between != Between::TargetsDiscardedThenFill;
    const bool filled = between != Between::CPUTouchUp;
    const std::uint32_t a = placedAt(placement);
    state->listStart();
    fill(a, Red, RowsDrawn);
    state->flush();
    ASSERT_TRUE(workload->flushed.renderedToRAM);
    std::uint32_t unread = 0;
    for (std::uint32_t y = 0; y < RowsInRAM; ++y)
        for (std::uint32_t x = 0; x < AW; ++x) unread += at(a, x, y) != Red ? 1 : 0;
    EXPECT_EQ(unread, 0u) << "of A's " << AW * RowsInRAM << " pixels in whole rows inside RAM, not read back";
    EXPECT_EQ(writtenPastRAM(), 0u) << "bytes past RAM's end written by the readback";

    if (touchedUp) {
        for (std::uint32_t y = CY0; y < CY1; ++y)
            for (std::uint32_t x = CX0; x < CX1; ++x)
                tarvo::rdram_write_u16(ram.data(), tarvo::rdram_base_vram | (a + y * RowBytes + x * 2), Blue);
    } else {
        state->setRenderToRAMMultisampling(varne::RenderMultisampling{});
        ASSERT_TRUE(sync->targets.targets.empty());
    }

    state->listStart();
    if (filled) fill(a, Green, 2);
    RDP& rdp = *state->rdp;
    rdp.setColorImage(0, 2, AW, B);
    rdp.setScissor(0, 0, 0, AW * 4, RowsDrawn * 4);
    rdp.setOtherMode(0, 0);  // one cycle
    rdp.setCombine(qx64test::rdp::combineMux(qx64test::rdp::TexelOnly));
    rdp.setTextureImage(0, 2, AW, a);
    rdp.setTile(7, 0, 2, RowBytes / 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(7, 0, 0, (AW - 1) * 4, (RowsInRAM - 1) * 4);
    rdp.setTile(0, 0, 2, RowBytes / 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTileSize(0, 0, 0, (AW - 1) * 4, (RowsInRAM - 1) * 4);
    state->geometry->textureRectangle(0, 0, AW * 4, RowsInRAM * 4, 0, 0, 0, 1 << 10, 1 << 10, false);
    state->flush();
    ASSERT_TRUE(workload->flushed.renderedToRAM);
    EXPECT_EQ(missesInB([touchedUp, filled](std::uint32_t x, std::uint32_t y) {
                  if (filled && y < 2) return Green;
                  return touchedUp && x >= CX0 && x < CX1 && y >= CY0 && y < CY1 ? Blue : Red;
              }),
              0u);
    EXPECT_EQ(at(a, 0, 1), filled ? Green : Red);
    EXPECT_EQ(at(a, CX0, CY0), touchedUp ? Blue : Red);
    EXPECT_EQ(writtenPastRAM(), 0u) << "bytes past RAM's end written by the end of the second frame";
}

INSTANTIATE_TEST_SUITE_P(Placements, FramebufferNearRAMsEnd,
                         ::testing::Combine(::testing::Values(Placement::InsideRAM, Placement::PastRAMsEnd,
                                                              Placement::CutNearARowsStart, Placement::CutNearARowsEnd),
                                            ::testing::Values(Between::CPUTouchUp, Between::CPUTouchUpThenFill,
                                                              Between::TargetsDiscardedThenFill)),
                         [](const ::testing::TestParamInfo<std::tuple<Placement, Between>> &info) {
                             const Placement placement = std::get<0>(info.param);
                             const Between between = std::get<1>(info.param);
                             return std::string(placementName(placement)) +
                                    (between == Between::CPUTouchUp           ? "_CPUTouchUp"
                                     : between == Between::CPUTouchUpThenFill ? "_CPUTouchUpThenFill"
                                                                              : "_TargetsDiscardedThenFill");
                         });

}  // namespace
}  // namespace QX64::testing
