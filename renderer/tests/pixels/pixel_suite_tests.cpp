// Runs every row of the pixel table (pixel_cases.cpp) through the renderer context on lavapipe
// with the validation layer: the row's display list in console RAM, a graphics task handed to
// the context as the Gfx Thread hands it (or, for raw RDP lists, the application's RDP-list
// call), render-to-RAM on, and the framebuffer read back from console RAM.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "ostrel/renderer_context.hpp"
#include "microcode_stand_in.hpp"
#include "pixel_suite.hpp"
#include "target_readback.hpp"
#include "qx64/app/output_frame_renderer.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/gbi.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/draw_shader_flags.hpp"
#include "qx64/interpreter/framebuffer_sync.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "../textures/png_encode.hpp"
#include "vulkan_test_support.hpp"

namespace qx64pixels {
namespace {

using tarvoui::renderer::QX64Context;

// Console addresses (above the microcode stand-in's): one region per row of the table (its
// colour image, data, list and task).
constexpr std::uint32_t CaseBase = 0x200000, CaseSize = 0x10000, CaseLimit = 0x800000;
// The last region is the scratch region of the tests below (not a row's).
constexpr std::uint32_t ShaderScratch = CaseLimit - CaseSize;

// How many differing pixels a failure lists (QX64_PIXEL_MISSES, 8 by default).
std::uint32_t printedMisses() {
    const char* text = std::getenv("QX64_PIXEL_MISSES");
    return text != nullptr ? std::uint32_t(std::strtoul(text, nullptr, 10)) : 8u;
}

// The harness every test of the suite shares: console RAM, the microcode stand-in, the contexts.
class PixelHarness : public varne::testing::ValidatedTest {
public:
    static void SetUpTestSuite() {
        ram_ = std::make_unique<tarvo::kit::testing::ConsoleRam>();
        installMicrocodeStandIn(ram_->rdram());
    }
    static void TearDownTestSuite() {
        closeContext(shared_);
        ram_.reset();
    }

protected:
    static std::unique_ptr<QX64Context> openContext() {
        ostrel::set_graphics_config(ostrel::renderer::GraphicsConfig{});
        tarvoui::renderer::setContextStartupFlag(true);  // render to RAM
        auto context = std::make_unique<QX64Context>(ram_->rdram(), ostrel::WindowHandle::none(), 1, false);
        return context->valid() ? std::move(context) : nullptr;
    }
    static void closeContext(std::unique_ptr<QX64Context>& context) {
        if (context) context->shutdown();
        context.reset();
    }
    // The suite's context, opened by the first row that needs it and drawn into with no settling
    // wait (the rows with a fresh context of their own test the first frames on purpose).
    static QX64Context* sharedContext() {
        if (!shared_) shared_ = openContext();
        return shared_.get();
    }

    // One frame of the row: its commands, a full sync and the end, sent and waited for.
    static void send(QX64Context& context, Scene& scene) {
        std::uint8_t* rdram = ram_->rdram();
        std::vector<Cmd> cmds = scene.cmds;
        cmds.push_back(gbi::fullSync());
        if (!scene.rdpList) cmds.push_back(gbi::endList());
        const std::uint32_t list = scene.allocate(std::uint32_t(cmds.size() * 8));
        for (std::size_t i = 0; i < cmds.size(); ++i) {
            scene.u32(list + std::uint32_t(i) * 8, cmds[i].w0);
            scene.u32(list + std::uint32_t(i) * 8 + 4, cmds[i].w1);
        }
        QX64::Application& app = *context.application();
        if (scene.rdpList) {
            app.processDisplayLists(rdram, list, list + std::uint32_t(cmds.size() * 8), false);
        } else {
            std::array<std::uint32_t, 16> task = graphicsTask(list, std::uint32_t(cmds.size() * 8));
            context.send_dl(task.data());
        }
        app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
    }

    // The VI pointed at `image` (320 lines of 640 dots scaled down to it), a screen update, and
    // both queues caught up: what a game does once a frame is drawn. With a window the first
    // present sizes the swap chain, and the next frame's workload then discards every render
    // target, as a player's program meets it.
    static void present(QX64Context& context, const Image& image) {
        ostrel::ViRegisters& vi = *ostrel::get_vi_registers();
        vi = {};
        vi.status = image.siz == gbi::B32 ? 3 : 2;
        vi.origin = image.address;
        vi.width = image.width;
        vi.v_sync = 525;
        vi.h_start = (108u << 16) | 748u;
        vi.v_start = (37u << 16) | (37u + 2 * image.height);
        vi.x_scale = image.width * 1024 / 640;
        vi.y_scale = 1024;
        context.update_screen();
        QX64::Application& app = *context.application();
        app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
        app.presentQueue->waitForPresentId(app.lastPresentId);
        app.presentQueue->sync();
        // On a real window (SDL's x11 driver) the run is a player's only if a swap chain is shown.
        if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver != nullptr && std::string(driver) == "x11") {
            std::lock_guard lock(app.sharedState->configurationMutex);
            EXPECT_NE(app.sharedState->swapChainHeight, 0u) << "no swap chain was sized for the window";
        }
    }

