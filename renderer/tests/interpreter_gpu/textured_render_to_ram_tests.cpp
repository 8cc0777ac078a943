// A textured rectangle rendered to RAM at the full sync on lavapipe: the flush names the tile's
// texture, the texture cache makes it and the pixels that reach console RAM are its texels.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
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

class TexturedRenderToRAMTest : public SyncedStateTest, public ::testing::WithParamInterface<Corner> {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        shaders = readyRasterShaders(library.get(), 1, 2);
        direct = std::make_unique<RenderWorker>(device.get(), "Texture Direct", varne::RenderCommandListType::DIRECT);
        copy = std::make_unique<RenderWorker>(device.get(), "Texture Copy", varne::RenderCommandListType::COPY);
        textures = std::make_unique<TextureCache>(direct.get(), copy.get(), 1, library.get());

        makeSyncedState(shaders.get(), textures.get());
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

    std::unique_ptr<RasterShaderCache> shaders;
    std::unique_ptr<RenderWorker> direct, copy;
    std::unique_ptr<TextureCache> textures;
};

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

}  // namespace
}  // namespace QX64::testing
