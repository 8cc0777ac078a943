// The framebuffer renderer's passes and per-frame data on lavapipe: aspect factors, fill clears,
// draw-call limits, dither post-blend draws, the texture-memory pool's dirty ranges, tile-copy
// slots and shared tile sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace QX64::testing {
namespace {

using R = FramebufferRenderer;
// Size in native pixels of the shared colour and depth targets. At a resolution scale of 1 these
// are the target's own pixels too, so expected coordinates can be compared directly.
constexpr std::uint32_t Width = 320, Height = 240;
// An other-mode value with only the cycle type set. The mode's high word sits in the upper 32
// bits, and 3 in its bits 20 and 21 selects the RDP's fill cycle, where a rectangle writes the
// fill colour without shading.
constexpr std::uint64_t FillCycle = std::uint64_t(0x00300000) << 32;

// The factor is the target's ratio over the native one, here (16/9) / (4/3) = 4/3, and applies
// only when the drawn area itself is close to the native shape. Everything else must give exactly
// 1, so that callers can multiply by it unconditionally.
TEST(FramebufferAspectFactor, FollowsTheShapeOfTheDrawnArea) {
    const float native = 4.0f / 3.0f, wide = 16.0f / 9.0f;
    struct Case {
        // Size of the drawn area in pixels, the aspect ratio of the target, and the factor wanted.
        // The 330 by 240 row has a ratio of 1.375, about 3% above 4:3, and so still counts as 4:3;
        // the zero width must not reach a division that yields infinity or NaN.
        float w, h, target, expected;
    } cases[] = {
        {320, 240, wide, wide / native},      // 4:3 on 16:9
        {330, 240, wide, wide / native},      // within 10% of 4:3
        {320, 180, wide, 1.0f},               // already wide
        {240, 240, wide, 1.0f},               // square
        {320, 240, native, 1.0f},             // 4:3 on 4:3
        {0, 240, wide, 1.0f},                 // nothing drawn
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(framebufferAspectFactor(c.w, c.h, native, c.target), c.expected) << c.w << "x" << c.h;
}

// Ranges are half-open, and the gap is measured from the end of the last range. Adding 3 gives [3,
// 4); slot 20 is 20 - 4 = 16 past that end and extends it to [3, 21), while slot 21 is 17 past and
// opens [21, 22). Joining uploads some unchanged slots in exchange for fewer copies.
TEST(DirtySlotRanges, SlotsWithinSixteenOfTheLastRangeJoinIt) {
    struct Case {
        // Slots in ascending order in every row, the order in which add() receives them; each new
        // slot is compared with the last range alone.
        std::vector<std::uint32_t> slots;
        std::vector<DirtySlotRanges::Range> ranges;
    } cases[] = {
        {{3, 10}, {{3, 11}}},
        {{3, 30}, {{3, 4}, {30, 31}}},
        {{3, 20}, {{3, 21}}},           // 16 slots after the range's end
        {{3, 21}, {{3, 4}, {21, 22}}},  // 17
        {{0, 1, 2}, {{0, 3}}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        DirtySlotRanges r;
        for (std::uint32_t s : c.slots) r.add(s);
        EXPECT_EQ(r.ranges, c.ranges);
    }
}

// Before the texture fields are resolved each GPU tile carries its raw-memory flag and its slot
// among its draw call's tiles; the raw flag survives resolving when there is no replacement.
TEST(InitialGPUTiles, RawFlagAndDrawSlot) {
    // The workload is put together by hand, without addFramebufferPair, so each list and its
    // separate count have to be set to agree: the pair, the projection and the draw calls below.
    Workload w;
    w.tiles.resize(5);
    w.tiles[2].rawTMEM = true;
    for (DrawCallTile &t : w.tiles) t.valid = true;
    w.framebufferPairs.resize(1);
    w.framebufferPairCount_ = 1;
    FramebufferPair &pair = w.framebufferPairs[0];
    pair.projections.resize(1);
    pair.projectionCount = 1;
    Projection &projection = pair.projections[0];
    // The draws cover tiles 0 to 1, 2 to 4, and 4 onwards. Tile 4 is named twice on purpose, by
    // the second draw as its third tile and by the last draw as its first.
    DrawCall first, second, beyond;
    first.tileIndex = 0;
    first.tileCount = 2;
    second.tileIndex = 2;
    second.tileCount = 3;
    beyond.tileIndex = 4;
    beyond.tileCount = 8;  // runs past the list: only the tiles that exist are named
    projection.drawCalls = {first, second, beyond};
    projection.drawCallCount = 3;
    std::vector<GPUTile> gpu;
    // Fills one GPU tile for each workload tile, so the size check below must hold before the
    // entries are indexed.
    initialGPUTiles(w, gpu);
    ASSERT_EQ(gpu.size(), 5u);
    // Slots restart at 0 for each draw call. Tile 4 would be slot 2 of the second draw, but the
    // draw after it names the tile again as its own slot 0, and the later draw wins.
    const std::uint32_t slots[5] = {0, 1, 0, 1, 0};
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(gpu[i].drawSlot, slots[i]) << i;
        // Flag 8 is the raw-memory flag, expected on tile 2 alone because that is the tile with
        // rawTMEM set.
        EXPECT_EQ(gpu[i].flags, i == 2 ? 8u : 0u) << i;
    }
    // A null shader library is enough here, since resolving tiles only edits the tile array and
    // the renderer's snapshot and records no GPU work.
    R renderer(nullptr);
    // With an empty lookup and no cache, no tile can find a copy or a replacement. Resolving must
    // then leave both the raw flag and the draw slot as initialGPUTiles wrote them.
    renderer.resolveTileCopyTextures(w.tiles, gpu, TileCopyLookup{}, nullptr, 1);
    EXPECT_EQ(gpu[2].flags, 8u);
    EXPECT_EQ(gpu[2].drawSlot, 0u);
}

// Covers the two pure helpers behind tile set sharing: the choice of a sampler from the shader
// flags, and the hash of the key that identifies a set.
TEST(TileSets, SamplerIndexAndKey) {
    // The sampler index of tile 0 starts at bit 19 of the flags and that of tile 1 at bit 23, so
    // these flags name sampler 3 for tile 0 and sampler 5 for tile 1.
    const std::uint32_t flags = (3u << 19) | (5u << 23);
    EXPECT_EQ(tileSamplerIndex(flags, 0, 7), 3u);
    EXPECT_EQ(tileSamplerIndex(flags, 1, 7), 5u);
    // With bit 0x80 set the index comes from the last argument and the fields in the flags are
    // ignored: tile 1 gets 7 although its field still says 5.
    EXPECT_EQ(tileSamplerIndex(flags | 0x80u, 1, 7), 7u);   // the tile's own sampler
    EXPECT_EQ(tileSamplerIndex(flags | 0x80u, 1, 12), 0u);  // out of the table
    // The range check applies to the index in the flags as well as to the tile's own: 12 lies past
    // the table, so sampler 0 is used.
    EXPECT_EQ(tileSamplerIndex(12u << 19, 0, 0), 0u);
    TileSetKey a{}, b{};
    // Only element 7 differs, so the hash has to take in the later elements of the key too. Equal
    // keys must hash alike, which the value-initialised pair below confirms.
    b[7] = 16;
    EXPECT_NE(tileSetKeyHash(a), tileSetKeyHash(b));
    EXPECT_EQ(tileSetKeyHash(a), tileSetKeyHash(TileSetKey{}));
}

// Provides a renderer with one colour and one depth target already bound, plus helpers that build
// small workloads and record them. Tests call addFramebuffer to turn a workload into passes and
// instances, inspect those, and call recordFrame when the GPU work itself matters.
class FramebufferRendererTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this check
        // the lines below would go on to use a device that was never created.
        if (HasFatalFailure()) return;
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        // The addresses 0x80000 and 0x90000 recur in the binding's keys and in openPair, so that
        // the workloads name the same images as the targets made here.
        color = std::make_unique<RenderTarget>(0x80000, RenderTarget::ColorUsage, varne::RenderMultisampling{}, false);
        depth = std::make_unique<RenderTarget>(0x90000, RenderTarget::DepthUsage, varne::RenderMultisampling{}, false);
        color->resize(worker.get(), Width, Height);
        depth->resize(worker.get(), Width, Height);
        bindings = std::make_unique<RenderTargetBindingCache>(device.get());
        // The binding belongs to the cache; the fixture keeps a plain pointer to it, which is
        // valid only while bindings lives.
        binding = &bindings->get({RenderTargetKey(0x80000, Width, 2, 1), RenderTargetKey(0x90000, Width, 2, 2), 0},
                                 color.get(), depth.get());
        renderer = std::make_unique<FramebufferRenderer>(library.get());
        // Starts an empty list of passes. A test that adds passes for several cases calls this
        // again between them, or the earlier instances would still be in the lists.
        renderer->resetFramebuffers(device.get(), false, 0.0f, varne::RenderMultisampling{});
    }
    // Users go before what they use: the renderer before the bindings, targets and shader library
    // it was given, and the device last, in the base class. A test that has already reset the
    // renderer is fine, as resetting an empty unique_ptr does nothing.
    void TearDown() override {
        renderer.reset();
        bindings.reset();
        color.reset();
        depth.reset();
        library.reset();
        GpuTest::TearDown();
    }

