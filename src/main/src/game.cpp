#include "pondpanic/game.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include <SDL.h>

#include "ostrel/renderer_context.hpp"
#include "pondpanic/callbacks.hpp"
#include "pondpanic/input_script.hpp"
#include "pondpanic/native_routines.hpp"
#include "pondpanic/services.hpp"
#include "pondpanic/thumbnail.hpp"
#include "pondpanic/widescreen.hpp"
#include "tarvo/config.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/funcs.hpp"
#include "tarvoed/tables.hpp"
#include "tarvoinput/default_bindings.hpp"
#include "tarvoui/api/ui_callbacks.hpp"

namespace pondpanic {
namespace {

// Game memory the skip reads and writes.
constexpr std::uint32_t current_level_vram = 0x800E1B54u;
constexpr std::uint32_t newscast_flag_vram = 0x800C3D51u;
constexpr std::uint32_t skip_byte_a_vram = 0x800E282Cu;
constexpr std::uint32_t skip_byte_b_vram = 0x800E282Du;
constexpr const char* kWorldMap = "mapmonde";

std::atomic<bool> g_unexpected_reported{false};
std::atomic<bool> g_skip_requested{false};
std::atomic<bool> g_last_start{false};
std::atomic<bool> g_skip_newscast_on{true};

void report_unexpected_call(const char* name) {
    if (!g_unexpected_reported.exchange(true)) std::fprintf(stderr, "Pond Panic: unexpected call to %s\n", name);
}

// The NUL-terminated text at a console address, read at most `max` bytes.
std::string read_console_string(const std::uint8_t* rdram, std::uint32_t vram, std::size_t max) {
    std::string s;
    for (std::size_t i = 0; i < max; ++i) {
        const auto c = static_cast<char>(tarvo::rdram_read_u8(rdram, vram + static_cast<std::uint32_t>(i)));
        if (c == '\0') break;
        s.push_back(c);
    }
    return s;
}

std::vector<tarvo::GameEntry> make_game_entries() {
    tarvo::GameEntry e;
    e.rom_hash = tarvo::configured_rom_hash();
    e.internal_name = rom_internal_name;
    e.display_name = game_display_name;
    e.game_id = game_id;
    e.mod_game_id = short_game_id;
    e.save_type = 0;
    e.thumbnail = game_thumbnail_png();
    e.is_enabled = true;
    e.prepare_mod_rom = nullptr;
    e.mods_use_prepared_rom = false;
    e.pak_ports = 1;
    e.entrypoint_address = 0xFFFFFFFF80000400ull;
    e.entrypoint = func_80000400;
    e.thread_start_callback = nullptr;
    e.on_init_callback = load_fixed_sections;
    return {e};
}

using tarvoinput::GameInput;
using tarvoinput::InputField;
using tarvoinput::InputType;

InputField key(int scancode) { return {InputType::Keyboard, scancode}; }
InputField axis(int code) { return {InputType::ControllerAnalog, code}; }
InputField button(int b) { return {InputType::ControllerDigital, b}; }

}  // namespace

const std::vector<tarvo::GameEntry>& game_entries() {
    static const std::vector<tarvo::GameEntry> entries = make_game_entries();
    return entries;
}

// The widescreen patches start from a clean state; the call also links them into the program
// (the translated code refers to them only weakly).
void register_game_code() {
    tarvoed::register_code_tables();
    widescreen::reset_state();
}

void note_start_button(std::uint16_t buttons) {
    const bool start = (buttons & 0x1000u) != 0;
    if (start && !g_last_start.load()) g_skip_requested.store(true);
    g_last_start.store(start);
}

bool skip_requested_for_tests() { return g_skip_requested.load(); }

void add_skip_newscast_option(tarvo::config::Config& general) {
    general.add_enum_option(
        "skip_newscast", "Skip Newscast",
        "Lets Start skip the newscast that a new game opens on.<br/><b>On:</b> Start during the newscast skips it, "
        "and Marlow stands in Tibbet's lab.<br/><b>Original:</b> the newscast plays through, as on the console.",
        {{0, "Original", "Original"}, {1, "On", "On"}}, 1);
    // The game thread reads the choice from this flag: the configuration itself belongs to the UI
    // thread and takes no lock.
    g_skip_newscast_on.store(true);
    general.add_option_change_callback(
        "skip_newscast", [](const tarvo::config::ConfigValueVariant& value, const tarvo::config::ConfigValueVariant&,
                            tarvo::config::OptionChangeContext context) {
            if (context == tarvo::config::OptionChangeContext::Temporary) return;
            if (const auto* choice = std::get_if<std::uint32_t>(&value)) g_skip_newscast_on.store(*choice == 1);
        });
}

void set_default_bindings() {
    // SDL scancodes: W 26, S 22, A 4, D 7, arrows up 82, down 81, left 80, right 79, T 23, G 10, F 9, H 11.
    tarvoinput::set_default_keyboard_mapping(GameInput::X_AXIS_NEG, {key(4), key(80)});
    tarvoinput::set_default_keyboard_mapping(GameInput::X_AXIS_POS, {key(7), key(79)});
    tarvoinput::set_default_keyboard_mapping(GameInput::Y_AXIS_POS, {key(26), key(82)});
    tarvoinput::set_default_keyboard_mapping(GameInput::Y_AXIS_NEG, {key(22), key(81)});
    tarvoinput::set_default_keyboard_mapping(GameInput::C_UP, {key(23)});
    tarvoinput::set_default_keyboard_mapping(GameInput::C_LEFT, {key(9)});
    tarvoinput::set_default_keyboard_mapping(GameInput::C_DOWN, {key(10)});
    tarvoinput::set_default_keyboard_mapping(GameInput::C_RIGHT, {key(11)});
    // Axis codes are the SDL axis plus one, signed by direction; buttons 11-14 are the D-pad.
    tarvoinput::set_default_controller_mapping(GameInput::X_AXIS_NEG, {axis(-1), button(13)});
    tarvoinput::set_default_controller_mapping(GameInput::X_AXIS_POS, {axis(+1), button(14)});
    tarvoinput::set_default_controller_mapping(GameInput::Y_AXIS_POS, {axis(-2), button(11)});
    tarvoinput::set_default_controller_mapping(GameInput::Y_AXIS_NEG, {axis(+2), button(12)});
}

void set_up_configuration() {
    set_default_bindings();
    std::filesystem::create_directories(tarvo::get_config_path());
    add_skip_newscast_option(services::create_general_tab());
    services::create_controls_tab();
    services::create_graphics_tab();
    services::create_sound_tab();
    services::create_mods_tab();
    services::finalize_configs();
}

void reset_game_state_for_tests() {
    g_unexpected_reported = false;
    g_skip_requested = false;
    g_last_start = false;
    g_skip_newscast_on = true;
}

}  // namespace pondpanic

