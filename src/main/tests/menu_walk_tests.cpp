// The program's menus as a player walks them, over the UI the way start-up builds it, with the
// program's own fonts and drawn through the engine's CPU rasteriser: what each page shows is
// read back from the drawn picture where the user would see it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pondpanic/game.hpp"
#include "pondpanic/services.hpp"
#include "pondpanic/startup.hpp"
#include "tarvo/folders.hpp"
#include "mod_zip_writer.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/platform/dialogs.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoinput/events.hpp"
#include "tarvoinput/game_input.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/testing.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/elements/prompt.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/tabs.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/element.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/elements/toggle.hpp"
#include "tarvoui/file_dialogs.hpp"
#include "tarvoui/menus/assign_players_modal.hpp"
#include "tarvoui/menus/config_page.hpp"
#include "tarvoui/menus/controls_page.hpp"
#include "tarvoui/menus/graphics_tab.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/menus/mod_details_panel.hpp"
#include "tarvoui/menus/mod_menu.hpp"
#include "tarvoui/elements/button.hpp"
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
        tarvoui::config::reset_registry();
        tarvoui::reset_launcher();
        tarvoinput::testing::reset_input_state();
        tarvo::set_config_path(dir);
        pondpanic::services::set_program_name("Marlow Drake: Pond Panic Tarvoed");
        pondpanic::services::set_program_id("PondPanicTarvoed");
        pondpanic::services::set_default_font("DejaVu Sans", "DejaVuSans.ttf");
        pondpanic::services::set_bold_font("DejaVuSans-Bold.ttf");
        for (const tarvo::GameEntry& entry : pondpanic::game_entries()) tarvo::register_game(entry);
        // The runtime's start gives the program's version before any menu runs; installing a
        // mod checks its minimum version against it.
        tarvo::Version version;
        ASSERT_TRUE(tarvo::Version::from_string(pondpanic::program_version_text, version));
        tarvo::set_project_version(version);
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
        tarvoui::reset_prompt_state();
        tarvo::platform::set_file_dialogs(nullptr);
        tarvoui::set_message_box_shower(nullptr);
        tarvo::mods::close_mods();
        tarvo::game_status.store(tarvo::game_status_none);
        tarvoui::config::reset_registry();
        tarvoinput::testing::reset_input_state();
    }
    void frames(int n = 2) {
        for (int i = 0; i < n; ++i) tarvoui::ui_frame(nullptr, {nullptr, width, height});
    }
    void open_tab(const std::string& id) {
        tarvoui::config::open_tab(id);
        tarvoui::config::open();
        frames(3);
    }
    // A mod folder of the program's game in the mods folder.
    void add_mod(const std::string& id, const std::string& extra = "") {
        const fs::path d = dir / "mods" / id;
        fs::create_directories(d);
        std::ofstream(d / "mod.json") << R"({"game_id":")" << pondpanic::short_game_id << R"(","id":")" << id
                                      << R"(","display_name":")" << id << R"( Name","short_description":"short )"
                                      << id << R"(","description":"long )" << id
                                      << R"(","version":"1.2.3","authors":["Ann"],"minimum_tarvo_version":"0.0.1")"
                                      << extra << "}";
    }
    // A press and release of the left button at the middle of a box, as SDL reports them.
    void click(const Box& b) {
        const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        tarvoui::queue_event(e);
        frames(1);
        e = {};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        tarvoui::queue_event(e);
        e.type = SDL_MOUSEBUTTONUP;
        tarvoui::queue_event(e);
        frames(2);
    }
    void save(const std::string& name) {
        if (std::getenv("TARVO_UI_SAVE_PAGES") != nullptr) backend->cpu.save_png(name + ".png");
    }

    // The program's config folder, the test's own (it holds the mods folder too).
    const tarvo::testing::TempFolder folder{"pondpanic-walk"};
    const fs::path dir = folder.path();
    int width = screen_w, height = screen_h;  // of the window the UI is drawn for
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

// Every choice the graphics tab shows as unavailable stays unchosen, whether the player clicks it
// or walks onto it with the keys or a controller's buttons and presses it: the page's value does not
// change, and "Apply" (after one change that is allowed) writes the value that was there.
enum class Unavailable { NoSamplePositions, UpToTwoSamples, NoMultisampling, AutoResolution };
enum class Way { Click, Keys, Controller };

struct UnavailableChoice {
    const char* name;
    Unavailable cause;
    const char* option;     // the row whose choice is unavailable
    std::uint32_t choice;   // its position in the row
    const char* start_row;  // where the keys start: this row's choice `start_choice`
    std::uint32_t start_choice;
    std::vector<SDL_Keycode> keys;  // then these, in order
};

void PrintTo(const UnavailableChoice& c, std::ostream* os) { *os << c.name; }

