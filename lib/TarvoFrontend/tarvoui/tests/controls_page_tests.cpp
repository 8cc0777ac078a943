// The controls page inside the settings dialog, its player cards and the assign-players
// dialog, over a started UI runtime: groups shown per device, clear and reset buttons, the card
// grid, the dialog's rows and buttons, and a binding captured from a virtual SDL controller.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "runtime_test_support.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoinput/controls_file.hpp"
#include "tarvoinput/events.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/testing.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/elements/select.hpp"
#include "tarvoui/elements/tabs.hpp"
#include "tarvoui/elements/toggle.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/element.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/menus/assign_players_modal.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/controls_page.hpp"
#include "tarvoui/menus/general_tab.hpp"
#include "tarvoui/menus/player_card.hpp"
#include "tarvoui/ui_context.hpp"

namespace {

using namespace tarvoui;
namespace tc = tarvoui::config;
namespace fs = std::filesystem;
namespace ti = tarvoinput;
using engine::PropertyId;

float dp_of(const Style* s, PropertyId id) {
  auto it = s->properties().find(id);
  if (it == s->properties().end() || it->second.as_number() == nullptr) return -1000.0f;
  return *it->second.as_number();
}
std::string src_of(const Element* e) {
  const std::string* s = e->base()->get_attribute("src");
  return s == nullptr ? std::string() : *s;
}
std::string text_of(const Element* e) { return e->base()->text_content(); }
bool has_focus(const Element* e) {
  const engine::Document* d = e->base()->owner_document();
  return d != nullptr && d->owner_context()->focus_element() == e->base();
}

class Controls : public uitest::RuntimeFixture {
protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    tc::reset_registry();
    tarvo::set_config_path(dir);
    install_controls_page();
    tc::create_general_tab({true, false, false}, "General");
    tc::create_controls_tab("Controls");
    tc::finalize();
    UiPageHooks hooks;
    tc::install_page_hooks(hooks);
    set_ui_page_hooks(hooks);
    init_assign_players_modal();
    tc::init_modal();
    modal = tc::get_modal();
    fonts_loaded = engine::load_font_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    tc::get_modal_context().open();
    tc::get_modal_context().get_root_element()->set_font_family("DejaVu Sans");
    tc::get_modal_context().close();
  }
  void TearDown() override {
    tc::reset_registry();
    RuntimeFixture::TearDown();
  }
  // Opens the dialog on the controls tab.
  ConfigPageControls* open_controls() {
    tc::open();
    tc::open_tab("controls");
    frames();
    return get_controls_page();
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) frame(1280, 720);
  }
  void click_at(const Element* e) {
    engine::Context& c = *get_ui_state()->context;
    engine::process_mouse_move(c, e->get_absolute_left() + e->get_client_width() / 2,
                               e->get_absolute_top() + e->get_client_height() / 2, 0);
    engine::process_mouse_button_down(c, 0, 0);
    engine::process_mouse_button_up(c, 0, 0);
  }
  GameInputRow* row_of(ConfigPageControls* page, ti::GameInput input) {
    for (GameInputRow* r : page->get_rows())
      if (r->get_input() == input) return r;
    return nullptr;
  }
  // The rows of the page's card grid (children of the body's left column).
  const std::vector<Element*>& card_rows(ConfigPageControls* page) { return page->get_body()->get_left()->get_children(); }
  // With the dialog's context open.
  template <typename F>
  void in_modal(F&& f) {
    tc::get_modal_context().open();
    f();
    tc::get_modal_context().close();
  }

  // The configuration folder of the test (made fresh, removed with the fixture).
  const tarvo::testing::TempFolder config_folder{"tarvoui-controls"};
  const fs::path dir = config_folder.path();
  TabbedModal* modal = nullptr;
  bool fonts_loaded = false;
};

