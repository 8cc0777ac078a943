/*
 * Builds the launcher page with its per-game entries and keeps the one launcher of the process.
 * create_launcher opens a new UI context, creates the page in it and lets the init callback, or
 * the default set-up, add the entries. Pressing an entry starts the game, asks for its ROM,
 * switches to the game-mode menu or opens the settings on a chosen tab. update_launcher runs the
 * update callback from the main loop. create_launcher holds the UI mutex while the set-up reaches
 * update_game_mod_id, which locks it again, so that mutex has to be recursive.
 */
#include "tarvoui/menus/launcher.hpp"

#include <cstdio>
#include <mutex>
#include <utility>
#include <variant>

#include "tarvo/folders.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/start.hpp"
#include "tarvo/version.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/engine/context.hpp"
#include "tarvoui/file_dialogs.hpp"
#include "tarvoui/menus/game_mode_menu.hpp"
#include "tarvoui/program_config.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_pages.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

namespace {

constexpr std::uint32_t option_events = event_flag(EventType::Click) | event_flag(EventType::Focus) |
                                        event_flag(EventType::Hover) | event_flag(EventType::Enable);
// Typography rows of the title and of the entries' captions.
constexpr std::size_t title_typography_row = 0;
constexpr std::size_t option_typography_row = 3;
constexpr std::uint32_t focus_pulse_period_ms = 750;

struct LauncherState {
  ContextId context;
  // The context's document, to tell whether the context still exists (the UI's shutdown
  // destroys every context).
  const engine::Document* document = nullptr;
  // A plain pointer into the context's element tree. It means something just as long as
  // launcher_alive holds, since destroying the context takes the page with it.
  LauncherMenu* menu = nullptr;
  LauncherCallback init;
  LauncherCallback update;
  std::string game_mod_id;
};

LauncherState& launcher_state() {
  static LauncherState s;
  return s;
}

// The document pointer serves as a key for a lookup: if the lookup no longer gives back the stored
// context, the page is gone and menu must not be used.
bool launcher_alive(const LauncherState& s) {
  return s.menu != nullptr && s.document != nullptr && get_context_from_document(s.document) == s.context;
}

Element* plain_div(Element* parent) {
  return get_current_context().create_element<Element>(parent, 0u, std::string("div"), false);
}

// Maps a layout number to the alignment of its content. For a number outside 0 to 2 known becomes
// false, the returned value is just a filler, and callers leave the alignment unset.
JustifyContent justification_for(std::int32_t layout, bool* known) {
  *known = true;
  switch (layout) {
    case 0: return JustifyContent::FlexStart;
    case 1: return JustifyContent::Center;
    case 2: return JustifyContent::FlexEnd;
    default: *known = false; return JustifyContent::FlexStart;
  }
}

// Runs `work` with no UI context open on this thread (the settings modal and the runtime
// open their own), then reopens the one that was open.
template <typename F>
void with_no_context_open(F&& work) {
  const ContextId previous = ContextId::close_current();
  work();
  // Nothing is reopened when no context was open to begin with.
  if (previous.slot_id != handle_none) {
    ContextId reopen = previous;
    reopen.open();
  }
}

// Walks up the parents to the page that holds the element, and falls back to the process-wide one
// for an element outside any page. The result can be null, so callers test it.
LauncherMenu* find_launcher(Element* from) {
  for (Element* e = from; e != nullptr; e = e->get_parent()) {
    if (auto* launcher = dynamic_cast<LauncherMenu*>(e)) return launcher;
  }
  return launcher_state().menu;
}

// The default page: the first registered game with the default entries, centred.
void default_launcher_init(LauncherMenu* menu) {
  const std::vector<std::string> ids = tarvo::registered_game_ids();
  const tarvo::GameEntry* game = ids.empty() ? nullptr : tarvo::find_game_entry(ids.front());
  if (game == nullptr) {
    std::fprintf(stderr, "[WARN] No game is registered; the launcher shows no entries\n");
    return;
  }
  // Layout 1 is the centred arrangement, for the entries as well as for the menu.
  GameOptionsMenu* options =
      menu->init_game_options_menu(game->game_id, game->mod_game_id, game->display_name, game->thumbnail, 1);
  add_default_launcher_options(options);
}

}  // namespace

