// The program's UI on a real window under Xvfb: the UI started the way the renderer starts it
// (its init hook with the renderer's device), one frame drawn by the render back-end into the
// window's swap-chain picture and presented, then the window read back from the X server.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "pondpanic/services.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/platform/dialogs.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvo/testing/tied_child.hpp"
#include "tarvoui/engine/element.hpp"
#include "tarvoui/engine/geometry.hpp"
#include "tarvoui/file_dialogs.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/ui_events.hpp"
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

// The fixture's window is created at this size. ink_width clamps its boxes to it and the launcher
// test reads exactly this area, because XGetImage fails when the rectangle reaches outside the
// window.
constexpr int window_w = 480, window_h = 270;

namespace fs = std::filesystem;

// The game of these tests: a small synthetic cartridge image stands for the real one.
const char* const game_id = "screen.pond";
// Builds the same bytes on each call. SetUp registers the hash of one call's result and the load
// test writes another's to disk, so the file is accepted only while this stays deterministic. The
// name must equal the entry's internal_name.
std::vector<std::uint8_t> synthetic_rom() {
    std::vector<std::uint8_t> image(tarvo::rom_minimum_size, 0);
    image[0] = 0x80, image[1] = 0x37, image[2] = 0x12, image[3] = 0x40;
    const char name[] = "SCREEN POND";
    // The terminating zero is left out: 11 characters go to 0x20 through 0x2A, and the bytes after
    // them keep the zero they were filled with.
    std::copy(name, name + sizeof name - 1, image.begin() + 0x20);
    // Every 61st byte gets the low byte of its own index: 0x1000 gets 0x00, 0x103D gets 0x3D,
    // 0x107A gets 0x7A. The rest stays zero.
    for (std::size_t i = 0x1000; i < image.size(); i += 61) image[i] = static_cast<std::uint8_t>(i);
    return image;
}

// Handed to the UI as a callback in SetUp. It fills the launcher with the options of game_id,
// which is the id SetUp registers, and the load test later takes its start option from this same
// menu.
void launcher_init(tarvoui::LauncherMenu* menu) {
    tarvoui::add_default_launcher_options(
        menu->init_game_options_menu(game_id, "sp", "Marlow Drake: Pond Panic", {}, 1));
}

// Answers the open-file dialog with one path.
struct ChosenFile final : tarvo::platform::FileDialogs {
    explicit ChosenFile(fs::path p) : path(std::move(p)) {}
    // Counts each request, so that the test can tell that "Load ROM" asked once and "Start Game"
    // did not ask again.
    tarvo::platform::DialogResult open_file(const std::string&, const std::vector<tarvo::platform::FileFilter>&, const fs::path&) override {
        ++asked;
        return {tarvo::platform::DialogStatus::Ok, {path}, {}};
    }
    // The other two dialogs answer as if cancelled and are not counted, so a UI that opened one of
    // them instead would leave the test without its image.
    tarvo::platform::DialogResult open_files(const std::string&, const std::vector<tarvo::platform::FileFilter>&, const fs::path&) override {
        return {tarvo::platform::DialogStatus::Cancelled, {}, {}};
    }
    tarvo::platform::DialogResult pick_folder(const fs::path&) override {
        return {tarvo::platform::DialogStatus::Cancelled, {}, {}};
    }
    fs::path path;
    std::atomic<int> asked{0};  // the dialog runs on a thread of its own
};

// Channels run from 0 to 255. They are signed so that differences can be taken directly, and so
// that -1 can stand for a pixel that could not be read.
struct Rgb {
    int r, g, b;
};

