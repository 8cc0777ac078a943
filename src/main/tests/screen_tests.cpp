// The program's UI on a real window under Xvfb: the UI started the way the renderer starts it
// (its init hook with the renderer's device), one frame drawn by the render back-end into the
// window's swap-chain picture and presented, then the window read back from the X server.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "pondpanic/services.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_runtime.hpp"
#include "varne/render_interface.hpp"
#include "vulkan_test_support.hpp"

// Last: Xlib's macros (None, Success...) would clash with the names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace varne;

constexpr int window_w = 480, window_h = 270;

void launcher_init(pondpanic::services::LauncherMenu& menu) {
    auto& game = menu.add_game_options_menu("pondpanic", "pp", "Marlow Drake: Pond Panic", 0, true);
    game.add_start_game_or_load_rom_option("Start Game", "Load ROM");
}

struct Rgb {
    int r, g, b;
};

class ProgramScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("screen test", 0, 0, window_w, window_h, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(varne::testing::installValidation()) << "the test needs the validation layer";
        varne::testing::validationLog().reset();
        hardware = createVulkanInterface();
        ASSERT_NE(hardware, nullptr);
        device = hardware->createDevice();
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        fence = device->createCommandFence();
        acquired = device->createCommandSemaphore();
        rendered = device->createCommandSemaphore();
        RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = device->getCapabilities().preferredSwapChainFormat;
        desc.textureCount = 2;
        swap_chain = queue->createSwapChain(desc);
        ASSERT_TRUE(swap_chain->resize());
        ASSERT_FALSE(swap_chain->isEmpty());

        pondpanic::services::reset_for_tests();
        pondpanic::services::set_program_name("Marlow Drake: Pond Panic Tarvoed");
        pondpanic::services::set_program_id("PondPanicTarvoed");
        pondpanic::services::set_default_font("DejaVu Sans", "DejaVuSans.ttf");
        pondpanic::services::set_bold_font("DejaVuSans-Bold.ttf");
        pondpanic::services::set_launcher_init_callback(launcher_init);
        pondpanic::services::connect_ui();
        tarvoui::set_message_box_shower([](std::string_view text) { ADD_FAILURE() << text; });
        tarvoui::set_ui_window(window);
        tarvoui::ui_init(hardware.get(), device.get());
    }
    void TearDown() override {
        tarvoui::ui_shutdown();
        tarvoui::set_ui_window(nullptr);
        tarvoui::set_message_box_shower(nullptr);
        framebuffers.clear();
        swap_chain.reset();
        rendered.reset();
        acquired.reset();
        fence.reset();
        list.reset();
        queue.reset();
        device.reset();
        hardware.reset();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const auto errors = varne::testing::validationLog().takeErrors();
        EXPECT_TRUE(errors.empty()) << errors.size() << " validation error(s), first: " << errors.front();
    }

    // One presented frame: the window's picture cleared to the game's colour, the UI over it.
    void present_frame() {
        std::uint32_t index = 0;
        ASSERT_TRUE(swap_chain->acquireTexture(acquired.get(), &index));
        RenderTexture* texture = swap_chain->getTexture(index);
        if (framebuffers.size() <= index) framebuffers.resize(index + 1);
        if (!framebuffers[index]) {
            const RenderTexture* attachments[] = {texture};
            RenderFramebufferDesc fd;
            fd.colorAttachments = attachments;
            fd.colorAttachmentsCount = 1;
            framebuffers[index] = device->createFramebuffer(fd);
        }
        list->begin();
        RenderTextureBarrier to_color{texture, RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_color, 1);
        list->setFramebuffer(framebuffers[index].get());
        list->clearColor(0, RenderColor{0.0f, 0.0f, 1.0f, 1.0f});
        tarvoui::UiFrameTarget target;
        target.framebuffer = framebuffers[index].get();
        target.width = static_cast<int>(swap_chain->getWidth());
        target.height = static_cast<int>(swap_chain->getHeight());
        tarvoui::ui_frame(list.get(), target);
        RenderTextureBarrier to_present{texture, RenderTextureLayout::PRESENT};
        list->barriers(RenderBarrierStage::NONE, nullptr, 0, &to_present, 1);
        list->end();
        const RenderCommandList* lists[] = {list.get()};
        RenderCommandSemaphore* waits[] = {acquired.get()};
        RenderCommandSemaphore* signals[] = {rendered.get()};
        queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
        ASSERT_TRUE(swap_chain->present(index, signals, 1));
        queue->waitForCommandFence(fence.get());
    }

    // The window's pixel as the X server shows it.
    Rgb screen_pixel(int x, int y) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(window, &info));
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            ADD_FAILURE() << "XGetImage failed";
            return {-1, -1, -1};
        }
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<RenderInterface> hardware;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderCommandSemaphore> acquired, rendered;
    std::unique_ptr<RenderSwapChain> swap_chain;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
};

TEST_F(ProgramScreenTest, TheLauncherPageIsDrawnOverTheFrameAndShownOnScreen) {
    // The first frame shows the launcher's context (no game runs); the next draws it laid out.
    present_frame();
    present_frame();
    ASSERT_TRUE(tarvoui::is_context_shown(pondpanic::services::launcher_context()));

    const tarvoui::engine::Colourb bg = tarvoui::get_theme_color(tarvoui::ThemeColor::Background1);
    const Rgb corner = screen_pixel(4, 4);
    EXPECT_NEAR(corner.r, bg.r, 2);
    EXPECT_NEAR(corner.g, bg.g, 2);
    EXPECT_NEAR(corner.b, bg.b, 2) << "the page covers the frame's blue";

    // The title's text: somewhere on the middle rows there are light pixels.
    int light = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, window_w, window_h, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < window_h; ++y) {
        for (int x = 0; x < window_w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            if (((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) > 160 && (p & 0xFF) > 160) ++light;
        }
    }
    XDestroyImage(image);
    EXPECT_GT(light, 100) << "no text on screen";

    // Once hidden (a game started), the frame's own picture shows again.
    pondpanic::services::hide_all_contexts();
    tarvo::game_status.store(tarvo::game_status_start);
    present_frame();
    const Rgb after = screen_pixel(4, 4);
    tarvo::game_status.store(tarvo::game_status_none);
    EXPECT_EQ(after.b, 255);
    EXPECT_EQ(after.r, 0);
}

}  // namespace