TEST_F(Controls, SinglePlayerShowsMenuInputsOnlyForTheControllerProfile) {
  ti::set_single_player_mode(true);
  ConfigPageControls* page = open_controls();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->get_header()->get_display(), Display::None) << "one player: no header";
  // The 24 rows scroll inside the dialog; the footer with the device toggle stays in it.
  const Element* frame_box = modal->get_frame();
  EXPECT_LE(page->get_footer()->get_absolute_top() + page->get_footer()->get_client_height(),
            frame_box->get_absolute_top() + frame_box->get_client_height() + 1.0f);
  ASSERT_EQ(page->get_group_wrappers().size(), 2u);
  ASSERT_EQ(page->get_rows().size(), 24u);
  GameInputRowsWrapper* game = page->get_group_wrappers()[0];
  GameInputRowsWrapper* menu = page->get_group_wrappers()[1];
  EXPECT_TRUE(menu->is_menu_group());
  EXPECT_EQ(page->get_edited_profile(), ti::get_sp_controller_profile_index());
  EXPECT_NE(menu->get_display(), Display::None);
  EXPECT_FLOAT_EQ(dp_of(game, PropertyId::MarginTop), 8.0f);
  EXPECT_FLOAT_EQ(dp_of(game, PropertyId::MarginBottom), 0.0f);
  EXPECT_FLOAT_EQ(dp_of(menu, PropertyId::MarginBottom), 8.0f);

  in_modal([&] { page->get_device_toggle()->set_checked_internal(true, false, false, true); });
  EXPECT_EQ(page->get_edited_profile(), ti::get_sp_keyboard_profile_index());
  EXPECT_EQ(menu->get_display(), Display::None) << "a keyboard profile hides \"Menu Inputs\"";
  EXPECT_FLOAT_EQ(dp_of(game, PropertyId::MarginTop), 8.0f);
  EXPECT_FLOAT_EQ(dp_of(game, PropertyId::MarginBottom), 8.0f);
  frames();
  EXPECT_FALSE(menu->base()->is_visible());

  in_modal([&] { page->get_device_toggle()->set_checked_internal(false, false, false, true); });
  EXPECT_NE(menu->get_display(), Display::None);
  EXPECT_FLOAT_EQ(dp_of(game, PropertyId::MarginBottom), 0.0f);
}

