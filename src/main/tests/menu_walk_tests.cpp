// The program's menus as a player walks them, over the UI the way start-up builds it, with the
// program's own fonts and drawn through the engine's CPU rasteriser: what each page shows is
// read back from the drawn picture where the user would see it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pondpanic/game.hpp"
#include "pondpanic/services.hpp"
#include "pondpanic/startup.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvoinput/testing.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/tabs.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/element.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/menus/mod_menu.hpp"
#include "tarvoui/menus/option_rows.hpp"
#include "tarvoui/menus/options_page.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace {

namespace fs = std::filesystem;
using tarvoui::engine::CpuRenderer;

constexpr int screen_w = 1280, screen_h = 720;

struct CpuBackend final : tarvoui::UiRenderBackend {
    tarvoui::engine::RenderInterface& render_interface() override { return cpu; }
    void start(void*, int width, int height) override {
        cpu.resize(width, height);
        cpu.clear({0, 0, 0, 255});
    }
    void end(void*, void*) override {}
    void update_device(void*, void*) override {}
    CpuRenderer cpu{64, 64};
};

// An element's border box in window pixels.
struct Box {
    int left, top, right, bottom;
};
Box box_of(const tarvoui::Element* e) {
    const auto at = e->base()->absolute_offset();
    const auto size = e->base()->box().size;
    return {int(at.x + 0.5f), int(at.y + 0.5f), int(at.x + size.x + 0.5f), int(at.y + size.y + 0.5f)};
}

int luminance(const tarvoui::engine::Image& img, int x, int y) {
    const std::size_t i = (std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4;
    return (img.pixels[i] * 3 + img.pixels[i + 1] * 6 + img.pixels[i + 2]) / 10;
}

// The share of the box's width drawn bright (an underline) on the brightest of its bottom
// three pixel rows.
double underline_share(const tarvoui::engine::Image& img, const Box& b) {
    double best = 0;
    for (int y = std::max(0, b.bottom - 3); y < std::min(img.height, b.bottom + 1); ++y) {
        int lit = 0;
        for (int x = b.left; x < b.right; ++x) lit += luminance(img, x, y) > 90;
        best = std::max(best, double(lit) / double(std::max(1, b.right - b.left)));
    }
    return best;
}

template <typename T>
void find_all(tarvoui::Element* e, std::vector<T*>& out) {
    if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
    for (tarvoui::Element* c : e->get_children()) find_all(c, out);
}

class MenuWalk : public ::testing::Test {
protected:
    void SetUp() override {
        pondpanic::services::reset_for_tests();
        tarvoui::reset_launcher();
        tarvoinput::testing::reset_input_state();
        dir = fs::temp_directory_path() /
              ("pondpanic_walk_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        tarvo::set_config_path(dir);
        pondpanic::services::set_program_name("Marlow Drake: Pond Panic Tarvoed");
        pondpanic::services::set_program_id("PondPanicTarvoed");
        pondpanic::services::set_default_font("DejaVu Sans", "DejaVuSans.ttf");
        pondpanic::services::set_bold_font("DejaVuSans-Bold.ttf");
        for (const tarvo::GameEntry& entry : pondpanic::game_entries()) tarvo::register_game(entry);
        tarvo::mods::initialize_mods();
        pondpanic::services::set_single_player_mode(true);
        pondpanic::set_up_configuration();
        pondpanic::services::load_controls();
        tarvoui::set_launcher_init_callback(pondpanic::build_launcher_page);
        pondpanic::services::connect_ui();
        tarvoui::set_render_backend_factory([this](void*, void*) {
            auto b = std::make_unique<CpuBackend>();
            backend = b.get();
            return b;
        });
        tarvoui::set_message_box_shower([this](std::string_view text) { messages.emplace_back(text); });
        tarvoui::ui_init(nullptr, nullptr);
    }
    void TearDown() override {
        tarvoui::ui_shutdown();
        tarvoui::set_message_box_shower(nullptr);
        tarvo::mods::close_mods();
        tarvo::game_status.store(tarvo::game_status_none);
        pondpanic::services::reset_for_tests();
        tarvoinput::testing::reset_input_state();
        fs::remove_all(dir);
    }
    void frames(int n = 2) {
        for (int i = 0; i < n; ++i) tarvoui::ui_frame(nullptr, {nullptr, screen_w, screen_h});
    }
    void open_tab(const std::string& id) {
        tarvoui::config::open_tab(id);
        tarvoui::config::open();
        frames(3);
    }
    void save(const std::string& name) {
        if (std::getenv("TARVO_UI_SAVE_PAGES") != nullptr) backend->cpu.save_png(name + ".png");
    }

    fs::path dir;
    CpuBackend* backend = nullptr;
    std::vector<std::string> messages;
};

// Every choice row of every settings tab marks its chosen value with the underline, wherever the
// row lies on the screen: the row's value is set to each of its choices in turn.
TEST_F(MenuWalk, EveryChoiceRowUnderlinesItsChosenValue) {
    tarvoui::TabbedModal* modal = tarvoui::config::get_modal();
    ASSERT_NE(modal, nullptr);
    open_tab("general");
    ASSERT_NE(modal->get_tab_set(), nullptr);
    const std::size_t tab_count = modal->get_tab_set()->get_tabs().size();
    int rows_seen = 0;
    for (std::size_t t = 0; t < tab_count; ++t) {
        modal->get_context().open();
        modal->select_tab(static_cast<std::int32_t>(t));
        modal->get_context().close();
        frames(3);
        std::vector<tarvoui::ConfigOptionEnum*> rows;
        find_all(modal->get_body(), rows);
        for (tarvoui::ConfigOptionEnum* row : rows) {
            if (row->get_display() == tarvoui::Display::None) continue;
            tarvoui::Radio* radio = row->get_radio();
            const std::uint32_t kept = radio->get_index();
            for (std::uint32_t chosen = 0; chosen < radio->get_options().size(); ++chosen) {
                modal->get_context().open();
                radio->set_index(chosen);
                modal->get_context().close();
                frames(1);
                const auto& img = backend->cpu.target();
                for (std::uint32_t i = 0; i < radio->get_options().size(); ++i) {
                    SCOPED_TRACE("tab " + std::to_string(t) + ", " + row->get_option_id() + ", choice " +
                                 std::to_string(i) + " of chosen " + std::to_string(chosen));
                    const double share = underline_share(img, box_of(radio->get_options()[i]));
                    if (i == chosen) {
                        EXPECT_GT(share, 0.9) << "the chosen value is not underlined";
                    } else {
                        EXPECT_LT(share, 0.1) << "a value not chosen is underlined";
                    }
                }
            }
            modal->get_context().open();
            radio->set_index(kept);
            modal->get_context().close();
            ++rows_seen;
        }
    }
    EXPECT_GE(rows_seen, 9) << "General, Graphics and Sound hold at least nine choice rows";
}

TEST_F(MenuWalk, Explore) {
    open_tab("general");
    save("walk_general");
    open_tab("graphics");
    save("walk_graphics");
    open_tab("controls");
    save("walk_controls");
    open_tab("mods");
    save("walk_mods");
}

}  // namespace
