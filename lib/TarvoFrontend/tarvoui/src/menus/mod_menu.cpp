/*
 * Shows the mods of the current game as a list beside the details of the selected one, and lets
 * the user toggle, reorder, install and configure them. The menu keeps a copy of the mod details,
 * and the entry buttons match it by index; entries report focus and drags back to the menu with
 * that index. Refresh requests only set flags, and the next Update event rebuilds the list. The
 * settings dialog of a mod has a UI context of its own, so the code closes the context open on the
 * thread before it enters the dialog's and reopens it afterwards.
 */
#include "tarvoui/menus/mod_menu.hpp"

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <variant>

#include "ostrel/timers.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/file_dialogs.hpp"
#include "tarvoui/menus/config_page.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/menus/game_mode_menu.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/menus/mod_details_panel.hpp"
#include "tarvoui/menus/options_page.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_pages.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

namespace cfg = tarvo::config;

namespace {

// Set by the constructor and cleared by the destructor, so that the free functions below can reach
// the menu, or do nothing while there is none.
ModMenu* g_mod_menu = nullptr;
// Outlives a single menu: a later menu reuses the dialog, and ModalLifetimeMarker clears the
// pointer when the dialog's elements are destroyed.
Modal* g_mod_config_modal = nullptr;
std::string g_mod_settings_shown;  // the mod whose settings the dialog shows while it is open

// An entry's height: its 120 thumbnail plus 4 padding above and below.
constexpr float entry_height = 128.0f;
// At this speed a spacer opens to a full entry height of 128 in 0.128 seconds.
constexpr float spacer_speed_dp_per_second = 1000.0f;
// A spacer this close to its target counts as arrived, which ends its chain of updates.
constexpr float spacer_snap = 0.01f;
constexpr std::uint32_t focus_pulse_period_ms = 750;
constexpr float thumbnail_size = 120.0f;

// Time in nanoseconds. A negative reading becomes 0, since casting it to unsigned would give an
// enormous time.
std::uint64_t now_ns() {
  const std::int64_t t = ostrel::time_since_start();
  return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

// A mod counts as active when it is enabled itself or when it is enabled automatically.
bool is_active(const std::string& mod_id) {
  return tarvo::mods::is_mod_enabled(mod_id) || tarvo::mods::is_mod_auto_enabled(mod_id);
}

Element* plain_div(Element* parent) {
  return get_current_context().create_element<Element>(parent, 0u, std::string("div"), false);
}

// An invisible child of the mod settings dialog that forgets the dialog when the dialog's
// context goes (the UI shutting down), so that a later mod menu makes a new one.
class ModalLifetimeMarker final : public Element {
public:
  ModalLifetimeMarker(ResourceId id, Element* parent, Modal* modal)
      : Element(id, parent, 0u, "div", false), modal_(modal) {
    set_display(Display::None);
  }
  // The comparison keeps the end of an older dialog from clearing the pointer to a newer one. The
  // stored pointer is only compared, never followed.
  ~ModalLifetimeMarker() override {
    if (g_mod_config_modal == modal_) g_mod_config_modal = nullptr;
  }

private:
  Modal* modal_;
};

// Opens the new dialog's context to add the marker and closes it again, so the caller must have
// closed its own context first and must reopen it afterwards.
Modal* make_mod_config_modal() {
  Modal* modal = create_modal(ModalType::Fullscreen);
  ContextId ctx = modal->get_context();
  ctx.open();
  ctx.create_element<ModalLifetimeMarker>(modal, modal);
  ctx.close();
  return modal;
}

// Runs `f` with the settings dialog's context open on this thread; another context open here
// is closed meanwhile and opened again afterwards.
template <typename F>
void in_settings_context(F&& f) {
  TabbedModal* modal = config::find_modal();
  // Without a settings dialog f is not run at all, so the callbacks passed in here can use
  // config::find_modal() without a null check.
  if (modal == nullptr) return;
  ContextId ctx = modal->get_context();
  ContextId previous = ContextId::close_current();
  ctx.open();
  f();
  ctx.close();
  if (previous.slot_id != handle_none) previous.open();
}

}  // namespace

// --- Entry view ----------------------------------------------------------------------------------

ModEntryView::ModEntryView(ResourceId id, Element* parent) : Element(id, parent, event_flag(EventType::Update), "div", false) {
  ContextId ctx = get_current_context();
  set_display(Display::Flex);
  set_flex_direction(FlexDirection::Row);
  set_width(100.0f, Unit::Percent);
  set_height_auto();
  set_padding(4.0f, Unit::Dp);
  set_border_left_width(2.0f, Unit::Dp);
  set_border_color_theme(ThemeColor::WhiteA5);
  set_background_color_theme(ThemeColor::WhiteA5);
  set_cursor(Cursor::Pointer);
  set_color_theme(ThemeColor::Text);

  // The styles are members handed over by address and switched by name through set_style_enabled.
  // "checked" marks the selected mod, and the combined style applies when it is hovered as well.
  checked_style_.set_border_color_theme(ThemeColor::BorderSolid);
  checked_style_.set_color_theme(ThemeColor::White);
  checked_style_.set_background_color_theme(ThemeColor::WhiteA20);
  hover_style_.set_border_color_theme(ThemeColor::BorderHard);
  checked_hover_style_.set_border_color_theme(ThemeColor::Text);
  focus_style_.set_border_color_theme(ThemeColor::SecondaryA80);
  add_style(&checked_style_, "checked");
  add_style(&hover_style_, "hover");
  add_style(&checked_hover_style_, {"checked", "hover"});
  add_style(&focus_style_, "focus");

  thumbnail_ = ctx.create_element<Image>(this, std::string_view());
  thumbnail_->set_width(thumbnail_size, Unit::Dp);
  thumbnail_->set_height(thumbnail_size, Unit::Dp);
  // The minimum size keeps a long text beside the thumbnail from squeezing it in the flex row.
  thumbnail_->set_min_width(thumbnail_size, Unit::Dp);
  thumbnail_->set_min_height(thumbnail_size, Unit::Dp);
  thumbnail_->set_background_color_theme(ThemeColor::BGOverlay);

  body_ = plain_div(this);
  body_->set_width_auto();
  body_->set_margin_left(16.0f, Unit::Dp);
  body_->set_padding_top(8.0f, Unit::Dp);
  body_->set_padding_bottom(8.0f, Unit::Dp);
  // Text beyond the thumbnail's height is cut off, so a long description can't make the entry
  // taller than the 128 that the spacers open to while dragging.
  body_->set_max_height(thumbnail_size, Unit::Dp);
  body_->set_overflow_y(Overflow::Hidden);
  name_label_ = ctx.create_element<Label>(body_, LabelStyle::Large);
  description_label_ = ctx.create_element<Label>(body_, LabelStyle::Normal);
  description_label_->set_margin_top(4.0f, Unit::Dp);
  description_label_->set_color_theme(ThemeColor::TextDim);
}

ModEntryView::~ModEntryView() = default;

// Can be called again at any time to show another mod in the same view, which is how the list is
// updated after a drop and how the drag view is filled. Inactive mods are drawn at half opacity.
void ModEntryView::show_mod(const tarvo::mods::ModDetails& details) {
  name_label_->set_text(details.display_name);
  description_label_->set_text(details.short_description);
  thumbnail_->set_src(mod_thumbnail_image_name(details.mod_id));
  set_opacity(is_active(details.mod_id) ? 1.0f : 0.5f);
}

// The focus border pulses from Update events, which ModEntryButton queues when its focus changes.
void ModEntryView::process_event(const Event& event) {
  if (event.type == EventType::Update) pulse_focus_style(*this, focus_style_, focus_pulse_period_ms);
}

// --- Entry button --------------------------------------------------------------------------------

ModEntryButton::ModEntryButton(ResourceId id, Element* parent, std::int32_t mod_index)
    : Element(id, parent,
              event_flag(EventType::Click) | event_flag(EventType::Focus) | event_flag(EventType::Hover) |
                  event_flag(EventType::Drag),
              "div", false),
      mod_index_(mod_index) {
  set_drag(Drag::Drag);
  set_focus(true);
  set_tab_index_auto();
  view_ = get_current_context().create_element<ModEntryView>(this);
}

ModEntryButton::~ModEntryButton() = default;

// Hover and focus become named styles of the view, while selection and dragging go to the menu
// with mod_index_. That index is the entry's place in the list and never changes, even when a
// reorder makes the entry show another mod.
void ModEntryButton::process_event(const Event& event) {
  switch (event.type) {
    case EventType::Focus: {
      const bool active = std::get<EventFocus>(event.payload).active;
      if (selected_callback_) selected_callback_(mod_index_);
      view_->set_style_enabled("focus", active);
      // The pulse runs in the view's Update event, so a change of focus has to queue one.
      view_->queue_update();
      if (active) scroll_into_view(false);
      break;
    }
    case EventType::Hover:
      view_->set_style_enabled("hover", std::get<EventHover>(event.payload).active);
      break;
    case EventType::Drag:
      if (drag_callback_) drag_callback_(mod_index_, std::get<EventDrag>(event.payload));
      break;
    default:
      break;
  }
}

// --- Spacer --------------------------------------------------------------------------------------

ModEntrySpacer::ModEntrySpacer(ResourceId id, Element* parent) : Element(id, parent, event_flag(EventType::Update), "div", false) {
  set_border_width(theme_border_width, Unit::Dp);
  set_border_color_theme(ThemeColor::Transparent);
}

ModEntrySpacer::~ModEntrySpacer() = default;

// Starts an animated change of height; process_event carries it on from update to update.
void ModEntrySpacer::set_target_height(float height) {
  target_height_ = height;
  // Restarts the clock, or the first step would cover all the time since the last animation and
  // jump straight to the target.
  last_update_time_ = now_ns();
  if (std::fabs(target_height_ - height_) < spacer_snap) {
    set_height_now(target_height_);
  } else {
    queue_update();
  }
}

// Sets the target too, so an update still queued from an earlier animation finds no distance left
// and ends there.
void ModEntrySpacer::set_height_now(float height) {
  height_ = height;
  target_height_ = height;
  set_height(height, Unit::Dp);
}

void ModEntrySpacer::process_event(const Event& event) {
  if (event.type != EventType::Update) return;
  const std::uint64_t now = now_ns();
  // Seconds since the last step, or 0 when the clock has not advanced, as the unsigned subtraction
  // would otherwise wrap around.
  const double dt = now > last_update_time_ ? static_cast<double>(now - last_update_time_) / 1e9 : 0.0;
  last_update_time_ = now;
  // For example, 16 ms gives a step of 16 dp, so a gap of 128 opens in eight such updates.
  const float step = static_cast<float>(dt * spacer_speed_dp_per_second);
  // The min and max stop the step at the target, so a long pause between updates can't overshoot
  // it.
  if (height_ < target_height_) height_ = std::min(target_height_, height_ + step);
  else height_ = std::max(target_height_, height_ - step);
  set_height(height_, Unit::Dp);
  if (std::fabs(target_height_ - height_) < spacer_snap) {
    height_ = target_height_;
    set_height(height_, Unit::Dp);
  } else {
    // Each unfinished step asks for the next one; without this the spacer would stop halfway.
    queue_update();
  }
}

void ModEntrySpacer::set_highlighted(bool highlighted) {
  highlighted_ = highlighted;
  if (highlighted) {
    set_border_color_theme(ThemeColor::PrimaryL);
    set_background_color_theme(ThemeColor::PrimaryL, 63);
  } else {
    set_border_color_theme(ThemeColor::Transparent);
    set_background_color_theme(ThemeColor::Transparent);
  }
}

// --- Menu ----------------------------------------------------------------------------------------

ModMenu::ModMenu(ResourceId id, Element* parent) : Element(id, parent, event_flag(EventType::Update), "div", false) {
  ContextId ctx = get_current_context();
  drag_target_index_ = 0;
  const std::string game = get_game_mod_id();
  // Checked before g_mod_menu is set, so that this exception can't leave the global pointing at a
  // menu that was never built.
  if (game.empty()) {
    throw std::runtime_error("ModMenu created before game mod ID was set. call update_game_mod_id() first.");
  }
  game_mod_id_ = game;
  g_mod_menu = this;

  set_display(Display::Flex);
  // Makes the menu the reference for the absolutely placed drag view, whose top is therefore
  // computed relative to the menu's own.
  set_position(Position::Relative);
  set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
  set_flex_direction(FlexDirection::Column);
  set_align_items(AlignItems::Center);
  set_justify_content(JustifyContent::FlexStart);
  set_width(100.0f, Unit::Percent);
  set_height(100.0f, Unit::Percent);

  body_ = ctx.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart);
  body_->set_as_focus_group(focus_group_horizontal);
  body_->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
  body_->set_width(100.0f, Unit::Percent);
  body_->set_height(100.0f, Unit::Percent);
  // Fits the menu (a flex item would keep its content's height), so that the list scrolls.
  body_->set_min_height(0.0f, Unit::Dp);

