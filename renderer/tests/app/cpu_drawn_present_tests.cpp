// A framebuffer the GPU drew and the game's CPU code then redrew in console RAM, as the present
// thread shows it: the application on lavapipe (validation layer on; any error fails the test),
// raw RDP lists in console RAM, the VI pointed at the framebuffer, and the render target the
// present shows read back after each screen update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_test_console.hpp"
#include "display_list_builder.hpp"
#include "qx64/app/application.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "vulkan_test_support.hpp"

namespace {

using QX64::Application;
using qx64apptest::Console;
using qx64apptest::noFile;
namespace rdp = qx64test::rdp;

constexpr std::uint32_t Framebuffer = 0x100000;
constexpr std::uint32_t Width = 320, Height = 240;
constexpr std::uint32_t ListAddress = 0x1000;

// RGBA 5551 pixels and what the screen shows of them.
constexpr std::uint16_t Red = (31u << 11) | 1u;
constexpr std::uint16_t Blue = (31u << 1) | 1u;
constexpr std::uint16_t Green = (31u << 6) | 1u;
struct Rgb {
    int r, g, b;
};
constexpr Rgb RedOnScreen{255, 0, 0}, BlueOnScreen{0, 0, 255}, GreenOnScreen{0, 255, 0};

class CPUDrawnPresent : public varne::testing::ValidatedTest {
protected:
    void SetUp() override {
        ValidatedTest::SetUp();
        if (HasFatalFailure()) return;
        app = std::make_unique<Application>(console.core(), noFile());
        testing::internal::CaptureStderr();
        const Application::SetupResult result = app->setup(0);
        const std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, Application::SetupResult::Success) << errors;
        readback = std::make_unique<QX64::RenderWorker>(app->device.get(), "Test Readback",
                                                        varne::RenderCommandListType::DIRECT);
        // The VI shows the 320 x 240 16-bit framebuffer.
        console.showFramebuffer16(Framebuffer, Width);
    }
    void TearDown() override {
        readback.reset();
        if (app) app->end();
        app.reset();
        ValidatedTest::TearDown();
    }

    // One frame of the GPU: fills rows [top, bottom] with `pixel`, then a full sync.
    void gpuFill(std::uint16_t pixel, std::uint32_t top, std::uint32_t bottom) {
        qx64test::ConsoleMemoryBuilder memory(console.ram);
        const std::uint32_t end =
            memory.list(ListAddress, {rdp::colorImage16(Width, Framebuffer), rdp::scissor(Width, Height),
                                      {qx64test::op(0xEF) | (3u << 20), 0},  // fill cycle
                                      rdp::fillColor((std::uint32_t(pixel) << 16) | pixel),
                                      rdp::fillRectangle(0, top * 4, (Width - 1) * 4, bottom * 4), rdp::fullSync()});
        app->processDisplayLists(console.ram.data(), ListAddress, end, false);
    }
    // The game's CPU code writes `pixel` into rows [top, bottom) of the framebuffer.
    void cpuFill(std::uint16_t pixel, std::uint32_t top, std::uint32_t bottom) {
        qx64test::ConsoleMemoryBuilder memory(console.ram);
        for (std::uint32_t y = top; y < bottom; ++y)
            for (std::uint32_t x = 0; x < Width; ++x) memory.u16(Framebuffer + (y * Width + x) * 2, pixel);
    }
    // A screen update, once both queues have caught up with it.
    void present() {
        app->updateScreen();
        app->workloadQueue->waitForWorkloadId(app->lastWorkloadId);
        app->presentQueue->waitForPresentId(app->lastPresentId);
        app->presentQueue->sync();
        // On a real window (SDL's x11 driver) the run is a player's only if a swap chain is shown.
        if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver != nullptr && std::string(driver) == "x11") {
            std::lock_guard lock(app->sharedState->configurationMutex);
            EXPECT_NE(app->sharedState->swapChainHeight, 0u) << "no swap chain was sized for the window";
        }
    }
    // The pixel at console (x, y) of the render target the present shows.
    Rgb shown(std::uint32_t x, std::uint32_t y) {
        std::lock_guard lock(app->sharedState->targetsMutex);
        auto& targets = app->sharedState->renderTargetManager.targets;
        const auto found =
            targets.find(QX64::RenderTargetKey(Framebuffer, Width, 2, QX64::RenderTarget::ColorUsage).hash());
        if (found == targets.end() || found->second->isEmpty()) return {-1, -1, -1};
        QX64::RenderTarget& target = *found->second;
        // 8-bit channels, or 16-bit ones with high dynamic range.
        const bool wide = target.format == varne::RenderFormat::R16G16B16A16_UNORM;
        EXPECT_TRUE(wide || target.format == varne::RenderFormat::R8G8B8A8_UNORM);
        const std::uint32_t texelBytes = wide ? 8 : 4;
        const auto tx = static_cast<std::uint32_t>((float(x) + 0.5f) * target.resolutionScale.x);
        const auto ty = static_cast<std::uint32_t>((float(y) + 0.5f) * target.resolutionScale.y);
        varne::RenderTexture* texture = target.getResolvedTexture();
        auto buffer = app->device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(std::uint64_t(texelBytes) * target.width * target.height));
        {
            QX64::RenderWorkerExecution execution(readback.get());
            const varne::RenderTextureBarrier toCopy{texture, varne::RenderTextureLayout::COPY_SOURCE};
            readback->commandList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            readback->commandList->copyTextureRegion(
                varne::RenderTextureCopyLocation::PlacedFootprint(buffer.get(), target.format, target.width,
                                                                  target.height, 1, target.width),
                varne::RenderTextureCopyLocation::Subresource(texture));
            const varne::RenderTextureBarrier toRead{texture, varne::RenderTextureLayout::SHADER_READ};
            readback->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        }
        const auto* p = static_cast<const std::uint8_t*>(buffer->map());
        if (p == nullptr) return {-1, -1, -1};
        const std::uint8_t* texel = p + (std::size_t(ty) * target.width + tx) * texelBytes;
        const auto channel = [&](int c) {
            if (!wide) return int(texel[c]);
            std::uint16_t v;
            std::memcpy(&v, texel + 2 * c, 2);
            return int(std::lround(v * 255.0 / 65535.0));
        };
        const Rgb rgb{channel(0), channel(1), channel(2)};
        buffer->unmap();
        return rgb;
    }
    void expectRows(const char* when, std::uint32_t top, std::uint32_t bottom, Rgb expected) {
        for (const std::uint32_t y : {top, (top + bottom) / 2, bottom - 1})
            for (const std::uint32_t x : {0u, Width / 2, Width - 1}) {
                const Rgb got = shown(x, y);
                EXPECT_TRUE(got.r == expected.r && got.g == expected.g && got.b == expected.b)
                    << when << ": pixel (" << x << ", " << y << ") is " << got.r << ", " << got.g << ", " << got.b
                    << "; expected " << expected.r << ", " << expected.g << ", " << expected.b;
            }
    }

    Console console;
    std::unique_ptr<Application> app;
    std::unique_ptr<QX64::RenderWorker> readback;
};

