// The flush's texture step: each draw call's tiles named from TMEM as it stood when the draw
// call was made, their textures used or queued once, and reinterpreted tile copies made once.
#include "interpreter_fixture.hpp"

#include <vector>

#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_manager.hpp"

namespace {

using namespace qx64test;
using QX64::DrawCallTile;
using QX64::FramebufferOperation;

// What the texture manager asked of the cache, in order.
struct CacheCall {
    bool upload = false;  // else a use
    std::uint64_t hash = 0, frame = 0;
    std::size_t byteCount = 0;
    std::uint16_t width = 0, height = 0;
    std::uint32_t tlut = 0;
    bool decodeTMEM = false;
};

class RecordingCache : public QX64::TextureUploadQueue {
public:
    void useTexture(std::uint64_t hash, std::uint64_t frame) override { calls.push_back({false, hash, frame}); }
    void queueTextureUpload(std::uint64_t hash, std::uint64_t frame, const std::uint8_t*, std::size_t byteCount,
                            std::uint16_t width, std::uint16_t height, std::uint32_t tlut, const QX64::RDP::Tile&,
                            bool decodeTMEM) override {
        calls.push_back({true, hash, frame, byteCount, width, height, tlut, decodeTMEM});
    }
    std::vector<CacheCall> calls;
};

constexpr std::uint32_t TextureA = 0x30000, TextureB = 0x30100;

// Three texture rectangles, each after a block load of an 8 x 8 RGBA16 texture into TMEM 0:
// texture A, texture B, then A again. The frame is left open (no flush).
class WorkloadTexturesTest : public InterpreterTest {
protected:
    QX64::Workload& build() {
        auto w = std::make_unique<QX64::Workload>();
        QX64::Workload& workload = *w;
        state_->setWorkload(std::move(w));
        startTask(F3DText, F3DData);
        for (std::uint32_t t = 0; t < 64; ++t) {
            memory_.u16(TextureA + t * 2, static_cast<std::uint16_t>(0xF801 + t));
            memory_.u16(TextureB + t * 2, static_cast<std::uint16_t>(0x07C1 + t * 3));
        }
        const std::vector<Cmd> cmds = f3d::texturedRectangles(0x80000, {TextureA, TextureB, TextureA});
        runList(cmds);
        state_->submitDrawCall();
        state_->closeFramebufferPair(5);
        return workload;
    }
    // The valid tile of each draw call, in draw-call order.
    std::vector<DrawCallTile*> tiles(const QX64::Workload& workload) {
        std::vector<DrawCallTile*> out;
        const QX64::FramebufferPair& pair = workload.framebufferPairs[0];
        for (std::uint32_t j = 0; j < pair.projectionCount; ++j)
            for (std::uint32_t k = 0; k < pair.projections[j].drawCallCount; ++k) {
                const QX64::DrawCall& dc = pair.projections[j].drawCalls[k];
                for (std::uint32_t t = 0; t < dc.tileCount; ++t)
                    if (state_->drawCallTiles[dc.tileIndex + t].valid) out.push_back(&state_->drawCallTiles[dc.tileIndex + t]);
            }
        return out;
    }
};

TEST_F(WorkloadTexturesTest, EachDrawCallHashesTheTMEMItsOwnLoadsLeftAndNewTexturesAreQueuedOnce) {
    QX64::Workload& workload = build();
    ASSERT_EQ(workload.framebufferPairCount(), 1u);
    const std::vector<DrawCallTile*> drawn = tiles(workload);
    ASSERT_EQ(drawn.size(), 3u);
    RecordingCache cache;
    state_->loadWorkloadTextures(workload, 0, &cache, 7);

    EXPECT_NE(drawn[0]->textureHash, 0u);
    EXPECT_NE(drawn[0]->textureHash, drawn[1]->textureHash);  // B, loaded over A
    EXPECT_EQ(drawn[2]->textureHash, drawn[0]->textureHash);  // A again
    ASSERT_EQ(cache.calls.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CacheCall& c = cache.calls[i];
        EXPECT_TRUE(c.upload) << i;
        EXPECT_EQ(c.hash, drawn[i]->textureHash) << i;
        EXPECT_EQ(c.frame, 7u);
        EXPECT_EQ(c.byteCount, QX64::RDP::TMEMSize);
        EXPECT_EQ(c.width, 8u);
        EXPECT_EQ(c.height, 8u);
        EXPECT_EQ(c.tlut, 0u);
        EXPECT_TRUE(c.decodeTMEM);
    }
    EXPECT_FALSE(cache.calls[2].upload);
    EXPECT_EQ(cache.calls[2].hash, drawn[0]->textureHash);
    EXPECT_TRUE(state_->textureManager->knownHashes.contains(drawn[1]->textureHash));

    // The loads after the last draw call are replayed too, and the next frame's list starts empty.
    state_->finishWorkloadLoads();
    EXPECT_TRUE(state_->loadOperations.empty());
    EXPECT_EQ(state_->loadsAssigned, 0u);
    EXPECT_EQ(state_->loadsReplayed, 0u);
}

TEST_F(WorkloadTexturesTest, AKnownHashIsUsedAsItIsAndARawTMEMTileHashesAllOfTMEM) {
    QX64::Workload& workload = build();
    const std::vector<DrawCallTile*> drawn = tiles(workload);
    ASSERT_EQ(drawn.size(), 3u);
    drawn[0]->textureHash = 0x77;  // named already (a pack's hash of the tile)
    drawn[1]->rawTMEM = true;
    drawn[2]->rawTMEM = true;
    RecordingCache cache;
    state_->loadWorkloadTextures(workload, 0, &cache, 2);

    ASSERT_EQ(cache.calls.size(), 3u);
    EXPECT_EQ(drawn[0]->textureHash, 0x77u);
    EXPECT_TRUE(cache.calls[0].upload);
    EXPECT_EQ(cache.calls[0].hash, 0x77u);
    EXPECT_EQ(cache.calls[0].byteCount, 0u);
    EXPECT_FALSE(cache.calls[0].decodeTMEM);

    // TMEM ends as the last draw call's load left it (texture A); B's raw TMEM names another.
    EXPECT_EQ(drawn[2]->textureHash, QX64::TextureManager::rawTMEMHash(state_->rdp->tmem.data(), 0, 4096));
    EXPECT_NE(drawn[1]->textureHash, drawn[2]->textureHash);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(cache.calls[i].upload) << i;
        EXPECT_EQ(cache.calls[i].hash, drawn[i]->textureHash) << i;
        EXPECT_EQ(cache.calls[i].byteCount, QX64::RDP::TMEMSize) << i;
        EXPECT_FALSE(cache.calls[i].decodeTMEM) << i;
    }