    // Compares the frame's expectations with console RAM; reports the first misses.
    static void check(const PixelCase& row, const Scene& scene) {
        const Image& image = scene.target;
        std::uint32_t missed = 0;
        std::ostringstream misses;
        // A map of the image for the failure message: '.' as expected, 'x' not, ' ' not compared.
        std::vector<std::string> map(image.height, std::string(image.width, ' '));
        for (const Expected& e : scene.expected) {
            if (e.x >= image.width || e.y >= image.height) {
                ADD_FAILURE() << row.name << ": expectation outside the image at (" << e.x << ", " << e.y << ")";
                return;
            }
            const std::uint32_t at = image.pixelAddress(e.x, e.y);
            const std::uint32_t got = image.siz == gbi::B32 ? scene.read32(at) : scene.read16(at);
            const bool ok = matches(got, e, image.siz);
            map[e.y][e.x] = ok ? '.' : 'x';
            if (ok) continue;
            if (++missed <= printedMisses()) {
                char line[128];
                std::snprintf(line, sizeof line, "\n  (%u, %u) is 0x%0*X, expected 0x%0*X", e.x, e.y,
                              image.siz == gbi::B32 ? 8 : 4, got, image.siz == gbi::B32 ? 8 : 4, e.value);
                misses << line;
            }
        }
        if (missed > 0 && image.width <= 96) {
            misses << "\n  map ('.' as expected, 'x' not):";
            for (const std::string& line : map) misses << "\n  |" << line << "|";
        }
        EXPECT_EQ(missed, 0u) << row.name << ", frame " << scene.frame << ": " << missed << " of "
                              << scene.expected.size() << " pixels differ" << misses.str();

        // The z image's words, by the depth they stand for.
        std::uint32_t depthMissed = 0;
        std::ostringstream depthMisses;
        for (const ExpectedDepth& e : scene.expectedDepth) {
            const Image& z = scene.depth;
            if (e.x >= z.width || e.y >= z.height) {
                ADD_FAILURE() << row.name << ": depth expectation outside the z image at (" << e.x << ", " << e.y << ")";
                return;
            }
            const std::uint16_t word = scene.read16(z.pixelAddress(e.x, e.y));
            const std::uint32_t got = consoledepth::depthOfWord(word);
            if (consoledepth::stepsBetween(word, e.depth) <= e.steps) continue;
            if (++depthMissed <= printedMisses()) {
                char line[128];
                std::snprintf(line, sizeof line, "\n  z (%u, %u) is 0x%04X (depth %u), expected 0x%04X (depth %u)", e.x,
                              e.y, word, got, consoledepth::wordOfDepth(e.depth), e.depth);
                depthMisses << line;
            }
        }
        EXPECT_EQ(depthMissed, 0u) << row.name << ", frame " << scene.frame << ": " << depthMissed << " of "
                                   << scene.expectedDepth.size() << " z words differ" << depthMisses.str();
    }
    // The row's region of console RAM.
    static std::uint32_t rowBase(std::size_t index) { return CaseBase + std::uint32_t(index) * CaseSize; }
    static bool rowFits(std::size_t index) { return rowBase(index) + CaseSize <= ShaderScratch; }
    // Draws every frame of the row at `base` (zeroed first), each shown once drawn, checking each
    // when `checkFrames`; `afterFrame` runs after each frame is sent (and checked).
    static void drawRow(QX64Context& context, const PixelCase& row, std::uint32_t base, bool checkFrames,
                        const std::function<void(const Scene&)>& afterFrame = nullptr) {
        ASSERT_LE(base + CaseSize, CaseLimit) << "outside the suite's console RAM";
        std::uint8_t* rdram = ram_->rdram();
        std::memset(rdram + base, 0, CaseSize);
        Scene scene(rdram, base, CaseSize);
        for (std::uint32_t frame = 0; frame < row.frames; ++frame) {
            scene.frame = frame;
            scene.cmds.clear();
            scene.expected.clear();
            scene.expectedDepth.clear();
            row.draw(scene);
            ASSERT_FALSE(scene.failedAllocation()) << row.name << " needs more than its " << CaseSize << " bytes";
            ASSERT_NE(scene.target.width, 0u) << row.name << " made no colour image";
            ASSERT_FALSE(scene.expected.empty()) << row.name << " expects nothing";
            send(context, scene);
            present(context, scene.target);
            if (checkFrames) check(row, scene);
            if (afterFrame) afterFrame(scene);
        }
    }

    static bool matches(std::uint32_t got, const Expected& e, gbi::Siz siz) {
        const auto near = [&](std::uint32_t a, std::uint32_t b, std::uint32_t tolerance) {
            return (a > b ? a - b : b - a) <= tolerance;
        };
        if (siz == gbi::B32) {
            for (int i = 0; i < 3; ++i)
                if (!near(console::channel(got, i), console::channel(e.value, i), e.tolerance)) return false;
            return e.compare == Compare::RGB || near(got & 0xFF, e.value & 0xFF, e.tolerance);
        }
        for (int shift : {11, 6, 1})
            if (!near((got >> shift) & 31u, (e.value >> shift) & 31u, e.tolerance)) return false;
        return e.compare == Compare::RGB || (got & 1u) == (e.value & 1u);
    }