  list_column_ = ctx.create_element<Container>(body_, FlexDirection::Column, JustifyContent::Center);
  list_column_->set_as_focus_group(focus_group_vertical);
  list_column_->set_preferred_nav_target(true);
  list_column_->set_display(Display::Block);
  list_column_->set_flex_basis(100.0f, Unit::Percent);
  list_column_->set_align_items(AlignItems::Center);
  list_column_->set_height(100.0f, Unit::Percent);
  list_column_->set_background_color_theme(ThemeColor::BGShadow);
  list_column_->set_border_bottom_left_radius(16.0f, Unit::Dp);
  list_ = ctx.create_element<ScrollContainer>(list_column_, ScrollDirection::Vertical);

  details_panel_ = ctx.create_element<ModDetailsPanel>(body_);
  details_panel_->set_enable_callback([this](bool enabled) { mod_enabled_toggled(enabled); });
  details_panel_->set_configure_callback([this] { mod_configure_requested(); });

  empty_state_ = ctx.create_element<Container>(this, FlexDirection::Column, JustifyContent::SpaceBetween);
  empty_state_->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
  empty_state_->set_display(Display::None);
  // The empty elements before and after the label make SpaceBetween place it in the middle.
  plain_div(empty_state_);
  ctx.create_element<Label>(empty_state_, "You have no mods. Go get some!", LabelStyle::Huge);
  plain_div(empty_state_);