    // Next frame: the known hash is only used.
    cache.calls.clear();
    state_->loadWorkloadTextures(workload, 0, &cache, 3);
    ASSERT_EQ(cache.calls.size(), 3u);
    EXPECT_FALSE(cache.calls[0].upload);
    EXPECT_EQ(cache.calls[0].hash, 0x77u);
}

TEST_F(WorkloadTexturesTest, AReinterpretedTileCopyIsMadeOncePerSourceAndReading) {
    QX64::Workload& workload = build();
    const std::vector<DrawCallTile*> drawn = tiles(workload);
    ASSERT_EQ(drawn.size(), 3u);
    const std::uint64_t sources[3] = {5, 6, 5};
    for (std::size_t i = 0; i < 3; ++i) {
        drawn[i]->usesTileCopy = true;
        drawn[i]->tileCopyReinterpret = true;
        drawn[i]->textureHash = sources[i];
        drawn[i]->tileCopyWidth = drawn[i]->tileCopyHeight = 8;
        drawn[i]->tileCopySourceSiz = 3;
    }
    RecordingCache cache;
    state_->loadWorkloadTextures(workload, 0, &cache, 1);

    EXPECT_TRUE(cache.calls.empty());  // no palette: nothing for the cache
    const std::vector<FramebufferOperation>& ops = workload.framebufferPairs[0].framebufferOperations;
    ASSERT_EQ(ops.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ops[i].kind, FramebufferOperation::Reinterpret);
        EXPECT_EQ(ops[i].tileCopyId, sources[i]);
        EXPECT_EQ(ops[i].sourceSiz, 3u);
        EXPECT_EQ(ops[i].destinationSiz, 2u);
        EXPECT_EQ(ops[i].destinationId, drawn[i]->textureHash);
        // Sampled like its source copy: scaled, unshifted and unmasked (a zero mask would keep
        // only the first texel).
        EXPECT_EQ(ops[i].flags[0], 1u);
        EXPECT_EQ(ops[i].flags[1], 1u);
        EXPECT_EQ(ops[i].parameters[0], 0u);
        EXPECT_EQ(ops[i].parameters[1], ~std::uint64_t(0));
    }
    EXPECT_NE(drawn[0]->textureHash, drawn[1]->textureHash);
    EXPECT_EQ(drawn[2]->textureHash, drawn[0]->textureHash);
}

// A palette tile's reinterpretation names its palette by hash and carries the console TLUT type.
TEST_F(WorkloadTexturesTest, AReinterpretationWithAPaletteCarriesItsTLUTType) {
    for (const std::uint32_t mode : {2u, 3u}) {
        QX64::Workload& workload = build();
        const std::vector<DrawCallTile*> drawn = tiles(workload);
        ASSERT_FALSE(drawn.empty());
        for (DrawCallTile* tile : drawn) {
            tile->usesTileCopy = true;
            tile->tileCopyReinterpret = true;
            tile->textureHash = 5;
            tile->tileCopyWidth = tile->tileCopyHeight = 8;
            tile->tileCopySourceSiz = 2;
            tile->siz = 1;
            tile->paletteMode = static_cast<std::uint8_t>(mode);
        }
        RecordingCache cache;
        state_->framebufferManager.endFrame();  // no reinterpretation of an earlier round
        state_->loadWorkloadTextures(workload, 0, &cache, 1);
        const std::vector<FramebufferOperation>& ops = workload.framebufferPairs[0].framebufferOperations;
        ASSERT_FALSE(ops.empty()) << mode;
        EXPECT_NE(ops[0].paletteHash, 0u) << mode;
        EXPECT_EQ(ops[0].paletteValue, mode == 2 ? 0x8000u : 0xC000u);
    }
}

}  // namespace