    static std::unique_ptr<tarvo::kit::testing::ConsoleRam> ram_;
    static std::unique_ptr<QX64Context> shared_;
};

std::unique_ptr<tarvo::kit::testing::ConsoleRam> PixelHarness::ram_;
std::unique_ptr<QX64Context> PixelHarness::shared_;

// The table's rows, each in the console RAM region of its own.
class PixelSuite : public PixelHarness, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PixelSuite, Matches) {
    const PixelCase& row = pixelCases()[GetParam()];
    ASSERT_TRUE(rowFits(GetParam())) << "the table has more rows than console RAM has regions for";
    std::unique_ptr<QX64Context> fresh;
    QX64Context* context = nullptr;
    if (row.context == Context::Fresh) {
        closeContext(shared_);  // one application at a time
        fresh = openContext();
        context = fresh.get();
    } else {
        context = sharedContext();
    }
    ASSERT_NE(context, nullptr) << "the renderer context did not start";
    drawRow(*context, row, rowBase(GetParam()), true);
    closeContext(fresh);
}

// Every row through each kind of raster pipeline, counted by the framebuffer renderers that draw
// the frame (the interpreter's, whose pixels reach console RAM, and the workload thread's, whose
// pictures are shown): with the ubershaders alone, which is what every frame gets until its
// specialised shaders are built (as the first frames do), and with the specialised shaders once
// the raster shader cache has settled: then no draw of the frame is left on the ubershaders. The
// pixels are the console's either way.
enum class Pipelines { Ubershaders, Specialised };
class PixelPipelines : public PixelHarness,
                       public ::testing::WithParamInterface<std::tuple<std::size_t, Pipelines>> {
protected:
    struct Draws {
        QX64::FramebufferRenderer::PipelineDraws toRAM, shown;
    };
    static Draws draws(QX64::Application& app) {
        Draws d;
        if (app.state->framebufferSync != nullptr) d.toRAM = app.state->framebufferSync->renderer.pipelineDraws;
        if (const auto* frames = dynamic_cast<const QX64::FramebufferFrameRenderer*>(app.workloadQueue->frameRenderer.get()))
            d.shown = frames->pipelineDraws();
        return d;
    }
};

TEST_P(PixelPipelines, Matches) {
    const auto [index, pipelines] = GetParam();
    const PixelCase& row = pixelCases()[index];
    ASSERT_TRUE(rowFits(index)) << "the table has more rows than console RAM has regions for";
    QX64Context* context = sharedContext();
    ASSERT_NE(context, nullptr) << "the renderer context did not start";
    QX64::Application& app = *context->application();
    QX64::RasterShaderCache& cache = *app.rasterShaderCache;
    const bool specialised = pipelines == Pipelines::Specialised;
    // The shared context keeps drawing after this test: its setting goes back as it was, whatever
    // order the tests run in.
    struct Restore {
        QX64::WorkloadQueue& queue;
        const std::uint8_t value;
        ~Restore() { queue.ubershadersOnly = value; }
    } restore{*app.workloadQueue, app.workloadQueue->ubershadersOnly.load()};
    app.workloadQueue->ubershadersOnly = specialised ? 0 : 1;
    if (specialised) {
        ASSERT_TRUE(cache.specialisedShadersEnabled);
        // The row once in its own region (its frames ask for their shaders), then until every
        // shader asked for is built. Its own region, not a scratch one shared by every row: what
        // an earlier test drew there (a colour image the renderer still knows at a texture's
        // address) would change the draws' shaders (a tile copy in place of the texture).
        drawRow(*context, row, rowBase(index), false);
        cache.waitUntilSettled();
        ASSERT_EQ(cache.failedCount(), 0u) << "a specialised shader of the row failed to build";
    }
    Draws before = draws(app);
    drawRow(*context, row, rowBase(index), true, [&](const Scene& scene) {
        const Draws after = draws(app);
        const std::uint64_t toRAMUber = after.toRAM.ubershader - before.toRAM.ubershader;
        const std::uint64_t toRAMSpecial = after.toRAM.specialised - before.toRAM.specialised;
        const std::uint64_t shownUber = after.shown.ubershader - before.shown.ubershader;
        const std::uint64_t shownSpecial = after.shown.specialised - before.shown.specialised;
        before = after;
        if (specialised) {
            EXPECT_EQ(toRAMUber, 0u) << "frame " << scene.frame << ": draws into console RAM left on the ubershaders";
            EXPECT_EQ(shownUber, 0u) << "frame " << scene.frame << ": shown draws left on the ubershaders";
        } else {
            EXPECT_EQ(toRAMSpecial, 0u) << "frame " << scene.frame << ": specialised draws into console RAM";
            EXPECT_EQ(shownSpecial, 0u) << "frame " << scene.frame << ": specialised shown draws";
        }
        // A frame with draws that are not fills went through a raster pipeline.
        QX64::WorkloadQueue& queue = *app.workloadQueue;
        const std::int32_t last = (queue.writeCursor + QX64::WorkloadQueue::SlotCount - 1) % QX64::WorkloadQueue::SlotCount;
        std::uint32_t rasterDraws = 0;
        for (const QX64::ShaderDescription& d : queue.workloads[last].workload->flushed.records.shaderDescriptions)
            if (((d.otherModeHigh >> gbi::CycleShift) & 3u) != gbi::Fill) ++rasterDraws;
        if (rasterDraws != 0) {
            EXPECT_NE(toRAMUber + toRAMSpecial, 0u) << "frame " << scene.frame << " drew nothing into console RAM";
            EXPECT_NE(shownUber + shownSpecial, 0u) << "frame " << scene.frame << " drew nothing to be shown";
        }
    });
}