  footer_ = ctx.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart);
  footer_->set_as_focus_group(focus_group_horizontal);
  footer_->set_width(100.0f, Unit::Percent);
  footer_->set_align_items(AlignItems::Center);
  footer_->set_background_color_theme(ThemeColor::BGShadow);
  footer_->set_border_top_width(theme_border_width, Unit::Dp);
  footer_->set_border_top_color_theme(ThemeColor::BorderSoft);
  footer_->set_padding(20.0f, Unit::Dp);
  footer_->set_gap(20.0f, Unit::Dp);
  footer_->set_border_bottom_left_radius(16.0f, Unit::Dp);
  footer_->set_border_bottom_right_radius(16.0f, Unit::Dp);
  install_button_ = ctx.create_element<Button>(footer_, "Install Mods", ButtonStyle::Primary, 72u);
  install_button_->add_pressed_callback([this] { open_install_dialog(); });
  Element* filler = plain_div(footer_);
  // Takes up the free width, which pushes the refresh and folder buttons to the far end of the
  // footer.
  filler->set_flex(1.0f, 0.0f);
  refresh_button_ = ctx.create_element<IconButton>(footer_, std::string("icons/Reset.svg"), ButtonStyle::Secondary, 72u);
  refresh_button_->add_pressed_callback([this] { request_refresh(true); });
  folder_button_ = ctx.create_element<Button>(footer_, "Open Mods Folder", ButtonStyle::Tertiary, 72u);
  folder_button_->add_pressed_callback([this] { open_mods_folder(); });

  // A floating copy of an entry that follows the pointer during a drag, while the real entry is
  // hidden. It stays hidden at all other times.
  drag_view_ = ctx.create_element<ModEntryView>(this);
  drag_view_->set_display(Display::None);
  drag_view_->set_position(Position::Absolute);
  drag_view_->set_style_enabled("checked", true);

  // The dialog is built in its own context, so the menu's is closed for that time and then
  // reopened for the rest of the construction.
  ContextId previous = ContextId::close_current();
  if (g_mod_config_modal == nullptr) g_mod_config_modal = make_mod_config_modal();
  if (previous.slot_id != handle_none) previous.open();

  // Comes last because filling the list uses the list, the details panel and the empty state
  // created above.
  refresh_mods(false);
}