// --- Game option ----------------------------------------------------------------------------

GameOption::GameOption(ResourceId id, Element* parent, std::string text, std::function<void()> pressed,
                       std::int32_t layout)
    : Element(id, parent, option_events, "button", false), text_(std::move(text)), pressed_(std::move(pressed)) {
  set_opacity(1.0f);
  set_cursor(Cursor::Pointer);
  enable_focus();
  set_display(Display::Flex);
  set_position(Position::Relative);
  set_align_items(AlignItems::Center);
  bool known = false;
  const JustifyContent justify = justification_for(layout, &known);
  // An unknown layout keeps the element's own alignment.
  if (known) set_justify_content(justify);
  set_height_auto();

  disabled_style_.set_tab_index_none();
  disabled_style_.set_cursor(Cursor::None);

  label_ = get_current_context().create_element<Label>(this, std::string_view(text_), option_typography_row);

  set_width(100.0f, Unit::Percent);
  set_padding(16.0f, Unit::Dp);
  set_border_radius(theme_border_radius_small, Unit::Dp);
  set_background_color_theme(ThemeColor::Transparent);
  set_color_theme(ThemeColor::TextDim);
  // Hover and focus look the same, so mouse and controller users see the same highlight.
  for (Style* s : {&hover_style_, &focus_style_}) {
    s->set_background_color_theme(ThemeColor::Elevated);
    s->set_color_theme(ThemeColor::TextActive);
  }
  // The style for hover and disabled together repeats the disabled look. Without it, the hover
  // style would light up an entry that cannot be pressed.
  for (Style* s : {&disabled_style_, &hover_disabled_style_}) {
    s->set_opacity(0.5f);
    s->set_background_color_theme(ThemeColor::Transparent);
  }
  add_style(&hover_style_, "hover");
  add_style(&focus_style_, "focus");
  add_style(&disabled_style_, "disabled");
  add_style(&hover_disabled_style_, {"hover", "disabled"});
}

// The stored text is replaced first, and the label is then set from the member rather than from
// the caller's view.
void GameOption::set_name(std::string_view text) {
  text_ = std::string(text);
  label_->set_text(text_);
}

void GameOption::set_pressed_callback(std::function<void()> pressed) { pressed_ = std::move(pressed); }

void GameOption::process_event(const Event& event) {
  // Events that the shared hover and enable handling takes care of go no further.
  if (follow_hover_and_enable(event)) return;
  switch (event.type) {
    case EventType::Click:
      // An entry may have no callback, as the start entry does between its creation and the moment
      // its real callback is set.
      if (is_enabled() && pressed_) {
        // A copy: the callback may replace the option's callback while it runs.
        const std::function<void()> pressed = pressed_;
        pressed();
      }
      break;
    case EventType::Focus:
      follow_pulsing_focus(event);
      break;
    case EventType::Update:
      // The focus highlight is animated from the Update events, with a period of 750 ms.
      pulse_focus_style(*this, focus_style_, focus_pulse_period_ms);
      break;
    default:
      break;
  }
}

// --- Game-options menu ------------------------------------------------------------------------

