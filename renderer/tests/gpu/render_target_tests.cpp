// Render targets, the target manager, the binding cache and the texture pool on lavapipe.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/shader_library.hpp"

namespace QX64::testing {
namespace {

using varne::RenderFormat;
using varne::RenderTextureLayout;

// Each expected value is width, height and misfit. Both sides are rounded and then kept within 1
// and 16384: 320 at 0.001 is 0.32, which rounds to 0 and is raised to 1, while 320 at 100 is 32000
// and is cut to 16384. An empty size also gives 1 x 1. With equal scales the misfit is 0 in these
// cases.
TEST(RenderTargetSizes, ScaledSizeIsClampedAndMisfitFollowsTheVerticalScale) {
    struct Case {
        uint32_t width, height;
        float sx, sy;
        ScaledSize expected;
    };
    const std::vector<Case> cases = {
        {320, 240, 1.0f, 1.0f, {320, 240, 0}},
        {320, 240, 3.0f, 3.0f, {960, 720, 0}},
        {320, 240, 0.001f, 0.001f, {1, 1, 0}},
        {320, 240, 100.0f, 100.0f, {16384, 16384, 0}},
        {0, 0, 2.0f, 2.0f, {1, 1, 0}},
        // 321 at 1.5 rounds half away from zero to 482 (481.5).
        {321, 100, 1.5f, 1.5f, {482, 150, 0}},
        // Width at sx 4 is 1280, at sy 2 it is 640: |1280 - 640| / 2 = 320, 320 mod 2 = 0.
        {320, 240, 4.0f, 2.0f, {1280, 480, 0}},
        // 323 x 4 = 1292, 323 x 3 = 969: 323 / 2 = 161, 161 mod 3 = 2, misfit (3 - 2) mod 3 = 1.
        {323, 240, 4.0f, 3.0f, {1292, 720, 1}},
    };
    for (const Case &c : cases) {
        const ScaledSize s = RenderTarget::computeScaledSize(c.width, c.height, ResolutionScale{c.sx, c.sy});
        EXPECT_EQ(s.width, c.expected.width) << c.width << " x " << c.sx;
        EXPECT_EQ(s.height, c.expected.height) << c.height << " x " << c.sy;
        EXPECT_EQ(s.misfit, c.expected.misfit) << c.width << " " << c.sx << " " << c.sy;
    }
}

// The horizontal scale is nudged so that the scaled width comes out even. 320 at 1.5 is 480,
// already even, so the scale is kept; 321 at 1.0 is odd, so x becomes 322 / 321 and the width 322.
// The vertical scale is left as it was.
TEST(RenderTargetSizes, EvenResolutionScale) {
    EXPECT_FLOAT_EQ(RenderTarget::evenResolutionScale({1.5f, 2.0f}, 320).x, 1.5f);
    const ResolutionScale odd = RenderTarget::evenResolutionScale({1.0f, 1.0f}, 321);
    EXPECT_FLOAT_EQ(odd.x, 322.0f / 321.0f);
    EXPECT_FLOAT_EQ(odd.y, 1.0f);
}

// A key counts as null as soon as its second argument or its usage (the fourth) is zero, even when
// the address is set.
TEST(RenderTargetKeys, NullKeysAndPoolRounding) {
    EXPECT_TRUE(RenderTargetKey(0x100000, 0, 2, 1).isNull());
    EXPECT_TRUE(RenderTargetKey(0x100000, 320, 2, 0).isNull());
    EXPECT_FALSE(RenderTargetKey(0x100000, 320, 2, 1).isNull());
    // The pairs cover zero, which stays zero, an exact multiple of 32, which is kept, and values
    // just above a multiple, which go to the next one: 33 gives 64 and 237 gives 256.
    for (auto [in, out] : {std::pair{0u, 0u}, {1u, 32u}, {32u, 32u}, {33u, 64u}, {237u, 256u}}) {
        EXPECT_EQ(RenderTexturePool::roundUp32(in), out) << in;
    }
    // The strides are in bytes per vertex. Slot 1's 8 bytes are the size of one R32G32_FLOAT pair,
    // so a change to an element's format has to be matched in the stride of the slot it reads.
    const auto &layout = rasterInputLayout();
    EXPECT_EQ(layout.slots[0].stride, 16u);
    EXPECT_EQ(layout.slots[1].stride, 8u);
    EXPECT_EQ(layout.slots[2].stride, 16u);
    EXPECT_STREQ(layout.elements[1].semanticName, "TEXCOORD");
    EXPECT_EQ(layout.elements[1].format, RenderFormat::R32G32_FLOAT);
    EXPECT_EQ(layout.elements[2].location, 2u);
}

// Gives each test a fresh shader library on top of the device from GpuTest, with helpers to make a
// filled target and read it back. The sample count comes from the virtual multisampling(), so a
// derived fixture changes the library and the helper's targets together.
class TargetTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the set-up would go on to use a device that may not exist.
        if (HasFatalFailure()) return;
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling());
    }
    void TearDown() override {
        // The library was made from the device, so it is released before the base fixture tears
        // down its own objects, in the reverse of the set-up order.
        library.reset();
        GpuTest::TearDown();
    }
    virtual varne::RenderMultisampling multisampling() const { return {}; }

    // A colour target of w x h cleared to `color`.
    std::unique_ptr<RenderTarget> coloredTarget(uint32_t address, uint32_t w, uint32_t h, varne::RenderColor color) {
        auto target = std::make_unique<RenderTarget>(address, RenderTarget::ColorUsage, multisampling(), false);
        RenderWorkerExecution execution(worker.get());
        target->resize(worker.get(), w, h);
        // This clear has to come first: the raw clearColor after it sets no barrier and no
        // framebuffer of its own, and draws on what this call left bound. It also marks the target
        // as written, which the raw clear would not do.
        target->clearColorTarget(worker.get());
        worker->commandList->clearColor(0, color);
        return target;
    }

    // Reads four bytes per pixel from the resolved view. With one sample that is the target's own
    // texture; a multisampled target must have been through resolveTarget first, or the bytes are
    // not those last drawn.
    std::vector<uint8_t> pixels(RenderTarget &target) {
        return readTexture(target.getResolvedTexture(), target.format, target.width, target.height, 4);
    }

    std::unique_ptr<ShaderLibrary> library;
};