TEST_F(Controls, RowsCarryTheirClearOrResetButtonsAndShowTheProfile) {
  ti::set_single_player_mode(true);
  ConfigPageControls* page = open_controls();
  ASSERT_NE(page, nullptr);
  const int profile = ti::get_sp_controller_profile_index();
  for (GameInputRow* r : page->get_rows()) {
    auto* b = static_cast<IconButton*>(r->get_clear_button());
    const bool reset = r->get_input() == ti::GameInput::TOGGLE_MENU || r->get_input() == ti::GameInput::ACCEPT_MENU;
    EXPECT_EQ(src_of(b->get_icon()), reset ? "icons/Reset.svg" : "icons/Trash.svg") << static_cast<int>(r->get_input());
    for (int slot = 0; slot < 2; ++slot)
      EXPECT_EQ(r->get_binding_buttons()[slot]->get_binding(), ti::get_input_binding(profile, r->get_input(), slot).to_string());
  }
  GameInputRow* a = row_of(page, ti::GameInput::A);
  ASSERT_NE(ti::get_input_binding(profile, ti::GameInput::A, 0), ti::InputField{});
  in_modal([&] { a->get_clear_button()->handle_event(Event::click(0, 0)); });
  EXPECT_EQ(ti::get_input_binding(profile, ti::GameInput::A, 0), ti::InputField{});
  EXPECT_EQ(ti::get_input_binding(profile, ti::GameInput::A, 1), ti::InputField{});
  EXPECT_EQ(a->get_binding_buttons()[0]->get_binding(), "");

  GameInputRow* toggle = row_of(page, ti::GameInput::TOGGLE_MENU);
  const ti::InputField before = ti::get_input_binding(profile, ti::GameInput::TOGGLE_MENU, 0);
  ti::clear_input_binding(profile, ti::GameInput::TOGGLE_MENU);
  in_modal([&] { toggle->get_clear_button()->handle_event(Event::click(0, 0)); });
  EXPECT_EQ(ti::get_input_binding(profile, ti::GameInput::TOGGLE_MENU, 0), before) << "reset restores the default";

  // "Reset to defaults" brings back the cleared bindings.
  in_modal([&] { page->get_reset_button()->handle_event(Event::click(0, 0)); });
  EXPECT_NE(ti::get_input_binding(profile, ti::GameInput::A, 0), ti::InputField{});
  EXPECT_EQ(a->get_binding_buttons()[0]->get_binding(), ti::get_input_binding(profile, ti::GameInput::A, 0).to_string());

  // Escape ends a capture without storing anything; the mark goes with the next refresh.
  const ti::InputField kept = ti::get_input_binding(profile, ti::GameInput::B, 0);
  in_modal([&] { row_of(page, ti::GameInput::B)->get_binding_buttons()[0]->handle_event(Event::click(0, 0)); });
  EXPECT_TRUE(ti::is_scanning_input());
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  escape.key.keysym.sym = SDLK_ESCAPE;
  ti::handle_sdl_event(escape);
  EXPECT_FALSE(ti::is_scanning_input());
  frames();
  EXPECT_FALSE(page->is_capturing());
  EXPECT_FALSE(row_of(page, ti::GameInput::B)->get_binding_buttons()[0]->is_recording());
  EXPECT_EQ(ti::get_input_binding(profile, ti::GameInput::B, 0), kept);

  // The description follows the row under the pointer.
  GameInputRow* back = row_of(page, ti::GameInput::BACK_MENU);
  in_modal([&] { back->handle_event(Event::hover(true)); });
  frames(1);
  EXPECT_EQ(text_of(page->get_description()), ti::get_input_text_entry(ti::GameInput::BACK_MENU));
}

TEST_F(Controls, PlayerCardGridKeepsItsColumns) {
  struct Case {
    int players;
    std::vector<std::size_t> cards_per_row;
    std::size_t placeholders;
  };
  for (const Case& c : {Case{7, {4, 3}, 1}, Case{3, {3}, 0}, Case{4, {4}, 0}}) {
    SCOPED_TRACE(c.players);
    ti::testing::set_player_count(c.players);
    ConfigPageControls* page = open_controls();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->is_multiplayer());
    EXPECT_FALSE(page->is_editing_profile());
    EXPECT_EQ(page->get_player_cards().size(), static_cast<std::size_t>(c.players));
    ASSERT_EQ(card_rows(page).size(), c.cards_per_row.size());
    std::size_t placeholders = 0;
    for (std::size_t r = 0; r < c.cards_per_row.size(); ++r) {
      std::size_t cards = 0;
      for (Element* cell : card_rows(page)[r]->get_children()) {
        if (dynamic_cast<PlayerCard*>(cell) != nullptr) {
          ++cards;
        } else {
          ++placeholders;
          EXPECT_FLOAT_EQ(dp_of(cell, PropertyId::Width), 256.0f);
        }
      }
      EXPECT_EQ(cards, c.cards_per_row[r]);
    }
    EXPECT_EQ(placeholders, c.placeholders);
    EXPECT_FLOAT_EQ(dp_of(card_rows(page).back(), PropertyId::MarginBottom), 0.0f);
    EXPECT_EQ(page->get_footer()->get_display(), Display::None);
    tc::open_tab("general");  // the next case builds a new page
    frames(1);
  }
}