class UnavailableGraphicsChoices : public MenuWalk,
                                   public ::testing::WithParamInterface<std::tuple<UnavailableChoice, Way>> {
protected:
    tarvoui::ConfigPageOptionsMenu* graphics_page() {
        std::vector<tarvoui::ConfigPageOptionsMenu*> pages;
        find_all(tarvoui::config::get_modal()->get_body(), pages);
        for (tarvoui::ConfigPageOptionsMenu* p : pages) {
            if (p->get_config()->get_id() == "graphics") return p;
        }
        return nullptr;
    }
    tarvoui::ConfigOptionEnum* row(const std::string& id) {
        for (tarvoui::ConfigOptionElement* r : graphics_page()->get_rows()) {
            if (r->get_option_id() == id) return dynamic_cast<tarvoui::ConfigOptionEnum*>(r);
        }
        return nullptr;
    }
    // Through the program's own SDL event handling, as the main loop hands events over.
    void send(SDL_Event e) {
        tarvoinput::handle_sdl_event(e);
        frames(1);
    }
    void hover(const Box& b) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = (b.left + b.right) / 2;
        e.motion.y = (b.top + b.bottom) / 2;
        send(e);
    }
    void key(SDL_Keycode k, Way way) {
        SDL_Event e{};
        if (way == Way::Keys) {
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = k;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
            send(e);
            e.type = SDL_KEYUP;
            send(e);
            return;
        }
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = k == SDLK_UP      ? SDL_CONTROLLER_BUTTON_DPAD_UP
                           : k == SDLK_DOWN  ? SDL_CONTROLLER_BUTTON_DPAD_DOWN
                           : k == SDLK_LEFT  ? SDL_CONTROLLER_BUTTON_DPAD_LEFT
                           : k == SDLK_RIGHT ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT
                                             : SDL_CONTROLLER_BUTTON_A;
        ASSERT_EQ(tarvoui::controller_button_navigation_key(e.cbutton.button), k);
        send(e);
        e.type = SDL_CONTROLLERBUTTONUP;
        send(e);
    }
    tarvoui::engine::Element* focused() { return tarvoui::get_ui_state()->context->focus_element(); }
    std::string stored(const std::string& id) {
        std::ifstream in(dir / "graphics.json");
        if (!in) return "(no file)";
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        return j.contains(id) ? j[id].dump() : "(absent)";
    }
};

TEST_P(UnavailableGraphicsChoices, AreNeverChosen) {
    const auto& [c, way] = GetParam();
    // Tall enough for every row of the tab to be on the screen.
    width = 1600;
    height = 1200;
    switch (c.cause) {
    case Unavailable::NoSamplePositions: tarvoui::config::update_msaa_support(false, 2); break;
    case Unavailable::UpToTwoSamples: tarvoui::config::update_msaa_support(true, 1); break;
    case Unavailable::NoMultisampling: tarvoui::config::update_msaa_support(true, 0); break;
    case Unavailable::AutoResolution: break;  // the default resolution
    }
    tarvoui::hide_all_contexts();
    open_tab("graphics");
    ASSERT_NE(graphics_page(), nullptr);
    tarvoui::ConfigOptionEnum* target = row(c.option);
    ASSERT_NE(target, nullptr);
    tarvoui::Radio* radio = target->get_radio();
    ASSERT_LT(c.choice, radio->get_options().size());
    tarvoui::RadioOption* unavailable = radio->get_options()[c.choice];
    ASSERT_FALSE(unavailable->is_enabled()) << "the page shows the choice as unavailable";
    tarvo::config::Config& config = *graphics_page()->get_config();
    const std::uint32_t before = std::get<std::uint32_t>(config.get_temp_option_value(c.option));
    const std::uint32_t index_before = radio->get_index();

    if (way == Way::Click) {
        click(box_of(unavailable));
    } else {
        tarvoui::ConfigOptionEnum* start = row(c.start_row);
        ASSERT_NE(start, nullptr);
        // The pointer rests on the starting choice; the first key moves the focus there.
        hover(box_of(start->get_radio()->get_options()[c.start_choice]));
        key(SDLK_LEFT, way);
        ASSERT_EQ(focused(), start->get_radio()->get_options()[c.start_choice]->base())
            << "the walk starts on " << c.start_row;
        for (SDL_Keycode k : c.keys) {
            key(k, way);
            SCOPED_TRACE(SDL_GetKeyName(k));
            for (tarvoui::RadioOption* o : radio->get_options()) {
                if (!o->is_enabled()) {
                    EXPECT_NE(focused(), o->base()) << "an unavailable choice took the focus";
                }
            }
        }
    }
    save(std::string("unavailable_") + c.name);
    EXPECT_EQ(std::get<std::uint32_t>(config.get_temp_option_value(c.option)), before);
    EXPECT_EQ(radio->get_index(), index_before);
    EXPECT_FALSE(unavailable->has_style_name("checked"));

    // One allowed change, so that "Apply" writes the file.
    tarvoui::ConfigOptionEnum* aspect = row("ar_option");
    ASSERT_NE(aspect, nullptr);
    const std::string aspect_before = stored("ar_option");
    const std::uint32_t other = aspect->get_radio()->get_index() == 0 ? 1 : 0;
    click(box_of(aspect->get_radio()->get_options()[other]));
    ASSERT_TRUE(graphics_page()->get_apply_button()->is_enabled());
    click(box_of(graphics_page()->get_apply_button()));
    ASSERT_NE(stored("ar_option"), aspect_before) << "Apply wrote the file";
    const auto& details = std::get<tarvo::config::ConfigOptionEnumDetails>(
        config.get_option(config.get_option_index(c.option)).variant);
    std::string expected;
    for (const auto& e : details.options) {
        if (e.value == before) expected = c.option == std::string("ds_option") ? std::to_string(e.value) : "\"" + e.key + "\"";
    }
    EXPECT_EQ(stored(c.option), expected);
    EXPECT_EQ(std::get<std::uint32_t>(config.get_option_value(c.option)), before);
}