// What a frame's flush asks of the raster pipelines, through the same path: a one-cycle texture
// rectangle stepping one texel a pixel, after the table's shared context is up.
class FrameShaders : public PixelSuite {
protected:
    // The descriptions of the last frame sent, as its flush recorded them.
    const std::vector<QX64::ShaderDescription>& sendTexturedRectangle(QX64Context& context, const gbi::Combine& combine) {
        const std::uint32_t base = ShaderScratch;
        std::memset(ram_->rdram() + base, 0, CaseSize);
        Scene s(ram_->rdram(), base, CaseSize);
        const Image im = s.image(16, 16, gbi::B16);
        s.clear(im, 0x00010001u);
        const std::uint32_t texels = s.texture16(4, 4, [](std::uint32_t x, std::uint32_t y) {
            return console::rgba16(x * 8, y * 8, 31, 1);
        });
        s.add({gbi::textureImage(gbi::RGBA, gbi::B16, 1, texels), gbi::setTile(gbi::RGBA, gbi::B16, 0, 0, 7),
               gbi::loadSync(), gbi::loadBlock(7, 16, 2048), gbi::pipeSync(), gbi::setTile(gbi::RGBA, gbi::B16, 1, 0, 0),
               gbi::setTileSize(0, 0, 0, 3 * 4, 3 * 4), gbi::pipeSync(), gbi::otherModeHigh(gbi::OneCycle),
               gbi::setCombine(combine)});
        s.add(gbi::textureRect(4, 4, 20, 20, 0, 0, 0, 1 << 10, 1 << 10));
        send(context, s);
        QX64::WorkloadQueue& queue = *context.application()->workloadQueue;
        const std::int32_t last = (queue.writeCursor + QX64::WorkloadQueue::SlotCount - 1) % QX64::WorkloadQueue::SlotCount;
        return queue.workloads[last].workload->flushed.records.shaderDescriptions;
    }
};

// The flags follow the renderer's settings and targets: the colour-format bit is the shader
// library's (raster pipelines are made for that format), and with the user's default "Scaled
// Only" a rectangle stepping one texel a pixel is not upscaled.
TEST_F(FrameShaders, FlagsFollowTheSettingsAndTheTargets) {
    QX64Context* context = sharedContext();
    ASSERT_NE(context, nullptr);
    QX64::Application& app = *context->application();
    ASSERT_EQ(app.userConfig.upscale2D, QX64::UserConfiguration::Upscale2D::ScaledOnly);
    const std::vector<QX64::ShaderDescription>& descriptions = sendTexturedRectangle(
        *context, {gbi::AZero, gbi::BZero, gbi::CZero, gbi::DTex0, gbi::AlZero, gbi::AlZero, gbi::AlCZero, gbi::AlTex0});
    ASSERT_EQ(descriptions.size(), 2u);  // the clear, the rectangle
    const std::uint32_t flags = descriptions[1].flags;
    EXPECT_EQ((flags & QX64::DrawShaderFlag::HDR) != 0, app.shaderLibrary->usesHDR);
    EXPECT_EQ(flags & QX64::DrawShaderFlag::Upscale, 0u);
    EXPECT_EQ(flags >> 30, 0u);  // one sample
}