GameOptionsMenu::GameOptionsMenu(ResourceId id, Element* parent, std::string game_id, std::string mod_game_id,
                                 std::string display_name, ThumbnailBytes thumbnail, std::int32_t layout)
    : Element(id, parent, 0u, "div", false),
      game_id_(std::move(game_id)), mod_game_id_(std::move(mod_game_id)), display_name_(std::move(display_name)),
      thumbnail_(thumbnail), rom_valid_(tarvo::is_rom_valid(game_id_)), layout_(layout) {
  // The initializers above check the ROM through the member game_id_, as the parameter has been
  // moved from by then, so game_id_ must be declared before rom_valid_ in the class. The result is
  // kept and not asked for again; afterwards a successful import sets it.
  set_position(Position::Absolute);
  set_display(Display::Flex);
  set_height_auto();
  set_width(50.0f, Unit::Percent);
  set_flex_direction(FlexDirection::Column);
  set_gap(8.0f, Unit::Dp);
  set_align_items(AlignItems::Center);
  set_as_focus_group(focus_group_vertical);
  set_focus_group_wrap(true);
  // Layout 0 sits at the bottom left, 1 in the lower middle and 2 at the bottom right. Any other
  // number leaves the position unset.
  switch (layout) {
    case 0:
      set_left(24.0f, Unit::Dp);
      set_bottom(24.0f, Unit::Dp);
      break;
    case 1:
      set_left(50.0f, Unit::Percent);
      set_bottom(25.0f, Unit::Percent);
      // The shift is measured in the menu's own width. The menu is 50% wide and starts at 50%, so
      // moving it back by half its width, 25%, makes it span 25% to 75% of its parent.
      set_translate_2d(-50.0f, 0.0f, Unit::Percent);
      break;
    case 2:
      set_right(24.0f, Unit::Dp);
      set_bottom(24.0f, Unit::Dp);
      break;
    default:
      break;
  }
  bool known = false;
  const JustifyContent justify = justification_for(layout, &known);
  if (known) set_justify_content(justify);
}

// The entry gets the menu's layout so that its caption lines up the same way. The element tree
// holds the entry, and options_ keeps plain pointers to it.
GameOption* GameOptionsMenu::add_option(std::string text, std::function<void()> pressed) {
  GameOption* option = get_current_context().create_element<GameOption>(this, std::move(text), std::move(pressed), layout_);
  options_.push_back(option);
  return option;
}

GameOption* GameOptionsMenu::add_start_game_or_load_rom_option(std::string load_text, std::string start_text) {
  // Created without a callback because the callback needs the pointer to the entry itself, which
  // exists just after this call.
  GameOption* option = add_option(rom_valid_ ? start_text : load_text, {});
  option->set_preferred_nav_target(true);
  get_current_context().set_autofocus_element(option);
  option->set_pressed_callback([this, option, start_text] { start_pressed(option, start_text); });
  start_option_ = option;
  return option;
}

// Serves both meanings of the entry: with a valid ROM it goes towards the game, otherwise it asks
// for the ROM file. A successful import flips rom_valid_, so the same callback starts the game on
// the next press.
void GameOptionsMenu::start_pressed(GameOption* option, const std::string& start_text) {
  if (rom_valid_) {
    // Recorded before the mods are counted and the game starts, so get_game_mod_id already answers
    // for this game.
    update_game_mod_id(mod_game_id_);
    // With at least one custom game mode the player chooses first, and the game is not started
    // from here.
    if (tarvo::mods::count_custom_gamemode_mods(mod_game_id_, false) != 0) {
      if (LauncherMenu* launcher = find_launcher(this)) launcher->show_game_mode_menu(game_id_, display_name_, thumbnail_);
      return;
    }
    tarvo::start_game(game_id_, std::string());
    hide_all_contexts();
    return;
  }
  // The menu's own context: the dialog's answer arrives on a later UI frame, with no context
  // open.
  ContextId context = get_context_from_document(base() != nullptr ? base()->owner_document() : nullptr);
  select_rom([this, option, start_text, context](bool loaded) mutable {
    if (!loaded) return;
    // Set before the caption changes, so that an entry reading as start also acts as start.
    rom_valid_ = true;
    const bool opened = context.open_if_not_open();
    option->set_name(start_text);
    // Closed again just when this callback opened it; a context that was already open belongs to
    // the caller.
    if (opened) context.close();
  });
}

