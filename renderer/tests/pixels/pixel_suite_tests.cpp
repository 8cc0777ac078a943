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
#include <memory>
#include <sstream>
#include <string>

#include "ostrel/renderer_context.hpp"
#include "pixel_suite.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/gbi.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/draw_shader_flags.hpp"
#include "qx64/interpreter/workload.hpp"
#include "tarvo/kit_testing.hpp"
#include "vulkan_test_support.hpp"

namespace qx64pixels {
namespace {

using tarvoui::renderer::QX64Context;

// Console addresses: stand-in microcode bytes the GBI database is told are F3DEX2's, then one
// region per row of the table (its colour image, data, list and task).
constexpr std::uint32_t UcodeText = 0x1000, UcodeData = 0x2000, UcodeSize = 0x100;
constexpr std::uint32_t CaseBase = 0x200000, CaseSize = 0x10000, CaseLimit = 0x800000;

// How many differing pixels a failure lists (QX64_PIXEL_MISSES, 8 by default).
std::uint32_t printedMisses() {
    const char* text = std::getenv("QX64_PIXEL_MISSES");
    return text != nullptr ? std::uint32_t(std::strtoul(text, nullptr, 10)) : 8u;
}

class PixelSuite : public ::testing::TestWithParam<std::size_t> {
public:
    static void SetUpTestSuite() {
        ram_ = std::make_unique<tarvo::kit::testing::ConsoleRam>();
        std::uint8_t* rdram = ram_->rdram();
        for (std::uint32_t a = UcodeText; a < UcodeData + UcodeSize; ++a)
            tarvo::rdram_write_u8(rdram, tarvo::rdram_base_vram | a, std::uint8_t(a * 151u + 3u));
        QX64::GBIDatabase& db = QX64::GBIDatabase::builtIn();
        const QX64::GBIDescription* f3dex2 = QX64::GBIDatabase::findDescription("F3DEX2.fifo 2.08");
        db.textHashes.push_back({UcodeSize, XXH3_64bits(rdram + UcodeText, UcodeSize), {f3dex2}});
        db.dataHashes.push_back({UcodeSize, XXH3_64bits(rdram + UcodeData, UcodeSize), {f3dex2}});
        db.sorted = false;
        db.sortOnce();
    }
    static void TearDownTestSuite() {
        closeContext(shared_);
        ram_.reset();
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(varne::testing::installValidation()) << "run with the validation layer enabled";
        varne::testing::validationLog().reset();
    }
    void TearDown() override {
        for (const std::string& error : varne::testing::validationLog().takeErrors()) ADD_FAILURE() << error;
    }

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
    // The suite's context, its ubershader pipelines built: its rows are about pictures, not about
    // the first frames (the rows with a fresh context are).
    static QX64Context* sharedContext() {
        if (!shared_) {
            shared_ = openContext();
            if (shared_) shared_->application()->rasterShaderCache->getUbershaderSet()->waitForPipelines();
        }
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
            // The graphics task as the game's OS hands it over: type 1, microcode text and data, the list.
            std::array<std::uint32_t, 16> task{};
            task[0] = 1;
            task[4] = tarvo::rdram_base_vram | UcodeText;
            task[5] = UcodeSize;
            task[6] = tarvo::rdram_base_vram | UcodeData;
            task[7] = UcodeSize;
            task[12] = tarvo::rdram_base_vram | list;
            task[13] = std::uint32_t(cmds.size() * 8);
            context.send_dl(task.data());
        }
        app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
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
            const std::uint32_t got = console::depthOf(word);
            if ((got > e.depth ? got - e.depth : e.depth - got) <= e.tolerance) continue;
            if (++depthMissed <= printedMisses()) {
                char line[128];
                std::snprintf(line, sizeof line, "\n  z (%u, %u) is 0x%04X (depth %u), expected depth %u", e.x, e.y, word,
                              got, e.depth);
                depthMisses << line;
            }
        }
        EXPECT_EQ(depthMissed, 0u) << row.name << ", frame " << scene.frame << ": " << depthMissed << " of "
                                   << scene.expectedDepth.size() << " z words differ" << depthMisses.str();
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

std::unique_ptr<tarvo::kit::testing::ConsoleRam> PixelSuite::ram_;
std::unique_ptr<QX64Context> PixelSuite::shared_;

TEST_P(PixelSuite, Matches) {
    const PixelCase& row = pixelCases()[GetParam()];
    const std::uint32_t base = CaseBase + std::uint32_t(GetParam()) * CaseSize;
    ASSERT_LE(base + CaseSize, CaseLimit) << "the table has more rows than console RAM has regions for";
    std::uint8_t* rdram = ram_->rdram();
    std::memset(rdram + base, 0, CaseSize);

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
        send(*context, scene);
        check(row, scene);
    }
    closeContext(fresh);
}

// What a frame's flush asks of the raster pipelines, through the same path: a one-cycle texture
// rectangle stepping one texel a pixel, after the table's shared context is up.
class FrameShaders : public PixelSuite {
protected:
    // The descriptions of the last frame sent, as its flush recorded them.
    const std::vector<QX64::ShaderDescription>& sendTexturedRectangle(QX64Context& context, const gbi::Combine& combine) {
        const std::uint32_t base = CaseLimit - CaseSize;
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

}  // namespace
}  // namespace qx64pixels
