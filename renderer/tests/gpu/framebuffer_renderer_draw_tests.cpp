// A console frame from display list to pixels on lavapipe: a fill, a shaded triangle and a
// textured rectangle written as console commands, interpreted, uploaded, processed by the vertex
// passes and drawn by the framebuffer renderer into a render target, then read back and compared
// with a reference image computed here.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu_test_support.hpp"
#include "interpreter_fixture.hpp"
#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/gpu/interpolation_builders.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/pixel_conversions.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/draw_descriptor_sets.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "qx64/textures/texture_manager.hpp"
#include "raster_shaders.hpp"

namespace QX64::testing {
namespace {

using namespace qx64test;

constexpr std::uint32_t Width = 320, Height = 240;
constexpr std::uint32_t ColorImage = 0x80000;

// Geometry mode: shade and smooth shading (a flat triangle takes its first vertex's colour).
constexpr std::uint32_t ShadeSmooth = 0x4u | 0x200u;

// 16-bit RGBA fill colour, both pixels of the word.
constexpr std::uint16_t FillPixel = (4u << 11) | (8u << 6) | (16u << 1) | 1u;
// The 8 x 8 RGBA16 texture: two colours in a checker of 4 x 4 squares.
constexpr std::uint16_t TexelA = (31u << 11) | (31u << 6) | (0u << 1) | 1u;   // yellow
constexpr std::uint16_t TexelB = (0u << 11) | (31u << 6) | (31u << 1) | 1u;   // cyan
constexpr std::uint32_t TextureImage = 0x30000;

// The frame's geometry in console pixels.
const ScreenPoint Triangle[3] = {{32, 192, {1, 0, 0}}, {288, 192, {0, 1, 0}}, {160, 24, {0, 0, 1}}};
// The textured rectangle: 64 x 64 pixels at one texel per pixel, its upper-left corner placed
// per case (pixel centres meet its texel edges wherever it is).
constexpr std::int32_t RectSize = 64;
struct RectPlacement {
    std::int32_t left, top;
    std::int32_t right() const { return left + RectSize; }
    std::int32_t bottom() const { return top + RectSize; }
};
constexpr RectPlacement CentreRect{160, 120};

// Builds and interprets the frame into a workload.
class ConsoleFrame : public InterpreterTest {
public:
    explicit ConsoleFrame(RectPlacement placement = CentreRect) : rect_(placement) {}
    void TestBody() override {}
    // With a texture cache, the flush names the rectangle's texture and queues its upload.
    Workload &build(TextureCache *textureCache = nullptr) {
        state_->services.textureCache = textureCache;
        auto w = std::make_unique<Workload>();
        Workload &workload = *w;
        state_->setWorkload(std::move(w));
        startTask(F3DText, F3DData);
        constexpr std::uint32_t List = 0x10000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
        // Model units of 1/100 of the screen's half extent: x and y straight to clip space.
        screenUnitsScene(memory_, Mtx, Vp);
        memory_.vertices(Verts, screenVertices(Triangle, 3));
        for (std::uint32_t t = 0; t < 64; ++t) {
            const bool a = ((t % 8) / 4 + (t / 8) / 4) % 2 == 0;
            memory_.u16(TextureImage + t * 2, a ? TexelA : TexelB);
        }
        std::vector<Cmd> cmds = joined({f3d::clearedImage(ColorImage, Width, Height, (FillPixel << 16) | FillPixel),
                                        {rdp::setCombine(rdp::ShadeOnly), f3d::setGeometryMode(ShadeSmooth)},
                                        f3d::loadScene(Mtx, Vp, Verts, 3)});
        cmds.insert(cmds.end(), {f3d::triangle(0, 1, 2),
                                 rdp::setCombine(rdp::TexelOnly),
                                 // The texture: RGBA16 8 x 8 loaded as a block into tile 7, drawn through tile 0.
                                 {op(0xFD) | (0u << 21) | (2u << 19) | 7u, TextureImage},
                                 {op(0xF5) | (0u << 21) | (2u << 19), 7u << 24},
                                 {op(0xF3), (7u << 24) | (63u << 12) | 1024u},
                                 {op(0xF5) | (0u << 21) | (2u << 19) | (2u << 9), (3u << 14) | (3u << 4)},
                                 {op(0xF2), (0u << 24) | ((7u * 4) << 12) | (7u * 4)}});
        const auto rect = rdp::textureRectangle(rect_.left * 4, rect_.top * 4, rect_.right() * 4, rect_.bottom() * 4,
                                                0, 0, 0, 1 << 10, 1 << 10);
        cmds.insert(cmds.end(), rect.begin(), rect.end());
        cmds.push_back(rdp::fullSync());
        cmds.push_back(f3d::end());
        memory_.list(List, cmds);
        run(List);
        return workload;
    }
    const RSP &rsp() const { return *state_->rsp; }
    const State &state() const { return *state_; }

private:
    RectPlacement rect_;
};


// True once the raster pixel program reads textures (an image sample or fetch instruction).
bool rasterProgramSamplesTextures() {
    const rasterShaders::Blob &ps = rasterShaders::rasterPS;
    const std::uint32_t *words = ps.words;
    const std::size_t count = ps.size / 4;
    for (std::size_t i = 5; i < count;) {
        const std::uint32_t opcode = words[i] & 0xFFFF, length = words[i] >> 16;
        if (length == 0) break;
        if ((opcode >= 87 && opcode <= 95) || opcode == 98) return true;  // OpImageSample*, OpImageFetch, OpImageRead
        i += length;
    }
    return false;
}

std::array<float, 3> texel(const RectPlacement &rect, std::int32_t x, std::int32_t y) {
    const std::int32_t s = (x - rect.left) % 8, t = (y - rect.top) % 8;
    const bool a = (s / 4 + t / 4) % 2 == 0;
    const std::uint16_t p = a ? TexelA : TexelB;
    return {float((p >> 11) & 31) / 31.0f, float((p >> 6) & 31) / 31.0f, float((p >> 1) & 31) / 31.0f};
}

// Barycentric weights of a point in the triangle; all non-negative inside.
std::array<float, 3> barycentric(float px, float py) {
    const ScreenPoint &a = Triangle[0], &b = Triangle[1], &c = Triangle[2];
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const float w0 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
    const float w1 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
    return {w0, w1, 1.0f - w0 - w1};
}

// What the interpreter leaves in the workload for the GPU side: each draw call's first face
// index, the tiles of the textured rectangle in the tile array (as the shaders sample them),
// their texture identities, and the texcoord wrap period of the texture scale.
TEST(ConsoleFrameRecords, FaceIndicesTilesAndTheWrapPeriodReachTheWorkload) {
    ConsoleFrame frame;
    Workload &workload = frame.build();
    ASSERT_EQ(workload.framebufferPairCount(), 1u);
    const FramebufferPair &pair = workload.framebufferPairs[0];
    const DrawCall *triangle = nullptr, *rectangle = nullptr;
    for (std::uint32_t j = 0; j < pair.projectionCount; ++j)
        for (std::uint32_t k = 0; k < pair.projections[j].drawCallCount; ++k) {
            const DrawCall &dc = pair.projections[j].drawCalls[k];
            if (Projection::isTriangles(pair.projections[j])) triangle = &dc;
            else if (dc.tileCount != 0) rectangle = &dc;
        }
    ASSERT_NE(triangle, nullptr);
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(triangle->firstFaceIndex, 0u);
    EXPECT_EQ(triangle->triangleCount, 1u);

    const WorkloadDrawData &d = workload.drawData_;
    ASSERT_GE(workload.tiles.size(), rectangle->tileIndex + rectangle->tileCount);
    ASSERT_EQ(d.tileUploadRecords.size(), workload.tiles.size());
    ASSERT_EQ(d.drawCallTiles.size(), workload.tiles.size());
    const std::uint32_t t = rectangle->tileIndex;
    const InterpolationTile tile = InterpolationTile::read(d.tileUploadRecords[t]);
    EXPECT_EQ(tile.wrapS, 8);  // mask 3: the 8-texel texture repeats
    EXPECT_EQ(tile.wrapT, 8);
    EXPECT_EQ(tile.noWrapS, 0);
    EXPECT_FLOAT_EQ(tile.rect[2], 28.0f);  // lower-right S: 7 texels in quarter texels
    EXPECT_FLOAT_EQ(tile.rect[3], 28.0f);
    EXPECT_EQ(tileTextureIdentity(d.drawCallTiles[t]), workload.tiles[t].textureHash);
    // The GPU tiles start with the interpreter's part: the tile's slot in its draw and no raw flag
    // for a tile that fits texture memory.
    ASSERT_EQ(d.tileGPURecords.size(), workload.tiles.size());
    for (std::uint32_t k = 0; k < rectangle->tileCount; ++k) {
        GPUTile g;
        std::memcpy(&g, d.tileGPURecords[t + k].bytes.data(), sizeof(g));
        EXPECT_EQ(g.drawSlot, k);
        EXPECT_EQ(g.flags & 8u, workload.tiles[t + k].rawTMEM ? 8u : 0u);
    }
    EXPECT_EQ(InterpolationTile::read(tile.toRecord()).rect[2], 28.0f);

    const RSP &rsp = frame.rsp();
    EXPECT_FLOAT_EQ(d.texcoordWrapSize[0], float(rsp.textureScaleS) / 32.0f);
    EXPECT_FLOAT_EQ(d.texcoordWrapSize[1], float(rsp.textureScaleT) / 32.0f);
}

class FramebufferRendererDrawTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        cache = readyRasterShaders(library.get(), 1, 2);
        textureDirect = std::make_unique<RenderWorker>(device.get(), "Texture Direct", varne::RenderCommandListType::DIRECT);
        textureCopy = std::make_unique<RenderWorker>(device.get(), "Texture Copy", varne::RenderCommandListType::COPY);
        textures = std::make_unique<TextureCache>(textureDirect.get(), textureCopy.get(), 1, library.get());
    }
    void TearDown() override {
        textures.reset();
        textureCopy.reset();
        textureDirect.reset();
        cache.reset();
        library.reset();
        GpuTest::TearDown();
    }