const UnavailableChoice unavailable_choices[] = {
    // MSAA off for good: the keys come down from the frame rate (its manual rate is hidden) and
    // go on to the HUD placement below.
    {"msaa_none_without_sample_positions", Unavailable::NoSamplePositions, "msaa_option", 0, "rr_option", 1,
     {SDLK_DOWN, SDLK_RETURN, SDLK_UP, SDLK_LEFT, SDLK_RETURN}},
    {"msaa_4x_without_sample_positions", Unavailable::NoSamplePositions, "msaa_option", 2, "rr_option", 1,
     {SDLK_DOWN, SDLK_RIGHT, SDLK_RETURN, SDLK_UP, SDLK_RIGHT, SDLK_RETURN}},
    {"msaa_4x_at_two_samples", Unavailable::UpToTwoSamples, "msaa_option", 2, "msaa_option", 1,
     {SDLK_RIGHT, SDLK_RETURN, SDLK_RIGHT, SDLK_RETURN}},
    // The stored "2X" is unavailable too; "None" is the one choice left, so the keys only try
    // to move past it.
    {"msaa_4x_without_multisampling", Unavailable::NoMultisampling, "msaa_option", 2, "msaa_option", 0,
     {SDLK_RIGHT, SDLK_RIGHT}},
    // Downsampling at "Auto" resolution: the keys come down from "Auto" itself.
    {"downsampling_2x_at_auto", Unavailable::AutoResolution, "ds_option", 1, "res_option", 2,
     {SDLK_DOWN, SDLK_RETURN, SDLK_UP, SDLK_LEFT, SDLK_RETURN}},
    {"downsampling_4x_at_auto", Unavailable::AutoResolution, "ds_option", 2, "res_option", 2,
     {SDLK_DOWN, SDLK_RIGHT, SDLK_RETURN}},
};

INSTANTIATE_TEST_SUITE_P(Graphics, UnavailableGraphicsChoices,
                         ::testing::Combine(::testing::ValuesIn(unavailable_choices),
                                            ::testing::Values(Way::Click, Way::Keys, Way::Controller)),
                         [](const auto& info) {
                             const Way w = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (w == Way::Click ? "_click" : w == Way::Keys ? "_keys" : "_controller");
                         });

// The spread of brightness inside a box shrunk by two pixels: 0 for a plain area.
int ink_spread(const tarvoui::engine::Image& img, const Box& b) {
    int lo = 255, hi = 0;
    for (int y = std::max(0, b.top + 2); y < std::min(img.height, b.bottom - 2); ++y) {
        for (int x = std::max(0, b.left + 2); x < std::min(img.width, b.right - 2); ++x) {
            lo = std::min(lo, luminance(img, x, y));
            hi = std::max(hi, luminance(img, x, y));
        }
    }
    return hi < lo ? 0 : hi - lo;
}

// --- The program ending with a settings tab open -------------------------------------------

// The player changes something on a settings tab and ends the program with the tab still open
// (the renderer ends the UI as the program ends, however it was asked to end). What the tab keeps
// when it is closed is on disk afterwards; a Graphics choice that was not applied is dropped, as
// it is when the dialog closes and the player discards it.
enum class Change { BindKey, GeneralChoice, GraphicsChoice, ModOption };