// Every description the frame draws with (not fills) is asked of the cache, which builds its
// specialised shader in the background.
TEST_F(FrameShaders, TheFrameAsksForItsSpecialisedShaders) {
    QX64Context* context = sharedContext();
    ASSERT_NE(context, nullptr);
    QX64::RasterShaderCache& cache = *context->application()->rasterShaderCache;
    ASSERT_TRUE(cache.specialisedShadersEnabled);
    // No build in flight (earlier frames' requests dropped): the count of shaders is settled.
    cache.resetOptimizedShaders();
    const std::uint32_t before = cache.shaderCount() + cache.failedCount();
    // A combiner no other frame of the suite draws with: (TEXEL0 - ENV) * PRIM_ALPHA + SHADE.
    const std::vector<QX64::ShaderDescription>& descriptions = sendTexturedRectangle(
        *context, {gbi::ATex0, gbi::BEnv, gbi::CPrimAlpha, gbi::DShade, gbi::AlTex0, gbi::AlEnv, gbi::AlCPrim, gbi::AlShade});
    ASSERT_EQ(descriptions.size(), 2u);
    // Queued, being built, built or failed: asked for, whichever it is by now.
    EXPECT_GE(cache.shadersLeft() + cache.shaderCount() + cache.failedCount(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, PixelSuite, ::testing::Range<std::size_t>(0, pixelCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(pixelCases()[info.param].name);
                         });
INSTANTIATE_TEST_SUITE_P(
    Table, PixelPipelines,
    ::testing::Combine(::testing::Range<std::size_t>(0, pixelCases().size()),
                       ::testing::Values(Pipelines::Ubershaders, Pipelines::Specialised)),
    [](const ::testing::TestParamInfo<std::tuple<std::size_t, Pipelines>>& info) {
        return std::string(pixelCases()[std::get<0>(info.param)].name) +
               (std::get<1>(info.param) == Pipelines::Ubershaders ? "Ubershaders" : "Specialised");
    });

// A mod carrying a texture pack, switched on and off while the game runs: the pack's image
// replaces the texture it names in the frames drawn while the mod is on, and the game's own
// texels come back when it is off. The pack is made as a pack author makes one: the texture
// dumped by the renderer names the image that replaces it.
class TexturePackPixels : public PixelSuite {
protected:
    // A pack image of one colour (5-bit channels, written as their exact 8-bit expansions).
    static void writeImage(const std::filesystem::path& file, const std::array<std::uint32_t, 3>& rgb5) {
        std::vector<std::uint8_t> rgba(8 * 8 * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = std::uint8_t(console::expand5(rgb5[c]));
            rgba[i + 3] = 255;
        }
        const std::vector<std::uint8_t> png = qx64test::encodePNG(rgba.data(), 8, 8);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // The hash the renderer named the texture it dumped into `dump` by ("" if none).
    static std::string dumpedHash(const std::filesystem::path& dump) {
        std::string hash;
        for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dump))
            if (e.path().extension() == ".tmem") hash = e.path().filename().string().substr(0, 16);
        return hash;
    }
    static void writeManifest(const std::filesystem::path& modDir, const std::string& id, const std::string& name) {
        std::ofstream(modDir / "mod.json") << R"({"game_id":"pond","id":")" << id << R"(","display_name":")" << name
                                           << R"(","version":"1.0.0","authors":["me"],"minimum_tarvo_version":"0.0.1"})";
    }
    // The mod system with the renderer's texture-pack content type, the game running, the mods of
    // `dir`/mods opened and none loaded; the game's index (kNone when the mod `id` is not found).
    static tarvo::mods::Index openMods(const std::filesystem::path& dir, const std::string& id) {
        tarvo::mods::register_mod_content_type(tarvoui::renderer::texturePackContentType());
        tarvo::mods::register_mod_game("pond");
        tarvo::mods::Index game = tarvo::mods::kNone;
        std::lock_guard lock(tarvo::mods::global_mod_lock());
        tarvo::mods::ModContext& mods = tarvo::mods::mod_context();
        mods.set_mod_config_directory(dir / "mod_config");
        const std::vector<tarvo::mods::ModOpenFailure> failures = mods.scan_mods_folder(dir / "mods");
        EXPECT_TRUE(failures.empty()) << failures.size() << " mods could not be opened";
        for (tarvo::mods::Index i = 0; i < mods.opened_mod_count(); ++i)
            if (mods.get_mod_id(i) == id && !mods.get_opened_mod(i)->game_indices.empty())
                game = mods.get_opened_mod(i)->game_indices[0];
        if (game != tarvo::mods::kNone) mods.set_loaded_mods(game, {});
        return game;
    }
    // Switches the mod off and closes every mod; the next frame's list applies what that queued.
    static void closeMods(const std::string& id) {
        tarvo::mods::enable_mod(id, false);
        std::lock_guard lock(tarvo::mods::global_mod_lock());
        tarvo::mods::mod_context().set_loaded_mods(tarvo::mods::kNone, {});
        tarvo::mods::mod_context().close_mods();
    }
};

TEST_F(TexturePackPixels, AModsPackReplacesATextureWhileTheModIsOn) {
    using namespace gbi;
    namespace fs = std::filesystem;
    QX64Context* context = sharedContext();
    ASSERT_NE(context, nullptr) << "the renderer context did not start";
    QX64::Application& app = *context->application();
    std::uint8_t* rdram = ram_->rdram();
    std::memset(rdram + CaseBase, 0, CaseSize);
    const tarvo::testing::TempFolder dir{"qx64-pixel-pack"};
    fs::create_directories(dir / "dump");
    fs::create_directories(dir / "mods" / "texpack");
    fs::create_directories(dir / "mod_config");

    // The game's texture: 8 x 8 texels, each its own colour.
    const auto texel = [](std::uint32_t s, std::uint32_t t) { return console::rgba16(s * 4, t * 4, 31 - s * 3, 1); };
    constexpr std::uint16_t Back = console::rgba16(2, 4, 6, 1);
    // The pack's image: one colour, whose 8-bit channels are exact 5-bit expansions.
    constexpr std::uint32_t R5 = 4, G5 = 24, B5 = 12;
    const std::uint16_t replaced = console::rgba16(R5, G5, B5, 1);

    Scene scene(rdram, CaseBase, CaseSize);
    const PixelCase row{"AModsPackReplacesATexture", nullptr};
    const auto frame = [&](std::uint32_t index, bool packOn) {
        scene.frame = index;
        scene.cmds.clear();
        scene.expected.clear();
        const Image im = scene.image(16, 16, B16);
        scene.clear(im, (std::uint32_t(Back) << 16) | Back);
        const std::uint32_t texture = scene.texture16(8, 8, texel);
        // A block load of the 8 x 8 texture into tile 0, point sampled, texel 0 as it is.
        scene.add({textureImage(RGBA, B16, 1, texture), setTile(RGBA, B16, 0, 0, 7), loadSync(),
                   loadBlock(7, 64, 1024), pipeSync(), setTile(RGBA, B16, 2, 0, 0), setTileSize(0, 0, 0, 7 * 4, 7 * 4),
                   pipeSync(), otherModeHigh(OneCycle), renderMode(ForceBlend | blender(BlIn, BlA0, BlIn, BlA1)),
                   setCombine({AZero, BZero, CZero, DTex0, AlZero, AlZero, AlCZero, AlTex0})});
        scene.add(textureRect(4 * 4, 4 * 4, 12 * 4, 12 * 4, 0, 0, 0, 1 << 10, 1 << 10));
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
                if (!inside)
                    scene.expect(x, y, Back);
                else
                    scene.expect(x, y, packOn ? replaced : texel(x - 4, y - 4), Compare::RGB);
            }
        send(*context, scene);
        check(row, scene);
    };

    // The game's own frame, the texture dumped as it is drawn.
    app.state->textureDumpPath = dir / "dump";
    frame(0, false);
    app.state->textureDumpPath.clear();
    const std::string hash = dumpedHash(dir / "dump");
    ASSERT_EQ(hash.size(), 16u) << "no texture was dumped";

    // The mod: its manifest, the pack's database naming the dumped hash, and the image.
    writeManifest(dir / "mods" / "texpack", "texpack", "Texture pack");
    std::ofstream(dir / "mods" / "texpack" / "qx64.json")
        << R"({"configuration":{"hashVersion":5},"textures":[{"path":"replacement","hashes":{"qx64":")" << hash
        << R"("},"operation":"preload"}]})";
    writeImage(dir / "mods" / "texpack" / "replacement.png", {R5, G5, B5});

    ASSERT_NE(openMods(dir.path(), "texpack"), tarvo::mods::kNone) << "the mod was not opened";

    struct Step {
        const char* what;
        bool modOn;
    };
    std::uint32_t index = 1;
    for (const Step& step : {Step{"the mod switched on", true}, Step{"switched off", false},
                             Step{"switched on again", true}}) {
        SCOPED_TRACE(step.what);
        tarvo::mods::enable_mod("texpack", step.modOn);
        frame(index++, step.modOn);
    }

    closeMods("texpack");
    frame(index, false);  // the actions queued above are applied by this frame's list
}