ModMenu::~ModMenu() {
  // Leaves the pointer alone if another menu has already taken it over.
  if (g_mod_menu == this) g_mod_menu = nullptr;
}

// Only records the request and queues an Update; process_event does the rebuild.
void ModMenu::request_refresh(bool rescan) {
  refresh_pending_ = true;
  rescan_on_refresh_ = rescan;
  queue_update();
}

// Replaces the copied mod details and rebuilds the whole list from them. Pointers to the old
// entries and spacers must not be kept across this call.
void ModMenu::refresh_mods(bool rescan) {
  for (const std::string& name : loaded_thumbnails_) release_image(name);
  // Once the game has started the folder is not scanned again, even if asked for; the list is then
  // rebuilt from the mods already known.
  if (rescan && !tarvo::is_game_started()) tarvo::mods::scan_mods();
  mod_details_ = tarvo::mods::get_all_mod_details(game_mod_id_);
  create_mod_list();
}

// Spacer i stands right before entry i, and two more follow the last entry. Three mods give S0 E0
// S1 E1 S2 E2 S3 S4: S3 is the gap for a drop at the end, and S4 is spare room opened during a
// drag. target_spacer and mod_dragged depend on this order.
void ModMenu::create_mod_list() {
  ContextId ctx = get_current_context();
  list_->clear_children();
  // These hold plain pointers to children of the list, so they are emptied together with it.
  mod_entry_buttons_.clear();
  mod_entry_spacers_.clear();
  // Keeps mod_selected from treating an index of the old list as an entry of the new one.
  active_mod_index_ = -1;
  for (std::size_t i = 0; i < mod_details_.size(); ++i) {
    const tarvo::mods::ModDetails& mod = mod_details_[i];
    const std::vector<std::uint8_t>& thumb = tarvo::mods::get_mod_thumbnail(mod.mod_id);
    const std::string image = mod_thumbnail_image_name(mod.mod_id);
    // A mod without a thumbnail queues no image, though its entry still refers to the image name.
    if (!thumb.empty()) {
      queue_image_from_bytes(image, std::vector<char>(thumb.begin(), thumb.end()), engine::kMaxThumbnailBytes);
      loaded_thumbnails_.insert(image);
    }
    mod_entry_spacers_.push_back(ctx.create_element<ModEntrySpacer>(list_));
    ModEntryButton* entry = ctx.create_element<ModEntryButton>(list_, static_cast<std::int32_t>(i));
    entry->set_selected_callback([this](std::int32_t index) { mod_selected(index); });
    entry->set_drag_callback([this](std::int32_t index, const EventDrag& drag) { mod_dragged(index, drag); });
    entry->get_view()->show_mod(mod);
    mod_entry_buttons_.push_back(entry);
  }
  mod_entry_spacers_.push_back(ctx.create_element<ModEntrySpacer>(list_));
  mod_entry_spacers_.push_back(ctx.create_element<ModEntrySpacer>(list_));
  // One offset for each entry; the real values are measured when a drag starts.
  mod_entry_offsets_.assign(mod_entry_buttons_.size(), 0.0f);
  if (mod_details_.empty()) {
    body_->set_display(Display::None);
    empty_state_->set_display(Display::Flex);
  } else {
    body_->set_display(Display::Flex);
    empty_state_->set_display(Display::None);
    mod_selected(0);
  }
}