// Asks for a ROM file and tries to import it. done receives true after a successful import, and
// false when the dialog was cancelled or the file was refused.
void GameOptionsMenu::select_rom(const std::function<void(bool)>& done) {
  const std::string title = "Choose the ROM of " + display_name_;
  // Shown beside the frame, which goes on drawing; a dialog already up (none can be asked for
  // behind it) leaves this press unanswered.
  open_file_dialog_beside_frame(title, [this, done](bool chosen, const std::filesystem::path& path) {
    // Cancelling is not an error, so no message appears.
    if (!chosen) {
      done(false);
      return;
    }
    // Passed to the import and then to the message, so that a refusal can refer to the image. It
    // stays 0 if the import sets nothing.
    std::uint64_t image_hash = 0;
    const tarvo::RomValidationError result = tarvo::import_rom_file(path, game_id_, &image_hash);
    if (result == tarvo::RomValidationError::Good) {
      done(true);
      return;
    }
    // Every refusal is told, the failure to store the accepted image included.
    message_box(tarvo::rom_validation_message(result, image_hash));
    done(false);
  });
}

GameOption* GameOptionsMenu::add_config_option(std::string text, std::string tab) {
  return add_option(std::move(text), [this, tab] {
    // Done before anything opens, so that get_game_mod_id names this menu's game while the
    // settings are up.
    update_game_mod_id(mod_game_id_);
    const UiPageHooks& hooks = ui_page_hooks();
    // Checked before any context is hidden, so without a settings modal the launcher stays on
    // screen.
    if (!hooks.open_config_modal) {
      std::fprintf(stderr, "[WARN] The settings cannot be opened: no settings modal was installed\n");
      return;
    }
    // The tab first, so that the modal opens on it.
    with_no_context_open([&] {
      // The tab hook is optional, the modal hook was tested above. The contexts are hidden before
      // the modal opens, since hiding them afterwards could take the modal away too.
      if (hooks.open_config_tab) hooks.open_config_tab(tab);
      hide_all_contexts();
      hooks.open_config_modal();
    });
  });
}

// These three entries differ just in the tab id they pass. controls and general are the ids under
// which general_tab.cpp adds its tabs.
GameOption* GameOptionsMenu::add_setup_controls_option(std::string text) { return add_config_option(std::move(text), "controls"); }
GameOption* GameOptionsMenu::add_settings_option(std::string text) { return add_config_option(std::move(text), "general"); }
GameOption* GameOptionsMenu::add_mods_option(std::string text) { return add_config_option(std::move(text), "mods"); }
GameOption* GameOptionsMenu::add_exit_option(std::string text) {
  return add_option(std::move(text), [] { tarvo::request_exit(); });
}

// --- Launcher page ----------------------------------------------------------------------------