// Two textures of one frame, each replaced by a pack image of its own colour, drawn by turns
// into one framebuffer: every rectangle shows its own texture's image (the draws' textures
// share the tile bindings of one pass, each draw naming the binding of its texture).
TEST_F(TexturePackPixels, TexturesTakenInTurnInOnePassShowTheirOwnImages) {
    using namespace gbi;
    namespace fs = std::filesystem;
    QX64Context* context = sharedContext();
    ASSERT_NE(context, nullptr) << "the renderer context did not start";
    std::uint8_t* rdram = ram_->rdram();
    std::memset(rdram + CaseBase, 0, CaseSize);
    const tarvo::testing::TempFolder dir{"qx64-pixel-packs"};
    fs::create_directories(dir / "mods" / "twopack");
    fs::create_directories(dir / "mod_config");
    QX64::Application& app = *context->application();

    constexpr std::uint16_t Back = console::rgba16(2, 4, 6, 1);
    // The game's textures (8 x 8, one pattern each, drawn by no other test: a texture the
    // process has seen before is not dumped again) and the colours of their pack images, whose
    // 8-bit channels are exact 5-bit expansions.
    const auto gameTexel = [](std::uint32_t k) {
        return [k](std::uint32_t s, std::uint32_t t) { return console::rgba16((s * 4 + k * 7 + 2) & 31, t * 4 + 1, 29 - s * 3, 1); };
    };
    const std::array<std::array<std::uint32_t, 3>, 3> colours = {{{4, 24, 12}, {28, 6, 20}, {14, 30, 2}}};

    Scene scene(rdram, CaseBase, CaseSize);
    const PixelCase row{"TexturesTakenInTurnInOnePass", nullptr};
    // Rectangle i (4 x 4 pixels, left to right) draws texture order[i]; `replaced` tells whether
    // the pack images are expected.
    const auto frame = [&](std::uint32_t index, const std::vector<std::uint32_t>& order, bool replaced) {
        scene.frame = index;
        scene.cmds.clear();
        scene.expected.clear();
        const Image im = scene.image(32, 8, B16);
        scene.clear(im, (std::uint32_t(Back) << 16) | Back);
        std::array<std::uint32_t, 3> textures{};
        for (std::uint32_t k = 0; k < 3; ++k) textures[k] = scene.texture16(8, 8, gameTexel(k));
        scene.add({pipeSync(), otherModeHigh(OneCycle), renderMode(ForceBlend | blender(BlIn, BlA0, BlIn, BlA1)),
                   setCombine({AZero, BZero, CZero, DTex0, AlZero, AlZero, AlCZero, AlTex0})});
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            scene.add({textureImage(RGBA, B16, 1, textures[order[i]]), setTile(RGBA, B16, 0, 0, 7), loadSync(),
                       loadBlock(7, 64, 1024), pipeSync(), setTile(RGBA, B16, 2, 0, 0),
                       setTileSize(0, 0, 0, 7 * 4, 7 * 4), pipeSync()});
            scene.add(textureRect((i * 4) * 4, 2 * 4, (i * 4 + 4) * 4, 6 * 4, 0, 0, 0, 1 << 10, 1 << 10));
        }
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 32; ++x) {
                const std::uint32_t i = x / 4;
                if (y < 2 || y >= 6 || i >= order.size()) {
                    scene.expect(x, y, Back);
                    continue;
                }
                const std::uint32_t k = order[i];
                scene.expect(x, y,
                             replaced ? console::rgba16(colours[k][0], colours[k][1], colours[k][2], 1)
                                      : gameTexel(k)(x - i * 4, y - 2),
                             Compare::RGB);
            }
        send(*context, scene);
        check(row, scene);
    };

    // Each texture alone in a frame of its own, dumped as it is drawn: its hash names its image.
    std::array<std::string, 3> hashes;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const fs::path dump = dir / ("dump" + std::to_string(k));
        fs::create_directories(dump);
        app.state->textureDumpPath = dump;
        frame(k, {k}, false);
        app.state->textureDumpPath.clear();
        hashes[k] = dumpedHash(dump);
        ASSERT_EQ(hashes[k].size(), 16u) << "texture " << k << " was not dumped";
    }

    writeManifest(dir / "mods" / "twopack", "twopack", "Three textures");
    {
        std::ofstream db(dir / "mods" / "twopack" / "qx64.json");
        db << R"({"configuration":{"hashVersion":5},"textures":[)";
        for (std::uint32_t k = 0; k < 3; ++k) {
            db << (k == 0 ? "" : ",") << R"({"path":"image)" << k << R"(","hashes":{"qx64":")" << hashes[k]
               << R"("},"operation":"preload"})";
            writeImage(dir / "mods" / "twopack" / ("image" + std::to_string(k) + ".png"), colours[k]);
        }
        db << "]}";
    }

    ASSERT_NE(openMods(dir.path(), "twopack"), tarvo::mods::kNone) << "the mod was not opened";
    tarvo::mods::enable_mod("twopack", true);
    {
        SCOPED_TRACE("the pack on, the textures by turns");
        frame(3, {0, 1, 2, 0, 2, 1, 1, 0}, true);
    }
    closeMods("twopack");
    frame(4, {0}, false);  // the actions queued above are applied by this frame's list
}