struct EndCase {
    const char* name;
    const char* tab;
    Change change;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndingWithATabOpen : public MenuWalk, public ::testing::WithParamInterface<EndCase> {
protected:
    tarvoui::ConfigOptionEnum* enum_row(const std::string& id, tarvoui::Element* body = nullptr) {
        std::vector<tarvoui::ConfigOptionEnum*> rows;
        find_all(body != nullptr ? body : tarvoui::config::get_modal()->get_body(), rows);
        for (tarvoui::ConfigOptionEnum* r : rows)
            if (r->get_option_id() == id) return r;
        return nullptr;
    }
    nlohmann::json stored(const char* file) {
        std::ifstream in(dir / file);
        if (!in) return nullptr;
        return nlohmann::json::parse(in, nullptr, false);
    }
};

TEST_P(EndingWithATabOpen, KeepsWhatClosingTheTabKeeps) {
    const EndCase& c = GetParam();
    // Tall enough for every row of a tab to be on the screen.
    width = 1600;
    height = 1200;
    frames(2);
    if (c.change == Change::ModOption) {
        add_mod("alpha", R"(,"config_schema":{"options":[{"id":"speed","name":"Speed","type":"Enum",)"
                         R"("options":["Slow","Fast"],"default":"Fast"}]})");
        tarvo::mods::scan_mods();
    }
    open_tab(c.tab);
    std::string bound_input;
    switch (c.change) {
        case Change::BindKey: {
            std::vector<tarvoui::ConfigPageControls*> pages;
            find_all(tarvoui::config::get_modal()->get_body(), pages);
            ASSERT_EQ(pages.size(), 1u);
            click(box_of(pages[0]->get_device_toggle()));  // the keyboard's bindings
            ASSERT_FALSE(pages[0]->get_rows().empty());
            tarvoui::GameInputRow* row = pages[0]->get_rows().front();
            bound_input = tarvoinput::get_input_enum_name(row->get_input());
            click(box_of(row->get_binding_buttons().front()));
            ASSERT_TRUE(tarvoinput::is_scanning_input()) << "the binding button waits for a key";
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = SDL_SCANCODE_G;
            e.key.keysym.sym = SDLK_g;
            tarvoinput::handle_sdl_event(e);  // as the main loop hands it over
            frames(2);
            const tarvoinput::InputField g{tarvoinput::InputType::Keyboard, SDL_SCANCODE_G};
            ASSERT_EQ(row->get_binding_buttons().front()->get_binding(), g.to_string()) << "the button shows the new key";
            break;
        }
        case Change::GeneralChoice:
        case Change::GraphicsChoice: {
            const char* id = c.change == Change::GeneralChoice ? "background_input_mode" : "wm_option";
            tarvoui::ConfigOptionEnum* row = enum_row(id);
            ASSERT_NE(row, nullptr) << id;
            // "Off" (from "On"), "Fullscreen" (from "Windowed").
            const std::uint32_t chosen = c.change == Change::GeneralChoice ? 0 : 1;
            click(box_of(row->get_radio()->get_options()[chosen]));
            ASSERT_EQ(row->get_radio()->get_index(), chosen) << "the page shows the choice";
            break;
        }
        case Change::ModOption: {
            ASSERT_NE(tarvoui::get_mod_menu(), nullptr);
            click(box_of(tarvoui::get_mod_menu()->get_details_panel()->get_configure_button()));
            tarvoui::Modal* mod_settings = tarvoui::get_mod_config_modal();
            ASSERT_TRUE(mod_settings != nullptr && mod_settings->is_open()) << "the mod's settings are shown";
            frames(2);
            tarvoui::ConfigOptionEnum* row = enum_row("speed", mod_settings->get_body());
            ASSERT_NE(row, nullptr);
            click(box_of(row->get_radio()->get_options()[0]));  // "Slow"
            ASSERT_EQ(row->get_radio()->get_index(), 0u) << "the page shows the choice";
            break;
        }
    }
    ASSERT_TRUE(tarvoui::config::get_modal()->is_open());
    tarvoui::ui_shutdown();

    switch (c.change) {
        case Change::BindKey: {
            const nlohmann::json doc = stored("controls.json");
            ASSERT_TRUE(doc.is_object()) << "controls.json was not written";
            nlohmann::json slot0;
            for (const nlohmann::json& profile : doc["profiles"])
                if (profile.value("key", "") == "keyboard_sp") slot0 = profile["mappings"][bound_input][0];
            EXPECT_EQ(slot0, (nlohmann::json{{"input_id", SDL_SCANCODE_G}, {"input_type", 1}})) << bound_input;
            break;
        }
        case Change::GeneralChoice: {
            const nlohmann::json doc = stored("general.json");
            ASSERT_TRUE(doc.is_object()) << "general.json was not written";
            EXPECT_EQ(doc.value("background_input_mode", ""), "Off");
            break;
        }
        case Change::GraphicsChoice: {
            const nlohmann::json doc = stored("graphics.json");
            EXPECT_TRUE(doc.is_null() || doc.value("wm_option", "Windowed") == "Windowed") << doc.dump();
            break;
        }
        case Change::ModOption: {
            const nlohmann::json doc = stored("mod_config/alpha.json");
            ASSERT_TRUE(doc.is_object()) << "the mod's options were not written";
            EXPECT_EQ(doc["storage"].value("speed", ""), "Slow") << doc.dump();
            break;
        }
    }
}

const EndCase end_cases[] = {
    {"ControlsKeyBinding", "controls", Change::BindKey},
    {"GeneralChoice", "general", Change::GeneralChoice},
    {"GraphicsChoiceNotApplied", "graphics", Change::GraphicsChoice},
    {"ModOption", "mods", Change::ModOption},
};
INSTANTIATE_TEST_SUITE_P(Settings, EndingWithATabOpen, ::testing::ValuesIn(end_cases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A mouse click on any part of a mod's entry selects that mod and shows it in the details.
TEST_F(MenuWalk, ClickingAModEntrySelectsIt) {
    add_mod("alpha");
    add_mod("beta");
    add_mod("gamma");
    tarvo::mods::scan_mods();
    open_tab("mods");
    tarvoui::ModMenu* menu = tarvoui::get_mod_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->get_entries().size(), 3u);
    ASSERT_EQ(menu->get_active_mod_index(), 0);
    struct Case {
        std::size_t entry;
        const char* part;
    };
    for (const Case c : {Case{2, "name"}, Case{1, "thumbnail"}, Case{0, "description"}, Case{2, "entry"}}) {
        SCOPED_TRACE(std::string(c.part) + " of entry " + std::to_string(c.entry));
        const tarvoui::ModEntryButton* entry = menu->get_entries()[c.entry];
        const tarvoui::ModEntryView* view = entry->get_view();
        const std::string part = c.part;
        const tarvoui::Element* target = entry;
        if (part == "name") target = view->get_name_label();
        if (part == "thumbnail") target = view->get_thumbnail();
        if (part == "description") target = view->get_description_label();
        click(box_of(target));
        EXPECT_EQ(menu->get_active_mod_index(), static_cast<std::int32_t>(c.entry));
        const std::string name = tarvo::mods::get_all_mod_details(pondpanic::short_game_id)[c.entry].display_name;
        EXPECT_EQ(menu->get_details_panel()->get_name_label()->base()->text_content(), name);
    }
}

// The mod settings dialog opens over the settings dialog with the same frame: nothing of the
// settings' tab bar or of the mod details shows through it, and both are back once it closes.
TEST_F(MenuWalk, ModSettingsDialogCoversTheSettingsBeneath) {
    add_mod("alpha",
            R"(,"config_schema":{"options":[{"id":"speed","name":"Speed","type":"Enum","options":["Slow","Fast"],"default":"Fast"}]})");
    tarvo::mods::scan_mods();
    open_tab("mods");
    tarvoui::ModMenu* menu = tarvoui::get_mod_menu();
    ASSERT_NE(menu, nullptr);
    tarvoui::TabbedModal* settings = tarvoui::config::get_modal();
    const tarvoui::Element* mods_tab = settings->get_tab_set()->get_tabs().back();
    const tarvoui::Element* description = menu->get_details_panel()->get_description_label();
    const auto& img = backend->cpu.target();
    ASSERT_GT(ink_spread(img, box_of(mods_tab)), 60) << "the tab's name is drawn";
    ASSERT_GT(ink_spread(img, box_of(description)), 60) << "the description is drawn";
    const Box tab_box = box_of(mods_tab), description_box = box_of(description);

    click(box_of(menu->get_details_panel()->get_configure_button()));
    tarvoui::Modal* mod_settings = tarvoui::get_mod_config_modal();
    ASSERT_NE(mod_settings, nullptr);
    ASSERT_TRUE(mod_settings->is_open());
    frames(2);
    save("walk_mod_settings");
    EXPECT_LT(ink_spread(img, tab_box), 6) << "the settings' tab bar shows through the mod settings header";
    EXPECT_LT(ink_spread(img, description_box), 6) << "the mod details show through the mod settings";
    const tarvoui::Element* header = mod_settings->get_header();
    EXPECT_GT(ink_spread(img, box_of(header->get_children().front())), 60) << "the mod settings header is drawn";

    mod_settings->get_context().open();
    mod_settings->close();
    mod_settings->get_context().close();
    frames(2);
    EXPECT_TRUE(settings->is_open());
    EXPECT_GT(ink_spread(img, tab_box), 60) << "the settings are drawn again";
    EXPECT_GT(ink_spread(img, description_box), 60);
}

// --- Keys as the Controls page and the hint strip show them ------------------------------------

// Every keyboard key a binding can hold that has a name or glyph of its own (the others show
// the question mark).
std::vector<tarvoinput::InputField> named_keys() {
    std::vector<tarvoinput::InputField> keys;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const tarvoinput::InputField key{tarvoinput::InputType::Keyboard, sc};
        if (key.to_string() != "UNKNOWN") keys.push_back(key);
    }
    return keys;
}

// Whether an element and all its ancestors are laid out.
bool shown(const tarvoui::Element* e) {
    for (; e != nullptr; e = e->get_parent())
        if (e->get_display() == tarvoui::Display::None) return false;
    return true;
}

// Pixels of a box drawn clearly brighter than its darkest pixel: the marks of a glyph.
int ink_pixels(const tarvoui::engine::Image& img, const Box& b) {
    int lo = 255;
    for (int y = std::max(0, b.top); y < std::min(img.height, b.bottom); ++y)
        for (int x = std::max(0, b.left); x < std::min(img.width, b.right); ++x) lo = std::min(lo, luminance(img, x, y));
    int ink = 0;
    for (int y = std::max(0, b.top); y < std::min(img.height, b.bottom); ++y)
        for (int x = std::max(0, b.left); x < std::min(img.width, b.right); ++x) ink += luminance(img, x, y) > lo + 60;
    return ink;
}

std::string key_name(const tarvoinput::InputField& key) {
    return "scancode " + std::to_string(key.input_id) + " (" + SDL_GetScancodeName(SDL_Scancode(key.input_id)) + ")";
}

// Each key, bound on the keyboard profile, is drawn on its binding button of the Controls page
// and beside its action in the hint strip along the bottom of the settings.
TEST_F(MenuWalk, EveryKeyShowsOnTheBindingButtonsAndInTheHintStrip) {
    const std::vector<tarvoinput::InputField> keys = named_keys();
    ASSERT_GE(keys.size(), 80u);
    const int profile = tarvoinput::get_sp_keyboard_profile_index();
    tarvoui::TabbedModal* modal = tarvoui::config::get_modal();
    tarvoui::ContextId ctx = tarvoui::config::get_modal_context();
    const auto& img = backend->cpu.target();

    open_tab("controls");
    std::vector<tarvoui::ConfigPageControls*> pages;
    find_all(modal->get_body(), pages);
    ASSERT_EQ(pages.size(), 1u);
    tarvoui::ConfigPageControls* page = pages[0];
    click(box_of(page->get_device_toggle()));
    ASSERT_EQ(page->get_edited_profile(), profile) << "the page shows the keyboard profile";
    // The binding buttons on screen, row by row.
    const Box body = box_of(page->get_body());
    const int visible_bottom = box_of(page->get_footer()).top;
    std::vector<std::pair<tarvoui::GameInputRow*, int>> buttons;
    for (tarvoui::GameInputRow* row : page->get_rows()) {
        for (int slot = 0; slot < 2; ++slot) {
            const Box b = box_of(row->get_binding_buttons()[std::size_t(slot)]);
            if (shown(row) && b.top >= body.top && b.bottom <= visible_bottom)
                buttons.emplace_back(row, slot);
        }
    }
    ASSERT_GE(buttons.size(), 16u);
    for (std::size_t first = 0; first < keys.size(); first += buttons.size()) {
        for (std::size_t k = 0; k < buttons.size() && first + k < keys.size(); ++k)
            tarvoinput::set_input_binding(profile, buttons[k].first->get_input(), buttons[k].second, keys[first + k]);
        ctx.open();
        page->update_control_mappings();
        ctx.close();
        frames(2);
        for (std::size_t k = 0; k < buttons.size() && first + k < keys.size(); ++k) {
            const tarvoui::BindingButton* button = buttons[k].first->get_binding_buttons()[std::size_t(buttons[k].second)];
            EXPECT_EQ(button->get_binding(), keys[first + k].to_string());
            EXPECT_GE(ink_pixels(img, box_of(button->get_label())), 8)
                << "the binding button of " << key_name(keys[first + k]) << " is blank";
        }
        if (first == 0) save("walk_key_buttons");
    }

    // The hint strip: the settings' four hints, each with two keys.
    const tarvoinput::GameInput hinted[] = {tarvoinput::GameInput::BACK_MENU, tarvoinput::GameInput::TOGGLE_MENU,
                                            tarvoinput::GameInput::TAB_LEFT_MENU,
                                            tarvoinput::GameInput::TAB_RIGHT_MENU};
    std::vector<tarvoinput::InputField> strip_keys;
    for (const tarvoinput::InputField& key : keys) {
        // F15 to F17 carry the controller's menu buttons and are never hinted.
        if (key.input_id < 106 || key.input_id > 108) strip_keys.push_back(key);
    }
    for (std::size_t first = 0; first < strip_keys.size(); first += 8) {
        std::vector<tarvoinput::InputField> shown;
        for (std::size_t k = 0; k < 8; ++k) {
            const tarvoinput::InputField key = strip_keys[std::min(first + k, strip_keys.size() - 1)];
            tarvoinput::set_input_binding(profile, hinted[k / 2], int(k % 2), key);
            shown.push_back(key);
        }
        ctx.open();
        modal->update_prompts();
        ctx.close();
        frames(2);
        std::vector<tarvoui::Label*> labels;
        find_all(modal->get_prompt_bar(), labels);
        ASSERT_EQ(labels.size(), 12u) << "four hints, each its name and two keys";
        for (std::size_t k = 0; k < 8; ++k) {
            const tarvoui::Label* glyph = labels[(k / 2) * 3 + 1 + k % 2];
            EXPECT_EQ(glyph->base()->text_content(), shown[k].to_string());
            EXPECT_GE(ink_pixels(img, box_of(glyph)), 8) << "the hint of " << key_name(shown[k]) << " is blank";
        }
        if (first == 0) save("walk_key_hints");
    }
}

// --- Installing mods through the menu's file dialog -----------------------------------------

using tarvo::testing::ZipFile;
using tarvo::testing::to_bytes;

// A mod archive of the program's game: a zip holding its manifest.
std::vector<std::uint8_t> mod_archive(const std::string& id, const std::string& name, const std::string& version) {
    const std::string manifest = std::string(R"({"game_id":")") + pondpanic::short_game_id + R"(","id":")" + id +
                                 R"(","display_name":")" + name + R"(","version":")" + version +
                                 R"(","authors":["Ann"],"minimum_tarvo_version":"0.0.1"})";
    return tarvo::testing::build_zip({{"mod.json", to_bytes(manifest)}}).bytes;
}
std::vector<std::uint8_t> zip_of(const std::vector<ZipFile>& files) { return tarvo::testing::build_zip(files).bytes; }

