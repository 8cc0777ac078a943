#include "pondpanic/callbacks.hpp"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "aspmain/aspmain.hpp"
#include "ostrel/error.hpp"
#include "pondpanic/command_line.hpp"
#include "pondpanic/game.hpp"
#include "pondpanic/input_script.hpp"
#include "pondpanic/services.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/application_window.hpp"
#include "tarvo/platform/dialogs.hpp"
#include "tarvo/platform/display.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/save.hpp"
#include "tarvo/start.hpp"
#include "tarvoui/ui_runtime.hpp"

// Last: the X11 headers it brings define macros (None, Success...) that clash with names above.
#include <SDL_syswm.h>

namespace pondpanic {
namespace {

SDL_Window* g_window = nullptr;

double now_seconds() { return static_cast<double>(tarvo::platform::monotonic_ns()) / 1e9; }

// Whether the main thread is inside update_gfx, where it calls into the window system. Never
// destroyed: the detached thread below may still read it while the process's statics go.
struct PumpState {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
};
PumpState& pump_state() {
    static PumpState* const state = new PumpState;
    return *state;
}

void note_pump(bool inside) {
    PumpState& s = pump_state();
    {
        std::lock_guard lock(s.mutex);
        s.inside = inside;
    }
    s.changed.notify_all();
}

constexpr std::chrono::seconds pump_return_limit{10};

// Should the break be found on another thread while the main thread is inside Xlib (a call of a
// thread that does not hold the display-calls lock), the main thread can wait there for good:
// Xlib keeps the connection for the thread that found the break. The main loop would then never
// end, so this thread ends the program, after writing the owed save, when the main thread has not
// come out of update_gfx within `pump_return_limit` (out of it, it sees the exit and leaves the
// loop). Detached: it ends by itself, or the process ends under it.
void watch_pump_return() {
    tarvo::platform::set_current_thread_name("Display Lost");
    PumpState& s = pump_state();
    std::unique_lock lock(s.mutex);
    if (s.changed.wait_for(lock, pump_return_limit, [&] { return !s.inside; })) return;
    lock.unlock();
    std::fprintf(stderr,
                 "The main thread did not come back from the lost display within %lld s; saved data is written "
                 "and the program ends now.\n",
                 static_cast<long long>(pump_return_limit.count()));
    tarvo::write_owed_save_data();
    std::fflush(nullptr);
    std::_Exit(1);
}

// The X server went away: the program ends as when its window is closed (the owed save written,
// every thread joined), on the next turn of the main loop, and with status 1.
void on_display_lost() {
    std::fprintf(stderr, "The connection to the display was lost; the program ends.\n");
    tarvo::request_exit();
    std::thread(watch_pump_return).detach();
}

std::int32_t record_s32(const std::uint8_t* record, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

// SDL falls back to its off-screen and dummy drivers when no display can be opened: the program
// would then run for good with nothing to see. Unless the user chose a driver (SDL_VIDEODRIVER),
// only the drivers that show a window are tried (Wayland only where a session could be). True
// when the user chose.
bool choose_video_drivers() {
    if (const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER); chosen != nullptr && *chosen != '\0') return true;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (name == "wayland" && !tarvo::platform::wayland_session_possible()) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    return false;
}

}  // namespace

void* create_gfx() {
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS4_RUMBLE", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1");
    SDL_SetHint("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    const bool driver_chosen = choose_video_drivers();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && !driver_chosen) {
            // Nothing could show the window: said once, in the user's terms, and the program ends.
            const char* display = SDL_getenv("DISPLAY");
            if (display == nullptr || *display == '\0')
                std::fprintf(stderr, "Cannot open the display: DISPLAY is not set (%s)\n", SDL_GetError());
            else
                std::fprintf(stderr, "Cannot open the display \"%s\" (%s)\n", display, SDL_GetError());
            tarvo::platform::exit_immediately(1);
        }
        std::fprintf(stderr, "Failed to initialize SDL2: %s\n", SDL_GetError());
        ostrel::exit_with_status("src/main/callbacks", __LINE__, "exit_error", 1);
    }
    std::printf("SDL Video Driver: %s\n", SDL_GetCurrentVideoDriver());
    return nullptr;
}