TEST_F(TargetTest, ResizeOnlyGrows) {
    RenderTarget target(0x200000, RenderTarget::ColorUsage, {}, false);
    RenderTarget depth(0x200000, RenderTarget::DepthUsage, {}, true);
    EXPECT_TRUE(target.isEmpty());
    // The execution is ended before the targets go.
    RenderWorkerExecution execution(worker.get());
    EXPECT_TRUE(target.resize(worker.get(), 320, 240));
    EXPECT_FALSE(target.isEmpty());
    EXPECT_EQ(target.format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(target.generation, 1u);
    // The texture's address is kept to show that a request that already fits makes no new texture,
    // rather than one of the same size.
    const varne::RenderTexture *texture = target.texture.get();
    EXPECT_FALSE(target.resize(worker.get(), 320, 240));
    EXPECT_FALSE(target.resize(worker.get(), 100, 100));
    EXPECT_EQ(target.texture.get(), texture);
    EXPECT_EQ(target.generation, 1u);
    // Each side grows on its own: asking for 10 x 480 on a 320 x 240 target gives 320 x 480. The
    // generation goes up with each new texture, so holders of framebuffers can tell that theirs is
    // stale.
    EXPECT_TRUE(target.resize(worker.get(), 10, 480));
    EXPECT_EQ(target.width, 320u);
    EXPECT_EQ(target.height, 480u);
    EXPECT_EQ(target.generation, 2u);
    // One sample: no resolved copy, and resolving does nothing.
    EXPECT_EQ(target.resolvedTexture, nullptr);
    EXPECT_EQ(target.getResolvedTexture(), target.texture.get());
    target.markResolveNeeded();
    target.resolveTarget(worker.get(), library.get());
    EXPECT_TRUE(target.resolveNeeded);

    // The depth target was made with the HDR flag set, and its format is D32_FLOAT all the same.
    depth.resize(worker.get(), 64, 32);
    EXPECT_EQ(depth.format, RenderFormat::D32_FLOAT);
    depth.clearDepthTarget(worker.get());
    EXPECT_NE(depth.dummyTexture, nullptr);
    EXPECT_TRUE(depth.resolveNeeded);
}

TEST_F(TargetTest, ClearAndResolveFromAnotherTarget) {
    auto source = coloredTarget(1, 16, 8, {1.0f, 0.0f, 0.0f, 1.0f});
    // Values unlike a new target's defaults, so that the checks below can tell that the resolve
    // carries the scale, the downsample multiplier and the misalignment over with the pixels.
    source->resolutionScale = {2.0f, 2.0f};
    source->downsampleMultiplier = 2;
    source->misalignX = 1;
    source->invMisalignX = 1;
    // Narrower but taller than the source, so neither contains the other and the copy must take
    // the smaller of each side: min(16, 8) by min(8, 16), which is 8 x 8.
    auto destination = coloredTarget(2, 8, 16, {0.0f, 0.0f, 1.0f, 1.0f});
    {
        RenderWorkerExecution execution(worker.get());
        destination->resolveFromTarget(worker.get(), source.get(), library.get());
    }
    EXPECT_FLOAT_EQ(destination->resolutionScale.x, 2.0f);
    EXPECT_EQ(destination->downsampleMultiplier, 2u);
    EXPECT_EQ(destination->invMisalignX, 1u);
    const auto bytes = pixels(*destination);
    ASSERT_EQ(bytes.size(), 8u * 16 * 4);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Rows are packed with no padding: pixel (3, 2) starts at byte (2 x 8 + 3) x 4 = 76.
            const uint8_t *p = &bytes[(y * 8 + x) * 4];
            // The common area (8 x 8) is the source's red; the rest keeps its blue.
            const bool copied = y < 8;
            EXPECT_EQ(p[0], copied ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[2], copied ? 0 : 255) << x << "," << y;
        }
    }

    // Clearing gives opaque black.
    {
        RenderWorkerExecution execution(worker.get());
        destination->clearColorTarget(worker.get());
    }
    const auto cleared = pixels(*destination);
    for (size_t i = 0; i < cleared.size(); i += 4) {
        ASSERT_EQ(cleared[i], 0);
        ASSERT_EQ(cleared[i + 3], 255);
    }
}