struct DroppedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct InstallCase {
    std::string what;
    std::vector<DroppedFile> chosen;  // written to a download folder and chosen in the dialog
    bool trailing_newline;            // the dialog ends its answer with a newline
    std::vector<std::string> installed;  // files in the mods folder afterwards
    std::vector<std::string> listed;     // the mod menu's entries afterwards
    std::string prompt_header;           // a prompt left on screen ("" for none)
    std::string prompt_content;
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.what; }

class InstallMods : public MenuWalk, public ::testing::WithParamInterface<InstallCase> {
protected:
    // The file dialog: a stand-in for zenity that prints `answer` as zenity prints a choice.
    void script_dialog(const std::string& answer) {
        const fs::path answer_file = dir / "dialog_answer";
        std::ofstream(answer_file, std::ios::binary) << answer;
        const fs::path program = dir / "zenity";
        std::ofstream(program) << "#!/bin/sh\ncat '" << answer_file.string() << "'\n";
        ::chmod(program.c_str(), 0755);
        tarvo::platform::set_file_dialogs(tarvo::platform::make_zenity_file_dialogs(program));
    }
    std::vector<std::string> mods_folder() {
        std::vector<std::string> names;
        if (!fs::exists(dir / "mods")) return names;
        for (const auto& e : fs::directory_iterator(dir / "mods")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> listed(tarvoui::ModMenu* menu) {
        std::vector<std::string> names;
        for (const tarvoui::ModEntryButton* e : menu->get_entries())
            names.push_back(e->get_view()->get_name_label()->base()->text_content());
        return names;
    }
    // The prompt on screen: its header and text, or two empty texts.
    std::pair<std::string, std::string> prompt() {
        const tarvoui::PromptParts parts = tarvoui::get_prompt_parts();
        if (parts.header == nullptr || !tarvoui::is_context_shown(parts.context)) return {};
        return {parts.header->base()->text_content(), parts.content->base()->text_content()};
    }
    // Chooses the files in the dialog that "Install Mods" opens.
    void install(const std::vector<fs::path>& paths, bool trailing_newline) {
        std::string answer;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i > 0) answer += '\x1f';
            answer += paths[i].string();
        }
        if (trailing_newline) answer += '\n';
        script_dialog(answer);
        tarvoui::ModMenu* menu = tarvoui::get_mod_menu();
        ASSERT_NE(menu, nullptr);
        click(box_of(menu->get_install_button()));
        // The dialog answers on a thread of its own; the frames after hand its answer on.
        ASSERT_TRUE(tarvoui::wait_for_file_dialog_answer(std::chrono::seconds(10))) << "the file dialog did not answer";
        frames(2);
    }
    std::vector<fs::path> download(const std::vector<DroppedFile>& files) {
        const fs::path downloads = dir / "downloads";
        fs::create_directories(downloads);
        std::vector<fs::path> paths;
        for (const DroppedFile& f : files) {
            std::ofstream(downloads / f.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
            paths.push_back(downloads / f.name);
        }
        return paths;
    }
};

TEST_P(InstallMods, ChosenFilesAreInstalledAndListed) {
    const InstallCase& c = GetParam();
    open_tab("mods");
    tarvoui::ModMenu* menu = tarvoui::get_mod_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->get_entries().empty());
    install(download(c.chosen), c.trailing_newline);
    EXPECT_EQ(mods_folder(), c.installed);
    EXPECT_EQ(listed(tarvoui::get_mod_menu()), c.listed);
    EXPECT_EQ(prompt(), std::make_pair(c.prompt_header, c.prompt_content));
    EXPECT_TRUE(tarvoui::is_context_shown(tarvoui::config::get_modal_context())) << "the settings stay open";
}

