// The program with a stand-in for its game: the program's own start-up steps, callbacks and
// runtime, and a small synthetic cartridge image whose entry writes save data and ends. The
// display tests run it to lose the display while a game runs; the launcher starts the game at
// its first update, as "--boot" starts the real one. The saving thread's clock is stopped, so
// the written save data stays owed to the disk until the program ends (its quiet time never
// passes). Usage: pondpanic_display_stand_in <data folder>. Ends with the program's status.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "display_stand_in.hpp"
#include "pondpanic/callbacks.hpp"
#include "pondpanic/game.hpp"
#include "pondpanic/services.hpp"
#include "pondpanic/startup.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/display.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/save.hpp"
#include "tarvo/start.hpp"
#include "tarvoui/menus/launcher.hpp"

namespace {

namespace fs = std::filesystem;
using namespace displaytest;

constexpr std::uint32_t save_vram = 0x80400000u;

std::vector<std::uint8_t> stand_in_rom() {
    std::vector<std::uint8_t> image(tarvo::rom_minimum_size, 0);
    image[0] = 0x80, image[1] = 0x37, image[2] = 0x12, image[3] = 0x40;
    const char name[] = "DISPLAY POND";
    std::copy(name, name + sizeof name - 1, image.begin() + 0x20);
    return image;
}

void stand_in_entry(std::uint8_t* rdram, tarvo::cpu_context*) {
    const std::vector<std::uint8_t> data = save_pattern();
    tarvo::rdram_copy_in(rdram, save_vram, data.data(), data.size());
    tarvo::save_write(rdram, save_vram, 0, static_cast<std::uint32_t>(data.size()));
    std::fputs(save_owed_line, stderr);
}

void boot_stand_in(tarvoui::LauncherMenu*) {
    static bool booted = false;
    if (std::exchange(booted, true)) return;
    tarvo::start_game(stand_in_game_id, {});
    pondpanic::services::hide_all_contexts();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const fs::path data = fs::absolute(argv[1]);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    tarvo::platform::install_crash_handlers();
    // The program's assets (fonts) lie beside it.
    fs::current_path(tarvo::platform::executable_path().parent_path());
    pondpanic::services::set_program_name(pondpanic::window_title);
    pondpanic::services::set_program_id(pondpanic::program_id_text);
    pondpanic::services::set_default_font(pondpanic::ui_font_family, pondpanic::ui_font_file);
    pondpanic::services::set_bold_font(pondpanic::ui_bold_font_file);
    tarvo::set_config_path(data);
    const std::vector<std::uint8_t> rom = stand_in_rom();
    std::ofstream(data / (std::string(stand_in_game_id) + ".z64"), std::ios::binary)
        .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
    tarvo::GameEntry e;
    e.rom_hash = tarvo::rom_hash_of(rom);
    e.internal_name = "DISPLAY POND";
    e.display_name = "Display Pond";
    e.game_id = stand_in_game_id;
    e.mod_game_id = "dp";
    e.save_type = stand_in_save_type;
    e.entrypoint_address = 0xFFFFFFFF80000400ull;
    e.entrypoint = stand_in_entry;
    tarvo::register_game(e);
    pondpanic::register_game_code();
    pondpanic::services::set_single_player_mode(true);
    pondpanic::set_up_configuration();
    tarvoui::set_launcher_update_callback(boot_stand_in);
    pondpanic::services::connect_ui();
    tarvo::testing::saving_clock().stop();
    tarvo::Version version;
    tarvo::Version::from_string(pondpanic::program_version_text, version);
    const bool ran = tarvo::start(pondpanic::make_runtime_config(version));
    std::fflush(nullptr);
    return ran && !tarvo::platform::display_connection_lost() ? 0 : 1;
}