// Four frames into one framebuffer: the GPU fills it red and shows it; the CPU rewrites its
// top half blue (the game drawing with its own code) and the picture is presented with no
// display list in between; then the GPU draws a green band at the bottom, over what the CPU
// drew, twice.
TEST_F(CPUDrawnPresent, ACPURedrawIsShownAndTheNextGPUFramesDrawOverIt) {
    gpuFill(Red, 0, Height - 1);
    present();
    expectRows("the GPU's frame", 0, Height, RedOnScreen);

    gpuFill(Red, 0, Height - 1);
    present();
    expectRows("the GPU's second frame", 0, Height, RedOnScreen);

    cpuFill(Blue, 0, Height / 2);
    present();
    expectRows("after the CPU redrew the top half", 0, Height / 2, BlueOnScreen);
    expectRows("after the CPU redrew the top half", Height / 2, Height, RedOnScreen);
    // Presented again with nothing new: still what the CPU drew.
    present();
    expectRows("the same picture once more", 0, Height / 2, BlueOnScreen);

    gpuFill(Green, 200, Height - 1);
    present();
    expectRows("the third frame's band", 200, Height, GreenOnScreen);
    expectRows("the CPU's half under the third frame", 0, Height / 2, BlueOnScreen);
    expectRows("the first frames' red under the third", Height / 2, 200, RedOnScreen);

    gpuFill(Green, 200, Height - 1);
    present();
    expectRows("the fourth frame", 0, Height / 2, BlueOnScreen);
    expectRows("the fourth frame", Height / 2, 200, RedOnScreen);
    expectRows("the fourth frame", 200, Height, GreenOnScreen);
}

// The CPU redraws the whole picture twice between GPU frames; each redraw is shown.
TEST_F(CPUDrawnPresent, EachCPURedrawOfAGPUPictureIsShown) {
    gpuFill(Red, 0, Height - 1);
    present();
    expectRows("the GPU's frame", 0, Height, RedOnScreen);
    const struct {
        std::uint16_t pixel;
        Rgb onScreen;
    } redraws[] = {{Blue, BlueOnScreen}, {Green, GreenOnScreen}, {Red, RedOnScreen}};
    for (const auto& r : redraws) {
        cpuFill(r.pixel, 0, Height);
        present();
        expectRows("after a CPU redraw", 0, Height, r.onScreen);
    }
}

}  // namespace
