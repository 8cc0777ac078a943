#include "pondpanic/startup.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "ostrel/error.hpp"
#include "pondpanic/audio.hpp"
#include "pondpanic/callbacks.hpp"
#include "pondpanic/command_line.hpp"
#include "pondpanic/game.hpp"
#include "pondpanic/services.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/display.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/platform/termination.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/start.hpp"
#include "tarvo/version.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace pondpanic {
namespace {

std::mutex g_trace_mutex;
std::vector<std::string> g_trace;

void step(const char* name) {
    std::lock_guard lock(g_trace_mutex);
    g_trace.emplace_back(name);
}


// The page doesn't matter here: the automatic start also runs from the main loop, where the
// UI may not have built it yet.
void launcher_update(tarvoui::LauncherMenu*) {
    static BootRequest boot(command_line().boot_requested, command_line().boot_delay_seconds);
    if (!boot.due(std::chrono::steady_clock::now())) return;
    const std::string& id = game_entries().front().game_id;
    if (tarvo::is_rom_valid(id)) {
        tarvo::start_game(id, {});
        services::hide_all_contexts();
    } else {
        std::fprintf(stderr, "--boot: no valid stored ROM, staying in the launcher\n");
    }
    step("boot");
}

void choose_working_directory() {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return;
    if (const auto dir = working_directory_choice(cwd, tarvo::platform::executable_path())) {
        std::filesystem::current_path(*dir, ec);
        if (ec) std::fprintf(stderr, "[WARN] Could not change to %s: %s\n", dir->c_str(), ec.message().c_str());
    }
}

void load_controller_database() {
    const std::string path = (tarvo::get_asset_base_path() / "tarvocontrollerdb.txt").string();
    if (SDL_GameControllerAddMappingsFromFile(path.c_str()) < 0)
        std::fprintf(stderr, "Failed to load controller mappings: %s\n", SDL_GetError());
}

}  // namespace

tarvo::RuntimeConfig make_runtime_config(const tarvo::Version& version) {
    tarvo::RuntimeConfig c;
    c.argc = 0;
    c.argv = nullptr;
    c.project_version = version;
    c.window_handle = ostrel::WindowHandle::none();
    c.rsp_callbacks.get_rsp_microcode = get_rsp_microcode;
    c.renderer_callbacks.create_render_context = create_render_context;
    c.audio_callbacks.queue_samples = [](std::int16_t* samples, std::size_t n) { queue_samples(samples, n); };
    c.audio_callbacks.get_frames_remaining = get_frames_remaining;
    c.audio_callbacks.set_frequency = set_frequency;
    c.input_callbacks.poll_input = services::poll_input;
    c.input_callbacks.get_input = get_input;
    c.input_callbacks.set_rumble = services::set_rumble;
    c.input_callbacks.get_connected_device_info = get_connected_device_info;
    c.gfx_callbacks.create_gfx = create_gfx;
    c.gfx_callbacks.create_window = create_window;
    c.gfx_callbacks.update_gfx = update_gfx;
    c.events_callbacks.vi_callback = services::update_rumble;
    c.error_handling_callbacks.message_box = services::show_error_message;
    c.threads_callbacks.get_game_thread_name = get_game_thread_name;
    c.message_requeue_flags = {true, true, true, false, false, false, true};
    return c;
}

void build_launcher_page(tarvoui::LauncherMenu* menu) {
    const tarvo::GameEntry& game = game_entries().front();
    tarvoui::add_default_launcher_options(
        menu->init_game_options_menu(game.game_id, game.mod_game_id, game.display_name, game.thumbnail, 1));
}

bool BootRequest::due(std::chrono::steady_clock::time_point now) {
    if (!requested_ || done_) return false;
    if (!first_update_) first_update_ = now;
    if (std::chrono::duration<double>(now - *first_update_).count() < delay_) return false;
    done_ = true;
    return true;
}

std::vector<std::string> startup_trace() {
    std::lock_guard lock(g_trace_mutex);
    return g_trace;
}

bool holds_program_assets(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder / "assets", ec) &&
           std::filesystem::is_regular_file(folder / "assets" / ui_font_file, ec);
}