LauncherMenu::LauncherMenu(ResourceId id, Element* parent, ContextId context)
    : Element(id, parent, 0u, "div", false), context_(context) {
  // The children are created through the current context, so one must be open when the page is
  // constructed; create_launcher opens it first.
  ContextId ctx = get_current_context();
  set_position(Position::Relative);
  set_width(100.0f, Unit::Percent);
  set_height(100.0f, Unit::Percent);
  set_background_color_theme(ThemeColor::Background1);

  // Created before its siblings, so that the title, the content and the version are drawn over it.
  background_ = plain_div(this);
  background_->set_position(Position::Absolute);
  background_->set_top(0.0f, Unit::Dp);
  background_->set_left(0.0f, Unit::Dp);
  background_->set_width(100.0f, Unit::Percent);
  background_->set_height(100.0f, Unit::Percent);

  title_ = plain_div(this);
  title_->set_position(Position::Absolute);
  title_->set_top(25.0f, Unit::Percent);
  title_->set_left(50.0f, Unit::Percent);
  // Moves the title back by half its own size both ways, which puts its centre, not its corner, at
  // 25% of the height and the middle of the width.
  title_->set_translate_2d(-50.0f, -50.0f, Unit::Percent);
  title_->set_width_auto();
  title_->set_height_auto();
  title_label_ =
      ctx.create_element<Label>(title_, std::string_view(programconfig::get_program_name()), title_typography_row);
  title_label_->set_color_theme(ThemeColor::Primary);

  // The game-options menu is placed inside this inset area, so the offsets add up: layout 0 asks
  // for 24 dp from the left, which comes to 48 dp from the page's edge.
  content_ = plain_div(this);
  content_->set_position(Position::Absolute);
  content_->set_top(24.0f, Unit::Dp);
  content_->set_right(24.0f, Unit::Dp);
  content_->set_bottom(24.0f, Unit::Dp);
  content_->set_left(24.0f, Unit::Dp);

  version_label_ = ctx.create_element<Label>(this, "v" + tarvo::get_project_version().to_string(), LabelStyle::Normal);
  version_label_->set_position(Position::Absolute);
  version_label_->set_bottom(4.0f, Unit::Dp);
  version_label_->set_left(4.0f, Unit::Dp);
}

GameOptionsMenu* LauncherMenu::init_game_options_menu(std::string game_id, std::string mod_game_id,
                                                      std::string display_name, ThumbnailBytes thumbnail,
                                                      std::int32_t layout) {
  // A second call replaces the menu; the old one goes with its entries.
  if (game_options_menu_ != nullptr) content_->remove_child(game_options_menu_->get_resource_id(), true);
  // A copy, because mod_game_id is moved into the new menu before it is recorded below.
  const std::string recorded = mod_game_id;
  game_options_menu_ = get_current_context().create_element<GameOptionsMenu>(
      content_, std::move(game_id), std::move(mod_game_id), std::move(display_name), thumbnail, layout);
  // Makes this the current game as soon as its menu exists, before any entry is pressed.
  update_game_mod_id(recorded);
  return game_options_menu_;
}

void LauncherMenu::show_game_mode_menu(const std::string& game_id, const std::string& display_name,
                                       ThumbnailBytes thumbnail) {
  // Hidden rather than removed, so that going back can show the same menu with its entries.
  if (game_options_menu_ != nullptr) game_options_menu_->hide();
  // Created on first use and kept. set_game runs on each call, so the one menu can serve different
  // games.
  if (game_mode_menu_ == nullptr) game_mode_menu_ = get_current_context().create_element<GameModeMenu>(this);
  game_mode_menu_->set_game(game_id, display_name, thumbnail);
}

void LauncherMenu::go_back_from_game_mode_menu() {
  if (game_mode_menu_ != nullptr) {
    game_mode_menu_->hide();
    // The hidden menu need not hold on to its images; set_game is given the thumbnail again the
    // next time it is shown.
    game_mode_menu_->release_images();
  }
  if (game_options_menu_ == nullptr) return;
  game_options_menu_->show();
  GameOption* start = game_options_menu_->get_start_option();
  // The start entry may not accept focus in the same turn in which the menu is shown again. In
  // that case the attempt is repeated on later Update events.
  if (start != nullptr && !focus_element_now(start)) {
    start_focus_tries_ = 3;
    queue_update();
  }
}

void LauncherMenu::process_event(const Event& event) {
  if (event.type != EventType::Update || start_focus_tries_ <= 0) return;
  // Counts down the retries. Starting from 3, failed attempts leave 2 and then 1 and ask for
  // another update each time; the third leaves 0 and asks for none, so the retries end.
  --start_focus_tries_;
  GameOption* start = game_options_menu_ != nullptr ? game_options_menu_->get_start_option() : nullptr;
  // Stops early once the entry has the focus, or when there is no start entry to give it to.
  if (start == nullptr || focus_element_now(start)) {
    start_focus_tries_ = 0;
    return;
  }
  if (start_focus_tries_ > 0) queue_update();
}

