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

}  // namespace
}  // namespace QX64::testing