TEST_F(TargetTest, DepthColourCopiesAreClamped) {
    auto color = coloredTarget(3, 16, 16, {0.0f, 0.0f, 0.0f, 1.0f});
    RenderTarget depth(3, RenderTarget::DepthUsage, {}, false);
    {
        RenderWorkerExecution execution(worker.get());
        depth.resize(worker.get(), 16, 16);
        depth.clearDepthTarget(worker.get());
        // Making the coloured target left this flag set. It is cleared here so that the check
        // after the two copies shows that neither of them marked the target as written.
        color->resolveNeeded = false;
        // Wholly outside: nothing is recorded.
        color->copyFromTarget(worker.get(), &depth, 20, 0, 4, 4, library.get());
        // The rows asked for run from -40 to -36, wholly above the target, so a negative origin
        // must be cut to nothing and not wrapped to a large unsigned value.
        color->copyFromTarget(worker.get(), &depth, 0, -40, 4, 4, library.get());
    }
    EXPECT_FALSE(color->resolveNeeded);
    // The descriptor set is held by the source of the copy and made when a copy is first recorded,
    // so a null here shows that both calls returned early.
    EXPECT_EQ(depth.depthColorCopySet, nullptr);
    {
        RenderWorkerExecution execution(worker.get());
        // Partly outside: clamped to the target.
        color->copyFromTarget(worker.get(), &depth, 8, 8, 100, 100, library.get());
    }
    EXPECT_TRUE(color->resolveNeeded);
    ASSERT_NE(depth.depthColorCopySet, nullptr);
    const auto bytes = pixels(*color);
    ASSERT_EQ(bytes.size(), 16u * 16 * 4);
    // Depth 1.0 lands in the lower-right quarter only.
    EXPECT_EQ(std::memcmp(&bytes[0], "\0\0\0\xff", 4), 0);
    // Pixel (12, 12) lies inside the clamped area, which runs from 8 to 15 on both axes. The check
    // asks only that it is no longer the opaque black of the clear, not for an exact encoding of
    // the depth.
    const uint8_t *inside = &bytes[(12 * 16 + 12) * 4];
    EXPECT_NE(std::memcmp(inside, "\0\0\0\xff", 4), 0);
    {
        RenderWorkerExecution execution(worker.get());
        // The opposite direction, colour into depth. The source is now the colour target, so it is
        // the one that gains a descriptor set.
        depth.copyFromTarget(worker.get(), color.get(), 0, 0, 16, 16, library.get());
    }
    EXPECT_NE(color->depthColorCopySet, nullptr);
}

