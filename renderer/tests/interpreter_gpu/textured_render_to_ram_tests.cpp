// A textured rectangle rendered to RAM at the full sync on lavapipe: the flush names the tile's
// texture, the texture cache makes it and the pixels that reach console RAM are its texels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
    RDP& rdp = *state->rdp;
    rdp.setColorImage(0, 2, Width, Image);
    rdp.setScissor(0, 0, 0, Width * 4, Height * 4);
    rdp.setOtherMode(0, 0);  // one cycle
    // Colour and alpha: texel 0.
    const std::uint32_t high = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
    const std::uint32_t low = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (1u << 15) | (7u << 12) |
                              (1u << 9) | (1u << 6) | (7u << 3) | 1u;
    rdp.setCombine(std::uint64_t(high) | (std::uint64_t(low) << 32));
    // The 8 x 8 RGBA16 texture: a block load into tile 7, sampled through tile 0 (masks 3).
    rdp.setTextureImage(0, 2, 8, Texels);
    rdp.setTile(7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadBlock(7, 0, 0, 63, 1024);
    rdp.setTile(0, 0, 2, 2, 0, 0, 0, 0, 3, 3, 0, 0);
    rdp.setTileSize(0, 0, 0, 7 * 4, 7 * 4);
    state->geometry->textureRectangle(Left * 4, Top * 4, (Left + 8) * 4, (Top + 8) * 4, 0, 0, 0, 1 << 10, 1 << 10, false);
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

INSTANTIATE_TEST_SUITE_P(RectanglePositions, TexturedRenderToRAMTest,
                         ::testing::Values(Corner{16, 16}, Corner{17, 3}, Corner{160, 120}),
                         [](const ::testing::TestParamInfo<Corner> &info) {
                             return "At" + std::to_string(info.param.left) + "x" + std::to_string(info.param.top);
                         });

}  // namespace
}  // namespace QX64::testing