// Holds one window with its device, swap chain and running UI. A test queues input with click,
// lets present_frame carry it through the UI and onto the window, then reads the result back with
// screen_pixel or ink_width. One command list, one fence and one pair of semaphores serve all
// frames, which works because present_frame waits for the GPU before it returns.
class ProgramScreenTest : public ::testing::Test {
protected:
    // Builds from the bottom up: window, device, swap chain, game entry, UI hooks, and the UI
    // itself last. A failed assertion leaves the rest unbuilt and skips the test body, but
    // TearDown still runs.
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
        // The first semaphore orders drawing after the picture is acquired, the second orders
        // presenting after the drawing.
        acquired = device->createCommandSemaphore();
        rendered = device->createCommandSemaphore();
        RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = device->getCapabilities().preferredSwapChainFormat;
        desc.textureCount = 2;
        swap_chain = queue->createSwapChain(desc);
        ASSERT_TRUE(swap_chain->resize());
        ASSERT_FALSE(swap_chain->isEmpty());

        // Set before the game is registered and the UI starts, so that what they store goes to the
        // test's temporary folder and not to the user's own configuration.
        tarvo::set_config_path(folder);
        tarvo::GameEntry entry;
        entry.game_id = game_id;
        entry.mod_game_id = "sp";
        entry.display_name = "Marlow Drake: Pond Panic";
        entry.internal_name = "SCREEN POND";
        // Taken from the same generator that writes chosen.z64, so the import in the load test
        // finds a matching hash.
        entry.rom_hash = tarvo::rom_hash_of(synthetic_rom());
        tarvo::register_game(entry);
        // A start request only changes the status here. No game runs, which lets the tests look at
        // the frame behind the launcher.
        tarvo::set_start_request_handler([] { tarvo::game_status.store(tarvo::game_status_start); });