TEST_F(TargetTest, DownsampleSizesAndRebuilds) {
    auto target = coloredTarget(4, 40, 20, {0.5f, 0.5f, 0.5f, 1.0f});
    target->downsampleMultiplier = 4;
    {
        RenderWorkerExecution execution(worker.get());
        target->downsample(worker.get(), library.get());
    }
    ASSERT_NE(target->downsampledTexture, nullptr);
    EXPECT_EQ(target->downsampledMultiplier, 4u);
    // A second downsample with the same multiplier must reuse this texture; only a changed
    // multiplier makes a new one.
    const auto *first = target->downsampledTexture.get();
    {
        RenderWorkerExecution execution(worker.get());
        target->downsample(worker.get(), library.get());
    }
    EXPECT_EQ(target->downsampledTexture.get(), first);
    // A multiplier above the width gives a texture one pixel wide.
    target->downsampleMultiplier = 64;
    {
        RenderWorkerExecution execution(worker.get());
        target->downsample(worker.get(), library.get());
    }
    // 40 / 64 and 20 / 64 are both 0 in whole numbers, and each side is raised to 1, hence the 1 x
    // 1 read below.
    EXPECT_EQ(target->downsampledMultiplier, 64u);
    const auto bytes = readTexture(target->downsampledTexture.get(), RenderFormat::R8G8B8A8_UNORM, 1, 1, 4);
    ASSERT_EQ(bytes.size(), 4u);
    // 0.5 x 255 is 127.5, which may be stored as 127 or 128; the tolerance also leaves room for
    // rounding in the averaging.
    EXPECT_NEAR(bytes[0], 128, 2);
}