// Tries to focus the element and tells whether that worked. focus() is not relied on for the
// answer: the context's focused element is compared afterwards. A null element, or one without a
// base or context, gives false.
bool focus_element_now(Element* element) {
  engine::Element* base = element != nullptr ? element->base() : nullptr;
  if (base == nullptr) return false;
  element->focus();
  const engine::Context* context = base->context();
  return context != nullptr && context->focus_element() == base;
}

// --- Process-wide launcher --------------------------------------------------------------------

void create_launcher() {
  std::lock_guard lock(get_ui_mutex());
  LauncherState& s = launcher_state();
  ContextId context = create_context();
  s.context = context;
  // Cleared until the new page is built, so that a pointer to an earlier page is not taken for the
  // new one.
  s.menu = nullptr;
  context.open();
  s.document = context.get_document();
  // Comes after open(), because the page's constructor creates its children in the current
  // context.
  s.menu = context.create_element<LauncherMenu>(context.get_root_element(), context);
  if (s.init) {
    // A copy, so that the callback may set another init callback while it runs.
    const LauncherCallback init = s.init;
    init(s.menu);
  } else {
    default_launcher_init(s.menu);
  }
  context.close();
}

void update_launcher() {
  // Another thread holding the UI (a frame being drawn, or the file dialog open on the
  // presentation thread) makes the main loop skip this turn rather than wait for it.
  std::unique_lock lock(get_ui_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  LauncherState& s = launcher_state();
  if (!s.update) return;
  const LauncherCallback update = s.update;
  if (!launcher_alive(s)) {
    // The update callback still runs when the page is gone, but with null and with no context
    // opened, so callbacks have to accept a null menu.
    update(nullptr);
    return;
  }
  ContextId context = s.context;
  // Called from the main loop as often as from the frame; it shows nothing new by itself.
  const PollingScope polling;
  const bool opened = context.open_if_not_open();
  update(s.menu);
  // Left open if it was open before this call, as whoever opened it still needs it.
  if (opened) context.close();
}

ContextId get_launcher_context() {
  std::lock_guard lock(get_ui_mutex());
  return launcher_state().context;
}

LauncherMenu* get_launcher_menu() {
  std::lock_guard lock(get_ui_mutex());
  return launcher_state().menu;
}

// Takes effect at the next create_launcher; a page that already exists is not filled again. An
// empty callback brings back the default entries.
void set_launcher_init_callback(LauncherCallback callback) {
  std::lock_guard lock(get_ui_mutex());
  launcher_state().init = std::move(callback);
}

// Picked up by the next update_launcher turn, and an empty callback makes those turns do nothing.
void set_launcher_update_callback(LauncherCallback callback) {
  std::lock_guard lock(get_ui_mutex());
  launcher_state().update = std::move(callback);
}

// The menu is a column, so the entries appear from top to bottom in the order of these calls.
void add_default_launcher_options(GameOptionsMenu* menu) {
  menu->add_start_game_or_load_rom_option("Load ROM", "Start Game");
  menu->add_setup_controls_option("Controls");
  menu->add_settings_option("Settings");
  menu->add_mods_option("Mods");
  menu->add_exit_option("Exit");
}

// Forgets the callbacks and the recorded game id along with the page. The context itself is not
// destroyed here.
void reset_launcher() {
  std::lock_guard lock(get_ui_mutex());
  launcher_state() = LauncherState{};
}

void update_game_mod_id(std::string id) {
  std::lock_guard lock(get_ui_mutex());
  launcher_state().game_mod_id = std::move(id);
}

// Returns a copy made under the lock, so the caller can keep it while another thread records a new
// id.
std::string get_game_mod_id() {
  std::lock_guard lock(get_ui_mutex());
  return launcher_state().game_mod_id;
}

}  // namespace tarvoui