std::optional<std::filesystem::path> working_directory_choice(const std::filesystem::path& cwd,
                                                              const std::filesystem::path& executable) {
    if (holds_program_assets(cwd)) return std::nullopt;
    if (executable.empty()) return std::nullopt;
    const std::filesystem::path folder = executable.parent_path();
    if (holds_program_assets(folder)) return folder;
    return std::nullopt;
}

int program_main(int argc, char** argv) {
    // Every line reaches a log file or pipe as it is written, not when the program ends:
    // standard output is otherwise block-buffered when it is redirected (standard error
    // is unbuffered).
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (asks_for_help(argc, argv)) {
        std::fputs(command_line_help().c_str(), stdout);
        return 0;
    }
    tarvo::platform::install_crash_handlers();
    step("install_crash_handlers");
    // SIGTERM and its kin quit as the window's close button does.
    tarvo::platform::watch_termination_signals(&tarvo::request_exit);

    // Errors of the start-up itself (a missing audio device among them) reach the user's screen
    // too: the runtime installs the same box again when it starts.
    ostrel::set_error_callback(services::show_error_message);
    // The box program beside the executable; none when the executable cannot be found (a bare
    // name would run whatever lies under it in the working folder), and the boxes' texts then
    // go to standard error.
    if (const std::filesystem::path executable = tarvo::platform::executable_path(); !executable.empty())
        tarvoui::set_message_box_program(executable.parent_path() / "pondpanic_error_box");

    set_command_line(parse_command_line(argc, argv));
    for (const std::string& problem : command_line().problems) std::fprintf(stderr, "%s\n", problem.c_str());
    step("parse_command_line");

    tarvo::Version version;
    if (!tarvo::Version::from_string(program_version_text, version)) {
        ostrel::report_error(std::string("Invalid version string: ") + program_version_text);
        return 1;
    }
    step("parse_version");

    choose_working_directory();
    step("choose_working_directory");

    // The timer resolution, console code page and audio driver choice of other systems have
    // no counterpart here: Linux sleeps at millisecond precision, terminals speak UTF-8 and
    // SDL picks the audio driver (SDL_AUDIODRIVER still chooses one). The file dialogs need no
    // set-up.
    step("prepare_platform");

    services::set_program_name(window_title);
    services::set_program_id(program_id_text);
    step("set_program_name_and_id");

    // Starts SDL's audio as well: when it cannot start, the player is told why.
    open_audio_device(output_rate);
    step("open_audio_device");

    load_controller_database();
    step("load_controller_database");

    services::set_default_font(ui_font_family, ui_font_file);
    services::set_bold_font(ui_bold_font_file);
    step("set_fonts");

    // The settings, saves and mods live in the data folder: one that cannot be made or written to
    // ends the program here, telling the user which folder and why.
    std::string data_folder_error;
    const std::filesystem::path data_folder = tarvo::prepare_program_data_folder(services::program_id(), data_folder_error);
    if (data_folder.empty()) {
        ostrel::report_error(data_folder_error);
        close_audio_device();
        return 1;
    }
    tarvo::set_config_path(data_folder);
    step("set_config_path");

    for (const tarvo::GameEntry& entry : game_entries()) tarvo::register_game(entry);
    step("register_games");

    services::register_mod_api_exports();
    step("register_mod_api_exports");

    register_game_code();
    step("register_game_code");

    services::set_single_player_mode(true);
    step("set_single_player_mode");

    set_up_configuration();
    step("set_up_configuration");

    tarvoui::set_launcher_init_callback(build_launcher_page);
    tarvoui::set_launcher_update_callback(launcher_update);
    services::connect_ui();
    step("register_launcher_callbacks");

    services::register_texture_pack_container(services::register_texture_pack_content_type());
    step("register_texture_pack_content_type");

    step("start");
    const bool ran = tarvo::start(make_runtime_config(version));
    step("end");

    close_audio_device();
    // A lost display ended the program: it did not end as the user asked.
    return ran && !tarvo::platform::display_connection_lost() ? 0 : 1;
}

}  // namespace pondpanic