// The downsampled copy is made again after each write through the target, and kept while the
// target is unchanged (a repeated present). A clear recorded straight on the command list,
// behind the target's back, shows which of the two happened.
TEST_F(TargetTest, DownsampleIsRemadeOnlyAfterTheTargetIsWritten) {
    auto target = coloredTarget(5, 16, 8, {1.0f, 0.0f, 0.0f, 1.0f});
    auto source = coloredTarget(6, 16, 8, {0.0f, 1.0f, 0.0f, 1.0f});
    target->downsampleMultiplier = 2;
    // Runs one downsample and returns the first pixel's red, green and blue. The execution is
    // closed before the read, so the recorded work is submitted by then. Every clear here fills
    // the whole target, so one pixel stands for all.
    const auto downsampled = [&] {
        {
            RenderWorkerExecution execution(worker.get());
            target->downsample(worker.get(), library.get());
        }
        const auto bytes = readTexture(target->downsampledTexture.get(), RenderFormat::R8G8B8A8_UNORM,
                                       16 / target->downsampleMultiplier, 8 / target->downsampleMultiplier, 4);
        return std::array<uint8_t, 3>{bytes[0], bytes[1], bytes[2]};
    };
    // Records a clear without calling the target, so none of its flags change. It must therefore
    // do the barrier and bind the framebuffer itself, and it needs an execution already open,
    // which clearBehindItsBack provides.
    const auto clearRaw = [&](varne::RenderColor color) {
        const varne::RenderTextureBarrier toColor{target->texture.get(), RenderTextureLayout::COLOR_WRITE};
        worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        worker->commandList->setFramebuffer(target->framebuffer.get());
        worker->commandList->clearColor(0, color);
    };
    const auto clearBehindItsBack = [&](varne::RenderColor color) {
        RenderWorkerExecution execution(worker.get());
        clearRaw(color);
    };
    using Rgb = std::array<uint8_t, 3>;
    EXPECT_EQ(downsampled(), (Rgb{255, 0, 0}));
    clearBehindItsBack({0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(downsampled(), (Rgb{255, 0, 0})) << "an unchanged target keeps its downsampled copy";

    struct Write {
        const char* what;
        std::function<void()> write;
        Rgb expected;
    };
    // Each write leaves a colour different from the one before, and the loop paints the target
    // blue behind its back after each. A copy that was not remade would show the previous colour,
    // and one remade without need would show blue.
    const Write writes[] = {
        {"a clear through the target", [&] { target->clearColorTarget(worker.get()); }, {0, 0, 0}},
        {"a draw noted by the frame renderer",
         [&] {
             clearRaw({1.0f, 1.0f, 0.0f, 1.0f});
             // The raw clear stands for the draw, and this call is what tells the target that its
             // contents changed. Though the target has one sample and nothing to resolve, the
             // downsampled copy depends on it.
             target->markResolveNeeded();
         },
         {255, 255, 0}},
        {"a copy from another target", [&] { target->resolveFromTarget(worker.get(), source.get(), library.get()); },
         {0, 255, 0}},
    };
    for (const Write& w : writes) {
        {
            RenderWorkerExecution execution(worker.get());
            w.write();
        }
        EXPECT_EQ(downsampled(), w.expected) << w.what;
        clearBehindItsBack({0.0f, 0.0f, 1.0f, 1.0f});
        EXPECT_EQ(downsampled(), w.expected) << "kept after " << w.what;
    }
    // A new factor makes the copy again.
    target->downsampleMultiplier = 4;
    // Blue is the last colour painted behind the target's back. It shows up only now because the
    // changed factor forces a new copy from the texture as it really is.
    EXPECT_EQ(downsampled(), (Rgb{0, 0, 255}));
}

// Runs the same set-up and helpers with four samples, so coloredTarget gives targets that have a
// separate resolved texture.
class MultisampledTargetTest : public TargetTest {
protected:
    varne::RenderMultisampling multisampling() const override {
        varne::RenderMultisampling ms;
        ms.sampleCount = 4;
        return ms;
    }
};

TEST_F(MultisampledTargetTest, ResolvesOnlyWhenWritten) {
    // The clear in coloredTarget already marks the target, so the resolve below has work to do;
    // resolving then takes the mark away.
    auto target = coloredTarget(5, 8, 8, {0.0f, 1.0f, 0.0f, 1.0f});
    ASSERT_NE(target->resolvedTexture, nullptr);
    EXPECT_EQ(target->getResolvedTexture(), target->resolvedTexture.get());
    EXPECT_TRUE(target->resolveNeeded);
    {
        RenderWorkerExecution execution(worker.get());
        target->resolveTarget(worker.get(), library.get());
    }
    EXPECT_FALSE(target->resolveNeeded);
    ASSERT_NE(target->resolveSet, nullptr);  // the shader path
    const auto bytes = pixels(*target);
    ASSERT_EQ(bytes.size(), 8u * 8 * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) ASSERT_EQ(bytes[i + 1], 255) << i;

    // Resolving into a single-sample target.
    RenderTarget single(6, RenderTarget::ColorUsage, {}, false);
    {
        RenderWorkerExecution execution(worker.get());
        // The new target is sized but not cleared, so the green read back can only have come from
        // the resolve.
        single.resize(worker.get(), 8, 8);
        single.resolveFromTarget(worker.get(), target.get(), library.get());
    }
    const auto resolved = pixels(single);
    for (size_t i = 0; i < resolved.size(); i += 4) ASSERT_EQ(resolved[i + 1], 255) << i;
}

TEST_F(MultisampledTargetTest, HardwareResolve) {
    // The choice is read when a resolve is recorded, so it can be switched after the library is
    // set up, but it has to be set before resolveTarget.
    library->hardwareResolve = true;
    auto target = coloredTarget(7, 8, 8, {1.0f, 0.0f, 1.0f, 1.0f});
    {
        RenderWorkerExecution execution(worker.get());
        target->resolveTarget(worker.get(), library.get());
    }
    // The set belongs to the shader path, so its absence shows that the resolve was done by the
    // device's own command.
    EXPECT_EQ(target->resolveSet, nullptr);
    const auto bytes = pixels(*target);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        ASSERT_EQ(bytes[i], 255);
        ASSERT_EQ(bytes[i + 2], 255);
    }
    RenderTarget single(8, RenderTarget::ColorUsage, {}, false);
    {
        RenderWorkerExecution execution(worker.get());
        // Smaller than the 8 x 8 source: the common area is 4 x 4, which fills this target
        // entirely and lets every pixel be checked.
        single.resize(worker.get(), 4, 4);
        single.resolveFromTarget(worker.get(), target.get(), library.get());
    }
    const auto resolved = pixels(single);
    for (size_t i = 0; i < resolved.size(); i += 4) ASSERT_EQ(resolved[i], 255);
}

TEST_F(TargetTest, ManagerFindsCreatesAndOverrides) {
    RenderTargetManager manager;
    // The same address and width with different usages: the usage is part of the key, so colour
    // and depth at one address get separate targets.
    const RenderTargetKey color(0x100000, 320, 2, 1), depth(0x100000, 320, 2, 2);
    RenderTarget &a = manager.get(color);
    EXPECT_EQ(&manager.get(color), &a);
    RenderTarget &b = manager.get(depth);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.usage, 1u);
    EXPECT_EQ(b.usage, 2u);
    EXPECT_TRUE(a.isEmpty());

    RenderTarget other(0x300000, 1, {}, false);
    manager.setOverride(color, &other);
    EXPECT_EQ(&manager.get(color), &other);
    // The second argument asks for the manager's own target and passes over the override, which
    // hides that target but does not replace or destroy it.
    EXPECT_EQ(&manager.get(color, true), &a);
    manager.removeOverride(color);
    EXPECT_EQ(&manager.get(color), &a);
    manager.removeOverride(color);  // nothing to remove

    varne::RenderMultisampling four;
    four.sampleCount = 4;
    // The references a and b are dead after this call. The targets are destroyed before the
    // settings change so that the next get makes one with the new sample count and HDR flag.
    manager.destroyAll();
    manager.setMultisampling(four);
    manager.setUsesHDR(true);
    RenderTarget &fresh = manager.get(color);
    EXPECT_TRUE(fresh.isEmpty());
    EXPECT_EQ(fresh.multisampling.sampleCount, 4u);
    EXPECT_TRUE(fresh.usesHDR);
    EXPECT_EQ(manager.targets.size(), 1u);
}