const std::vector<std::uint8_t> fish = mod_archive("fish", "Fish", "1.0.0");
const std::vector<std::uint8_t> birds = mod_archive("birds", "Birds", "2.0.0");

INSTANTIATE_TEST_SUITE_P(
    Menu, InstallMods,
    ::testing::Values(
        InstallCase{"a zip holding a mod archive",
                    {{"FishPack.zip", zip_of({{"Fish.ntm", fish}, {"readme.txt", to_bytes("hello")}})}},
                    true, {"Fish.ntm"}, {"Fish"}, "", ""},
        InstallCase{"a bare archive, the answer ending in a newline", {{"Birds.ntm", birds}}, true, {"Birds.ntm"},
                    {"Birds"}, "", ""},
        InstallCase{"a bare archive, no newline", {{"Birds.ntm", birds}}, false, {"Birds.ntm"}, {"Birds"}, "", ""},
        InstallCase{"two archives at once", {{"Fish.ntm", fish}, {"Birds.ntm", birds}}, true,
                    {"Birds.ntm", "Fish.ntm"}, {"Birds", "Fish"}, "", ""},
        InstallCase{"a file that is no archive", {{"notes.txt", to_bytes("not a zip")}}, true, {}, {},
                    "Error Installing Mods", "notes.txt is not a valid zip or mod."},
        InstallCase{"a zip without mods", {{"Empty.zip", zip_of({{"readme.txt", to_bytes("hello")}})}}, false, {}, {},
                    "Error Installing Mods", "No mods found in Empty.zip."},
        InstallCase{"one bad file stops the whole choice",
                    {{"Fish.ntm", fish}, {"notes.txt", to_bytes("not a zip")}}, true, {}, {},
                    "Error Installing Mods", "notes.txt is not a valid zip or mod."}),
    [](const ::testing::TestParamInfo<InstallCase>& info) { return "Case" + std::to_string(info.index); });