TEST_F(Controls, UnassignedCardIsDisabledAndEditingGoesBackToTheCard) {
  ConfigPageControls* page = open_controls();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->get_player_cards().size(), 4u);
  PlayerCard* first = page->get_player_cards()[0];
  EXPECT_EQ(first->get_icon_state(), PlayerCard::icon_hidden);
  EXPECT_EQ(first->get_icon()->get_display(), Display::None);
  EXPECT_FALSE(first->get_profile_select()->is_enabled());
  EXPECT_FALSE(first->get_edit_profile_button()->is_enabled());
  EXPECT_EQ(text_of(first->get_children().front()), "Player 1");

  // "Assign players" starts an assignment (nobody has a device yet) and opens the dialog.
  in_modal([&] { page->get_assign_players_button()->handle_event(Event::click(0, 0)); });
  EXPECT_TRUE(ti::is_assigning_players());
  EXPECT_TRUE(is_context_shown(get_assign_players_context()));
  close_assign_players_modal();

  // Player 2 takes the keyboard: the card shows it and edits the player's keyboard profile.
  ti::start_player_assignment();
  ti::assign_keyboard_to_next_player();
  ti::assign_keyboard_to_next_player();
  ti::confirm_player_assignment();
  in_modal([&] { page->queue_update(); });
  frames();
  PlayerCard* second = page->get_player_cards()[1];
  EXPECT_EQ(second->get_icon_state(), PlayerCard::icon_keyboard);
  EXPECT_EQ(src_of(second->get_icon()), "icons/Keyboard.svg");
  ASSERT_TRUE(second->get_edit_profile_button()->is_enabled());
  ASSERT_TRUE(second->get_profile_select()->is_enabled());
  // The drop-down lists the player's own keyboard profile, then the single-player one.
  const auto& options = second->get_profile_select()->get_option_elements();
  ASSERT_GE(options.size(), 2u);
  EXPECT_EQ(options[0]->get_option().text, "Keyboard (Player 2)");
  EXPECT_EQ(options[1]->get_option().value, std::to_string(ti::get_sp_keyboard_profile_index()));
  in_modal([&] { second->get_edit_profile_button()->handle_event(Event::click(0, 0)); });
  frames();
  EXPECT_TRUE(page->is_editing_profile());
  EXPECT_EQ(page->get_selected_player(), 1);
  EXPECT_EQ(page->get_edited_profile(), ti::get_player_profile_index(1, ti::InputDevice::Keyboard));
  ASSERT_NE(page->get_editing_label(), nullptr);
  EXPECT_EQ(text_of(page->get_editing_label()), "Editing: Keyboard (Player 2)");
  EXPECT_EQ(page->get_group_wrappers()[1]->get_display(), Display::None);
  EXPECT_TRUE(has_focus(page->get_rows().front()->get_binding_buttons().front())) << "first binding takes focus";

  in_modal([&] { page->get_go_back_button()->handle_event(Event::click(0, 0)); });
  frames(3);
  EXPECT_FALSE(page->is_editing_profile());
  ASSERT_EQ(page->get_player_cards().size(), 4u);
  EXPECT_TRUE(has_focus(page->get_player_cards()[1]->get_edit_profile_button()));
}

TEST_F(Controls, AssignDialogRowsFillersAndScrolling) {
  struct Case {
    int players;
    std::size_t rows;
    std::size_t fillers;
    float max_height;
  };
  for (const Case& c : {Case{5, 2, 3, 1080.0f}, Case{4, 1, 0, 1080.0f}, Case{13, 4, 3, 528.0f}}) {
    SCOPED_TRACE(c.players);
    ti::testing::set_player_count(c.players);
    open_assign_players_modal();
    AssignPlayersModal* d = get_assign_players_modal();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(is_context_shown(get_assign_players_context()));
    EXPECT_EQ(d->get_cards().size(), static_cast<std::size_t>(c.players));
    const auto& rows = d->get_cards_container()->get_children();
    ASSERT_EQ(rows.size(), c.rows);
    std::size_t fillers = 0;
    for (Element* cell : rows.back()->get_children()) {
      if (dynamic_cast<PlayerCard*>(cell) == nullptr) {
        ++fillers;
        EXPECT_FLOAT_EQ(dp_of(cell, PropertyId::Width), 128.0f);
      }
    }
    EXPECT_EQ(fillers, c.fillers);
    EXPECT_FLOAT_EQ(dp_of(d->get_cards_container(), PropertyId::MaxHeight), c.max_height);
    EXPECT_EQ(rows.front()->get_debug_name(), "PlayerCardRowWrapper0");
    close_assign_players_modal();
    EXPECT_FALSE(is_context_shown(get_assign_players_context()));
  }
}