TEST_F(TargetTest, BindingCacheKeepsFramebuffersPerPairing) {
    RenderTargetManager manager;
    const RenderTargetKey c1(0x100000, 16, 2, 1), d1(0x200000, 16, 2, 2), c2(0x300000, 16, 2, 1);
    RenderTarget &color1 = manager.get(c1);
    RenderTarget &depth1 = manager.get(d1);
    RenderTarget &color2 = manager.get(c2);
    {
        RenderWorkerExecution execution(worker.get());
        // The targets are given textures before the cache is asked for anything, since a
        // framebuffer can only be made from textures that exist. This first resize also brings
        // each generation to 1.
        color1.resize(worker.get(), 16, 16);
        depth1.resize(worker.get(), 16, 16);
        color2.resize(worker.get(), 16, 16);
    }
    // Declared after the manager, so the cached framebuffers are destroyed before the textures
    // they refer to.
    RenderTargetBindingCache cache(device.get());
    // An empty key stands for a missing side: k2 has no depth target, so it gets no read-only
    // depth framebuffer, and k3 has no colour target.
    const RenderTargetBindingKey k1{c1, d1, 0}, k2{c2, {}, 0}, k3{{}, d1, 7};
    RenderTargetBinding &e1 = cache.get(k1, &color1, &depth1);
    EXPECT_NE(e1.framebuffer, nullptr);
    EXPECT_NE(e1.readOnlyDepthFramebuffer, nullptr);
    EXPECT_EQ(e1.colorGeneration, 1u);
    // An existing entry comes back unchanged whatever is passed.
    EXPECT_EQ(&cache.get(k1, &color2, nullptr), &e1);
    EXPECT_EQ(e1.colorTarget, &color1);
    RenderTargetBinding &e2 = cache.get(k2, &color2, nullptr);
    EXPECT_EQ(e2.readOnlyDepthFramebuffer, nullptr);
    cache.get(k3, nullptr, &depth1);
    EXPECT_EQ(cache.entries.size(), 3u);
    // depth1 is the depth target of two entries.
    cache.removeTarget(&depth1);
    // Removing depth1 drops k1 and k3 and leaves k2. The reference e1 must not be used from here
    // on.
    EXPECT_EQ(cache.entries.size(), 1u);
    cache.clear();
    EXPECT_TRUE(cache.entries.empty());
}

