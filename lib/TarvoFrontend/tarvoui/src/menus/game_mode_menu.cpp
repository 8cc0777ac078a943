/*
 * Shows a full-screen list of ways to start a game: the game itself first, then the enabled or
 * auto-enabled mods that bring their own game mode. set_game stores the game and empties the list,
 * and the Update events that follow build the entries, focus one and scroll to it, in that order.
 * Choosing an entry hands its mode id to the page, which leaves the menu, starts the game and
 * hides the UI. The page remembers which thumbnails it registered, so that it can release them on
 * a rebuild or on destruction.
 */
#include "tarvoui/menus/game_mode_menu.hpp"

#include <utility>
#include <variant>

#include "tarvo/mod_context.hpp"
#include "tarvo/registry.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

namespace {

constexpr std::uint32_t option_events = event_flag(EventType::Click) | event_flag(EventType::Focus) |
                                        event_flag(EventType::Hover) | event_flag(EventType::Update);
constexpr std::size_t header_typography_row = 2;
constexpr std::size_t name_typography_row = 1;
constexpr std::uint32_t focus_pulse_period_ms = 750;
constexpr float thumbnail_size = 120.0f;

Element* plain_div(Element* parent) {
  return get_current_context().create_element<Element>(parent, 0u, std::string("div"), false);
}

// Hands a thumbnail to the image loader under `name` and remembers it for releasing; an
// empty thumbnail registers nothing (its entry shows an empty box).
void register_thumbnail(std::unordered_set<std::string>& loaded, const std::string& name,
                        const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return;
  // The bytes are copied into the vector, so the caller's buffer is not needed afterwards;
  // make_options passes thumbnails that live for one loop pass.
  queue_image_from_bytes(name,
                         std::vector<char>(reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(bytes) + size),
                         engine::kMaxThumbnailBytes);
  // Only queued names are recorded, so an entry without a thumbnail is not released later.
  loaded.insert(name);
}

}  // namespace

std::string game_thumbnail_image_name(std::string_view game_id) {
  // The middle part keeps games and mods apart: the id abc gives ?/game/abc/thumb here and
  // ?/mods/abc/thumb for a mod.
  return "?/game/" + std::string(game_id) + "/thumb";
}
std::string mod_thumbnail_image_name(std::string_view mod_id) { return "?/mods/" + std::string(mod_id) + "/thumb"; }

// --- Entry --------------------------------------------------------------------------------------

GameModeOption::GameModeOption(ResourceId id, Element* parent, ChosenCallback chosen, std::string mode_id,
                               std::string_view name, std::string_view image_name)
    : Element(id, parent, option_events, "div", false), mode_id_(std::move(mode_id)), chosen_(std::move(chosen)) {
  ContextId ctx = get_current_context();
  set_display(Display::Flex);
  set_flex_direction(FlexDirection::Row);
  set_width(100.0f, Unit::Percent);
  // The 120 dp thumbnail plus 8 dp of padding above and below make 136.
  set_height(136.0f, Unit::Dp);
  set_padding(8.0f, Unit::Dp);
  set_border_left_width(2.0f, Unit::Dp);
  set_border_color_theme(ThemeColor::Transparent);
  set_background_color_theme(ThemeColor::Transparent);
  set_cursor(Cursor::Pointer);
  set_color_theme(ThemeColor::Text);
  set_focus(true);
  set_tab_index_auto();

  hover_style_.set_background_color_theme(ThemeColor::Elevated);
  focus_style_.set_color_theme(ThemeColor::SecondaryA80);
  add_style(&hover_style_, "hover");
  add_style(&focus_style_, "focus");

  thumbnail_ = ctx.create_element<Image>(this, image_name);
  thumbnail_->set_width(thumbnail_size, Unit::Dp);
  thumbnail_->set_height(thumbnail_size, Unit::Dp);
  // The minimum sizes keep a long name from squeezing the thumbnail in the flex row.
  thumbnail_->set_min_width(thumbnail_size, Unit::Dp);
  thumbnail_->set_min_height(thumbnail_size, Unit::Dp);

  text_column_ = plain_div(this);
  text_column_->set_display(Display::Flex);
  text_column_->set_flex_direction(FlexDirection::Column);
  text_column_->set_justify_content(JustifyContent::Center);
  text_column_->set_align_items(AlignItems::FlexStart);
  text_column_->set_width_auto();
  text_column_->set_margin_left(16.0f, Unit::Dp);
  text_column_->set_padding_top(8.0f, Unit::Dp);
  text_column_->set_padding_bottom(8.0f, Unit::Dp);
  text_column_->set_height(thumbnail_size, Unit::Dp);
  text_column_->set_max_height(thumbnail_size, Unit::Dp);
  text_column_->set_overflow_y(Overflow::Hidden);
  name_label_ = ctx.create_element<Label>(text_column_, name, name_typography_row);
}