// A newer version of an installed mod asks first, naming both versions; "Overwrite" puts it in
// place of the old one.
TEST_F(InstallMods, ANewerVersionAsksBeforeReplacingTheInstalledOne) {
    open_tab("mods");
    install(download({{"Fish.ntm", fish}}), true);
    ASSERT_EQ(listed(tarvoui::get_mod_menu()), std::vector<std::string>{"Fish"});
    install(download({{"Fish.ntm", mod_archive("fish", "Fish", "1.1.0")}}), true);
    EXPECT_EQ(prompt(), std::make_pair(std::string("Overwrite Mods?"), std::string("Fish (1.0.0 -> 1.1.0)")));
    click(box_of(tarvoui::get_prompt_parts().confirm));
    frames(2);
    EXPECT_EQ(prompt(), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(mods_folder(), std::vector<std::string>{"Fish.ntm"});
    tarvoui::ModMenu* menu = tarvoui::get_mod_menu();
    ASSERT_EQ(listed(menu), std::vector<std::string>{"Fish"});
    EXPECT_EQ(menu->get_details_panel()->get_version_label()->base()->text_content(), "1.1.0");
}

// --- Every menu readable in a small or narrow window ------------------------------------------

// A line of text as the user sees it: its box on the screen, and the part of it that the
// overflow of its ancestors lets through.
struct DrawnLine {
    std::string text;
    const tarvoui::engine::TextElement* node;
    tarvoui::engine::Rect rect, shown;
};

void drawn_lines(const tarvoui::engine::Element& e, float opacity, std::vector<DrawnLine>& out) {
    const auto& cv = e.computed();
    if (!cv.is_displayed()) return;
    opacity *= std::clamp(cv.opacity, 0.0f, 1.0f);
    if (opacity <= 0.05f) return;
    if (e.is_text()) {
        const auto& text = static_cast<const tarvoui::engine::TextElement&>(e);
        if (cv.visibility != tarvoui::engine::kw::Visible || cv.color.a == 0) return;
        const auto origin = text.absolute_offset();
        const auto transform = text.accumulated_transform();
        const tarvoui::engine::Rect clip = tarvoui::engine::ancestor_clip(text);
        for (const tarvoui::engine::TextLine& line : text.lines()) {
            if (line.text.find_first_not_of(" \t\n") == std::string::npos || line.width <= 0) continue;
            const tarvoui::engine::Rect r = transform.bounds(
                {origin.x + line.position.x, origin.y + line.position.y, line.width, cv.line_height});
            out.push_back({line.text, &text, r, r.intersection(clip)});
        }
        return;
    }
    for (const auto& c : e.all_children()) drawn_lines(*c, opacity, out);
}

std::string describe(const DrawnLine& l) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "\"%s\" at %.0f,%.0f %.0fx%.0f", l.text.c_str(), l.rect.x, l.rect.y, l.rect.width,
                  l.rect.height);
    return buf;
}

struct WindowSize {
    int width, height;
};
void PrintTo(const WindowSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }

