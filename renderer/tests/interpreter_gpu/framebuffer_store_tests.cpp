// The workload thread's framebuffer store on lavapipe: a pair's target takes the stored console
// RAM rows it does not hold yet, a pair that reloads its image starts from black, and records the
// interpreter dropped are forgotten.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/framebuffer_store.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64::testing {
namespace {

constexpr std::uint32_t Address = 0x80000, Width = 64, Height = 16;

class FramebufferStoreTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        workload.addFramebufferPair(Address, 0, 2, Width, 0);
        pair().drawRect = FixedPointRect(0, 0, Width * 4, Height * 4);
        context.worker = worker.get();
        context.shaderLibrary = library.get();
        context.framebufferManager = &store->manager;
        context.targetManager = &targets;
        context.texturePool = &store->ramRowTextures;
        context.ramCopies = &workload.rdramCopies;
    }
    void TearDown() override {
        store.reset();
        targets.destroyAll();
        library.reset();
        GpuTest::TearDown();
    }
    FramebufferPair& pair() { return workload.framebufferPairs[0]; }
    void storeRAM(std::uint32_t word) {
        std::vector<std::uint8_t> ram(Width * Height * 2);
        for (std::size_t i = 0; i < ram.size(); i += 4) std::memcpy(&ram[i], &word, 4);
        workload.rdramCopies.addCopy(0, Address, ram);
    }
    // One output frame's store steps for the pair, around an empty pass.
    FramebufferStore::PairTargets frame() {
        store->beginPasses(workload, 1);
        FramebufferStore::PairTargets t = store->getPairRecords(pair(), Height);
        RenderTarget& color = targets.get({Address, Width, 2, RenderTarget::ColorUsage});
        t.colorTarget = &color;
        const bool grew = color.resize(worker.get(), Width, Height);
        std::unordered_set<RenderTarget*> grown;
        store->preparePair(context, pair(), t, grew, false, grown);
        RenderWorkerExecution execution(worker.get());
        store->recordStartOperations(context, pair());
        store->prepareTargetContents(context, pair(), t);
        store->finishPass(pair(), t, false);
        store->recordEndOperations(context, pair());
        return t;
    }
    std::vector<std::uint8_t> colorTexels() {
        RenderTarget& color = targets.get({Address, Width, 2, RenderTarget::ColorUsage});
        return readTexture(color.texture.get(), RenderTarget::colorBufferFormat(false), Width, Height, 4);
    }
    std::size_t texturesInUse() const {
        std::size_t n = 0;
        for (const auto& [id, entry] : store->ramRowTextures.entries) n += entry.inUse ? 1 : 0;
        return n;
    }

    std::unique_ptr<ShaderLibrary> library;
    RenderTargetManager targets;
    Workload workload;
    FramebufferOperations::Context context;
    std::unique_ptr<FramebufferStore> store = std::make_unique<FramebufferStore>();
};

TEST_F(FramebufferStoreTest, ATargetTakesTheStoredRAMRowsOnceAndTheRecordFollowsThePass) {
    storeRAM(0x07C107C1u);  // opaque green
    const FramebufferStore::PairTargets t = frame();
    ASSERT_NE(t.color, nullptr);
    EXPECT_EQ(t.depth, nullptr) << "the pair uses no depth";
    EXPECT_EQ(store->rowsInTarget(Address), Height);
    EXPECT_EQ(texturesInUse(), 1u);
    const auto texels = colorTexels();
    ASSERT_EQ(texels.size(), std::size_t(Width) * Height * 4);
    EXPECT_EQ(texels[1], 255);
    EXPECT_EQ(texels[(Width * Height - 1) * 4 + 1], 255);
    EXPECT_EQ(t.color->renderTargetTag, RenderTarget::ColorUsage);
    EXPECT_EQ(t.color->writeStamp, 1u);
    EXPECT_EQ(t.color->modifiedRect.right(1), std::int32_t(Width));

    // The rows are in the target: the next frame draws no RAM.
    frame();
    EXPECT_EQ(texturesInUse(), 0u);
    EXPECT_EQ(store->manager.find(Address)->writeStamp, 2u);
}

TEST_F(FramebufferStoreTest, APairThatReloadsItsImageStartsFromBlackAndRAM) {
    storeRAM(0x07C107C1u);
    frame();
    // Without stored RAM the reload leaves the cleared target.
    workload.rdramCopies.clear();
    pair().clearsColorImage = true;
    frame();
    const auto texels = colorTexels();
    ASSERT_EQ(texels.size(), std::size_t(Width) * Height * 4);
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[1], 0);
    EXPECT_EQ(texels[3], 255);
    EXPECT_EQ(store->rowsInTarget(Address), Height) << "the missing rows count as drawn";
}