    // Rectangles are held in quarter pixels, hence the factor of 4: pixel 80 becomes 320. The
    // right and bottom edges are exclusive when whole pixels are given.
    static FixedPointRect pixels(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        return FixedPointRect(l * 4, t * 4, r * 4, b * 4);
    }
    // A one-pair workload with one projection of `type`.
    static void openPair(Workload &w, std::uint32_t type, const FixedPointRect &drawn = pixels(0, 0, Width, Height)) {
        // A 16-bit image (size code 2) of the fixture's width, at the addresses of the fixture's
        // colour and depth targets.
        w.addFramebufferPair(0x80000, 0, 2, Width, 0x90000);
        w.currentFramebufferPair().addProjection(0, type);
        // The drawn area is set directly rather than gathered from draw calls. It is what the
        // aspect factor is judged by, so a caller can choose the shape without adding any draws.
        w.currentFramebufferPair().drawRect = drawn;
    }
    // A draw of two triangles, as a rectangle needs, with the scissor open to the whole target so
    // that it cuts nothing unless the caller narrows it.
    static DrawCall rectangle(const FixedPointRect &rect, std::uint64_t otherMode = 0) {
        DrawCall dc;
        dc.rect = rect;
        dc.scissorRect = pixels(0, 0, Width, Height);
        dc.otherMode = otherMode;
        dc.triangleCount = 2;
        return dc;
    }
    // Parameters for a pass at native resolution, where scaledSize equals the native size. The
    // result holds a pointer to the workload, which therefore has to outlive the pass; callers
    // change single fields for their case.
    R::PassParameters parameters(const Workload &w) {
        R::PassParameters p;
        p.device = device.get();
        p.binding = binding;
        p.workload = &w;
        p.nativeWidth = Width;
        p.scaledSize[0] = Width;
        p.scaledSize[1] = Height;
        return p;
    }
    // Runs one frame in the order the renderer needs: upload gathers the data,
    // recordUploadCommands puts the copies on the command list, and the passes that read them
    // follow. With no passes added only the uploads are recorded, which the pool tests rely on.
    void recordFrame(const Workload &w) {
        RenderWorkerExecution execution(worker.get());
        renderer->upload(worker.get(), w);
        renderer->recordUploadCommands(worker.get(), {}, {}, nullptr);
        for (std::uint32_t i = 0; i < renderer->passCount(); ++i) renderer->recordFramebuffer(worker->commandList.get(), i);
        // ASSERT_TRUE leaves only this helper when it fails. The calling test carries on, with the
        // failure recorded.
        ASSERT_TRUE(renderer->waitForUploaders());
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderTarget> color, depth;
    std::unique_ptr<RenderTargetBindingCache> bindings;
    RenderTargetBinding *binding = nullptr;
    std::unique_ptr<FramebufferRenderer> renderer;
};

TEST_F(FramebufferRendererTest, A43PairOnA169TargetGetsTheAspectFactor) {
    const float native = 4.0f / 3.0f, wide = 16.0f / 9.0f;
    // One pair draws 320 by 240, which is 4:3, and the other 320 by 100, a ratio of 3.2 that is
    // far from 4:3 and must not be stretched.
    Workload fourThree, flat;
    openPair(fourThree, Projection::Rectangles);
    openPair(flat, Projection::Rectangles, pixels(0, 0, Width, 100));
    for (Workload *w : {&fourThree, &flat}) {
        R::PassParameters p = parameters(*w);
        p.nativeAspectRatio = native;
        p.targetAspectRatio = wide;
        // Only the horizontal scale grows, to 4/3, as on a 16:9 target of the same height. The
        // width 320 * 4/3 = 426.67 is rounded up to 427 whole pixels.
        p.resolutionScale[0] = wide / native;
        p.scaledSize[0] = 427;
        renderer->addFramebuffer(p);
    }
    ASSERT_EQ(renderer->passCount(), 2u);
    EXPECT_FLOAT_EQ(renderer->pass(0).aspectFactor, wide / native);
    EXPECT_FLOAT_EQ(renderer->pass(1).aspectFactor, 1.0f);
    // The pass's viewport spans the widened target.
    EXPECT_NEAR(renderer->pass(0).viewport.width, Width * wide / native, 0.01f);
    // The height stays at 240, since the widening applies to x alone.
    EXPECT_FLOAT_EQ(renderer->pass(0).viewport.height, float(Height));
}

TEST_F(FramebufferRendererTest, WholeTargetFillClearsWithoutRectangles) {
    Workload w;
    openPair(w, Projection::Rectangles);
    DrawCall whole = rectangle(pixels(0, 0, Width, Height), FillCycle);
    whole.fillColor = 0xF801F801;  // red, both 16-bit pixels
    DrawCall quarter = rectangle(pixels(0, 0, Width / 2, Height / 2), FillCycle);
    quarter.fillColor = 0x07C107C1;  // green
    // From pixel -10 to 330 by 250, in quarter pixels. Clamped to the target it covers 0 to 320 by
    // 0 to 240, the same area as the whole-target fill.
    DrawCall beyond = rectangle(FixedPointRect(-40, -40, (Width + 10) * 4, (Height + 10) * 4), FillCycle);
    w.addDrawCall(beyond);  // kept inside the target: a whole-target clear as well
    w.addDrawCall(whole);
    w.addDrawCall(quarter);
    renderer->addFramebuffer(parameters(w));
    ASSERT_EQ(renderer->instances.size(), 3u);
    varne::RenderRect storage;
    // A null result means that the clear needs no rectangle list and covers the whole target; a
    // partial clear gives a rectangle instead.
    EXPECT_EQ(renderer->instances[0].clearRectangles(Width, Height, storage), nullptr);
    // Dropping the checked instance moves the whole-target fill to index 0 and the quarter to
    // index 1 for the checks that follow.
    renderer->instances.erase(renderer->instances.begin());
    EXPECT_EQ(renderer->instances[0].type, R::Clear);
    EXPECT_EQ(renderer->instances[0].clearRectangles(Width, Height, storage), nullptr);
    const varne::RenderRect *r = renderer->instances[1].clearRectangles(Width, Height, storage);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->left, 0);
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->right, std::int32_t(Width / 2));
    EXPECT_EQ(r->bottom, std::int32_t(Height / 2));

    // The passes refer to instances by index, and one instance was erased above, so the lists are
    // rebuilt from the workload before anything is recorded.
    renderer->resetFramebuffers(device.get(), false, 0.0f, varne::RenderMultisampling{});
    renderer->addFramebuffer(parameters(w));
    recordFrame(w);
    const auto px = readTexture(color->texture.get(), RenderTarget::colorBufferFormat(false), Width, Height, 4);
    // Address of a pixel in the tightly packed readback, 4 bytes per pixel in the order red,
    // green, blue, alpha.
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return &px[(y * Width + x) * 4]; };
    // The fills run in draw order, so the green quarter, added last, stays on top of the red. In
    // 5-5-5-1 format 0xF801 has only its red bits and alpha set, and 0x07C1 only its green bits
    // and alpha.
    EXPECT_EQ(at(10, 10)[1], 255);  // green quarter
    EXPECT_EQ(at(10, 10)[0], 0);
    EXPECT_EQ(at(Width - 1, Height - 1)[0], 255);  // red elsewhere
    EXPECT_EQ(at(Width - 1, Height - 1)[1], 0);
    // Pixel 160 is the first one to the right of the quarter, so red here shows that the right
    // edge of the clear is exclusive.
    EXPECT_EQ(at(Width / 2, 10)[0], 255);
}