// Moves the highlight and the preferred navigation target from the old entry to the new one and
// fills the details panel. An index outside the list only clears the selection and leaves the
// panel as it was.
void ModMenu::mod_selected(std::int32_t index) {
  if (active_mod_index_ >= 0 && static_cast<std::size_t>(active_mod_index_) < mod_entry_buttons_.size()) {
    ModEntryButton* old = mod_entry_buttons_[static_cast<std::size_t>(active_mod_index_)];
    old->get_view()->set_style_enabled("checked", false);
    old->set_preferred_nav_target(false);
  }
  active_mod_index_ = index;
  if (index < 0 || static_cast<std::size_t>(index) >= mod_details_.size()) {
    active_mod_index_ = -1;
    return;
  }
  const tarvo::mods::ModDetails& mod = mod_details_[static_cast<std::size_t>(index)];
  const bool enabled = is_active(mod.mod_id);
  const bool autoenabled = tarvo::mods::is_mod_auto_enabled(mod.mod_id);
  // An automatically enabled or version-incompatible mod can't be switched by the user, whatever
  // the state of the game.
  const bool locked = autoenabled || tarvo::mods::is_version_incompatible(mod.mod_id, mod.version);
  // A mod that is not runtime toggleable can be switched before the game starts but not after; a
  // runtime toggleable one can be switched at both times, unless it is locked.
  const bool toggle_allowed = !locked && (mod.runtime_toggleable || !tarvo::is_game_started());
  const bool has_options = !tarvo::mods::get_mod_config_schema(mod.mod_id).options.empty();
  const std::int32_t reason = tarvo::mods::get_incompatibility_reason(mod.mod_id);
  details_panel_->set_mod_details(mod, mod_thumbnail_image_name(mod.mod_id), enabled, toggle_allowed, locked,
                                  has_options, reason);
  if (static_cast<std::size_t>(index) < mod_entry_buttons_.size()) {
    ModEntryButton* entry = mod_entry_buttons_[static_cast<std::size_t>(index)];
    entry->get_view()->set_style_enabled("checked", true);
    entry->set_preferred_nav_target(true);
  }
}

void ModMenu::mod_enabled_toggled(bool enabled) {
  if (active_mod_index_ >= 0 && static_cast<std::size_t>(active_mod_index_) < mod_details_.size()) {
    tarvo::mods::enable_mod(mod_details_[static_cast<std::size_t>(active_mod_index_)].mod_id, enabled);
  }
  // Every entry is gone through, not just the selected one, because switching a mod can change
  // which others are automatically enabled.
  for (std::size_t i = 0; i < mod_entry_buttons_.size() && i < mod_details_.size(); ++i) {
    mod_entry_buttons_[i]->get_view()->set_opacity(is_active(mod_details_[i].mod_id) ? 1.0f : 0.5f);
  }
}

// The target is the place the mod will have once it is taken out and put back, so spacers past its
// old place are one further on. Dragging entry 1 to place 2 uses spacer 3, between entries 2 and
// 3; dragging entry 3 to place 1 uses spacer 1. An index past the end gives null.
ModEntrySpacer* ModMenu::target_spacer(std::int32_t dragged, std::uint32_t target) const {
  std::size_t index = target;
  if (dragged >= 0 && static_cast<std::uint32_t>(dragged) < target) ++index;
  return index < mod_entry_spacers_.size() ? mod_entry_spacers_[index] : nullptr;
}