TEST_F(FramebufferStoreTest, RecordsTheInterpreterDroppedAreForgotten) {
    frame();
    ASSERT_NE(store->manager.find(Address), nullptr);
    workload.framebufferPairs[0].framebuffersToRemove = {Address, 0x90000};
    store->beginPasses(workload, 0);
    EXPECT_NE(store->manager.find(Address), nullptr) << "beyond the pair limit";
    store->beginPasses(workload, 1);
    EXPECT_EQ(store->manager.find(Address), nullptr);
    EXPECT_EQ(store->rowsInTarget(Address), 0u);
    // The pair that drew it again gets a new record, filled from RAM again.
    storeRAM(0x07C107C1u);
    const FramebufferStore::PairTargets t = frame();
    ASSERT_EQ(t.color, store->manager.find(Address));
    EXPECT_EQ(store->rowsInTarget(Address), Height);
    EXPECT_EQ(texturesInUse(), 1u);
}

// A z-buffer cleared by a fill through the colour image at its address: the colour target holds
// the newest pixels where the fill drew, and the depth target, made later, takes RAM for the rest
// and those pixels over it (as depth words: RGBA5551 0x8000 is depth 0.9375, 0xFFFC is 1.0).
TEST_F(FramebufferStoreTest, ADepthTargetTakesRAMAndThenWhatTheColourTargetOfItsAddressDrew) {
    constexpr std::uint32_t ColorImage = 0x90000;
    // Output frame 1: the z address as a colour image, drawn over its left half.
    storeRAM(0x80008000u);
    pair().drawRect = FixedPointRect(0, 0, Width / 2 * 4, Height * 4);
    frame();
    ASSERT_EQ(store->manager.find(Address)->renderTargetTag, RenderTarget::ColorUsage);

    // Output frame 2: RAM of the z address holds 0xFFFC (what the GPU drew has not reached it);
    // a pair compares depth against it.
    workload.rdramCopies.clear();
    storeRAM(0xFFFCFFFCu);
    workload.framebufferPairs[0].reset();
    workload.framebufferPairs[0].colorAddress = ColorImage;
    workload.framebufferPairs[0].colorSize = 2;
    workload.framebufferPairs[0].colorWidth = Width;
    workload.framebufferPairs[0].depthAddress = Address;
    pair().usesDepthCompare = true;
    pair().drawRect = FixedPointRect(0, 0, Width * 4, Height * 4);
    store->beginPasses(workload, 1);
    FramebufferStore::PairTargets t = store->getPairRecords(pair(), Height);
    ASSERT_NE(t.depth, nullptr);
    ASSERT_EQ(t.depth, store->manager.find(Address));
    RenderTarget& color = targets.get({ColorImage, Width, 2, RenderTarget::ColorUsage});
    RenderTarget& depth = targets.get({Address, Width, 2, RenderTarget::DepthUsage});
    t.colorTarget = &color;
    t.depthTarget = &depth;
    const bool colorGrew = color.resize(worker.get(), Width, Height);
    const bool depthGrew = depth.resize(worker.get(), Width, Height);
    std::unordered_set<RenderTarget*> grown;
    store->preparePair(context, pair(), t, colorGrew, depthGrew, grown);
    {
        RenderWorkerExecution execution(worker.get());
        EXPECT_TRUE(store->prepareTargetContents(context, pair(), t)) << "the depth target took RAM";
        store->finishPass(pair(), t, true);
    }
    EXPECT_EQ(store->rowsInTarget(Address, RenderTarget::DepthUsage), Height);
    const auto texels = readTexture(depth.texture.get(), RenderTarget::depthBufferFormat(), Width, Height, 4);
    ASSERT_EQ(texels.size(), std::size_t(Width) * Height * 4);
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        float d;
        std::memcpy(&d, &texels[(y * Width + x) * 4], 4);
        return d;
    };
    for (const std::uint32_t y : {0u, Height - 1}) {
        EXPECT_NEAR(at(0, y), 0.9375f, 1e-4f) << "drawn as colour, row " << y;
        EXPECT_NEAR(at(Width / 2 - 1, y), 0.9375f, 1e-4f) << "drawn as colour, row " << y;
        EXPECT_NEAR(at(Width / 2, y), 1.0f, 1e-4f) << "from RAM, row " << y;
        EXPECT_NEAR(at(Width - 1, y), 1.0f, 1e-4f) << "from RAM, row " << y;
    }
}

}  // namespace
}  // namespace QX64::testing