// A frame presented after the game's CPU code alone redrew part of the picture: the picture
// the present shows (the render target of the framebuffer the VI points at, which the present
// draws from) is as the CPU left console RAM, and is the GPU's where the CPU did not write.
class PresentedPixels : public PixelSuite {
protected:
    // The pixel (x, y) of the colour target of `image`, as a 16-bit console pixel (alpha set).
    static std::vector<std::uint16_t> shownPicture(QX64::Application& app, const Image& image) {
        std::string problem;
        std::vector<std::uint16_t> picture = readColorTarget(app, image, problem);
        if (!problem.empty()) ADD_FAILURE() << problem;
        return picture;
    }
};

TEST_F(PresentedPixels, AFrameRedrawnByTheCPUAloneIsShownAsTheCPULeftIt) {
    using namespace gbi;
    QX64Context* context = sharedContext();
    ASSERT_NE(context, nullptr) << "the renderer context did not start";
    QX64::Application& app = *context->application();
    std::uint8_t* rdram = ram_->rdram();
    std::memset(rdram + CaseBase, 0, CaseSize);
    constexpr std::uint16_t Back = console::rgba16(2, 4, 6, 1);
    constexpr std::uint16_t Cpu = console::rgba16(27, 3, 19, 1);
    const auto texel = [](std::uint32_t s, std::uint32_t t) { return console::rgba16(s * 4, t * 4, 31 - s * 3, 1); };

    // The GPU's frame: a textured square on a cleared 40 x 32 image.
    Scene scene(rdram, CaseBase, CaseSize);
    const Image im = scene.image(40, 32, B16);
    scene.clear(im, (std::uint32_t(Back) << 16) | Back);
    const std::uint32_t texture = scene.texture16(8, 8, texel);
    scene.add({textureImage(RGBA, B16, 1, texture), setTile(RGBA, B16, 0, 0, 7), loadSync(), loadBlock(7, 64, 1024),
               pipeSync(), setTile(RGBA, B16, 2, 0, 0), setTileSize(0, 0, 0, 7 * 4, 7 * 4), pipeSync(),
               otherModeHigh(OneCycle), renderMode(ForceBlend | blender(BlIn, BlA0, BlIn, BlA1)),
               setCombine({AZero, BZero, CZero, DTex0, AlZero, AlZero, AlCZero, AlTex0})});
    scene.add(textureRect(4 * 4, 20 * 4, 12 * 4, 28 * 4, 0, 0, 0, 1 << 10, 1 << 10));
    const auto gpuPixel = [&](std::uint32_t x, std::uint32_t y) -> std::uint16_t {
        return x >= 4 && x < 12 && y >= 20 && y < 28 ? texel(x - 4, y - 20) : Back;
    };
    scene.expectRect(0, 0, im.width, im.height, gpuPixel, Compare::RGB);
    send(*context, scene);
    check(PixelCase{"AFrameRedrawnByTheCPUAlone", nullptr}, scene);

    struct Step {
        const char* what;
        std::uint32_t cpuRows;  // rows [0, cpuRows) the CPU rewrote before this present
    };
    for (const Step& step : {Step{"the GPU's frame", 0}, Step{"the CPU rewrote the top half", 16},
                             Step{"the CPU rewrote the top three quarters, over its own half", 24}}) {
        SCOPED_TRACE(step.what);
        for (std::uint32_t y = 0; y < step.cpuRows; ++y)
            for (std::uint32_t x = 0; x < im.width; ++x) scene.u16(im.pixelAddress(x, y), Cpu);
        present(*context, im);
        const std::vector<std::uint16_t> picture = shownPicture(app, im);
        ASSERT_EQ(picture.size(), std::size_t(im.width) * im.height) << "no picture is shown from a render target";
        std::uint32_t missed = 0;
        std::ostringstream misses;
        for (std::uint32_t y = 0; y < im.height; ++y)
            for (std::uint32_t x = 0; x < im.width; ++x) {
                const std::uint16_t expected = y < step.cpuRows ? Cpu : (gpuPixel(x, y) | 1u);
                const std::uint16_t got = picture[std::size_t(y) * im.width + x];
                if (got == expected) continue;
                if (++missed <= printedMisses()) {
                    char line[96];
                    std::snprintf(line, sizeof line, "\n  (%u, %u) is 0x%04X, expected 0x%04X", x, y, got, expected);
                    misses << line;
                }
            }
        EXPECT_EQ(missed, 0u) << missed << " of " << picture.size() << " shown pixels differ" << misses.str();
    }
}