    // Draws the interpreted frame into a colour target on the GPU and reads it back.
    void drawFrame(Workload &workload, std::vector<std::uint8_t> &pixels) {
        WorkloadDrawData &d = workload.drawData_;
        textures->incrementLock();
        {
            std::vector<GPUTile> gpuTiles(workload.tiles.size());
            d.tileGPURecords.resize(gpuTiles.size());
            FramebufferRenderer resolver(library.get());
            resolver.copyWorkloadLists(textures.get());
            resolver.resolveTileCopyTextures(workload.tiles, gpuTiles, TileCopyLookup{}, textures.get(), 0);
            for (std::size_t i = 0; i < gpuTiles.size(); ++i)
                std::memcpy(d.tileGPURecords[i].bytes.data(), &gpuTiles[i], sizeof(GPUTile));
        }

        // Streams up, vertex passes bound.
        BufferUploader drawUploader(device.get());
        d.recordCounts();
        d.uploadStreams(worker.get(), &drawUploader);
        d.growOutputBuffers(device.get());
        auto viewProj = bufferWith(varne::RenderBufferFlag::STORAGE, d.viewProjTransforms);
        auto world = bufferWith(varne::RenderBufferFlag::STORAGE, d.worldTransforms);
        DrawDescriptorSets sets(device.get());
        ASSERT_TRUE(sets.bindDrawBuffers(d, viewProj.get(), world.get(), 0.0f, 1.0f));

        RenderTarget color(ColorImage, RenderTarget::ColorUsage, varne::RenderMultisampling{}, false);
        RenderTarget depth(0x90000, RenderTarget::DepthUsage, varne::RenderMultisampling{}, false);
        color.resize(worker.get(), Width, Height);
        depth.resize(worker.get(), Width, Height);
        RenderTargetBindingCache bindings(device.get());
        RenderTargetBinding &binding =
            bindings.get({RenderTargetKey(ColorImage, Width, 2, 1), RenderTargetKey(0x90000, Width, 2, 2), 0}, &color, &depth);

        FramebufferRenderer renderer(library.get());
        renderer.copyWorkloadLists(textures.get());
        renderer.resetFramebuffers(device.get(), false, 0.0f, varne::RenderMultisampling{});
        FramebufferRenderer::PassParameters p;
        p.device = device.get();
        p.binding = &binding;
        p.workload = &workload;
        p.nativeWidth = Width;
        p.scaledSize[0] = Width;
        p.scaledSize[1] = Height;
        p.rasterShaderCache = cache.get();
        p.ubershadersOnly = true;
        p.drawCallTiles = workload.tiles;
        renderer.addFramebuffer(p);
        ASSERT_EQ(renderer.passCount(), 1u);
        ASSERT_EQ(renderer.pass(0).instances.size(), 3u);
        EXPECT_EQ(renderer.instances[0].type, FramebufferRenderer::Clear);
        EXPECT_EQ(renderer.instances[1].type, FramebufferRenderer::IndexedTriangles);
        EXPECT_EQ(renderer.instances[2].type, FramebufferRenderer::Rectangle);
        {
            RenderWorkerExecution execution(worker.get());
            renderer.upload(worker.get(), workload);
            BufferUploader *uploaders[] = {&drawUploader};
            renderer.recordUploadCommands(worker.get(), uploaders,
                                          [&](varne::RenderCommandList *list) { sets.recordDispatches(list, *library, d); },
                                          nullptr);
            renderer.recordFramebuffer(worker->commandList.get(), 0);
            ASSERT_TRUE(renderer.waitForUploaders());
        }
        renderer.advanceFramebufferCounter();
        textures->decrementLock();
        EXPECT_EQ(renderer.frameParams.frameCount, 1u);
        pixels = readTexture(color.texture.get(), RenderTarget::colorBufferFormat(false), Width, Height, 4);
        ASSERT_EQ(pixels.size(), Width * Height * 4u);
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RasterShaderCache> cache;
    std::unique_ptr<RenderWorker> textureDirect, textureCopy;
    std::unique_ptr<TextureCache> textures;
};

class FramebufferRendererDrawPlacementTest : public FramebufferRendererDrawTest,
                                            public ::testing::WithParamInterface<RectPlacement> {};

// Each texel of the point-sampled rectangle lands on its own pixel wherever the rectangle sits:
// near the origin, on an odd column and row, and at the centre.
TEST_P(FramebufferRendererDrawPlacementTest, ConsoleFrameMatchesTheReferenceImage) {
    const RectPlacement rect = GetParam();
    ConsoleFrame frame(rect);
    Workload &workload = frame.build(textures.get());
    ASSERT_EQ(workload.framebufferPairCount(), 1u);
    ASSERT_EQ(workload.drawCallCount(), 3u);
    WorkloadDrawData &d = workload.drawData_;
    ASSERT_EQ(d.vertexCount(), 3u);

    // The flush named the rectangle's texture by its TMEM hash, stored it in the tile and the
    // upload thread made it; the GPU tiles take its cache slot, as the workload thread does.
    const DrawCallTile *textured = nullptr;
    for (const DrawCallTile &t : workload.tiles)
        if (t.valid && textured == nullptr) textured = &t;
    ASSERT_NE(textured, nullptr);
    EXPECT_NE(textured->textureHash, 0u);
    EXPECT_EQ(frame.state().textureManager->knownHashes.count(textured->textureHash), 1u);
    TextureLookup lookup;
    ASSERT_TRUE(textures->useTexture(textured->textureHash, 0, lookup));
    EXPECT_FLOAT_EQ(lookup.dimensions[0], 8.0f);
    EXPECT_FLOAT_EQ(lookup.dimensions[1], 8.0f);
    std::vector<std::uint8_t> pixels;
    drawFrame(workload, pixels);
    if (HasFatalFailure()) return;

    // The rectangle's texels: opaque white while the raster program does not sample textures;
    // once it does, the checker colours of the texture it loaded.
    const bool shaderSamples = rasterProgramSamplesTextures();
    const bool compareTexelColours = shaderSamples;
    RecordProperty("rectangle_check", !shaderSamples ? "white texels" : compareTexelColours ? "texel colours" : "coverage");
    const Float4Value fill4 = RGBA5551::toFloat4(FillPixel);
    const std::array<float, 3> fillColor{fill4[0], fill4[1], fill4[2]};
    std::uint32_t compared = 0, mismatched = 0, triangleHits = 0, rectHits = 0;
    for (std::int32_t y = 0; y < std::int32_t(Height); ++y) {
        for (std::int32_t x = 0; x < std::int32_t(Width); ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            std::array<float, 3> expected = fillColor;
            const auto bary = barycentric(px, py);
            const float margin = 0.02f;  // pixels near an edge may fall either way
            const float minWeight = std::min({bary[0], bary[1], bary[2]});
            if (std::fabs(minWeight) < margin) continue;
            const bool inRect = px > rect.left && px < rect.right() && py > rect.top && py < rect.bottom();
            if (inRect && (px < rect.left + 1.5f || px > rect.right() - 1.5f || py < rect.top + 1.5f ||
                           py > rect.bottom() - 1.5f))
                continue;
            if (minWeight > 0) {
                for (int c = 0; c < 3; ++c)
                    expected[c] = bary[0] * Triangle[0].rgb[c] + bary[1] * Triangle[1].rgb[c] + bary[2] * Triangle[2].rgb[c];
                ++triangleHits;
            }
            if (inRect) {
                ++rectHits;
                if (shaderSamples && !compareTexelColours) {
                    const std::uint8_t *got = &pixels[(std::size_t(y) * Width + std::size_t(x)) * 4];
                    int distance = 0;
                    for (int c = 0; c < 3; ++c) distance += std::abs(int(got[c]) - int(std::lround(fillColor[c] * 255)));
                    ++compared;
                    if (distance <= 9 && ++mismatched <= 8) ADD_FAILURE() << "rectangle pixel (" << x << ", " << y << ") kept the fill";
                    continue;
                }
                if (compareTexelColours) {
                    // Point sampling at one texel per pixel: every pixel is one texel.
                    expected = texel(rect, x, y);
                } else {
                    expected = {1.0f, 1.0f, 1.0f};
                }
            }
            ++compared;
            const std::uint8_t *got = &pixels[(std::size_t(y) * Width + std::size_t(x)) * 4];
            bool ok = true;
            for (int c = 0; c < 3; ++c) ok = ok && std::abs(int(got[c]) - int(std::lround(expected[c] * 255))) <= 3;
            if (!ok && ++mismatched <= 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
                              << int(got[2]) << ", expected " << expected[0] * 255 << "," << expected[1] * 255 << ","
                              << expected[2] * 255;
            }
        }
    }
    EXPECT_GT(triangleHits, 10000u);
    EXPECT_GT(rectHits, 3000u);
    EXPECT_GT(compared, Width * Height * 9 / 10);
    EXPECT_EQ(mismatched, 0u);
}

INSTANTIATE_TEST_SUITE_P(RectanglePositions, FramebufferRendererDrawPlacementTest,
                         ::testing::Values(RectPlacement{16, 16}, RectPlacement{17, 3}, CentreRect,
                                           RectPlacement{250, 171}),
                         [](const ::testing::TestParamInfo<RectPlacement> &info) {
                             return "At" + std::to_string(info.param.left) + "x" + std::to_string(info.param.top);
                         });

// A draw call with a highlight colour is drawn with that colour laid over it by its alpha; the
// draw calls without one keep their own colours.
TEST_F(FramebufferRendererDrawTest, AHighlightedDrawCallTakesTheHighlightBlend) {
    ConsoleFrame frame;
    Workload &workload = frame.build(textures.get());
    ASSERT_EQ(workload.drawCallCount(), 3u);
    DrawCall *triangle = nullptr;
    for (Projection &projection : workload.framebufferPairs[0].projections)
        for (DrawCall &call : projection.drawCalls)
            if (Projection::isTriangles(projection) && call.triangleCount > 0) triangle = &call;
    ASSERT_NE(triangle, nullptr);
    // Magenta at half alpha, red in the low byte.
    constexpr std::uint32_t Highlight = 0x80FF00FFu;
    const float alpha = 128.0f / 255.0f;
    const std::array<float, 3> highlight{1.0f, 0.0f, 1.0f};
    triangle->highlightColor = Highlight;

    std::vector<std::uint8_t> pixels;
    drawFrame(workload, pixels);
    if (HasFatalFailure()) return;

    const Float4Value fill4 = RGBA5551::toFloat4(FillPixel);
    const RectPlacement rect = CentreRect;
    std::uint32_t compared = 0, mismatched = 0, fillCompared = 0;
    for (std::int32_t y = 0; y < std::int32_t(Height); ++y) {
        for (std::int32_t x = 0; x < std::int32_t(Width); ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // Only pixels clear of the rectangle and of the triangle's edges.
            if (px > rect.left - 2 && px < rect.right() + 2 && py > rect.top - 2 && py < rect.bottom() + 2) continue;
            const auto bary = barycentric(px, py);
            const float minWeight = std::min({bary[0], bary[1], bary[2]});
            if (std::fabs(minWeight) < 0.02f) continue;
            std::array<float, 3> expected{fill4[0], fill4[1], fill4[2]};
            if (minWeight > 0) {
                for (int c = 0; c < 3; ++c) {
                    const float shade =
                        bary[0] * Triangle[0].rgb[c] + bary[1] * Triangle[1].rgb[c] + bary[2] * Triangle[2].rgb[c];
                    expected[c] = shade * (1.0f - alpha) + highlight[c] * alpha;
                }
                ++compared;
            } else {
                ++fillCompared;
            }
            const std::uint8_t *got = &pixels[(std::size_t(y) * Width + std::size_t(x)) * 4];
            bool ok = true;
            for (int c = 0; c < 3; ++c) ok = ok && std::abs(int(got[c]) - int(std::lround(expected[c] * 255))) <= 4;
            if (!ok && ++mismatched <= 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
                              << int(got[2]) << ", expected " << expected[0] * 255 << "," << expected[1] * 255 << ","
                              << expected[2] * 255;
        }
    }
    EXPECT_GT(compared, 10000u);
    EXPECT_GT(fillCompared, 10000u);
    EXPECT_EQ(mismatched, 0u);
}

}  // namespace
}  // namespace QX64::testing