class ReadableMenus : public MenuWalk, public ::testing::WithParamInterface<WindowSize> {
protected:
    // Every line of text on the screen lies inside the window, is not cut by a box too small
    // for it (a scrolling list may hide part of its rows), and covers no other line.
    void expect_readable(const std::string& page) {
        SCOPED_TRACE(page + " at " + std::to_string(width) + "x" + std::to_string(height));
        save("readable_" + page + "_" + std::to_string(width) + "x" + std::to_string(height));
        const tarvoui::UiState* state = tarvoui::get_ui_state();
        ASSERT_NE(state, nullptr);
        int documents = 0;
        for (std::size_t d = 0; d < state->context->document_count(); ++d) {
            const tarvoui::engine::Document* doc = state->context->document(d);
            if (!doc->is_shown()) continue;
            ++documents;
            std::vector<DrawnLine> lines;
            drawn_lines(*doc, 1.0f, lines);
            const tarvoui::engine::Rect window{0, 0, float(width), float(height)};
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const DrawnLine& l = lines[i];
                if (l.shown.width <= 0 || l.shown.height <= 0) continue;  // scrolled out of its list
                const tarvoui::engine::Rect on_screen = l.rect.intersection(window);
                EXPECT_TRUE(on_screen.width >= l.rect.width - 1 && on_screen.height >= l.rect.height - 1)
                    << describe(l) << " reaches past the window";
                EXPECT_GE(l.shown.width, l.rect.width - 1) << describe(l) << " is cut at the side";
                for (std::size_t j = i + 1; j < lines.size(); ++j) {
                    const DrawnLine& o = lines[j];
                    if (o.shown.width <= 0 || o.shown.height <= 0) continue;
                    const tarvoui::engine::Rect both = l.shown.intersection(o.shown);
                    EXPECT_FALSE(both.width > 1 && both.height > 1) << describe(l) << " covers " << describe(o);
                }
            }
        }
        EXPECT_GE(documents, 1);
    }
};

// The launcher, each settings tab, a mod's settings, the quit prompt and the player assignment,
// as they come up in a window of each size.
TEST_P(ReadableMenus, EveryPageFitsTheWindow) {
    width = GetParam().width;
    height = GetParam().height;
    add_mod("alpha",
            R"(,"config_schema":{"options":[{"id":"speed","name":"Swimming Speed","type":"Enum","options":["Slow","Fast"],"default":"Fast"}]})");
    tarvo::mods::scan_mods();
    frames(3);
    expect_readable("launcher");
    // The launcher's entries hide it when they open the settings.
    tarvoui::hide_all_contexts();
    for (const char* tab : {"general", "controls", "graphics", "sound", "mods"}) {
        open_tab(tab);
        expect_readable(tab);
    }
    tarvoui::ModMenu* menu = tarvoui::get_mod_menu();
    ASSERT_NE(menu, nullptr);
    click(box_of(menu->get_details_panel()->get_configure_button()));
    ASSERT_NE(tarvoui::get_mod_config_modal(), nullptr);
    ASSERT_TRUE(tarvoui::get_mod_config_modal()->is_open());
    expect_readable("mod_settings");
    tarvoui::Modal* mod_settings = tarvoui::get_mod_config_modal();
    mod_settings->get_context().open();
    mod_settings->close();
    mod_settings->get_context().close();

    tarvoui::open_quit_game_prompt();
    frames(3);
    ASSERT_TRUE(tarvoui::is_context_shown(tarvoui::get_prompt_parts().context));
    expect_readable("quit_prompt");
    tarvoui::close_prompt();
    frames(2);

    tarvoui::open_assign_players_modal();
    frames(3);
    ASSERT_TRUE(tarvoui::is_context_shown(tarvoui::get_assign_players_context()));
    expect_readable("assign_players");
}

// The notes of the graphics tab (why a choice is unavailable) are drawn on one line under the
// choices at no smaller a size than the choices, and the hint strip's key cap stays large enough
// for its letters to read, in every window size.
TEST_P(ReadableMenus, GraphicsNotesAndKeyCapsReadAtEverySize) {
    width = GetParam().width;
    height = GetParam().height;
    tarvoui::config::update_msaa_support(false, 2);
    tarvoui::hide_all_contexts();
    open_tab("graphics");
    frames(2);
    save("notes_" + std::to_string(width) + "x" + std::to_string(height));
    std::vector<tarvoui::ConfigOptionEnum*> rows;
    find_all(tarvoui::config::get_modal()->get_body(), rows);
    int notes = 0;
    for (tarvoui::ConfigOptionEnum* row : rows) {
        if (row->get_option_id() != "ds_option" && row->get_option_id() != "msaa_option") continue;
        SCOPED_TRACE(row->get_option_id());
        ++notes;
        std::vector<DrawnLine> lines;
        drawn_lines(*row->get_error_label()->base(), 1.0f, lines);
        ASSERT_EQ(lines.size(), 1u) << "the note is one line";
        const Box choices = box_of(row->get_radio());
        EXPECT_GE(lines[0].rect.y, choices.bottom - 1) << "the note lies under the choices";
        EXPECT_GE(row->get_error_label()->base()->computed().font_size,
                  row->get_radio()->get_options()[0]->base()->computed().font_size);
    }
    EXPECT_EQ(notes, 2);
    std::vector<tarvoui::Label*> hints;
    find_all(tarvoui::config::get_modal()->get_prompt_bar(), hints);
    ASSERT_GE(hints.size(), 2u) << "a hint's name and its key";
    const Box cap = box_of(hints[1]);
    EXPECT_GE(cap.bottom - cap.top, 27) << "the key cap's line is at least 28 px";
    EXPECT_LE(cap.bottom, height) << "inside the window";
}

INSTANTIATE_TEST_SUITE_P(Menu, ReadableMenus,
                         // The smallest window, a narrow one ("--window 640"), a large one, 720p and the
                         // window the program opens on a 1280x720 screen.
                         ::testing::Values(WindowSize{640, 480}, WindowSize{640, 1200}, WindowSize{1600, 1200},
                                           WindowSize{1280, 720}, WindowSize{884, 663}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