void GameModeOption::process_event(const Event& event) {
  switch (event.type) {
    case EventType::Click:
      if (chosen_) {
        // Copies: choosing starts the game and may rebuild the page that owns this entry.
        const ChosenCallback chosen = chosen_;
        const std::string mode = mode_id_;
        chosen(mode);
      }
      break;
    case EventType::Focus:
      set_style_enabled("focus", std::get<EventFocus>(event.payload).active);
      // The page's own preselection lands at once; the user's moves scroll smoothly.
      scroll_into_view(!preselected_);
      // Cleared by the first focus event, so later ones scroll smoothly. The update requested next
      // runs the focus pulse.
      preselected_ = false;
      queue_update();
      break;
    case EventType::Hover:
      set_style_enabled("hover", std::get<EventHover>(event.payload).active);
      break;
    case EventType::Update:
      pulse_focus_style(*this, focus_style_, focus_pulse_period_ms);
      break;
    default:
      break;
  }
}

// --- Page ---------------------------------------------------------------------------------------

GameModeMenu::GameModeMenu(ResourceId id, Element* parent)
    : Element(id, parent, event_flag(EventType::MenuAction), "div", false) {
  ContextId ctx = get_current_context();
  set_display(Display::Flex);
  set_align_items(AlignItems::Center);
  set_justify_content(JustifyContent::Center);
  set_position(Position::Absolute);
  set_left(0.0f, Unit::Dp);
  set_top(0.0f, Unit::Dp);
  set_width(100.0f, Unit::Percent);
  set_height(100.0f, Unit::Percent);
  set_background_color_theme(ThemeColor::ModalOverlay);

  content_ = plain_div(this);
  content_->set_position(Position::Relative);
  content_->set_height_auto();
  content_->set_width(100.0f, Unit::Percent);
  content_->set_max_width(1376.0f, Unit::Dp);
  content_->set_as_focus_group(focus_group_vertical);

  Element* header = plain_div(content_);
  header->set_display(Display::Flex);
  header->set_align_items(AlignItems::Center);
  header->set_justify_content(JustifyContent::Center);
  header->set_height(112.0f, Unit::Dp);
  header->set_width(100.0f, Unit::Percent);
  header->set_gap(16.0f, Unit::Dp);
  ctx.create_element<Label>(header, std::string_view("Select Game Mode"), header_typography_row);

  Element* scroll = plain_div(content_);
  scroll->set_position(Position::Relative);
  scroll->set_height_auto();
  scroll->set_max_height(612.0f, Unit::Dp);
  scroll->set_width(100.0f, Unit::Percent);
  scroll->set_overflow_y(Overflow::Scroll);

  // Stays empty until set_game has been called; make_options then adds the entries on an Update.
  list_ = plain_div(scroll);
  list_->set_position(Position::Relative);
  list_->set_height_auto();
  list_->set_width(100.0f, Unit::Percent);
  list_->set_as_focus_group(focus_group_vertical);

  Element* footer = plain_div(content_);
  footer->set_display(Display::Flex);
  footer->set_justify_content(JustifyContent::SpaceBetween);
  footer->set_align_items(AlignItems::Center);
  footer->set_height(112.0f, Unit::Dp);
  footer->set_width(100.0f, Unit::Percent);
  footer->set_as_focus_group(focus_group_horizontal);

  Element* footer_start = plain_div(footer);
  footer_start->set_flex_grow(1.0f);
  footer_start->set_flex_shrink(1.0f);
  footer_start->set_flex_basis_auto();
  footer_start->set_display(Display::Flex);
  footer_start->set_flex_direction(FlexDirection::Row);
  footer_start->set_justify_content(JustifyContent::FlexStart);
  footer_start->set_align_items(AlignItems::Center);

  back_button_ = ctx.create_element<Button>(footer_start, std::string("Go back"), ButtonStyle::Plain, 48);
  back_button_->set_width_auto();
  back_button_->set_white_space(WhiteSpace::Nowrap);
  back_button_->add_pressed_callback([this] { go_back(); });
}

GameModeMenu::~GameModeMenu() { release_images(); }

void GameModeMenu::release_images() {
  for (const std::string& name : loaded_images_) release_image(name);
  // Emptying the set keeps a second call from releasing the same names again.
  loaded_images_.clear();
}

void GameModeMenu::go_back() {
  // The parent is tried first, then the global launcher. Either one must name this page as its
  // game mode menu, so a page shown elsewhere does not close the launcher's.
  auto* launcher = dynamic_cast<LauncherMenu*>(get_parent());
  if (launcher == nullptr) launcher = get_launcher_menu();
  if (launcher != nullptr && launcher->get_game_mode_menu() == this) {
    launcher->go_back_from_game_mode_menu();
    return;
  }
  // A page shown outside the launcher has nothing to return to.
  hide();
  release_images();
}