TEST_F(Controls, AssignDialogRunsAnAssignment) {
  // All players assigned: "Keep players" focused, "Reassign", no assignment started.
  ti::start_player_assignment();
  ti::assign_keyboard_to_next_player();
  ti::confirm_player_assignment();
  open_assign_players_modal();
  frames();
  AssignPlayersModal* d = get_assign_players_modal();
  EXPECT_FALSE(ti::is_assigning_players());
  EXPECT_NE(d->get_keep_players_button()->get_display(), Display::None);
  EXPECT_TRUE(d->get_keep_players_button()->is_enabled());
  EXPECT_TRUE(has_focus(d->get_keep_players_button()));
  EXPECT_EQ(text_of(d->get_retry_button()), "Reassign");
  EXPECT_EQ(d->get_confirm_button()->get_display(), Display::None);

  // Reassign: the sink holds focus until the needed players are in; Back does nothing meanwhile.
  get_assign_players_context().open();
  d->get_retry_button()->handle_event(Event::click(0, 0));
  get_assign_players_context().close();
  frames();
  EXPECT_TRUE(ti::is_assigning_players());
  EXPECT_EQ(d->get_keep_players_button()->get_display(), Display::None);
  EXPECT_FALSE(d->get_confirm_button()->is_enabled());
  EXPECT_TRUE(has_focus(d->get_focus_sink()));
  EXPECT_EQ(d->get_cards()[0]->get_icon_state(), PlayerCard::icon_next);
  EXPECT_EQ(src_of(d->get_cards()[0]->get_icon()), "icons/RecordSpinner.svg");
  EXPECT_EQ(d->get_cards()[1]->get_icon_state(), PlayerCard::icon_waiting);
  get_assign_players_context().open();
  d->handle_event(Event::menu_action(MenuAction::Back));
  get_assign_players_context().close();
  EXPECT_TRUE(ti::is_assigning_players());

  // The keyboard goes to player 1; player 2 is next and is offered the keyboard pill.
  ti::assign_keyboard_to_next_player();
  frames();
  EXPECT_EQ(d->get_cards()[0]->get_icon_state(), PlayerCard::icon_keyboard);
  EXPECT_TRUE(d->get_confirm_button()->is_enabled());
  EXPECT_TRUE(d->get_retry_button()->is_enabled());
  ASSERT_NE(d->get_cards()[1]->get_keyboard_pill(), nullptr);
  EXPECT_EQ(d->get_cards()[0]->get_keyboard_pill(), nullptr);
  get_assign_players_context().open();
  d->get_cards()[1]->get_keyboard_pill()->handle_event(Event::click(0, 0));
  get_assign_players_context().close();
  frames();
  EXPECT_EQ(d->get_cards()[1]->get_keyboard_pill(), nullptr) << "gone once the player is assigned";
  EXPECT_EQ(d->get_cards()[1]->get_icon_state(), PlayerCard::icon_keyboard);

  get_assign_players_context().open();
  d->get_confirm_button()->handle_event(Event::click(0, 0));
  get_assign_players_context().close();
  EXPECT_FALSE(ti::is_assigning_players());
  EXPECT_EQ(ti::get_player_device_type(1, false), 1);
}

TEST(AssignedIconLook, FlashesAndSettlesWithinAQuarterSecond) {
  struct Case {
    float seconds, scale;
    int alpha;
  };
  for (const Case& c : {Case{0.1f, 1.09f, 233}, Case{0.3f, 1.0f, 200}, Case{0.0f, 1.0f, 200}, Case{0.001f, 1.1494f, 254}}) {
    const AssignedIconLook look = assigned_icon_look(c.seconds);
    EXPECT_NEAR(look.scale, c.scale, 1e-4f) << c.seconds;
    EXPECT_EQ(look.alpha, c.alpha) << c.seconds;
  }
}