// A fill of two different halfwords into a 16-bit image: the rectangle takes the upper
// halfword, then a second clear gives the pixels at the upper address of each pair the lower
// one, in target pixels at the resolution scale: whole columns for an even image width, single
// pixels for an odd one (the pairs then alternate by row).
TEST_F(FramebufferRendererTest, AFillOfTwoHalfwordsClearsTheSecondOverItsPixels) {
    struct Case {
        const char *name;
        std::uint32_t imageWidth;
        // The rectangles of the second clear at scale 2. For an even width, x of 3 to 10 has its
        // odd columns at 3, 5, 7 and 9; column 3 becomes 6 to 8, and rows 2 to 5 become 4 to 12.
        std::vector<varne::RenderRect> second;
    } cases[] = {
        {"even width", Width, {{6, 4, 8, 12}, {10, 4, 12, 12}, {14, 4, 16, 12}, {18, 4, 20, 12}}},
        // Row 2 starts at pixel 642 (even): odd x; row 3 at 963 (odd): even x; and so on.
        {"odd width", 321, {{6, 4, 8, 6},    {10, 4, 12, 6},  {14, 4, 16, 6},  {18, 4, 20, 6},
                            {8, 6, 10, 8},   {12, 6, 14, 8},  {16, 6, 18, 8},  {20, 6, 22, 8},
                            {6, 8, 8, 10},   {10, 8, 12, 10}, {14, 8, 16, 10}, {18, 8, 20, 10},
                            {8, 10, 10, 12}, {12, 10, 14, 12}, {16, 10, 18, 12}, {20, 10, 22, 12}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workload w;
        // The pair is added directly instead of through openPair, because the parity of the image
        // width decides which pixels take the second halfword.
        w.addFramebufferPair(0x80000, 0, 2, static_cast<std::uint16_t>(c.imageWidth), 0x90000);
        w.currentFramebufferPair().addProjection(0, Projection::Rectangles);
        w.currentFramebufferPair().drawRect = pixels(0, 0, Width, Height);
        // Pixels 3..10 by 2..5, inclusive as fill rectangles are.
        DrawCall fill = rectangle(FixedPointRect(3 * 4, 2 * 4, 10 * 4 + 3, 5 * 4 + 3), FillCycle);
        fill.scissorRect = pixels(0, 0, c.imageWidth, Height);
        // The upper halfword is 0xF801, red, and the lower is 0x07C1, green. Two equal halves
        // would need no second clear.
        fill.fillColor = 0xF80107C1;
        w.addDrawCall(fill);
        renderer->resetFramebuffers(device.get(), false, 0.0f, varne::RenderMultisampling{});
        R::PassParameters p = parameters(w);
        p.nativeWidth = c.imageWidth;
        // At a scale of 2 each native pixel covers 2 by 2 target pixels, so a rectangle left in
        // native units by mistake would not match.
        p.resolutionScale[0] = p.resolutionScale[1] = 2.0f;
        p.scaledSize[0] = 2 * c.imageWidth;
        p.scaledSize[1] = 2 * Height;
        renderer->addFramebuffer(p);
        ASSERT_EQ(renderer->instances.size(), 2u);
        // Both clears belong to the one pass and in this order; the other way round, the first
        // colour would cover the second.
        EXPECT_EQ(renderer->pass(0).instances, (std::vector<std::uint32_t>{0, 1}));
        const R::Instance &first = renderer->instances[0], &second = renderer->instances[1];
        // The first clear uses its own single rectangle. A count of 0 is what tells it apart from
        // a clear that takes a run of entries from clearRectList.
        EXPECT_EQ(first.clearListCount, 0u);
        // Pixels 3 to 10 and 2 to 5 are inclusive, so the exclusive edges are 11 and 6. Doubled,
        // the rectangle runs from 6, 4 to 22, 12.
        const varne::RenderRect whole = first.clearRect();
        EXPECT_EQ((std::vector<std::int32_t>{whole.left, whole.top, whole.right, whole.bottom}),
                  (std::vector<std::int32_t>{6, 4, 22, 12}));
        EXPECT_FLOAT_EQ(first.clearValue().r, 1.0f);  // 0xF801
        EXPECT_FLOAT_EQ(second.clearValue().r, 0.0f);  // 0x07C1
        EXPECT_FLOAT_EQ(second.clearValue().g, 1.0f);
        // The count is asserted before the loop, which indexes clearRectList from this instance's
        // start and would otherwise read entries that are not its own.
        ASSERT_EQ(second.clearListCount, c.second.size());
        for (std::size_t i = 0; i < c.second.size(); ++i) {
            const varne::RenderRect &r = renderer->clearRectList[second.clearListStart + i];
            EXPECT_EQ((std::vector<std::int32_t>{r.left, r.top, r.right, r.bottom}),
                      (std::vector<std::int32_t>{c.second[i].left, c.second[i].top, c.second[i].right,
                                                 c.second[i].bottom}))
                << "rectangle " << i;
        }
    }
}

// The two ways of holding back draws differ. A limit leaves the later draws out altogether, while
// skipDrawing keeps every instance but with zero triangles, so the instance and index lists keep
// their full length.
TEST_F(FramebufferRendererTest, DrawCallLimitAndSkippedDrawing) {
    struct Case {
        const char *name;
        std::uint32_t maxDrawCalls;
        bool skipDrawing;
        std::size_t instances;
        std::uint32_t triangles;
    } cases[] = {{"no limit", 0xFFFFFFFFu, false, 3, 2}, {"limit 0", 0, false, 0, 0},
                 {"limit 2", 2, false, 2, 2},             {"skipped", 0xFFFFFFFFu, true, 3, 0}};
    // One workload serves all the cases; the pass takes it through a const pointer, and only the
    // renderer's lists are reset in between.
    Workload w;
    openPair(w, Projection::Rectangles);
    for (int i = 0; i < 3; ++i) w.addDrawCall(rectangle(pixels(10, 10, 50, 50)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        renderer->resetFramebuffers(device.get(), false, 0.0f, varne::RenderMultisampling{});
        R::PassParameters p = parameters(w);
        p.maxDrawCalls = c.maxDrawCalls;
        p.skipDrawing = c.skipDrawing;
        renderer->addFramebuffer(p);
        // The pass exists even at limit 0, where it holds no instances at all.
        ASSERT_EQ(renderer->passCount(), 1u);
        EXPECT_EQ(renderer->pass(0).instances.size(), c.instances);
        for (const R::Instance &inst : renderer->instances) {
            EXPECT_EQ(inst.type, R::Rectangle);
            EXPECT_EQ(inst.triangleCount, c.triangles);
        }
        // Every instance has its own entry in renderIndices, including those that draw no
        // triangles, so the two lists must stay the same length.
        EXPECT_EQ(renderer->renderIndices.size(), renderer->instances.size());
    }
}

// Checks how a screen rectangle becomes a scale and an offset in clip space. The rectangle is
// centred on the target, so that the offset contains only the half-pixel shift.
TEST_F(FramebufferRendererTest, RectangleTransformAndScissor) {
    Workload w;
    openPair(w, Projection::Rectangles);
    w.addDrawCall(rectangle(pixels(80, 60, 240, 180)));
    renderer->addFramebuffer(parameters(w));
    ASSERT_EQ(renderer->instances.size(), 1u);
    const R::Instance &inst = renderer->instances[0];
    // The unit square onto pixels 80..240 x 60..180 (y down on the device), half a pixel on.
    EXPECT_FLOAT_EQ(inst.screenScale[0], 0.5f);
    // The rectangle is 120 of 240 pixels high, hence 0.5, negated because y points down in the
    // rectangle and up in clip space.
    EXPECT_FLOAT_EQ(inst.screenScale[1], -0.5f);
    // The centre is pixel 160 of 320, which is 0 in clip space. A pixel is 2/320 wide there, so
    // half a pixel is 1/320.
    EXPECT_FLOAT_EQ(inst.screenOffset[0], 1.0f / Width);
    EXPECT_FLOAT_EQ(inst.screenOffset[1], 1.0f / Height);
    EXPECT_EQ(inst.scissor.right, std::int32_t(Width));
    EXPECT_EQ(inst.start, 0u);
}

TEST_F(FramebufferRendererTest, NoiseDitherRectanglesGetPostBlendDraws) {
    // Value 2 in the colour dither field, bits 6 and 7 of the other mode's high word, selects
    // noise. The last case below puts 1 there, another dither pattern, and must get no extra draw.
    constexpr std::uint64_t NoiseDither = std::uint64_t(2u << 6) << 32;
    struct Case {
        const char *name;
        std::uint64_t otherMode;
        // The two options as handed to the pass. The negative one only modifies a post-blend draw;
        // it does not ask for one by itself.
        bool postBlend, negative;
        std::uint8_t flags;
    } cases[] = {
        {"noise", NoiseDither, true, false, R::DitherPostBlend},
        {"noise, negative", NoiseDither, true, true, R::DitherPostBlend | R::DitherNegative},
        {"option off", NoiseDither, false, false, 0},
        {"depth compare", NoiseDither | 0x10, true, false, 0},
        {"no noise", std::uint64_t(1u << 6) << 32, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workload w;
        openPair(w, Projection::Rectangles);
        w.addDrawCall(rectangle(pixels(0, 0, 16, 16), c.otherMode));
        renderer->resetFramebuffers(device.get(), false, 0.0f, varne::RenderMultisampling{});
        R::PassParameters p = parameters(w);
        p.ditherNoisePostBlend = c.postBlend;
        p.ditherNoiseNegative = c.negative;
        renderer->addFramebuffer(p);
        ASSERT_EQ(renderer->instances.size(), 1u);
        // Only the two dither bits are compared, as an instance's flags can hold others too. The
        // depth compare row shows that bit 0x10 in the low word rules the post-blend draw out even
        // with noise selected.
        EXPECT_EQ(renderer->instances[0].flags & (R::DitherPostBlend | R::DitherNegative), c.flags);
    }
}

TEST_F(FramebufferRendererTest, PoolUploadsMergeDirtySlotsAndCutRawBytes) {
    // Where descriptor indexing is available the textures would be reached another way, so the
    // expectations below hold only for a device without it.
    ASSERT_FALSE(device->getCapabilities().descriptorIndexing) << "lavapipe binds textures per draw";
    Workload w;
    // The snapshot's slots keep pointers to these vectors, so they must outlive every recordFrame
    // below. Each slot gets 64 bytes, apart from the two resized next.
    std::vector<std::vector<std::uint8_t>> bytes(32, std::vector<std::uint8_t>(64, 0x22));
    // 5000 bytes is more than the 4096 a pool slot holds. The excess of 904 bytes must be dropped,
    // or it would run into slot 6.
    bytes[5].assign(5000, 0xAB);
    bytes[6].assign(100, 0x11);
    // The snapshot is filled directly here, taking the place of copyWorkloadLists and a real
    // texture cache.
    auto &snap = renderer->snapshot;
    snap.slots.resize(32);
    for (std::size_t s = 0; s < 32; ++s) snap.slots[s] = {1, nullptr, nullptr, &bytes[s], nullptr};
    snap.slotCount = 32;
    snap.version = 1;
    // Picks the pool's uploads out of all those of the last frame by their stride of one pool
    // slot. Their begin and end are therefore slot numbers, not bytes.
    const auto poolRequests = [&] {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        for (const auto &u : renderer->lastUploads)
            if (u.stride == R::TMEMPoolSlotBytes) out.emplace_back(u.begin, u.end);
        return out;
    };
    recordFrame(w);
    using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    EXPECT_EQ(poolRequests(), (Ranges{{0, 32}}));  // the first upload makes the whole pool
    const std::uint8_t *image = renderer->tmemPoolImage.data();
    // The last byte of slot 5 comes from its own data, and the first byte of slot 6 is still 0x11,
    // so the oversized entry was cut at the slot's end.
    EXPECT_EQ(image[5 * 4096 + 4095], 0xAB);
    EXPECT_EQ(image[6 * 4096], 0x11);
    // Slot 6 has 100 bytes, at offsets 0 to 99; from offset 100 on the slot is zero.
    EXPECT_EQ(image[6 * 4096 + 100], 0x00);

    // Slots 3 and 10 change: one copy; then 3 and 30: two.
    struct Step {
        // The two slots changed in the step. Slot 10 lies 6 past the end of [3, 4) and joins it,
        // while 30 lies 26 past and needs a copy of its own.
        std::uint32_t a, b;
        Ranges expected;
    } steps[] = {{3, 10, {{3, 11}}}, {3, 30, {{3, 4}, {30, 31}}}};
    std::uint64_t version = 1;
    for (const Step &step : steps) {
        // A changed slot is shown by a new stamp and a changed snapshot by a new version. Both
        // move together here; the final frame moves neither and must upload nothing.
        snap.slots[step.a].stamp++;
        snap.slots[step.b].stamp++;
        snap.version = ++version;
        recordFrame(w);
        EXPECT_EQ(poolRequests(), step.expected);
    }
    // Nothing changed: nothing copied.
    recordFrame(w);
    EXPECT_TRUE(poolRequests().empty());
}

TEST_F(FramebufferRendererTest, AnEmptyRawBytesSlotClearsItsPoolSlot) {
    // A cached texture whose TMEM bytes are gone (an empty vector, whose data() may be null)
    // leaves its pool slot zero rather than what the slot held before.
    Workload w;
    // Starts with real bytes in all four slots, so that zeros found later can only come from the
    // second upload.
    std::vector<std::vector<std::uint8_t>> bytes(4, std::vector<std::uint8_t>(64, 0x22));
    auto &snap = renderer->snapshot;
    snap.slots.resize(4);
    for (std::size_t s = 0; s < 4; ++s) snap.slots[s] = {1, nullptr, nullptr, &bytes[s], nullptr};
    snap.slotCount = 4;
    snap.version = 1;
    recordFrame(w);
    // Confirms that the slot held data before its bytes go away; without this the zero check
    // further down would prove nothing.
    ASSERT_EQ(renderer->tmemPoolImage[2 * R::TMEMPoolSlotBytes], 0x22);

    // Swapping with a temporary frees the storage, where clear() could keep the capacity and a
    // non-null data(). The vector object itself stays in place, so the slot's pointer to it is
    // still good.
    std::vector<std::uint8_t>().swap(bytes[2]);  // no storage at all
    std::vector<std::uint8_t>().swap(bytes[3]);
    snap.slots[2].stamp++;
    snap.slots[3].stamp++;
    snap.version = 2;
    recordFrame(w);
    const std::uint8_t *image = renderer->tmemPoolImage.data();
    for (std::size_t s = 2; s < 4; ++s) {
        const std::uint8_t *slot = image + s * R::TMEMPoolSlotBytes;
        // Every one of the slot's 4096 bytes has to be zero, not just the 64 that were in use
        // before.
        EXPECT_EQ(std::count(slot, slot + R::TMEMPoolSlotBytes, 0), std::ptrdiff_t(R::TMEMPoolSlotBytes)) << "slot " << s;
    }
    // Slot 1 kept its stamp, so its last data byte, at offset 63, must still be there.
    EXPECT_EQ(image[1 * R::TMEMPoolSlotBytes + 63], 0x22);  // the untouched slots keep their bytes
}

TEST_F(FramebufferRendererTest, TileCopiesTakeFreeSlotsOrNewOnes) {
    auto texture = device->createTexture(varne::RenderTextureDesc::Texture2D(64, 32, 1, varne::RenderFormat::R8G8B8A8_UNORM));
    // A copy 64 texels wide and 32 high that is scaled along S only. The tiles below ask for 32 by
    // 32, which makes the S scale 64 / 32 = 2 and leaves T at 1.
    TileCopyTexture copy;
    copy.texture = texture.get();
    copy.textureWidth = 64;
    copy.textureHeight = 32;
    copy.copyWidth = 64;
    copy.copyHeight = 32;
    copy.scaledS = true;
    copy.copyMode = 2;
    // Knows the id 77 alone; any other id gives null, which marks a tile whose copy does not
    // exist.
    const TileCopyLookup lookup = [&](std::uint64_t id) { return id == 77 ? &copy : nullptr; };

    std::vector<DrawCallTile> tiles(3);
    for (DrawCallTile &t : tiles) {
        t.valid = true;
        t.usesTileCopy = true;
        t.tileCopyWidth = 32;
        t.tileCopyHeight = 32;
        t.textureHash = 77;
    }
    tiles[1].textureHash = 78;  // not in the table
    std::vector<GPUTile> gpu(3);
    // A value nothing else would produce, so that an entry left alone can be told from one
    // rewritten with 0.
    gpu[1].textureIndex = 1234;
    gpu[0].flags = 0x100;
    // Five slots are in use or reserved and slot 2 among them is free. Free slots are used up
    // first, and only then does slotCount grow.
    renderer->snapshot.slotCount = 5;
    renderer->snapshot.freeSlots = {2};
    renderer->resolveTileCopyTextures(tiles, gpu, lookup, nullptr, 1);

    EXPECT_EQ(gpu[0].textureIndex, 2u);  // the free slot
    EXPECT_EQ(gpu[2].textureIndex, 5u);  // then a new one
    EXPECT_EQ(renderer->snapshot.slotCount, 6u);
    // Tile 1 asks for a copy that the lookup does not have, so its entry is skipped and takes no
    // slot; that is why tile 2 gets 5 and not 6.
    EXPECT_EQ(gpu[1].textureIndex, 1234u);  // unchanged without a copy
    EXPECT_FLOAT_EQ(gpu[0].tcScale[0], 2.0f);
    EXPECT_FLOAT_EQ(gpu[0].ulScale[0], 2.0f);
    EXPECT_FLOAT_EQ(gpu[0].ulScale[1], 1.0f);  // T is not scaled
    EXPECT_FLOAT_EQ(gpu[0].textureDimensions[0], 64.0f);
    // 2 ^ 7 is 5, so the flags end up as 0x105. The bit 0x100 set beforehand must survive, as
    // resolving merges its flags into those already there.
    EXPECT_EQ(gpu[0].flags, 0x100u | (2u ^ 7u));
    // Tiles 0 and 2 use the same copy, yet each has its own slot, binding and barrier entry:
    // resolving works per tile and does not merge equal ids.
    ASSERT_EQ(renderer->tileCopyBindings.size(), 2u);
    EXPECT_EQ(renderer->tileCopyBarriers.size(), 2u);

    // Without a copy the cache is asked; no cache gives slot 0 and no replacement.
    std::vector<DrawCallTile> plain(1);
    plain[0].valid = true;
    std::vector<GPUTile> plainGpu(1);
    // Bits 0x40 and 0x8 must be kept, while bit 0x1 is expected to be cleared when no texture is
    // found: 0x49 becomes 0x48.
    plainGpu[0].flags = 0x40 | 0x8 | 0x1;
    renderer->resolveTileCopyTextures(plain, plainGpu, lookup, nullptr, 1);
    EXPECT_EQ(plainGpu[0].textureIndex, 0u);
    EXPECT_EQ(plainGpu[0].flags, 0x40u | 0x8u);
}

TEST_F(FramebufferRendererTest, CacheTexturesReachTheGPUTilesThePoolAndTheTileSets) {
    // Both workers are declared outside the inner scope, so the cache that holds pointers to them
    // is destroyed first.
    RenderWorker direct(device.get(), "Texture Direct", varne::RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", varne::RenderCommandListType::COPY);
    {
        TextureCache cache(&direct, &copy, 1, library.get());
        // An 8-bit format with one 8-byte word per line, so an 8 by 8 texture takes all 64 bytes
        // and an 8 by 4 one takes 32.
        RDP::Tile tile;
        tile.fmt = 4;
        tile.siz = 1;
        tile.line = 1;
        const std::vector<std::uint8_t> bytes(64, 0x5A);
        cache.queueTextureUpload(0x100, 0, bytes.data(), bytes.size(), 8, 8, 0, tile, false);  // raw only
        cache.queueTextureUpload(0x200, 0, bytes.data(), bytes.size(), 8, 4, 0, tile, true);   // decoded
        // Uploads are queued and finish later; the snapshot taken below would not be sure to hold
        // both textures without this wait.
        cache.waitForUploads();
        // The lock is held for as long as the renderer may refer to the cache's textures, and is
        // released only after the renderer has been destroyed at the end of the scope.
        cache.incrementLock();

        // Takes the snapshot of the cache's slots. It has to come before resolving, so that the
        // tile indices and the pool are based on the same list.
        renderer->copyWorkloadLists(&cache);
        ASSERT_EQ(renderer->snapshot.slotCount, 2u);
        std::vector<DrawCallTile> tiles(2);
        tiles[0].valid = tiles[1].valid = true;
        tiles[0].textureHash = 0x100;
        tiles[1].textureHash = 0x200;
        std::vector<GPUTile> gpu(2);
        renderer->resolveTileCopyTextures(tiles, gpu, {}, &cache, 0);
        EXPECT_NE(gpu[0].textureIndex, gpu[1].textureIndex);
        EXPECT_FLOAT_EQ(gpu[1].textureDimensions[0], 8.0f);
        EXPECT_FLOAT_EQ(gpu[1].textureDimensions[1], 4.0f);
        EXPECT_EQ(gpu[1].flags & 2u, 0u);  // no replacement

        // Two draws of the decoded texture and one of the raw one.
        Workload w;
        openPair(w, Projection::Rectangles);
        // Tile 1, the decoded texture, is drawn twice and tile 0, the raw one, last. Draws 0 and 1
        // should therefore agree in their bindings and draw 2 should differ.
        for (std::uint32_t t : {1u, 1u, 0u}) {
            DrawCall dc = rectangle(pixels(0, 0, 16, 16));
            dc.tileIndex = t;
            dc.tileCount = 1;
            w.addDrawCall(dc);
        }
        for (const GPUTile &g : gpu) {
            RawRecord<64> record;
            // The workload stores GPU tiles as raw 64-byte records, so each resolved tile is
            // copied in byte by byte. A GPUTile must not be larger than the record.
            std::memcpy(record.bytes.data(), &g, sizeof(g));
            w.drawData_.tileGPURecords.push_back(record);
        }
        renderer->addFramebuffer(parameters(w));
        recordFrame(w);
        // The slot is taken from the resolved tile rather than assumed, since the order in which
        // the cache hands out slots is not fixed here.
        const std::uint8_t *rawSlot = renderer->tmemPoolImage.data() + std::size_t(gpu[0].textureIndex) * 4096;
        EXPECT_EQ(rawSlot[0], 0x5A);  // the raw bytes went to the pool
        EXPECT_EQ(rawSlot[63], 0x5A);
        // The texture has 64 bytes, so the first byte after them must be zero.
        EXPECT_EQ(rawSlot[64], 0x00);
        // One set holds both textures; the draws of the decoded one share its binding.
        EXPECT_EQ(renderer->tileSetsUsed, 1u);
        EXPECT_EQ(renderer->instanceTileSets[0], renderer->instanceTileSets[1]);
        EXPECT_EQ(renderer->instanceTileSets[0], renderer->instanceTileSets[2]);
        // The low three bits of an instance's bindings are the binding index of its tile slot 0,
        // enough for eight bindings in a set.
        EXPECT_EQ(renderer->instanceTileBindings[0] & 7u, renderer->instanceTileBindings[1] & 7u);
        EXPECT_NE(renderer->instanceTileBindings[0] & 7u, renderer->instanceTileBindings[2] & 7u);
        // The renderer goes before the lock is released and before the cache leaves its scope,
        // because its snapshot and tile sets refer to the cache's textures.
        renderer.reset();
        cache.decrementLock();
    }
}

// Two draws that agree in texture and sampler must share a binding as well as a set. A different
// sampler on the same texture counts as a different binding, since the two are bound together.
TEST_F(FramebufferRendererTest, DrawsWithTheSameTexturesAndSamplersShareATileSet) {
    Workload w;
    openPair(w, Projection::Rectangles);
    for (int i = 0; i < 3; ++i) {
        DrawCall dc = rectangle(pixels(0, 0, 16, 16));
        dc.tileIndex = 0;
        dc.tileCount = 1;
        w.addDrawCall(dc);
    }
    // The third draw samples tile 0 with another sampler.
    w.flushed.records.shaderDescriptions.resize(3);
    // Sampler 4 for tile 0, placed at bit 19. The other two descriptions keep the flags that
    // resize gave them.
    w.flushed.records.shaderDescriptions[2].flags = 4u << 19;
    renderer->addFramebuffer(parameters(w));
    recordFrame(w);
    // The third draw's tile 0 takes a binding of its own (with its sampler) in the same set.
    EXPECT_EQ(renderer->tileSetsUsed, 1u);
    // The sizes are asserted first because the checks below index both lists by draw.
    ASSERT_EQ(renderer->instanceTileSets.size(), 3u);
    ASSERT_EQ(renderer->instanceTileBindings.size(), 3u);
    EXPECT_EQ(renderer->instanceTileSets[0], renderer->instanceTileSets[1]);
    EXPECT_EQ(renderer->instanceTileSets[0], renderer->instanceTileSets[2]);
    // The whole packed value is compared here, so the bindings of all the tile slots agree, not
    // only that of slot 0.
    EXPECT_EQ(renderer->instanceTileBindings[0], renderer->instanceTileBindings[1]);
    EXPECT_NE(renderer->instanceTileBindings[0] & 7u, renderer->instanceTileBindings[2] & 7u);
}

// Draws fill one tile set in their order, each new texture (here: tile 0 with another sampler)
// taking the next free binding, and a new set starts only when a draw finds no binding left:
// binding a set again in the middle of a pass makes some drivers render what came before.
struct TileSetPackingCase {
    // Used both as the printed value of the parameter and as the suffix of the test's name, which
    // googletest limits to letters, digits and underscores.
    const char *name;
    // Tile 0 has the same texture in every draw, so a different sampler index is what makes it
    // count as another texture for the packing.
    std::vector<std::uint32_t> samplers;  // per draw: the sampler index of its tile 0
    std::vector<std::uint32_t> sets;      // per draw: the tile set it draws with
    std::uint32_t setsUsed;
};

// Found by googletest through argument lookup. Without it a failing case would be printed as a
// dump of the struct's bytes.
void PrintTo(const TileSetPackingCase &c, std::ostream *os) { *os << c.name; }

class TileSetPacking : public FramebufferRendererTest, public ::testing::WithParamInterface<TileSetPackingCase> {};

TEST_P(TileSetPacking, DrawsShareSetsUntilTheBindingsRunOut) {
    const TileSetPackingCase &c = GetParam();
    Workload w;
    openPair(w, Projection::Rectangles);
    // One shader description per draw; the loop sets the flags of entry i for draw i, so the list
    // must be full-sized beforehand.
    w.flushed.records.shaderDescriptions.resize(c.samplers.size());
    for (std::size_t i = 0; i < c.samplers.size(); ++i) {
        DrawCall dc = rectangle(pixels(0, 0, 16, 16));
        dc.tileIndex = 0;
        dc.tileCount = 1;
        w.addDrawCall(dc);
        w.flushed.records.shaderDescriptions[i].flags = c.samplers[i] << 19;
    }
    renderer->addFramebuffer(parameters(w));
    recordFrame(w);
    EXPECT_EQ(renderer->tileSetsUsed, c.setsUsed);
    ASSERT_EQ(renderer->instanceTileSets.size(), c.samplers.size());
    for (std::size_t i = 0; i < c.samplers.size(); ++i) {
        EXPECT_EQ(renderer->instanceTileSets[i], c.sets[i]) << "draw " << i;
        // Slots 1 to 7 name no texture: every draw of a set reads the same (dummy) binding there.
        for (std::size_t j = 0; j < i; ++j) {
            // Binding numbers mean something only within one set, so draws that use different sets
            // are not compared.
            if (c.sets[j] != c.sets[i]) continue;
            const std::uint32_t a = renderer->instanceTileBindings[i], b = renderer->instanceTileBindings[j];
            // Shifting by 3 drops the binding of slot 0 and leaves those of slots 1 to 7, which
            // all point at the dummy.
            EXPECT_EQ(a >> 3, b >> 3) << "draws " << j << " and " << i;
            // Checked both ways: equal samplers must share a binding, and different ones must not,
            // or a draw would sample with another draw's sampler.
            if (c.samplers[i] == c.samplers[j]) EXPECT_EQ(a & 7u, b & 7u) << "draws " << j << " and " << i;
            else EXPECT_NE(a & 7u, b & 7u) << "draws " << j << " and " << i;
        }
    }
}

// A set has eight bindings, one of them taken by the dummy, which leaves seven textures. In the
// third case samplers 1 to 7 fill set 0 and 8 opens set 1. The last draw, with sampler 1 again,
// also goes into set 1: it takes a new binding there rather than returning to set 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TileSetPacking,
    ::testing::Values(
        TileSetPackingCase{"ThreeTexturesTakenInTurn", {1, 2, 3, 1, 2, 3, 1, 2, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        TileSetPackingCase{"SevenTexturesAndTheDummyFillOneSet", {1, 2, 3, 4, 5, 6, 7, 1}, {0, 0, 0, 0, 0, 0, 0, 0}, 1},
        TileSetPackingCase{"TheEighthTextureOpensTheNextSet", {1, 2, 3, 4, 5, 6, 7, 8, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 1}, 2},
        TileSetPackingCase{"OneTextureOneSet", {4, 4, 4}, {0, 0, 0}, 1}),
    [](const ::testing::TestParamInfo<TileSetPackingCase> &info) { return std::string(info.param.name); });

TEST_F(FramebufferRendererTest, DecalDepthWritingAndDitherDrawsRecordCleanly) {
    // Done before the raster shader cache is built, and again in the other tests that draw through
    // real pipelines.
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), varne::RenderMultisampling{});
    const auto cache = readyRasterShaders(library.get(), 1, 2);

    Workload w;
    openPair(w, Projection::Rectangles);
    // In the low word 0x10 compares depth, 0x20 writes it, and 3 at bit 10 is the decal depth
    // mode. The decal therefore compares without writing, and the noise draw does neither, which
    // allows its post-blend draw.
    const std::uint64_t decal = (3u << 10) | 0x10u, depthWrite = 0x30u, noise = std::uint64_t(2u << 6) << 32;
    for (std::uint64_t mode : {depthWrite, decal, depthWrite, decal, noise}) {
        // Each rectangle starts 8 pixels further right than the one before, at 0, 8, 16, 24 and
        // 32, and all end at 100, so every decal overlaps the depth written before it.
        w.addDrawCall(rectangle(pixels(8 * std::int32_t(w.drawCallCount()), 0, 100, 100), mode));
        // Two triangles covering the whole clip square: corners 0, 1, 2 and then 3, 4, 5, with
        // vertices 1 and 4, and 2 and 5, on the shared diagonal. All lie at depth 0.5, so the
        // decals are coplanar with the surfaces.
        for (int v = 0; v < 6; ++v) {
            const float x = (v == 1 || v == 3 || v == 4) ? 1.0f : -1.0f, y = (v < 2 || v == 4) ? 1.0f : -1.0f;
            w.drawData_.rdpPositions.insert(w.drawData_.rdpPositions.end(), {x, y, 0.5f, 1.0f});
            w.drawData_.rdpTexcoords.insert(w.drawData_.rdpTexcoords.end(), {0.0f, 0.0f});
            w.drawData_.rdpColors.insert(w.drawData_.rdpColors.end(), {1.0f, 0.0f, 0.0f, 1.0f});
        }
    }
    R::PassParameters p = parameters(w);
    p.rasterShaderCache = cache.get();
    p.ubershadersOnly = true;
    p.ditherNoisePostBlend = true;  // the last rectangle is drawn again with the post-blend pipelines
    renderer->addFramebuffer(p);
    ASSERT_EQ(renderer->instances.size(), 5u);
    EXPECT_EQ(renderer->instances[4].flags & R::DitherPostBlend, R::DitherPostBlend);
    for (std::uint32_t i = 0; i < 5; ++i) {
        // Each rectangle added six vertices, so draw i starts at vertex 6 * i. The vertex data
        // must be appended in draw order for this to hold.
        EXPECT_EQ(renderer->instances[i].start, 6 * i);
        EXPECT_NE(renderer->instances[i].pipeline, nullptr);
    }
    // Each decal after a depth write takes a fresh copy of depth to read; the validation layer
    // checks every layout and every hazard between the copies and the draws.
    recordFrame(w);
    // The instances point at pipelines from the local shader cache, so the renderer is destroyed
    // before that cache leaves scope.
    renderer.reset();
}

// Decals that compare depth read a copy of it taken outside the render pass. A decal waits for
// its copy while the draws after it touch none of its pixels, so decals on separate surfaces
// share one copy; a draw over a waiting decal has it drawn first. Each case lists rectangles in
// draw order (pixels, their depth mode) and what the picture shows: the decals (green) on the
// surfaces that wrote depth under them (red) wherever the console would draw them.
struct DecalCopyCase {
    const char *name;
    struct Draw {
        std::int32_t left, top, right, bottom;
        // The order matters: the value is used as an index into the table of depth modes in the
        // test body.
        enum Kind { Surface, Decal, Over } kind;  // Over: writes depth without comparing
    };
    std::vector<Draw> draws;
    // How many times the depth target is to be copied for the decals, compared with the renderer's
    // own counter after the frame.
    std::uint32_t copies;
    struct Probe {
        std::uint32_t x, y;
        // True where the decal must show. False means that red must show, not merely that green is
        // absent, so a probe has to lie on something drawn.
        bool green;
    };
    std::vector<Probe> probes;
};
void PrintTo(const DecalCopyCase &c, std::ostream *os) { *os << c.name; }
class DecalCopyTest : public FramebufferRendererTest, public ::testing::WithParamInterface<DecalCopyCase> {};

TEST_P(DecalCopyTest, DecalsShareACopyUntilADrawTouchesThem) {
    const DecalCopyCase &c = GetParam();
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), varne::RenderMultisampling{});
    const auto cache = readyRasterShaders(library.get(), 1, 2);
    // (0 - 0) * 0 + shade, in both cycles, as the RDP's combine mux holds it.
    constexpr std::uint32_t A = 15, B = 15, C = 31, D = 4, Aa = 7, Ba = 7, Ca = 7, Da = 4;
    // The first-cycle inputs occupy the upper fields and the second-cycle ones repeat the same
    // choice. Selecting zero for A, B and C leaves D, the shade colour, so the picture shows the
    // vertex colours unchanged.
    const std::uint32_t high = (A << 20) | (C << 15) | (Aa << 12) | (Ca << 9) | (A << 5) | C;
    const std::uint32_t low = (B << 28) | (B << 24) | (Aa << 21) | (Ca << 18) | (D << 15) | (Ba << 12) | (Da << 9) |
                              (D << 6) | (Ba << 3) | Da;
    // The first command word goes into the lower 32 bits here, the reverse of otherMode, where the
    // high word is in the upper half.
    const std::uint64_t shadeOnly = std::uint64_t(high) | (std::uint64_t(low) << 32);
    // Decal compare; compare and update; update only.
    const std::uint64_t modes[3] = {0x30u, (3u << 10) | 0x10u, 0x20u};

    Workload w;
    openPair(w, Projection::Rectangles);
    for (const DecalCopyCase::Draw &d : c.draws) {
        const bool decal = d.kind == DecalCopyCase::Draw::Decal;
        // The kind picks the mode: Surface takes 0x30, compare and update; Decal takes the decal
        // mode with compare alone; Over takes 0x20, which writes depth without a test and so
        // always covers what is below.
        DrawCall dc = rectangle(pixels(d.left, d.top, d.right, d.bottom), modes[d.kind]);
        dc.combine = shadeOnly;
        w.addDrawCall(dc);
        // The same full square at depth 0.5 as in the previous test, so decals, surfaces and
        // covering draws are all coplanar, and only the depth mode decides what shows.
        for (int v = 0; v < 6; ++v) {
            const float x = (v == 1 || v == 3 || v == 4) ? 1.0f : -1.0f, y = (v < 2 || v == 4) ? 1.0f : -1.0f;
            w.drawData_.rdpPositions.insert(w.drawData_.rdpPositions.end(), {x, y, 0.5f, 1.0f});
            w.drawData_.rdpTexcoords.insert(w.drawData_.rdpTexcoords.end(), {0.0f, 0.0f});
            w.drawData_.rdpColors.insert(w.drawData_.rdpColors.end(),
                                         {decal ? 0.0f : 1.0f, decal ? 1.0f : 0.0f, 0.0f, 1.0f});
        }
    }
    {
        // Depth starts cleared to the far plane, the picture black.
        RenderWorkerExecution execution(worker.get());
        // Cleared in an execution of its own before the frame. The probes read colours, and decals
        // are judged against the stored depth, so neither target may start with undefined
        // contents.
        color->clearColorTarget(worker.get());
        depth->clearDepthTarget(worker.get());
    }
    R::PassParameters p = parameters(w);
    p.rasterShaderCache = cache.get();
    p.ubershadersOnly = true;
    renderer->addFramebuffer(p);
    recordFrame(w);
    // The picture alone would also be right with one copy per decal; the counter is what shows
    // that waiting decals were grouped.
    EXPECT_EQ(renderer->decalDepthCopies, c.copies);
    const auto px = readTexture(color->texture.get(), RenderTarget::colorBufferFormat(false), Width, Height, 4);
    for (const DecalCopyCase::Probe &probe : c.probes) {
        const std::uint8_t *at = &px[(probe.y * Width + probe.x) * 4];
        // 128 is a threshold halfway up the 8-bit range. Both channels are checked, so a pixel
        // still black fails whichever colour was expected.
        EXPECT_EQ(at[1] > 128, probe.green) << probe.x << "," << probe.y;
        EXPECT_EQ(at[0] > 128, !probe.green) << probe.x << "," << probe.y;
    }
    renderer.reset();
}

// Short names that keep each row of the table below on one line.
constexpr auto S = DecalCopyCase::Draw::Surface, D = DecalCopyCase::Draw::Decal, O = DecalCopyCase::Draw::Over;
// In the first case the second surface, from x = 60, does not touch the decal waiting at 20 to 40,
// so both decals use one copy. In the second the rectangle at 25 to 35 does overlap it: the decal
// is drawn first with its copy, and the later decal needs another, making 2. In the third the
// decal still costs a copy although no surface lies under it.
INSTANTIATE_TEST_SUITE_P(
    Table, DecalCopyTest,
    ::testing::Values(
        DecalCopyCase{"DecalsOnSeparateSurfacesShareOneCopy",
                      {{10, 10, 50, 50, S}, {20, 20, 40, 40, D}, {60, 10, 100, 50, S}, {70, 20, 90, 40, D}},
                      1,
                      {{30, 30, true}, {80, 30, true}, {12, 12, false}, {62, 12, false}}},
        DecalCopyCase{"ASurfaceDrawnOverAWaitingDecalComesAfterIt",
                      {{10, 10, 50, 50, S}, {20, 20, 40, 40, D}, {25, 25, 35, 35, O}, {60, 10, 100, 50, S},
                       {70, 20, 90, 40, D}},
                      2,
                      {{22, 22, true}, {30, 30, false}, {80, 30, true}}},
        DecalCopyCase{"ADecalWithoutASurfaceUnderItIsNotDrawn",
                      {{10, 10, 50, 50, S}, {120, 20, 140, 40, D}},
                      1,
                      {{12, 12, false}}}),
    [](const ::testing::TestParamInfo<DecalCopyCase> &info) { return std::string(info.param.name); });

// A vertex depth test opens a group, the draws inside it are filtered by a compute pass, and a
// closing call ends it. The checks follow one triangle through that path, from the source indices
// to the indexed draw that reads the compute output.
TEST_F(FramebufferRendererTest, DepthTestGroupRunsItsComputePassAndDrawsFromItsOutput) {
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), varne::RenderMultisampling{});
    const auto cache = readyRasterShaders(library.get(), 1, 2);

    Workload w;
    openPair(w, Projection::Perspective);
    WorkloadDrawData &d = w.drawData_;
    // Half the target's size as both scale and centre, 160 and 120, which maps -1 to 1 onto the
    // full 320 by 240.
    d.viewports[0].scale[0] = d.viewports[0].translate[0] = 160;
    d.viewports[0].scale[1] = d.viewports[0].translate[1] = 120;
    d.worldIndices.assign(3, 0);
    // Two triangles over the same three vertices. The first three indices belong to the opening
    // call and the next three to the draw inside the group.
    d.triIndices = {0, 1, 2, 0, 1, 2};
    d.indexCount = 6;
    DrawCall open, draw, close;
    for (DrawCall *dc : {&open, &draw, &close}) {
        dc->scissorRect = pixels(0, 0, Width, Height);
        dc->triangleCount = 1;
    }
    // Mode 1 opens the group and names vertex 2 as the one whose depth is tested; mode 2, on the
    // last call, closes it. The closing call has no triangles of its own.
    open.vertexTestZMode = 1;
    open.vertexTestZIndex = 2;
    close.vertexTestZMode = 2;
    close.triangleCount = 0;
    w.addDrawCall(open);
    w.addDrawCall(draw);
    w.addDrawCall(close);

    BufferUploader streams(device.get());
    // The counts are recorded first, then the streams are uploaded and the output buffers grown,
    // all before addFramebuffer and the commands that use those buffers.
    d.recordCounts();
    d.uploadStreams(worker.get(), &streams);
    d.growOutputBuffers(device.get());
    R::PassParameters p = parameters(w);
    p.rasterShaderCache = cache.get();
    p.ubershadersOnly = true;
    renderer->addFramebuffer(p);
    ASSERT_EQ(renderer->instances.size(), 3u);
    EXPECT_EQ(renderer->instances[0].type, R::VertexTestZ);
    // The payload is raw bytes inside the instance, so it is copied into a properly typed struct
    // instead of being read through a cast pointer.
    RSPVertexTestZCB cb;
    std::memcpy(&cb, renderer->instances[0].payload, sizeof(cb));
    EXPECT_EQ(cb.vertexIndex, 2u);
    // The group's indices start after the opening call's single triangle, at 1 * 3 = 3, and its
    // one draw supplies 3 of them.
    EXPECT_EQ(cb.srcIndexStart, 3u);
    EXPECT_EQ(cb.indexCount, 3u);
    EXPECT_EQ(renderer->instances[1].type, R::IndexedTriangles);
    EXPECT_EQ(renderer->instances[1].flags & R::FromTestIndices, R::FromTestIndices);
    // The compute pass writes its output from index 0, so the draw starts there and not at its
    // place 3 in the source indices.
    EXPECT_EQ(renderer->instances[1].start, 0u);
    // The closing call still takes an instance, as a marker that draws nothing, so instances keep
    // matching the draw calls one to one.
    EXPECT_EQ(renderer->instances[2].type, R::Marker);
    {
        RenderWorkerExecution execution(worker.get());
        renderer->upload(worker.get(), w);
        // The workload's vertex streams were queued on a separate uploader, which is passed in so
        // that its copies are recorded ahead of the compute pass and the draw.
        BufferUploader *uploaders[] = {&streams};
        renderer->recordUploadCommands(worker.get(), uploaders, {}, nullptr);
        renderer->recordFramebuffer(worker->commandList.get(), 0);
        ASSERT_TRUE(renderer->waitForUploaders());
    }
    renderer.reset();
    // Once the renderer is gone, the workload's GPU buffers are released explicitly, while the
    // device is still alive.
    for (BufferPair &pair : d.gpuSlots) pair = BufferPair{};
    for (OutputBuffer &out : d.outputs) out = OutputBuffer{};
}

}  // namespace
}  // namespace QX64::testing