ostrel::WindowHandle create_window(void*) {
    const CommandLine& line = command_line();
    // Placed on the first display's usable area (without its panels), so that the default
    // window and its title bar fit on a small screen.
    SDL_Rect usable{};
    WindowArea area;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 || SDL_GetDisplayBounds(0, &usable) == 0) {
        area = place_window(line.window_width, line.window_height, {usable.x, usable.y, usable.w, usable.h});
        // The file dialogs are sized to fit the same area.
        tarvo::platform::set_dialog_screen_area(usable.w, usable.h);
    } else {
        area = place_window(line.window_width, line.window_height, {0, 0, 1 << 16, 1 << 16});
        area.x = area.y = SDL_WINDOWPOS_CENTERED;
    }
    // SDL gives a Vulkan surface only to a window made for Vulkan. A headless video driver the
    // user chose (dummy, offscreen: nothing is shown anyway) still gets its plain window, and the
    // renderer reports the surface it cannot make; on a real display a window nothing can be
    // drawn in would stay empty for good, so the start ends there.
    g_window = SDL_CreateWindow(window_title, area.x, area.y, area.w, area.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool headless = driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
    if (g_window == nullptr && headless)
        g_window = SDL_CreateWindow(window_title, area.x, area.y, area.w, area.h, SDL_WINDOW_RESIZABLE);
    if (g_window == nullptr) {
        std::fprintf(stderr, "Failed to create window: %s\n", SDL_GetError());
        ostrel::exit_with_status("src/main/callbacks", __LINE__, "exit_error", 1);
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(g_window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        tarvo::platform::watch_display_connection(info.info.x11.display, on_display_lost);
    tarvoui::set_ui_window(g_window);
    return {g_window, static_cast<std::uint32_t>(tarvo::platform::current_thread_id())};
}

namespace {

void update_window_system() {
    const std::unique_lock<std::mutex> display_calls = tarvo::platform::lock_display_calls();
    if (tarvo::platform::display_connection_lost()) return;
    // Window changes the renderer asked for (full screen) are made here, on the thread that
    // made the window and pumps its events, as SDL wants.
    QX64::ApplicationWindow::runWindowThreadCalls();
    // A break found inside the pump leaves it at once, not back into SDL's use of the connection.
    tarvo::platform::call_into_display([](void*) { services::poll_sdl_events(); }, nullptr);
    // Nothing more of the window system once the program is to end: the display may be gone.
    if (tarvo::exit_requested()) return;
    if (!tarvo::is_game_started()) services::update_launcher();
}

}  // namespace

void update_gfx(void*) {
    note_pump(true);
    update_window_system();
    note_pump(false);
}

SDL_Window* game_window() { return g_window; }

tarvo::RspUcodeFunc get_rsp_microcode(const tarvo::OSTask* task) {
    if (task->type == tarvo::task_type_audio) return aspMain_run;
    std::fprintf(stderr, "Unknown task: %u\n", task->type);
    return nullptr;
}

std::unique_ptr<ostrel::renderer::RendererContext> create_render_context(std::uint8_t* rdram,
                                                                         ostrel::WindowHandle window,
                                                                         bool developer_mode) {
    tarvoui::renderer::setContextStartupFlag(true);
    // 1: skip the console's frame buffering when presenting.
    return tarvoui::renderer::createQX64Context(rdram, window, 1, developer_mode);
}

std::string get_game_thread_name(const std::uint8_t* thread_record) {
    return "[Game] " + std::to_string(record_s32(thread_record, 0x14)) + " (priority " +
           std::to_string(record_s32(thread_record, 0x04)) + ")";
}

ostrel::ConnectedDeviceInfo get_connected_device_info(int port) {
    if (port == 0 && (services::is_single_player_mode() || services::is_player_assigned(0))) return {1, 1};
    return {0, 0};
}

bool get_input(int player, std::uint16_t* buttons, float* stick_x, float* stick_y) {
    bool answer = services::get_n64_input(player, buttons, stick_x, stick_y);
    answer = input_script().apply_to_read(player, buttons, stick_x, stick_y, answer, now_seconds());
    if (player == 0 && answer) note_start_button(*buttons);
    return answer;
}

}  // namespace pondpanic