        // The registry and the launcher outlive a single test, so both are reset before the
        // callback and the UI build them anew.
        tarvoui::config::reset_registry();
        tarvoui::reset_launcher();
        pondpanic::services::set_program_name("Marlow Drake: Pond Panic Tarvoed");
        pondpanic::services::set_program_id("PondPanicTarvoed");
        pondpanic::services::set_default_font("DejaVu Sans", "DejaVuSans.ttf");
        pondpanic::services::set_bold_font("DejaVuSans-Bold.ttf");
        tarvoui::set_launcher_init_callback(launcher_init);
        pondpanic::services::connect_ui();
        // No message box is expected in these tests. One that appears is turned into a failure
        // carrying its text, and the test goes on.
        tarvoui::set_message_box_shower([](std::string_view text) { ADD_FAILURE() << text; });
        tarvoui::set_ui_window(window);
        // Comes after the callback, fonts and window are set. The UI receives plain pointers while
        // the fixture keeps ownership, so it has to be shut down before device and hardware are
        // released.
        tarvoui::ui_init(hardware.get(), device.get());
    }
    // Takes things down against the order of SetUp: the UI while its device still exists, then the
    // hooks, then the graphics objects, then the window. It also runs after a SetUp that stopped
    // halfway, where resetting an empty unique_ptr does nothing.
    void TearDown() override {
        tarvoui::ui_shutdown();
        tarvoui::reset_launcher();
        tarvo::platform::set_file_dialogs(nullptr);
        tarvo::set_start_request_handler(nullptr);
        tarvo::clear_current_game();
        tarvo::game_status.store(tarvo::game_status_none);
        tarvoui::set_ui_window(nullptr);
        tarvoui::set_message_box_shower(nullptr);
        // The framebuffers refer to the swap chain's pictures, so they go first. The objects made
        // from the device follow, then the device, then the interface it came from.
        framebuffers.clear();
        swap_chain.reset();
        rendered.reset();
        acquired.reset();
        fence.reset();
        list.reset();
        queue.reset();
        device.reset();
        hardware.reset();
        // Destroyed only after the swap chain that presents into it; null when SetUp failed before
        // creating it.
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Read after the device and the interface are gone, so that errors reported during their
        // destruction count too. The message calls front() only when the expectation fails, that
        // is, when the list has an entry.
        const auto errors = varne::testing::validationLog().takeErrors();
        EXPECT_TRUE(errors.empty()) << errors.size() << " validation error(s), first: " << errors.front();
    }

    // One presented frame: the window's picture cleared to the game's colour, the UI over it.
    void present_frame() {
        // The swap chain chooses the picture, so the index need not alternate or start at 0. A
        // failed assertion in this helper leaves only the helper; the calling test carries on.
        std::uint32_t index = 0;
        ASSERT_TRUE(swap_chain->acquireTexture(acquired.get(), &index));
        RenderTexture* texture = swap_chain->getTexture(index);
        // A framebuffer is made the first time its picture comes up and then kept. If index 1
        // comes first, the vector grows to two and slot 0 stays null until picture 0 is acquired.
        if (framebuffers.size() <= index) framebuffers.resize(index + 1);
        if (!framebuffers[index]) {
            const RenderTexture* attachments[] = {texture};
            RenderFramebufferDesc fd;
            fd.colorAttachments = attachments;
            fd.colorAttachmentsCount = 1;
            framebuffers[index] = device->createFramebuffer(fd);
        }
        list->begin();
        // The picture has to be in the colour layout before it is cleared and drawn to, and in the
        // present layout before it is handed to the window, hence the second barrier after the UI.
        RenderTextureBarrier to_color{texture, RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_color, 1);
        list->setFramebuffer(framebuffers[index].get());
        // Opaque blue stands for the game's picture. The tests read blue 255 as "no launcher here"
        // and the theme's background as "launcher on top".
        list->clearColor(0, RenderColor{0.0f, 0.0f, 1.0f, 1.0f});
        tarvoui::UiFrameTarget target;
        target.framebuffer = framebuffers[index].get();
        target.width = static_cast<int>(swap_chain->getWidth());
        target.height = static_cast<int>(swap_chain->getHeight());
        // Clicks queued since the last frame take effect here, so a test must present a frame
        // before it checks what a click did.
        tarvoui::ui_frame(list.get(), target);
        RenderTextureBarrier to_present{texture, RenderTextureLayout::PRESENT};
        list->barriers(RenderBarrierStage::NONE, nullptr, 0, &to_present, 1);
        list->end();
        const RenderCommandList* lists[] = {list.get()};
        RenderCommandSemaphore* waits[] = {acquired.get()};
        RenderCommandSemaphore* signals[] = {rendered.get()};
        // Drawing waits for acquired and signals rendered, on which present then waits. Without
        // this chain the window could show a picture that is still being drawn.
        queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
        ASSERT_TRUE(swap_chain->present(index, signals, 1));
        // The command list, the semaphores and the fence are used again by the next frame, so the
        // GPU must have finished with this one first.
        queue->waitForCommandFence(fence.get());
    }

    // The window's pixel as the X server shows it.
    Rgb screen_pixel(int x, int y) {
        SDL_SysWMinfo info;
        // SDL requires the caller to fill in its version before it asks for the window's system
        // handles.
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(window, &info));
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            ADD_FAILURE() << "XGetImage failed";
            // No real channel is -1, so the caller's colour checks fail as well instead of passing
            // on a made-up value.
            return {-1, -1, -1};
        }
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x0000FF becomes
        // {0, 0, 255}.
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }

    // The width of what is drawn over a box's own background (its text), as the X server
    // shows the window: from the leftmost to the rightmost pixel that differs clearly from
    // the box's corner.
    int ink_width(const std::array<int, 4>& box) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(window, &info));
        // Clipped to the window, since a box partly outside it would make XGetImage fail. All
        // coordinates below are relative to this clipped corner.
        const int x0 = std::max(box[0], 0), y0 = std::max(box[1], 0);
        const int x1 = std::min(box[2], window_w), y1 = std::min(box[3], window_h);
        // The background sample at (3, 3) needs at least four pixels each way; a smaller or fully
        // clipped box counts as having no ink.
        if (x1 - x0 < 4 || y1 - y0 < 4) return 0;
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x0, y0, static_cast<unsigned>(x1 - x0),
                                  static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
        if (image == nullptr) {
            ADD_FAILURE() << "XGetImage failed";
            return 0;
        }
        auto rgb = [&](int x, int y) {
            const unsigned long p = XGetPixel(image, x, y);
            return Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
        };
        // Inside the rounded corner, on the box's own background.
        const Rgb bg = rgb(3, 3);
        // Start values no pixel can have, left past the end and right before the start, so a box
        // without ink ends with right < left and gives 0. Ink from column 12 to column 40 gives 40
        // - 12 + 1 = 29.
        int left = x1 - x0, right = -1;
        for (int y = 0; y < y1 - y0; ++y) {
            for (int x = 0; x < x1 - x0; ++x) {
                const Rgb p = rgb(x, y);
                // The differences of the three channels are added up. A grey 50 away in each
                // reaches 150 and counts; 49 away gives 147 and is skipped, which leaves out faint
                // smoothed edges.
                if (std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) < 150) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        XDestroyImage(image);
        return right < left ? 0 : right - left + 1;
    }
    // An element's border box on screen (transforms applied).
    static std::array<int, 4> screen_box(const tarvoui::Element* e) {
        // Only the upper left and lower right corners are transformed. They bound the element as
        // long as the transform moves or scales it without turning it.
        const tarvoui::engine::Element* b = e->base();
        const tarvoui::engine::Matrix2D m = b->accumulated_transform();
        const tarvoui::engine::Vector2f a = m.apply({b->absolute_left(), b->absolute_top()});
        const tarvoui::engine::Vector2f z = m.apply({b->absolute_left() + b->box().size.x, b->absolute_top() + b->box().size.y});
        // The near edges are cut to whole pixels and the far edges rounded: 100.4 to 200.6 becomes
        // 100 to 201.
        return {int(a.x), int(a.y), int(z.x + 0.5f), int(z.y + 0.5f)};
    }
    // A left click in the middle of the element, handed to the UI as the input subsystem does.
    static void click(const tarvoui::Element* e) {
        // The position is worked out at the time of the call, so the element must have been laid
        // out by an earlier frame.
        const std::array<int, 4> box = screen_box(e);
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.x = (box[0] + box[2]) / 2;
        ev.motion.y = (box[1] + box[3]) / 2;
        // The pointer is moved first, so that the UI has it over the element when the button goes
        // down. Press and release reuse the same point.
        tarvoui::queue_event(ev);
        SDL_Event down{};
        down.type = SDL_MOUSEBUTTONDOWN;
        down.button.button = SDL_BUTTON_LEFT;
        down.button.x = ev.motion.x;
        down.button.y = ev.motion.y;
        tarvoui::queue_event(down);
        SDL_Event up = down;
        up.type = SDL_MOUSEBUTTONUP;
        tarvoui::queue_event(up);
    }

    // The program's config folder, the test's own (the chosen image is put there too).
    const tarvo::testing::TempFolder temp{"pondpanic-screen"};
    // Members are initialised in the order they are declared, so this must stay below temp.
    const fs::path folder = temp.path();
    SDL_Window* window = nullptr;
    std::unique_ptr<RenderInterface> hardware;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderCommandSemaphore> acquired, rendered;
    std::unique_ptr<RenderSwapChain> swap_chain;
    // Indexed by the swap chain's picture number; slots not yet drawn to are null.
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
};