// A framebuffer the GPU drew, touched up by the game's CPU code in a few places (not enough to
// drop it), then sampled by the next list as a texture (a tile load of the framebuffer, drawn in
// copy mode into a second framebuffer). The second framebuffer shows the CPU's pixels: in console
// RAM (render to RAM) and in its render target on the workload thread, which the screen shows.
// The touch-ups come one per list over several lists, and the first framebuffer is not drawn
// again in between.
TEST_F(PresentedPixels, AFramebufferTheCPUTouchedUpIsSampledWithTheCPUsPixels) {
    using namespace gbi;
    QX64Context* context = sharedContext();
    ASSERT_NE(context, nullptr) << "the renderer context did not start";
    QX64::Application& app = *context->application();
    std::uint8_t* rdram = ram_->rdram();
    std::memset(rdram + CaseBase, 0, CaseSize);
    constexpr std::uint16_t Left = console::rgba16(3, 20, 9, 1), Right = console::rgba16(25, 6, 14, 1);
    constexpr std::uint16_t BBack = console::rgba16(1, 1, 30, 1);
    constexpr std::uint32_t W = 32, H = 16;

    // The GPU's picture in A: two halves of different fills.
    Scene scene(rdram, CaseBase, CaseSize);
    const Image a = scene.image(W, H, B16);
    scene.clear(a, (std::uint32_t(Left) << 16) | Left);
    scene.add({pipeSync(), otherModeHigh(Fill), renderMode(0), fillColor((std::uint32_t(Right) << 16) | Right),
               fillRect(16 * 4, 0, (W - 1) * 4, (H - 1) * 4), pipeSync(), otherModeHigh(OneCycle)});
    std::vector<std::uint16_t> picture(W * H);
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) picture[y * W + x] = x < 16 ? Left : Right;
    scene.expectRect(0, 0, W, H, [&](std::uint32_t x, std::uint32_t y) { return picture[y * W + x]; });
    send(*context, scene);
    check(PixelCase{"AFramebufferTheCPUTouchedUp", nullptr}, scene);

    Image b;
    b.address = scene.allocate(W * H * 2);
    b.width = W;
    b.height = H;
    b.siz = B16;
    // What one list's view of B is compared on: every pixel, to the picture A holds.
    const auto compare = [&](const char* where, const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& got) {
        std::uint32_t missed = 0;
        std::ostringstream misses;
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const std::uint16_t expected = picture[y * W + x], value = got(x, y);
                if (value == expected) continue;
                if (++missed <= printedMisses()) {
                    char line[96];
                    std::snprintf(line, sizeof line, "\n  (%u, %u) is 0x%04X, expected 0x%04X", x, y, value, expected);
                    misses << line;
                }
            }
        EXPECT_EQ(missed, 0u) << where << ": " << missed << " of " << W * H << " pixels differ" << misses.str();
    };

    struct TouchUp {
        const char* what;
        std::uint32_t x0, y0, x1, y1;  // the pixels the CPU rewrites before the list
        std::uint16_t colour;
    };
    for (const TouchUp& t : {TouchUp{"a strip across both halves", 12, 3, 20, 5, console::rgba16(31, 31, 0, 1)},
                             TouchUp{"a second strip, lower down", 2, 10, 8, 12, console::rgba16(0, 31, 31, 1)},
                             TouchUp{"the first strip again, another colour", 12, 3, 20, 5,
                                     console::rgba16(31, 0, 31, 1)}}) {
        SCOPED_TRACE(t.what);
        for (std::uint32_t y = t.y0; y < t.y1; ++y)
            for (std::uint32_t x = t.x0; x < t.x1; ++x) {
                scene.u16(a.pixelAddress(x, y), t.colour);
                picture[y * W + x] = t.colour;
            }
        // The next list: B cleared, A loaded as a texture and copied over all of B.
        scene.cmds.clear();
        scene.add({colorImage(RGBA, B16, W, b.address), scissor(0, 0, W * 4, H * 4)});
        scene.clear(b, (std::uint32_t(BBack) << 16) | BBack, Copy);
        const std::uint32_t words = (W * 2 + 7) / 8;
        scene.add({textureImage(RGBA, B16, W, a.address), setTile(RGBA, B16, words, 0, 7), loadSync(),
                   loadTile(7, 0, 0, (W - 1) * 4, (H - 1) * 4), pipeSync(), setTile(RGBA, B16, words, 0, 0),
                   setTileSize(0, 0, 0, (W - 1) * 4, (H - 1) * 4)});
        scene.add(textureRect(0, 0, (W - 1) * 4, (H - 1) * 4, 0, 0, 0, 4 << 10, 1 << 10));
        send(*context, scene);
        compare("B in console RAM", [&](std::uint32_t x, std::uint32_t y) { return scene.read16(b.pixelAddress(x, y)); });
        present(*context, b);
        const std::vector<std::uint16_t> shown = shownPicture(app, b);
        ASSERT_EQ(shown.size(), std::size_t(W) * H) << "B has no render target on the workload thread";
        compare("B's render target", [&](std::uint32_t x, std::uint32_t y) { return shown[y * W + x]; });
    }
}

}  // namespace
}  // namespace qx64pixels
