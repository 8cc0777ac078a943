/*
 * Exercises the work done when a frame is flushed: texture tiles are measured and checked, a
 * refresh rate is chosen, and draw calls get their shader flags, first vertex and block of RDP
 * values. Tests without a fixture call the helpers directly. Those with one issue RDP commands,
 * flush, and read the results from the workload or the returned frame. The colour image, scissor
 * and other mode are set before the rectangle they apply to. The refresh rate and render-to-RAM
 * overrides last for one flush.
 */
#include "interpreter_fixture.hpp"

#include <climits>
#include <cstring>

#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/frame_flush.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "qx64/user_configuration.hpp"

namespace {

using QX64::DrawCallTile;
using QX64::FixedPointRect;
using QX64::WorkloadMessage;

// Tile bounds are in quarter texels, so lrs and lrt allow 64 texels and the smaller sampled maxima
// decide the size.
DrawCallTile rawTile(std::uint8_t fmt, std::uint8_t siz, std::uint16_t line, std::int32_t maxS, std::int32_t maxT) {
    DrawCallTile t;
    t.valid = true;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.rawTMEM = true;
    t.sampleWidth = t.sampleHeight = 5000;  // not computed yet
    t.minS = t.minT = 0;
    t.maxS = maxS;
    t.maxT = maxT;
    t.lrs = 4 * 64;
    t.lrt = 4 * 64;
    return t;
}

// A line counts 8-byte words. The 32-bit tile has 32 whole rows of 16 x 8 = 128 bytes, 4096 in
// all, plus 32 x 2 = 64 bytes for its last row. Texels of 32 bits are split over the two halves of
// TMEM, hence 2 bytes per texel and a limit of 2048.
TEST(TextureTileChecks, RawTMEMStaysOnlyWhenTheSampledBytesExceedTMEM) {
    struct Case {
        const char* name;
        DrawCallTile tile;
        bool rawTMEM;
        std::uint32_t width, height;
    } cases[] = {
        // 32 x 33 texels of 32-bit RGBA, line 16: 64 + 256 x 16 = 4160 bytes > 2048.
        {"rgba32 32x33", rawTile(0, 3, 16, 32, 33), true, 32, 33},
        // 32 x 3 texels of 4-bit, line 2: 16 + 16 x 2 = 48 bytes.
        {"4-bit 32x3", rawTile(2, 0, 2, 32, 3), false, 32, 3},
    };
    for (Case& c : cases) {
        std::vector<DrawCallTile> tiles{c.tile};
        std::vector<WorkloadMessage> messages;
        // The check rewrites the tiles in place; its second argument turns the messages on.
        QX64::checkTextureTiles(tiles, true, messages);
        EXPECT_EQ(tiles[0].rawTMEM, c.rawTMEM) << c.name;
        EXPECT_EQ(tiles[0].sampleWidth, c.width) << c.name;
        EXPECT_EQ(tiles[0].sampleHeight, c.height) << c.name;
        EXPECT_EQ(messages.size(), c.rawTMEM ? 1u : 0u) << c.name;
    }
    // A computed size keeps the flag as it is.
    DrawCallTile computed = rawTile(2, 0, 2, 32, 3);
    // The same 32 x 3 tile lost its flag above, so keeping it here shows that a size already
    // filled in is not measured again.
    computed.sampleWidth = computed.sampleHeight = 16;
    std::vector<DrawCallTile> tiles{computed};
    std::vector<WorkloadMessage> messages;
    QX64::checkTextureTiles(tiles, false, messages);
    EXPECT_TRUE(tiles[0].rawTMEM);
    EXPECT_TRUE(messages.empty());
}

TEST(TextureTileChecks, SampledSizeFollowsMasksShiftsAndClamps) {
    DrawCallTile t;
    t.masks = 5;
    t.maskt = 5;  // nothing sampled: the mask decides
    EXPECT_EQ(QX64::sampledTileSize(t).width, 32);
    t.minS = 4;
    t.maxS = 40;
    t.uls = 8;  // two texels
    t.shifts = 1;  // half the coordinates
    EXPECT_EQ(QX64::sampledTileSize(t).width, 18);  // min(ceil(20) - 2, 32)
    t.shifts = 15;  // doubled
    // 40 x 2 = 80, less the 2 texels of uls, is 78, and the mask caps that at 1 << 5 = 32.
    EXPECT_EQ(QX64::sampledTileSize(t).width, 32);
    t.masks = 0;  // clamped to the tile
    t.lrs = 8 + 4 * 10;
    // The shift still gives 78 texels, now limited by the tile's own (48 - 8) / 4 = 10.
    EXPECT_EQ(QX64::sampledTileSize(t).width, 10);
}

TEST(TextureTileChecks, ClampWarningsAndTileCopies) {
    // On both axes this tile ends at 20, before its start at 40. S clamps through the zero mask
    // and T through cmt, which gives one message per axis. The invalid copy of it further down
    // must add none.
    DrawCallTile backwards;
    backwards.valid = true;
    backwards.uls = 40;
    backwards.lrs = 20;  // mask 0 clamps
    backwards.cmt = 2;
    backwards.ult = 40;
    backwards.lrt = 20;
    DrawCallTile copy;
    copy.valid = true;
    copy.usesTileCopy = true;
    copy.rawTMEM = true;
    copy.maxS = 15;
    copy.maxT = 7;
    copy.minS = copy.minT = 0;
    copy.lrs = 4 * 15;
    copy.lrt = 4 * 7;
    copy.tileCopyWidth = 16;
    copy.tileCopyHeight = 8;
    DrawCallTile tooSmall = copy;
    // Sampling needs 7 rows: a copy 8 high covers them and one 4 high does not, so this tile has
    // to give up its copy.
    tooSmall.tileCopyHeight = 4;
    tooSmall.rawTMEM = false;
    DrawCallTile invalid = backwards;
    invalid.valid = false;
    std::vector<DrawCallTile> tiles{backwards, copy, tooSmall, invalid};

    std::vector<WorkloadMessage> messages;
    QX64::checkTextureTiles(tiles, false, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(tiles[1].usesTileCopy);
    EXPECT_FALSE(tiles[1].rawTMEM);
    EXPECT_FALSE(tiles[2].usesTileCopy);

    // The first call has already changed the flags in place, so the tiles are set up afresh.
    tiles = {backwards, copy, tooSmall, invalid};
    QX64::checkTextureTiles(tiles, true, messages);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, 1u);
    EXPECT_EQ(messages[0].indices[0], 0u);
    EXPECT_NE(messages[0].text.find("Texture tile #0: The tile uses horizontal clamp"), std::string::npos);
    EXPECT_NE(messages[1].text.find("vertical clamp"), std::string::npos);
}

TEST(FlushRefreshRate, TheOverrideWinsUnlessItIsNone) {
    QX64::VIHistory history;
    // An interval of 2 at 60 refreshes a second gives 30. 0xFFFF is the value for no override; 0
    // is an override like 50 and must not fall back to the history.
    for (int i = 0; i < 3; ++i) history.pushInterval(2);
    EXPECT_EQ(QX64::flushRefreshRate(0xFFFF, history), 30u);
    EXPECT_EQ(QX64::flushRefreshRate(0, history), 0u);
    EXPECT_EQ(QX64::flushRefreshRate(50, history), 50u);
}

class FrameFlushTest : public qx64test::InterpreterWorkloadTest {};

TEST_F(FrameFlushTest, ThePlaceholderFrameIsOneFillRectangleInOne320WidePair) {
    QX64::drawPlaceholderFrame(*state_, 0x80000);
    ASSERT_EQ(workload_->framebufferPairCount(), 1u);
    const QX64::FramebufferPair& pair = workload_->framebufferPairs[0];
    EXPECT_EQ(pair.colorAddress, 0x80000u);
    EXPECT_EQ(pair.colorWidth, 320u);
    EXPECT_EQ(pair.endReason, 5u);
    ASSERT_EQ(pair.projectionCount, 1u);
    EXPECT_EQ(pair.projections[0].type, 3u);
    ASSERT_EQ(pair.projections[0].drawCallCount, 1u);
    // In quarter pixels, 1283 is 320.75 and 963 is 240.75, just past a 320 x 240 frame.
    EXPECT_EQ(pair.projections[0].drawCalls[0].rect, FixedPointRect(0, 0, 1283, 963));
}

TEST_F(FrameFlushTest, TheFullSyncFlushesTheWorkloadThroughTheFramePass) {
    state_->rdp->setColorImage(0, 2, 320, 0x80000);
    state_->rdp->setScissor(0, 0, 0, 1280, 960);
    state_->rdp->setOtherMode(0x00000000, 0x4000);
    state_->rdp->fillRectangle(0, 0, 40, 40);
    state_->refreshRateOverride = 30;
    state_->flush();
    EXPECT_EQ(state_->frameCounter, 1u);
    // The frame takes the counter's value from before it goes up: 0 here, while frameCounter
    // already reads 1. The second flush has nothing drawn and still counts as a frame.
    EXPECT_EQ(workload_->flushed.frame, 0u);
    EXPECT_EQ(workload_->flushed.framebufferPairCount, 1u);
    EXPECT_EQ(workload_->flushed.drawCallCount, 1u);
    EXPECT_EQ(workload_->flushed.refreshRate, 30u);
    EXPECT_EQ(workload_->flushed.records.shaderDescriptions.size(), 1u);
    EXPECT_EQ(state_->refreshRateOverride, 0xFFFF) << "the per-list settings are put back";
    state_->flush();
    EXPECT_EQ(workload_->flushed.frame, 1u);
}

// The flags pick the pipeline a draw call is drawn with: its colour format and sample count must
// be those of the renderer's targets, and its filtering the user's.
TEST_F(FrameFlushTest, AFullSyncsShaderFlagsCarryTheTargetsAndTheUsersFiltering) {
    const struct {
        bool hdr;
        std::uint32_t samples;
        bool threePoint;
    } cases[] = {{false, 1, true}, {true, 4, false}, {true, 8, true}};
    for (const auto& c : cases) {
        QX64::ShaderLibrary library(c.hdr, false);
        QX64::UserConfiguration user;
        user.threePointFiltering = c.threePoint;
        QX64::StateServices services;
        services.shaderLibrary = &library;
        services.userConfiguration = &user;
        services.sampleCount = c.samples;
        // The services go in before the flush, which takes the colour format, sample count and
        // filtering from them.
        state_->setup(services);
        state_->rdp->setColorImage(0, 2, 320, 0x80000);
        state_->rdp->setScissor(0, 0, 0, 1280, 960);
        state_->rdp->setOtherMode(0x00000000, 0);  // one cycle
        state_->rdp->fillRectangle(0, 0, 40, 40);
        state_->flush();
        ASSERT_EQ(workload_->flushed.records.shaderDescriptions.size(), 1u);
        const std::uint32_t flags = workload_->flushed.records.shaderDescriptions[0].flags;
        SCOPED_TRACE(c.samples);
        EXPECT_EQ((flags & QX64::DrawShaderFlag::HDR) != 0, c.hdr);
        // The top two bits hold a log2: 8 samples are stored as 3, and 1 << 3 gives 8 back.
        EXPECT_EQ(1u << (flags >> 30), c.samples);
        EXPECT_EQ((flags & QX64::DrawShaderFlag::LinearFiltering) != 0, !c.threePoint);
    }
}

TEST_F(FrameFlushTest, TheFlushPassGivesVertexStartsAndShaderDescriptions) {
    state_->rdp->setColorImage(0, 2, 320, 0x80000);
    state_->rdp->setScissor(0, 0, 0, 1280, 960);
    state_->rdp->setOtherMode(0x00300000, 0);  // fill: not submitted
    state_->rdp->fillRectangle(0, 0, 40, 40);
    // Bits 30 and 18 set P and B of cycle 0 to 1. With force blend that is the non-standard blend
    // which the developer-mode message reports.
    state_->rdp->setOtherMode(0x00000000, 0x4000 | (1u << 30) | (1u << 18));  // one cycle, forced odd blend
    state_->rdp->fillRectangle(40, 40, 80, 80);
    state_->refreshRateOverride = 20;
    state_->renderToRAMOverride = 1;

    QX64::TextureCache cache(nullptr, nullptr, 1, nullptr);
    QX64::VIHistory history;
    QX64::FrameFlushInputs inputs;
    inputs.workload = workload_;
    inputs.textureCache = &cache;
    inputs.viHistory = &history;
    inputs.frame = 12;
    inputs.pass.developerMode = true;
    inputs.pass.rectIndexStart = 8;
    const QX64::FlushedFrame frame = QX64::flushFrame(*state_, inputs);

    EXPECT_TRUE(frame.renderNow);
    EXPECT_EQ(frame.refreshRate, 20u);
    EXPECT_EQ(state_->refreshRateOverride, 0xFFFF);  // per-list settings reset
    EXPECT_EQ(state_->renderToRAMOverride, 0xFF);
    EXPECT_EQ(frame.framebufferPairCount, 1u);
    ASSERT_EQ(frame.records.shaderDescriptions.size(), 2u);
    // The starts lie six apart, 2 and 8: the fill rectangle keeps its own vertex range and
    // description although no raster shader is submitted for it.
    EXPECT_EQ(frame.records.firstVertexIndices, (std::vector<std::uint32_t>{2, 8}));
    EXPECT_EQ(frame.records.rasterShaderSubmissions.size(), 1u);
    EXPECT_EQ(frame.records.shaderDescriptions[0].otherModeHigh, 0x00300000u);
    EXPECT_NE(frame.records.shaderDescriptions[1].flags & QX64::DrawShaderFlag::Rectangle, 0u);
    ASSERT_EQ(frame.messages.size(), 1u);
    EXPECT_EQ(frame.messages[0].kind, 2u);
    // The message points at draw call 1, the blended one.
    EXPECT_EQ(frame.messages[0].indices[2], 1u);
}

// The block a draw call hands the raster programs, in their byte layout: colours 0..1 at 16-byte
// steps, the blend alpha at byte 76 as the alpha-compare threshold, then the LOD, convert and
// depth values. Every draw call gets one, fill ones too, in draw order.
TEST_F(FrameFlushTest, EveryDrawCallGetsItsRDPValuesInTheRasterLayout) {
    QX64::RDP& rdp = *state_->rdp;
    rdp.setColorImage(0, 2, 320, 0x80000);
    rdp.setScissor(0, 0, 0, 1280, 960);
    rdp.setOtherMode(0x00300000, 0);
    rdp.fillRectangle(0, 0, 40, 40);
    rdp.setOtherMode(0, 0x2001);  // one cycle; threshold compare on coverage
    rdp.setPrimColor(128, 4, 0xFF000080);
    rdp.setEnvColor(0x00FF0040);
    rdp.setFogColor(0x0000FF20);
    rdp.setBlendColor(0x336699CC);
    rdp.setPrimDepth(0x4000, 0xFFFF);
    rdp.setConvert(0, 0, 0, 0, 51, 255);
    rdp.fillRectangle(40, 40, 80, 80);
    state_->flush();

    const auto& params = workload_->drawData_.renderParams;
    ASSERT_EQ(params.size(), 2u);
    float f[36];
    std::memcpy(f, params[1].bytes.data(), sizeof(f));
    // Blend colour 0x336699CC gives 0.2, 0.4 and 0.6, but its alpha of 0.8 is replaced by 0 at
    // float 19, byte 76. From float 28 on come 128 / 256 = 0.5, 4 / 32, 51 / 255 = 0.2 and 255 /
    // 255 = 1, then 0x4000 / 0x8000 = 0.5 and 1 for 0xFFFF.
    const float expected[36] = {1, 0, 0, 128 / 255.0f,  0, 1, 0, 64 / 255.0f,  0, 0, 1, 32 / 255.0f,  0, 0, 0, 0,
                                0.2f, 0.4f, 0.6f, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0.5f, 4 / 32.0f, 0.2f, 1.0f,
                                0.5f, 1.0f, 0, 0};
    for (int i = 0; i < 36; ++i) EXPECT_FLOAT_EQ(f[i], expected[i]) << "float " << i << " (byte " << 4 * i << ")";
    // The fill draw call's block comes first.
    std::memcpy(f, params[0].bytes.data(), sizeof(f));
    // Float 16 is the blend red, 0.2 in the second block. A 0 here shows that the values are taken
    // when the rectangle is drawn and not at the flush.
    EXPECT_FLOAT_EQ(f[16], 0.0f);
}

struct ThresholdCase {
    std::uint32_t otherModeLow;
    float threshold;  // the blend alpha at byte 76
};

// The threshold is 0 only for a threshold compare (1) on coverage (0x2000) not multiplied by
// alpha (0x1000 clear).
TEST(DrawCallRDPParams, TheAlphaCompareThresholdFollowsTheCoverageBits) {
    // The second row alone meets all three conditions. 0x2003 has a compare value of 3 and 0x2000
    // has 0, so both keep the blend alpha of 0.8.
    const ThresholdCase cases[] = {
        {0x0001, 0.8f}, {0x2001, 0.0f}, {0x3001, 0.8f}, {0x1001, 0.8f}, {0x2003, 0.8f}, {0x2000, 0.8f},
    };
    for (const ThresholdCase& c : cases) {
        QX64::DrawCall dc;
        dc.otherMode = c.otherModeLow;
        dc.blendColor = QX64::Color4{0.1f, 0.2f, 0.3f, 0.8f};
        const QX64::RDPParams p = QX64::drawCallRDPParams(dc);
        std::uint8_t bytes[sizeof(p)];
        std::memcpy(bytes, &p, sizeof(p));
        float at76 = 0;
        // Byte 76 is 4 x 16 + 12, the alpha of the fifth 16-byte colour. It is read by offset
        // because the raster programs go by the byte layout, which a reordered struct would break.
        std::memcpy(&at76, bytes + 76, 4);
        EXPECT_FLOAT_EQ(at76, c.threshold) << std::hex << c.otherModeLow;
        EXPECT_FLOAT_EQ(p.blendColor[0], 0.1f);
    }
}

}  // namespace