TEST_F(ProgramScreenTest, TheLauncherPageIsDrawnOverTheFrameAndShownOnScreen) {
    // The first frame shows the launcher's context (no game runs); the next draws it laid out.
    present_frame();
    // The second frame matters: the pixels below are read from a page that has been laid out, not
    // from the frame that first showed it.
    present_frame();
    ASSERT_TRUE(tarvoui::is_context_shown(tarvoui::get_launcher_context()));

    const tarvoui::engine::Colourb bg = tarvoui::get_theme_color(tarvoui::ThemeColor::Background1);
    // A point near the corner, away from the text. The tolerance of 2 per channel allows for
    // rounding on the way to the screen.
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
            // All three channels must be above 160, so the frame's blue (0, 0, 255) is not
            // mistaken for text.
            if (((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) > 160 && (p & 0xFF) > 160) ++light;
        }
    }
    XDestroyImage(image);
    EXPECT_GT(light, 100) << "no text on screen";

    // Once hidden (a game started), the frame's own picture shows again.
    pondpanic::services::hide_all_contexts();
    // Set before the next frame: with no game running, the UI would show the launcher again, as it
    // did on the first frame.
    tarvo::game_status.store(tarvo::game_status_start);
    present_frame();
    const Rgb after = screen_pixel(4, 4);
    tarvo::game_status.store(tarvo::game_status_none);
    EXPECT_EQ(after.b, 255);
    EXPECT_EQ(after.r, 0);
}

