// Raster shaders on the device: the ubershader set, specialised modules for a spread of
// descriptions, and draws through the ubershader and the specialised shader compared with each
// other and with the combiner and blender arithmetic done on the CPU.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "gpu_test_support.hpp"
#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/gpu/spirv_optimizer.hpp"

using namespace QX64;
using varne::RenderFormat;
using varne::RenderTextureLayout;

namespace {

struct RDPColours {
    float prim[4], env[4], fog[4], blend[4], keyCenter[4], keyScale[4], misc[4];
};

// Combiner words from the per-cycle selectors (colour a b c d, alpha a b c d).
struct Cycle {
    std::uint32_t a, b, c, d, aa, ba, ca, da;
};
std::uint32_t combinerHigh(const Cycle &c0, const Cycle &c1) {
    return (c0.a << 20) | (c0.c << 15) | (c0.aa << 12) | (c0.ca << 9) | (c1.a << 5) | c1.c;
}
std::uint32_t combinerLow(const Cycle &c0, const Cycle &c1) {
    return (c0.b << 28) | (c1.b << 24) | (c1.aa << 21) | (c1.ca << 18) | (c0.d << 15) | (c0.ba << 12) |
           (c0.da << 9) | (c1.d << 6) | (c1.ba << 3) | c1.da;
}
// Combined colour from the shade only: (0 - 0) * 0 + shade.
constexpr Cycle ShadeOnly{15, 15, 31, 4, 7, 7, 7, 4};
// primitive times shade.
constexpr Cycle PrimTimesShade{3, 15, 4, 7, 3, 7, 4, 7};
// (env - shade) * prim alpha + shade, alpha prim.
constexpr Cycle EnvShadeMix{5, 4, 10, 4, 7, 7, 7, 3};
// Cycle 1 passes cycle 0 on.
constexpr Cycle PassCombined{15, 15, 31, 0, 7, 7, 7, 0};

constexpr std::uint32_t OneCycle = 0u << 20, TwoCycle = 1u << 20;
constexpr std::uint32_t blend0(std::uint32_t p, std::uint32_t a, std::uint32_t m, std::uint32_t b) {
    return (p << 30) | (a << 26) | (m << 22) | (b << 18);
}
constexpr std::uint32_t blend1(std::uint32_t p, std::uint32_t a, std::uint32_t m, std::uint32_t b) {
    return (p << 28) | (a << 24) | (m << 20) | (b << 16);
}

constexpr std::uint32_t W = 4, H = 4;
const float Memory[4] = {0.2f, 0.4f, 0.6f, 1.0f};
const float Shade[4] = {0.8f, 0.5f, 0.25f, 0.75f};

class RasterGpuTest : public QX64::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        varne::RenderMultisampling single;
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), single);
        cache = std::make_unique<RasterShaderCache>();
        cache->setup(2, 3);
        cache->setupUbershaders(device.get(), varne::RenderShaderFormat::SPIRV, library.get(), single);
        cache->getUbershaderSet()->waitForPipelines();
        specializer.parseUbershaders(device->getCapabilities());
    }
    void TearDown() override {
        cache.reset();
        library.reset();
        GpuTest::TearDown();
    }

    // Draws a full-target triangle over the memory colour with `pipeline` and reads the target.
    std::vector<std::uint8_t> draw(const varne::RenderPipeline *pipeline, const ShaderDescription &d,
                                   const RDPColours &colours) {
        const float positions[] = {-1, -1, 0.5f, 1, 3, -1, 0.5f, 1, -1, 3, 0.5f, 1};
        const float uvs[] = {0, 0, 0, 0, 0, 0};
        float vertexColours[12];
        for (int v = 0; v < 3; v++) std::memcpy(vertexColours + v * 4, Shade, 16);
        auto pos = bufferWith(varne::RenderBufferFlag::VERTEX, positions, sizeof(positions));
        auto uv = bufferWith(varne::RenderBufferFlag::VERTEX, uvs, sizeof(uvs));
        auto col = bufferWith(varne::RenderBufferFlag::VERTEX, vertexColours, sizeof(vertexColours));
        auto rdp = bufferWith(varne::RenderBufferFlag::STORAGE, &colours, sizeof(colours));
        auto dynamic = bufferWith(varne::RenderBufferFlag::STORAGE, &d, sizeof(d));
        RasterDescriptorSet set(library.get(), false, device.get());
        set.descriptorSet->setBuffer(set.instanceRDPParams, rdp.get());
        set.descriptorSet->setBuffer(set.DynamicRenderParams, dynamic.get());

        auto target = device->createTexture(
            varne::RenderTextureDesc::ColorTarget(W, H, RenderTarget::colorBufferFormat(false)));
        auto depth = device->createTexture(varne::RenderTextureDesc::DepthTarget(W, H, RenderTarget::depthBufferFormat()));
        const varne::RenderTexture *attachments[] = {target.get()};
        varne::RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = attachments;
        fbDesc.colorAttachmentsCount = 1;
        fbDesc.depthAttachment = depth.get();
        auto framebuffer = device->createFramebuffer(fbDesc);
        {
            RenderWorkerExecution execution(worker.get());
            auto *list = worker->commandList.get();
            varne::RenderTextureBarrier barriers[] = {{target.get(), RenderTextureLayout::COLOR_WRITE},
                                                      {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
            list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
            list->setFramebuffer(framebuffer.get());
            list->clearColor(0, {Memory[0], Memory[1], Memory[2], Memory[3]});
            list->clearDepthStencil(true, false, 1.0f, 0);
            list->setPipeline(pipeline);
            list->setGraphicsPipelineLayout(cache->getUbershaderSet()->pipelineLayout.get());
            list->setGraphicsDescriptorSet(set.descriptorSet.get(), 0);
            const std::uint32_t push[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            float scale[4] = {1, 1, 0, 0};
            std::uint32_t words[8];
            std::memcpy(words, push, sizeof(push));
            std::memcpy(words + 4, scale, sizeof(scale));
            list->setGraphicsPushConstants(0, words, 0, sizeof(words));
            const auto &input = rasterInputLayout();
            const varne::RenderVertexBufferView views[] = {{varne::RenderBufferReference(pos.get()), sizeof(positions)},
                                                           {varne::RenderBufferReference(uv.get()), sizeof(uvs)},
                                                           {varne::RenderBufferReference(col.get()), sizeof(vertexColours)}};
            list->setVertexBuffers(0, views, 3, input.slots);
            const varne::RenderViewport viewport{0, 0, float(W), float(H), 0, 1};
            list->setViewports(&viewport, 1);
            const varne::RenderRect scissor{0, 0, int32_t(W), int32_t(H)};
            list->setScissors(&scissor, 1);
            list->drawInstanced(3, 1, 0, 0);
        }
        return readTexture(target.get(), RenderTarget::colorBufferFormat(false), W, H, 4);
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RasterShaderCache> cache;
    SpirvSpecializer specializer;
};

RDPColours testColours() {
    RDPColours c{};
    const float prim[4] = {0.5f, 1.0f, 0.25f, 0.5f}, env[4] = {0.0f, 0.0f, 1.0f, 0.25f},
                fog[4] = {1.0f, 1.0f, 1.0f, 0.5f}, blend[4] = {0.0f, 0.0f, 0.0f, 0.5f};
    std::memcpy(c.prim, prim, 16);
    std::memcpy(c.env, env, 16);
    std::memcpy(c.fog, fog, 16);
    std::memcpy(c.blend, blend, 16);
    return c;
}

void expectPixels(const std::vector<std::uint8_t> &pixels, const float expected[4], const char *what) {
    ASSERT_EQ(pixels.size(), W * H * 4u) << what;
    for (std::uint32_t i = 0; i < W * H; i++) {
        for (int ch = 0; ch < 4; ch++) {
            EXPECT_NEAR(pixels[i * 4 + ch], std::lround(expected[ch] * 255.0f), 1) << what << " pixel " << i << " ch " << ch;
        }
    }
}

}  // namespace

TEST_F(RasterGpuTest, UbershaderSetHasEveryPipeline) {
    UbershaderSet *set = cache->getUbershaderSet();
    for (int i = 0; i < 8; i++) EXPECT_NE(set->getPipeline(i & 1, i & 2, i & 4), nullptr) << i;
    EXPECT_NE(set->postBlendAdd, nullptr);
    EXPECT_NE(set->postBlendSubtract, nullptr);
    EXPECT_NE(set->postBlendSubtractNegative, nullptr);
    set->waitForPipelines();  // a second call does nothing
}

TEST_F(RasterGpuTest, SpecialisedModulesHoldNoSpecConstants) {
    SpirvSpecializer specializer;
    specializer.parseUbershaders(device->getCapabilities());
    for (std::uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) ASSERT_TRUE(specializer.parsed[slot]) << slot;
    const Cycle cycles[] = {ShadeOnly, PrimTimesShade, EnvShadeMix, PassCombined};
    const std::uint32_t modes[] = {0, blend0(0, 0, 1, 0), blend0(3, 2, 0, 0) | blend1(0, 0, 1, 0), 1u | (1u << 13),
                                   (1u << 4) | (1u << 5)};
    int count = 0;
    for (const Cycle &c0 : cycles) {
        for (const Cycle &c1 : {ShadeOnly, PassCombined}) {
            for (std::uint32_t omL : modes) {
                for (std::uint32_t omH : {OneCycle, TwoCycle}) {
                    const std::uint32_t flags = (count % 2) ? 8u : 0u;
                    spirv::SpecConstant constants[5];
                    const std::uint32_t values[5] = {omL, omH, combinerLow(c0, c1), combinerHigh(c0, c1), flags};
                    for (std::uint32_t i = 0; i < 5; i++) constants[i] = {i, {values[i]}};
                    for (std::uint32_t slot : {SpirvSpecializer::vertexSlot(flags), SpirvSpecializer::pixelSlot(flags, 1)}) {
                        std::vector<std::uint8_t> out;
                        ASSERT_TRUE(spirv::Optimizer::run(specializer.shaders[slot], constants, 5, out, true));
                        ASSERT_EQ(out.size() % 4, 0u);
                        const auto *words = reinterpret_cast<const std::uint32_t *>(out.data());
                        for (std::size_t w = 5; w < out.size() / 4;) {
                            const std::uint32_t op = words[w] & 0xFFFF, len = words[w] >> 16;
                            ASSERT_GT(len, 0u);
                            EXPECT_NE(op, 50u) << "OpSpecConstant left in slot " << slot;
                            w += len;
                        }
                    }
                    count++;
                }
            }
        }
    }
    EXPECT_EQ(count, 80);
}

TEST_F(RasterGpuTest, CombinerAndBlenderCasesMatchTheCpu) {
    const RDPColours colours = testColours();
    struct Case {
        const char *name;
        ShaderDescription d;
        float expected[4];
    };
    const float *p = colours.prim, *e = colours.env, *f = colours.fog;
    const float pa = p[3];
    // Two-cycle fog: cycle 0 mixes fog and the combined colour by shade alpha, cycle 1 blends
    // that with memory by combined alpha.
    float fogged[3], foggedOut[4];
    for (int i = 0; i < 3; i++) {
        fogged[i] = f[i] * Shade[3] + Shade[i] * (1 - Shade[3]);
        foggedOut[i] = fogged[i] * Shade[3] + Memory[i] * (1 - Shade[3]);
    }
    foggedOut[3] = Shade[3];
    Case cases[] = {
        {"shade only", {combinerLow(ShadeOnly, ShadeOnly), combinerHigh(ShadeOnly, ShadeOnly), 0, OneCycle, 0},
         {Shade[0], Shade[1], Shade[2], Shade[3]}},
        {"prim times shade",
         {combinerLow(PrimTimesShade, PrimTimesShade), combinerHigh(PrimTimesShade, PrimTimesShade), 0, OneCycle, 0},
         {p[0] * Shade[0], p[1] * Shade[1], p[2] * Shade[2], pa * Shade[3]}},
        {"env and shade mixed by prim alpha",
         {combinerLow(EnvShadeMix, EnvShadeMix), combinerHigh(EnvShadeMix, EnvShadeMix), 0, OneCycle, 0},
         {(e[0] - Shade[0]) * pa + Shade[0], (e[1] - Shade[1]) * pa + Shade[1], (e[2] - Shade[2]) * pa + Shade[2], pa}},
        {"two-cycle fog blend",
         {combinerLow(ShadeOnly, PassCombined), combinerHigh(ShadeOnly, PassCombined),
          blend0(3, 2, 0, 0) | blend1(0, 0, 1, 0) | (1u << 14), TwoCycle, 0},
         {foggedOut[0], foggedOut[1], foggedOut[2], foggedOut[3]}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RasterPipelineSwitches s = rasterPipelineSwitches(c.d);
        const auto uber = draw(cache->getUbershaderSet()->getPipeline(false, false, false), c.d, colours);
        expectPixels(uber, c.expected, "ubershader");
        RasterShader shader(device.get(), c.d, cache->getUbershaderSet()->pipelineLayout.get(),
                            varne::RenderShaderFormat::SPIRV, varne::RenderMultisampling{}, nullptr,
                            &specializer);
        const auto special = draw(shader.pipeline.get(), c.d, colours);
        // Blending on or off, the specialised pipeline gives the same pixels.
        EXPECT_EQ(s.alphaBlend, c.d.otherModeLow != 0);
        expectPixels(special, c.expected, "specialised");
        EXPECT_EQ(uber, special);
    }
}

TEST_F(RasterGpuTest, AlphaCompareDiscardsBelowTheBlendAlpha) {
    RDPColours colours = testColours();
    ShaderDescription d{combinerLow(ShadeOnly, ShadeOnly), combinerHigh(ShadeOnly, ShadeOnly), 1u, OneCycle, 0};
    colours.blend[3] = 0.9f;  // above the shade alpha: nothing drawn
    expectPixels(draw(cache->getUbershaderSet()->getPipeline(false, false, false), d, colours), Memory, "discarded");
    colours.blend[3] = 0.5f;
    expectPixels(draw(cache->getUbershaderSet()->getPipeline(false, false, false), d, colours), Shade, "kept");
}