TEST_F(TargetTest, TexturePoolReusesReleasedPairs) {
    RenderTexturePool pool;
    // The height is rounded up to a multiple of 32, 237 to 256, while 320 is one already. Ids are
    // given out from 1 in order of creation.
    RenderTexturePool::Entry *first = pool.acquire(worker.get(), false, 320, 237, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1u);
    EXPECT_EQ(first->width, 320u);
    EXPECT_EQ(first->height, 256u);
    EXPECT_TRUE(first->inUse);
    // 240 also rounds to 256, so the size matches the first pair, but that one is still in use and
    // a new pair has to be made.
    RenderTexturePool::Entry *second = pool.acquire(worker.get(), false, 320, 240, true);
    EXPECT_EQ(second->id, 2u);
    // A depth pair never stands in for a colour pair.
    RenderTexturePool::Entry *depth = pool.acquire(worker.get(), true, 320, 240, false);
    EXPECT_EQ(depth->id, 3u);
    pool.releaseAll();
    // 300 x 250 rounds to 320 x 256, so the released first pair fits and is handed out again.
    EXPECT_EQ(pool.acquire(worker.get(), false, 300, 250, false), first);
    EXPECT_EQ(pool.acquire(worker.get(), true, 320, 256, false), depth);
    pool.release(2);
    // No pair has this id, and releasing it must change nothing.
    pool.release(99);
    // The first pair is in use again, so the second is the one free colour pair. It was acquired
    // with the last argument true and comes back for false, so that argument plays no part in the
    // match.
    EXPECT_EQ(pool.acquire(worker.get(), false, 320, 256, false), second);
    EXPECT_EQ(pool.find(3), depth);
    // No fourth pair exists, which confirms that the later calls to acquire all reused earlier
    // ones.
    EXPECT_EQ(pool.find(4), nullptr);
}

}  // namespace
}  // namespace QX64::testing