// Follows one start option through its two states: the first click imports the image and changes
// the caption, the second starts the game and hides the launcher.
TEST_F(ProgramScreenTest, LoadRomTakesTheChosenImageAndStartGameStartsIt) {
    const fs::path image = folder / "chosen.z64";
    const std::vector<std::uint8_t> bytes = synthetic_rom();
    // The unnamed stream is closed at the end of this statement, so the whole image is on disk
    // before the dialog offers it.
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto dialogs = std::make_unique<ChosenFile>(image);
    // Ownership passes to the platform layer on the next line. This plain pointer is kept for
    // reading the counter and holds only while these dialogs stay installed.
    ChosenFile* answers = dialogs.get();
    tarvo::platform::set_file_dialogs(std::move(dialogs));

    present_frame();
    present_frame();
    tarvoui::GameOption* start = tarvoui::get_launcher_menu()->get_game_options_menu()->get_start_option();
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->get_name(), "Load ROM");
    const std::array<int, 4> box = screen_box(start);
    // Kept as the yardstick for the later check: "Start Game" must come out more than 5 pixels
    // wider than "Load ROM".
    const int before = ink_width(box);
    EXPECT_GT(before, 10) << "the caption is on screen";

    click(start);
    present_frame();  // the press: the dialog comes up beside the frame
    // The answer comes from another thread. Without this wait the next frame could run before it
    // arrives, and the caption would not have changed yet.
    ASSERT_TRUE(tarvoui::wait_for_file_dialog_answer(std::chrono::seconds(10))) << "the file dialog did not answer";
    present_frame();  // its answer: the image is checked and stored
    present_frame();  // the new caption laid out and drawn
    EXPECT_EQ(answers->asked, 1);
    EXPECT_EQ(start->get_name(), "Start Game");
    EXPECT_TRUE(fs::exists(tarvo::stored_rom_path(game_id)));
    EXPECT_FALSE(tarvo::current_game_id_if_any().has_value()) << "loading alone starts nothing";
    // The box is taken afresh, since the longer caption may have changed the element's size.
    EXPECT_GT(ink_width(screen_box(start)), before + 5) << "the wider caption \"Start Game\" is drawn";

    click(start);
    present_frame();
    EXPECT_EQ(tarvo::current_game_id_if_any(), std::optional<std::string>(game_id));
    EXPECT_EQ(tarvo::current_game_mode(), "");
    EXPECT_FALSE(tarvoui::is_context_shown(tarvoui::get_launcher_context()));
    // The click was handled within the previous frame. The screen is checked after one more, drawn
    // with the launcher already hidden.
    present_frame();
    const Rgb after = screen_pixel(4, 4);
    EXPECT_EQ(after.b, 255) << "the launcher is gone from the screen";
    EXPECT_EQ(answers->asked, 1);
}

}  // namespace