// Start hides the entry and shows the drag view in its place, Move opens a gap where the mod would
// land, and End stores the new order. The real order changes only at End; until then only spacers
// and the drag view move.
void ModMenu::mod_dragged(std::int32_t index, const EventDrag& drag) {
  if (index < 0 || static_cast<std::size_t>(index) >= mod_entry_buttons_.size() ||
      static_cast<std::size_t>(index) >= mod_details_.size() || mod_entry_spacers_.size() < 2) {
    return;
  }
  const auto a = static_cast<std::size_t>(index);
  ModEntryButton* entry = mod_entry_buttons_[a];
  ModEntrySpacer* last_spacer = mod_entry_spacers_.back();
  switch (drag.phase) {
    case DragPhase::Start: {
      const float menu_top = get_absolute_top();
      // Measured before the entry is hidden or any spacer opens, so Move compares against the
      // original layout and the moving gaps can't disturb the choice of target.
      for (std::size_t i = 0; i < mod_entry_buttons_.size(); ++i) {
        mod_entry_offsets_[i] = mod_entry_buttons_[i]->get_offset_top();
      }
      const float width = entry->get_client_width();
      const float height = entry->get_client_height();
      const float top = entry->get_absolute_top();
      entry->set_display(Display::None);
      entry->get_view()->set_style_enabled("focus", false);
      entry->get_view()->queue_update();
      drag_view_->set_display(Display::Flex);
      drag_view_->show_mod(mod_details_[a]);
      drag_view_->set_left(0.0f, Unit::Px);
      // The drag view is placed relative to the menu, so the menu's top is taken off the entry's
      // absolute position.
      drag_view_->set_top(top - menu_top, Unit::Px);
      drag_view_->set_width(width, Unit::Px);
      drag_view_->set_height(height, Unit::Px);
      drag_start_y_ = drag.y;
      drag_start_top_ = top;
      drag_target_index_ = static_cast<std::uint32_t>(a);
      // The entry's own spacer opens at once, without animation, to fill the space the hidden
      // entry leaves.
      ModEntrySpacer* own = mod_entry_spacers_[a];
      own->set_height_now(entry_height);
      own->set_highlighted(true);
      // Adds the height of one entry at the end of the list for as long as the drag lasts.
      last_spacer->set_height_now(entry_height);
      break;
    }
    case DragPhase::Move: {
      const float menu_top = get_absolute_top();
      const float scroll = list_->get_scroll_top();
      const float dy = drag.y - drag_start_y_;
      drag_view_->set_left(0.0f, Unit::Px);
      drag_view_->set_top(drag_start_top_ + dy - menu_top, Unit::Px);
      // The top of the drag view, converted to the scrolled content of the list so that it can be
      // compared with the entry offsets. With a start top of 300, a move of 150, a menu top of 100
      // and a scroll of 200 it is 550.
      const float g = scroll + (dy + drag_start_top_) - menu_top;
      std::uint32_t target = 0;
      if (!mod_entry_offsets_.empty()) {
        float best = std::fabs(g - mod_entry_offsets_[0]);
        if (std::isfinite(best)) {
          // Offsets grow down the list, so the distance shrinks up to the nearest entry and then
          // grows, and the search can stop there. For 550 and offsets 0, 128, 256, 384, 512 and
          // 640 the distances fall to 38 at index 4, and the 90 at index 5 ends the loop. On a tie
          // the earlier entry is kept.
          for (std::size_t i = 1; i < mod_entry_offsets_.size(); ++i) {
            const float d = std::fabs(g - mod_entry_offsets_[i]);
            if (!(d < best)) break;
            best = d;
            target = static_cast<std::uint32_t>(i);
          }
        }
      }
      // Nothing is touched while the target stays the same, so the spacer animation is not
      // restarted by every small movement.
      if (target == drag_target_index_) break;
      // Must run before drag_target_index_ is overwritten, as that index is what finds the old
      // gap. The old gap closes while the new one opens at the same speed.
      if (ModEntrySpacer* old = target_spacer(index, drag_target_index_)) {
        old->set_target_height(0.0f);
        old->set_highlighted(false);
      }
      drag_target_index_ = target;
      if (ModEntrySpacer* now = target_spacer(index, target)) {
        now->set_target_height(entry_height);
        now->scroll_into_view(true);
        now->set_highlighted(true);
      }
      break;
    }
    case DragPhase::End: {
      entry->set_display(Display::Block);
      // This entry may show a different mod after the drop, so its highlight is removed here and
      // mod_selected sets it at the new place.
      entry->get_view()->set_style_enabled("checked", false);
      entry->set_preferred_nav_target(false);
      // The gap closes at once because the entry itself is visible again and takes up its space.
      if (ModEntrySpacer* s = target_spacer(index, drag_target_index_)) {
        s->set_height_now(0.0f);
        s->set_highlighted(false);
      }
      drag_view_->set_display(Display::None);
      tarvo::mods::set_mod_index(game_mod_id_, mod_details_[a].mod_id, drag_target_index_);
      // The new order is read back instead of being worked out here. The buttons stay where they
      // are and are given the mods that now belong to their places.
      mod_details_ = tarvo::mods::get_all_mod_details(game_mod_id_);
      for (std::size_t i = 0; i < mod_entry_buttons_.size() && i < mod_details_.size(); ++i) {
        mod_entry_buttons_[i]->get_view()->show_mod(mod_details_[i]);
      }
      const std::uint32_t target = drag_target_index_;
      // The selection follows the dropped mod to its new place.
      mod_selected(static_cast<std::int32_t>(target));
      // A drop at the last place scrolls to the spare spacer at the very end instead of the entry,
      // which is why that spacer is closed only afterwards.
      if (target + 1 < mod_entry_buttons_.size()) mod_entry_buttons_[target]->scroll_into_view(true);
      else last_spacer->scroll_into_view(true);
      last_spacer->set_height_now(0.0f);
      break;
    }
  }
}

