#pragma once
// A running game for tests of the services the game uses: a temporary configuration folder,
// a registered game around a synthetic cartridge image that is current and loaded, console RAM,
// and the saving thread (joined at the end).

#include <gtest/gtest.h>

#include "rom_fixture.hpp"
#include "tarvo/dma.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/save.hpp"
#include "temp_dir.hpp"

namespace tarvo::testing {

class RunningGame : public ::testing::Test {
protected:
    TempDir dir;
    ConfigFolder folder{dir.path()};
    kit::testing::ConsoleRam ram;
    std::vector<std::uint8_t> rom = make_rom("MARLOW DRAKE");
    std::string game_id;

    // Registers and starts a game with this save type and pak mask; starts saving when asked.
    void start(std::uint32_t save_type, std::uint8_t pak_ports = 0, bool saving = true) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        game_id = std::string("test.") + info->test_suite_name() + "." + info->name();
        GameEntry e = make_entry(game_id, rom);
        e.save_type = save_type;
        e.pak_ports = pak_ports;
        register_game(e);
        start_game(game_id);
        set_rom_contents(rom);
        set_save_type(save_type);
        if (saving) init_saving(ram);
    }
    void TearDown() override {
        join_saving_thread();
        clear_current_game();
        set_save_type(0);
    }
};

}  // namespace tarvo::testing