// The program itself, started as the user starts it: its Gfx Thread sets the renderer up, the
// present thread draws every frame into the window and the UI draws the launcher over it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Searches depth first and returns the first window whose name equals the title exactly, or 0 when
// there is none. It descends through all levels because a window manager may put the program's
// window inside a frame of its own.
Window find_window(Display* display, Window parent, const char* title) {
    Window root_return = 0, parent_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root_return, &parent_return, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, title) == 0) found = children[i];
            // Xlib allocates both the name and the list of children, and the caller has to free
            // them.
            XFree(name);
        }
        if (found == 0) found = find_window(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The colour and the count mean something only when read is true; otherwise they are still zero.
struct ScreenReading {
    bool read = false;
    Rgb corner{};
    int light = 0;
};

// Measures the same things as the fixture's launcher test, the pixel at (4, 4) and the number of
// light pixels, but on another process's window and at whatever size that window has.
ScreenReading read_window(Display* display, Window window) {
    ScreenReading reading;
    XWindowAttributes attributes;
    // XGetImage fails on a window that is not on screen, so one that exists but is not yet
    // viewable gives an unread result, and the caller tries again.
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return reading;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) return reading;
    reading.read = true;
    const unsigned long c = XGetPixel(image, 4, 4);
    reading.corner = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            if (((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) > 160 && (p & 0xFF) > 160) ++reading.light;
        }
    }
    XDestroyImage(image);
    return reading;
}

// A file that cannot be opened gives an empty string, so a missing log does not stop the failure
// messages from being built.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProgramOnScreen, TheRunningProgramShowsTheLauncherPage) {
    const tarvo::testing::TempFolder folder{"pondpanic-screen-home"};
    const std::filesystem::path& home = folder.path();
    const std::filesystem::path log = home / "program.log";

    // Tied to the test: it ends with the test however the test ends.
    tarvo::testing::TiedProgram started;
    const std::string h = home.string();
    started.argv = {PONDPANIC_PROGRAM, "--window", "480x270"};
    // The home, data and configuration folders all lie in the temporary folder, so the run neither
    // depends on the user's settings nor changes them.
    started.env = {{"HOME", h}, {"XDG_DATA_HOME", h + "/data"}, {"XDG_CONFIG_HOME", h + "/config"}};
    started.output = log;
    std::string error;
    tarvo::testing::TiedChild child = tarvo::testing::spawn_tied(started, error);
    ASSERT_TRUE(child.running()) << error;

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The colour comes from this process's theme, so the check relies on the started program using
    // the same one.
    const tarvoui::engine::Colourb bg = tarvoui::get_theme_color(tarvoui::ThemeColor::Background1);
    ScreenReading last;
    bool shown = false;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline && !shown) {
        if (child.exited()) {
            exited = true;
            break;
        }
        if (const Window window = find_window(display, DefaultRootWindow(display), "Marlow Drake: Pond Panic Tarvoed")) {
            last = read_window(display, window);
            // The read flag is tested first, as an unread result has a black corner. The light
            // pixels are needed as well: a page with its background but no text yet must not pass.
            shown = last.read && std::abs(last.corner.r - bg.r) <= 2 && std::abs(last.corner.g - bg.g) <= 2 &&
                    std::abs(last.corner.b - bg.b) <= 2 && last.light > 100;
        }
        // Polled: a frame of the page is read until it is the launcher's; the program's end
        // cuts the wait short.
        if (!shown && child.wait_until(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(250)))) {
            // Kept apart from running out of time, so that the report can tell a program that
            // ended early from one that never drew the page.
            exited = true;
            break;
        }
    }
    XCloseDisplay(display);
    // Stopped before the log is read, so that the log also holds what the program wrote up to its
    // end.
    child.stop();
    const std::string output = read_file(log);
    EXPECT_FALSE(exited) << "the program ended early:\n" << output;
    EXPECT_TRUE(shown) << "the launcher page never appeared; last corner (" << last.corner.r << ", " << last.corner.g
                       << ", " << last.corner.b << "), " << last.light << " light pixels\n"
                       << output;
    // The program's validation messages can be seen only through its output, unlike in the
    // fixture, which reads the log object directly.
    EXPECT_EQ(output.find("Validation Error"), std::string::npos) << output;
}

}  // namespace