void ModMenu::open_install_dialog() {
  // Shown beside the frame, which goes on drawing; the answer comes on a later frame.
  open_files_dialog_beside_frame("Choose mods to install", [](bool success, const std::vector<std::filesystem::path>& paths) {
    // When no files were chosen, nothing happens.
    if (!success) return;
    // The files are handed over with no context open on this thread, and the one that was open is
    // restored afterwards.
    ContextId previous = ContextId::close_current();
    drop_files(paths);
    if (previous.slot_id != handle_none) previous.open();
  });
}

void ModMenu::open_mods_folder() {
  const std::filesystem::path folder = tarvo::mods::get_mods_directory();
  if (tarvo::open_folder(folder)) return;
  // No file manager took it (none installed, or it failed): the user is told where it is.
  const UiPageHooks& hooks = ui_page_hooks();
  if (!hooks.open_notification_prompt) return;
  // The path is taken as UTF-8 and copied byte by byte, because a std::u8string can't be joined to
  // a std::string directly.
  const std::u8string path = folder.u8string();
  hooks.open_notification_prompt({"Mods Folder",
                                  "No file manager could open it. Put your mods in:\n" +
                                      std::string(path.begin(), path.end()),
                                  "OK", ButtonStyle::Tertiary});
}

// Fills the shared dialog for the selected mod and opens it. The dialog is reused, so its header
// and body are cleared and rebuilt each time, and the close handler is replaced with one for this
// mod.
void ModMenu::mod_configure_requested() {
  if (active_mod_index_ < 0 || static_cast<std::size_t>(active_mod_index_) >= mod_details_.size()) return;
  if (g_mod_config_modal == nullptr) return;
  // This is a copy, and the close handler keeps its own mod_id, so neither depends on
  // mod_details_, which a refresh replaces.
  const tarvo::mods::ModDetails mod = mod_details_[static_cast<std::size_t>(active_mod_index_)];
  Modal* modal = g_mod_config_modal;
  ContextId previous = ContextId::close_current();
  ContextId modal_ctx = modal->get_context();
  modal_ctx.open();
  const std::string mod_id = mod.mod_id;
  g_mod_settings_shown = mod_id;
  modal->set_on_close([this, mod_id] { after_mod_settings_closed(mod_id); });

  Container* left = modal->get_header()->get_left();
  left->set_padding(16.0f, Unit::Dp);
  left->set_padding_left(20.0f, Unit::Dp);
  left->set_gap(24.0f, Unit::Dp);
  left->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
  left->clear_children();
  Button* back = modal_ctx.create_element<Button>(left, "Back", ButtonStyle::Secondary, 48u);
  settings_back_button_ = back;
  back->add_pressed_callback([modal] { modal->close(); });
  // The Back action works in two steps: if the focus is elsewhere it first moves to the Back
  // button, and only when that button already has it does the dialog close.
  modal->set_menu_action(
      MenuAction::Back,
      [modal, back] {
        const engine::Element* focused = back->base() != nullptr && back->base()->owner_document() != nullptr
                                             ? back->base()->owner_document()->owner_context()->focus_element()
                                             : nullptr;
        if (focused == back->base()) modal->close();
        else back->focus();
      },
      "");
  modal_ctx.create_element<Label>(left, mod.display_name, LabelStyle::Large);

  modal->get_body()->clear_children();
  // A mod without a config gets an empty body beneath the header.
  if (cfg::Config* config = tarvo::mods::get_mod_config(mod_id)) {
    modal_ctx.create_element<ConfigPageOptionsMenu>(modal->get_body(), config, false);
  }
  // The dialog is opened with its context closed, then the context is entered again to give the
  // Back button the focus.
  modal_ctx.close();
  modal->open();
  modal_ctx.open();
  back->focus();
  modal_ctx.close();
  if (previous.slot_id != handle_none) previous.open();
  // The settings dialog beneath has the same frame as this one: its tab bar and pages would
  // show through this dialog's translucent frame and under its header, so it is not drawn
  // while this one is open.
  in_settings_context([] { config::find_modal()->set_display(Display::None); });
}