TEST_F(Controls, EscapeDuringAnAssignmentOffersKeepingOrReassigning) {
  ti::start_player_assignment();
  open_assign_players_modal();
  frames();
  AssignPlayersModal* d = get_assign_players_modal();
  EXPECT_EQ(d->get_keep_players_button()->get_display(), Display::None);
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  escape.key.keysym.sym = SDLK_ESCAPE;
  ti::handle_sdl_event(escape);
  EXPECT_FALSE(ti::is_assigning_players());
  frames();
  EXPECT_TRUE(d->is_open());
  EXPECT_NE(d->get_keep_players_button()->get_display(), Display::None);
  EXPECT_EQ(text_of(d->get_retry_button()), "Reassign");
  EXPECT_EQ(d->get_confirm_button()->get_display(), Display::None);
  close_assign_players_modal();
}

TEST_F(Controls, AssignDialogRebuildsWhenThePlayerCountChanges) {
  open_assign_players_modal();
  frames();
  AssignPlayersModal* d = get_assign_players_modal();
  EXPECT_EQ(d->get_cards().size(), 4u);
  ti::testing::set_player_count(6);
  frames();
  EXPECT_EQ(d->get_cards().size(), 6u);
  EXPECT_EQ(d->get_cards_container()->get_children().size(), 2u);
  close_assign_players_modal();
}

// A virtual SDL controller stands in for a real one: the page starts a capture when a binding
// is chosen, the press is stored in the profile, the row shows it and leaving the tab writes
// "controls.json".
TEST_F(Controls, BindingCaptureFromAVirtualController) {
  if (!fonts_loaded) GTEST_SKIP() << "needs DejaVu Sans to lay out the rows";
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.vendor_id = 0x045E;
  desc.product_id = 0x028E;
  desc.name = "Capture Pad";
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(device, 0) << SDL_GetError();
  ti::poll_sdl_events();  // the device-added event opens and registers the controller
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  ASSERT_NE(joystick, nullptr) << "input opened the controller";

  ti::set_single_player_mode(true);
  ConfigPageControls* page = open_controls();
  ASSERT_NE(page, nullptr);
  const int profile = ti::get_sp_controller_profile_index();
  GameInputRow* row = row_of(page, ti::GameInput::L);
  ASSERT_NE(row, nullptr);
  BindingButton* slot1 = row->get_binding_buttons()[1];
  const ti::InputField pressed{ti::InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_Y};
  ASSERT_NE(ti::get_input_binding(profile, ti::GameInput::L, 1), pressed);

  click_at(slot1);
  EXPECT_TRUE(ti::is_scanning_input()) << "choosing the binding starts a capture";
  EXPECT_TRUE(page->is_capturing());
  EXPECT_TRUE(slot1->is_recording());

  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_Y, 1), 0) << SDL_GetError();
  SDL_JoystickUpdate();
  ti::poll_sdl_events();
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_Y, 0);
  SDL_JoystickUpdate();
  ti::poll_sdl_events();
  EXPECT_FALSE(ti::is_scanning_input());
  EXPECT_EQ(ti::get_input_binding(profile, ti::GameInput::L, 1), pressed);
  frames();
  EXPECT_FALSE(page->is_capturing());
  EXPECT_FALSE(slot1->is_recording());
  EXPECT_EQ(slot1->get_binding(), pressed.to_string());

  tc::open_tab("general");  // leaving the tab writes the controls
  frames();
  ASSERT_TRUE(fs::exists(dir / "controls.json"));
  ti::testing::reset_input_state();
  ASSERT_TRUE(ti::load_controls(dir / "controls.json"));
  EXPECT_EQ(ti::get_input_binding(ti::get_sp_controller_profile_index(), ti::GameInput::L, 1), pressed);

  SDL_JoystickDetachVirtual(device);
  ti::poll_sdl_events();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