void GameModeMenu::start_with_selected_mode() {
  // Copied first, because leaving the menu can change the page's fields before the game starts. An
  // empty mode id is the one carried by the game's own entry.
  const std::string game_id = game_id_;
  const std::string mode_id = selected_mode_id_;
  go_back();
  tarvo::start_game(game_id, mode_id);
  hide_all_contexts();
}

void GameModeMenu::set_game(std::string game_id, std::string display_name, ThumbnailBytes thumbnail) {
  game_id_ = std::move(game_id);
  display_name_ = std::move(display_name);
  thumbnail_ = thumbnail;
  show();
  // Old entries and the pointers to them go together. New ones wait for the next Update, so
  // several calls before it build the list once, for the last game given.
  list_->clear_children();
  options_.clear();
  rebuild_pending_ = true;
  queue_update();
}

GameModeOption* GameModeMenu::add_entry(std::string mode_id, std::string_view name, std::string_view image_name) {
  auto chosen = [this](const std::string& mode) {
    // Stored on the page first, because start_with_selected_mode takes its mode from there.
    selected_mode_id_ = mode;
    start_with_selected_mode();
  };
  GameModeOption* option =
      get_current_context().create_element<GameModeOption>(list_, chosen, std::move(mode_id), name, image_name);
  options_.push_back(option);
  return option;
}

void GameModeMenu::make_options() {
  // Expects list_ and options_ to be empty, as set_game leaves them, since entries are only
  // appended. Releasing comes before registering; the other way round, a name used in both rounds
  // would be released after being loaded again.
  release_images();
  selected_mode_id_.clear();
  const std::string latest = tarvo::mods::get_latest_gamemode();

  const std::string game_image = game_thumbnail_image_name(game_id_);
  register_thumbnail(loaded_images_, game_image, thumbnail_.data(), thumbnail_.size());
  // The empty mode id equals the value selected_mode_id_ keeps when no mod matches, so the scroll
  // step in process_event finds this entry by id as well.
  GameModeOption* game_entry = add_entry(std::string(), display_name_, game_image);

  bool matched = false;
  for (const tarvo::mods::ModDetails& mod : tarvo::mods::get_all_mod_details(get_game_mod_id())) {
    // The latest mode is looked for only among mods that pass both filters. If its mod has since
    // been disabled, matched stays false and the game's own entry is preselected.
    if (!mod.custom_gamemode) continue;
    if (!tarvo::mods::is_mod_enabled(mod.mod_id) && !tarvo::mods::is_mod_auto_enabled(mod.mod_id)) continue;
    const std::vector<std::uint8_t> thumbnail = tarvo::mods::get_mod_thumbnail(mod.mod_id);
    const std::string image = mod_thumbnail_image_name(mod.mod_id);
    register_thumbnail(loaded_images_, image, thumbnail.data(), thumbnail.size());
    GameModeOption* entry = add_entry(mod.mod_id, mod.display_name, image);
    if (!latest.empty() && mod.mod_id == latest) {
      entry->set_preselected(true);
      entry->focus();
      matched = true;
    }
  }
  if (!matched) {
    game_entry->set_preselected(true);
    game_entry->focus();
  } else {
    selected_mode_id_ = latest;
  }
}

void GameModeMenu::process_event(const Event& event) {
  switch (event.type) {
    case EventType::MenuAction: {
      const MenuAction action = std::get<EventMenuAction>(event.payload).action;
      if (action == MenuAction::Back || action == MenuAction::Toggle) go_back();
      break;
    }
    case EventType::Update:
      // The work is spread over three updates. The first builds the entries and sets the countdown
      // to 2. The second sees was == 2, focuses the preselected entry and leaves 1. The third sees
      // was == 1, scrolls to the selected entry and leaves 0. Further updates do nothing until
      // set_game asks for another rebuild.
      if (rebuild_pending_) {
        make_options();
        rebuild_pending_ = false;
        scroll_countdown_ = 2;
        queue_update();
      } else if (scroll_countdown_ > 0) {
        const std::int32_t was = scroll_countdown_--;
        if (was == 1) {
          // Compares ids, since is_preselected() turns false at the entry's first focus event.
          for (GameModeOption* option : options_) {
            if (option->get_mode_id() == selected_mode_id_) {
              option->scroll_into_view(false);
              break;
            }
          }
        } else if (was == 2) {
          // The entries were made while the page's styles still said hidden; now they can
          // take the focus that the rebuild gave the preselected one.
          for (GameModeOption* option : options_) {
            // An entry that has already had a focus event is no longer marked, so it is not
            // focused twice.
            if (option->is_preselected()) {
              focus_element_now(option);
              break;
            }
          }
          queue_update();
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace tarvoui