// Runs when the mod's dialog closes: it brings back the settings dialog hidden on opening, saves
// the config, returns the focus to the configure button and applies a texture pack option if there
// is one.
void ModMenu::after_mod_settings_closed(const std::string& mod_id) {
  // From here on end_mod_settings_with_program has no mod to save.
  g_mod_settings_shown.clear();
  in_settings_context([] {
    TabbedModal* settings = config::find_modal();
    // The settings dialog may have been closed in the meantime, and then it must stay hidden.
    if (settings->is_open()) settings->set_display(Display::Block);
  });
  cfg::Config* config = tarvo::mods::get_mod_config(mod_id);
  if (config == nullptr) return;
  config->save();
  details_panel_->get_configure_button()->focus();
  const cfg::ConfigSchema& schema = config->get_config_schema();
  for (const cfg::ConfigOption& option : schema.options) {
    // Stops at the first option recognised as the texture pack option; the ones after it are not
    // looked at.
    if (check_texture_pack_option(option, config->get_option_value(option.id))) break;
  }
}

// The result tells whether the option is the texture pack option, not whether the pack is on, so
// true is also returned when its value can't be used and nothing is switched.
bool ModMenu::check_texture_pack_option(const cfg::ConfigOption& option, const cfg::ConfigValueVariant& value) {
  const UiPageHooks& hooks = ui_page_hooks();
  if (!hooks.check_texture_pack_option || !hooks.check_texture_pack_option(option)) return false;
  if (active_mod_index_ < 0 || static_cast<std::size_t>(active_mod_index_) >= mod_details_.size()) return true;
  const std::string& mod_id = mod_details_[static_cast<std::size_t>(active_mod_index_)].mod_id;
  bool on = false;
  if (option.type == cfg::ConfigOptionType::Bool && std::holds_alternative<bool>(value)) {
    on = std::get<bool>(value);
  } else if (option.type == cfg::ConfigOptionType::Enum && std::holds_alternative<std::uint32_t>(value)) {
    // Value 0 of an enum means off and any other value on, so both 1 and 2 enable the pack.
    on = std::get<std::uint32_t>(value) != 0;
  } else {
    return true;
  }
  if (hooks.set_texture_pack_enabled) hooks.set_texture_pack_enabled(mod_id, on);
  return true;
}

// Does the rebuild asked for by request_refresh, then brings the buttons and the toggle into line
// with the current state of the game and the mods.
void ModMenu::process_event(const Event& event) {
  if (event.type != EventType::Update) return;
  if (refresh_pending_) {
    refresh_mods(rescan_on_refresh_);
    refresh_pending_ = false;
  }
  const bool started = tarvo::is_game_started();
  // These buttons are only ever disabled here; nothing in the menu enables them again after the
  // game has started.
  if (started) {
    install_button_->set_enabled(false);
    refresh_button_->set_enabled(false);
  }
  if (active_mod_index_ >= 0 && static_cast<std::size_t>(active_mod_index_) < mod_details_.size()) {
    const tarvo::mods::ModDetails& mod = mod_details_[static_cast<std::size_t>(active_mod_index_)];
    // The same conditions as in mod_selected, checked again because the game may have started or
    // another mod may have locked this one since it was selected. This only disables the toggle;
    // selecting a mod sets it anew.
    if (tarvo::mods::is_mod_auto_enabled(mod.mod_id) || tarvo::mods::is_version_incompatible(mod.mod_id, mod.version) ||
        (!mod.runtime_toggleable && started)) {
      details_panel_->disable_toggle();
    }
  }
}

ModMenu* get_mod_menu() { return g_mod_menu; }
Modal* get_mod_config_modal() { return g_mod_config_modal; }

// Saves the settings of the mod whose dialog is still open, since the save in
// after_mod_settings_closed comes only when the dialog closes. It does nothing if no such dialog
// is open.
void end_mod_settings_with_program() {
  if (g_mod_config_modal == nullptr || !g_mod_config_modal->is_open() || g_mod_settings_shown.empty()) return;
  if (cfg::Config* config = tarvo::mods::get_mod_config(g_mod_settings_shown)) config->save();
}

// Holds the UI mutex while it looks up the menu and queues the refresh in the settings dialog's
// context. The list changes at the next Update, not before this returns, and without a menu or
// settings dialog the call has no effect.
void update_mod_list(bool rescan) {
  std::lock_guard lock(get_ui_mutex());
  if (g_mod_menu == nullptr) return;
  in_settings_context([rescan] { g_mod_menu->request_refresh(rescan); });
}

// Queues an Update without a rebuild, which is enough for process_event to check the buttons and
// the toggle again.
void queue_mod_menu_update() {
  std::lock_guard lock(get_ui_mutex());
  if (g_mod_menu == nullptr) return;
  in_settings_context([] { g_mod_menu->queue_update(); });
}

namespace config {
// The menu is created by the tab's callback, and its constructor throws if the game mod ID is
// still empty, so that ID must be set before the callback runs.
void create_mods_tab(const std::string& display_name) {
  add_tab(
      display_name, "mods", [](ContextId context, Element* parent) { context.create_element<ModMenu>(parent); }, {}, {});
  update_mod_list(false);
}
}  // namespace config

}  // namespace tarvoui