using namespace tarvo::kit;

extern "C" void unexpected_os_call_osPopThread(std::uint8_t*, tarvo::cpu_context* ctx) {
    pondpanic::report_unexpected_call("__osPopThread");
    set_ret(ctx, 0);
}

extern "C" void unexpected_os_call_osEnqueueThread(std::uint8_t*, tarvo::cpu_context*) {
    pondpanic::report_unexpected_call("__osEnqueueThread");
}

extern "C" void set_return_one(std::uint8_t*, tarvo::cpu_context* ctx) { set_ret(ctx, 1); }

double pondpanic::widescreen_factor() {
    constexpr float four_by_three = 1.3333334f;
    float aspect = four_by_three;
    const std::int32_t setting = ostrel::get_graphics_config().ar_option;
    if (setting == 2) {
        aspect = 1.7777778f;
    } else if (setting == 1) {
        int w = 0;
        int h = 0;
        if (SDL_Window* window = game_window(); window != nullptr) SDL_GetWindowSize(window, &w, &h);
        if (w > 0 && h > 0) aspect = static_cast<float>(w) / static_cast<float>(h);
    }
    return std::max(1.0f, aspect / four_by_three);
}

extern "C" std::uint32_t is_widescreen(std::uint8_t*, std::uint32_t word) {
    return pondpanic::widescreen_factor() > 1.0 ? (word | 1u) : word;
}

extern "C" void apply_skip_newscast(std::uint8_t* rdram, tarvo::cpu_context*) {
    using namespace pondpanic;
    if (!g_skip_requested.exchange(false)) return;
    if (!g_skip_newscast_on.load()) return;
    if (read_console_string(rdram, current_level_vram, 64) != kWorldMap) return;
    if (load_u32(rdram, game_state_vram) != game_state_in_level) return;
    if (load_u8(rdram, newscast_flag_vram) == 0) return;
    if (load_u8(rdram, skip_byte_a_vram) != 0 || load_u8(rdram, skip_byte_b_vram) != 0) return;
    store_u8(rdram, skip_byte_a_vram, 0x0A);
    store_u8(rdram, skip_byte_b_vram, 0x0A);
    const std::string name = kWorldMap;
    for (std::uint32_t i = 0; i <= name.size(); ++i)
        store_u8(rdram, level_to_load_vram + i, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    store_u32(rdram, game_state_vram, game_state_load_level);
}

// The last native routine of the game's frame begin, so also where mods' UI callbacks run:
// once per game frame, on the console thread that runs the game's main loop (never the UI's
// presentation thread, and with no UI lock held), between two frames of the game's own state
// and before the frame's display lists are started, so that what a callback changes shows in
// that frame. The caller's registers are left as they were.
extern "C" void apply_input_script(std::uint8_t* rdram, tarvo::cpu_context* ctx) {
    pondpanic::input_script().apply_levels(rdram);
    tarvoui::run_queued_ui_callbacks(rdram, ctx);
}

extern "C" void load_fixed_sections(std::uint8_t*, tarvo::cpu_context*) {
    tarvo::overlays::unload_overlay_range(0x8001D1F0u, 0xAE210u);
    tarvo::overlays::load_overlay_section(0x1DDF0u, 0x80026D80u, 0xA2D20u);
    tarvo::overlays::load_overlay_section(0xC0B10u, 0x800F2900u, 0xB4F0u);
}
