// The program's settings dialog over the UI the way start-up builds it (drawn through the
// engine's CPU rasteriser instead of the renderer's device): it exists once the UI started, and
// the Escape key during play opens it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cpu_ui_backend.hpp"
#include "pondpanic/game.hpp"
#include "pondpanic/services.hpp"
#include "pondpanic/startup.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoinput/testing.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace {

using pondpanictest::CpuBackend;

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Start-up's tables as a program's start finds them: the default bindings it sets are
        // fixed by their first read, which an earlier test of this process may have made.
        tarvoinput::testing::reset_input_state();
        tarvoui::config::reset_registry();
        tarvoui::reset_launcher();
        tarvo::set_config_path(dir);
        pondpanic::services::set_program_name("Marlow Drake: Pond Panic Tarvoed");
        pondpanic::services::set_program_id("PondPanicTarvoed");
        pondpanic::services::set_default_font("DejaVu Sans", "DejaVuSans.ttf");
        pondpanic::set_up_configuration();
        tarvoui::set_launcher_init_callback(pondpanic::build_launcher_page);
        pondpanic::services::connect_ui();
        tarvoui::set_render_backend_factory([](void*, void*) { return std::make_unique<CpuBackend>(); });
        tarvoui::set_message_box_shower([](std::string_view) {});
        tarvoui::ui_init(nullptr, nullptr);
    }
    void TearDown() override {
        tarvoui::ui_shutdown();
        tarvoui::set_message_box_shower(nullptr);
        tarvo::game_status.store(tarvo::game_status_none);
        tarvoui::config::reset_registry();
        tarvoui::reset_launcher();
        tarvoinput::testing::reset_input_state();
        tarvo::set_config_path(config_before);
    }
    static void frame() { tarvoui::ui_frame(nullptr, {nullptr, 1280, 720}); }

    // A config folder that is not there yet: start-up makes it.
    const std::filesystem::path config_before = tarvo::get_config_path();
    const tarvo::testing::TempFolder folder{"pondpanic-dialog"};
    const std::filesystem::path dir = folder / "config";
};

TEST_F(SettingsDialog, EscapeDuringPlayOpensIt) {
    const tarvoui::ContextId dialog = tarvoui::config::get_modal_context();
    frame();
    EXPECT_FALSE(tarvoui::is_context_shown(dialog));

    pondpanic::services::hide_all_contexts();
    tarvo::game_status.store(tarvo::game_status_start);
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    escape.key.keysym.sym = SDLK_ESCAPE;
    tarvoui::queue_event(escape);
    frame();
    EXPECT_TRUE(tarvoui::is_context_shown(dialog));
    EXPECT_TRUE(tarvoui::config::get_modal()->is_open());
    frame();

    // The launcher's entries open it on a tab of their choice.
    tarvoui::config::get_modal()->close();
    tarvoui::config::open_tab("sound");
    tarvoui::config::open();
    EXPECT_EQ(tarvoui::config::get_modal()->get_current_tab(), 3);
}

}  // namespace
