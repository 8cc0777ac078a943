/*
 * Builds the card for one player's input assignment, either full size with a profile list and an
 * edit button, or small with a tag and an icon. The constructor creates the elements once. After
 * that, update() asks tarvoinput for the current assignment each time and sets the icon, its
 * rotation, the colours and the keyboard pill from the answer. It keeps was_next_ between calls to
 * notice when the player's turn begins. Profile choices and edit requests leave through callbacks,
 * which are skipped while unset.
 */
#include "tarvoui/menus/player_card.hpp"

#include <string>
#include <vector>

#include "ostrel/timers.hpp"
#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/select.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace {

constexpr float full_width = 256.0f;
constexpr float small_width = 128.0f;
constexpr float full_icon = 128.0f;
constexpr float small_icon = 64.0f;
// A newly assigned player's icon flashes for this long (seconds).
constexpr float flash_seconds = 0.25f;
// The flash adds at most 55 to this, which tops out at 255; raising one means lowering the other.
constexpr std::uint32_t settled_icon_alpha = 200;
constexpr int next_box_alpha = 51;

using tarvoinput::InputDevice;

// The option's value is the profile index as decimal text, which the select's change callback
// parses back into a number.
SelectOption profile_option(int profile) {
  return SelectOption{tarvoinput::get_input_profile_name(profile), std::to_string(profile), 2};
}

}  // namespace

// Takes the seconds since the player's last input. Inside the flash, g falls in a straight line
// from 1 to 0, and the factor 4 is 1 / flash_seconds, so the two must change together. At s =
// 0.125, g is 0.5, the scale 1.075 and the alpha 200 + 27 = 227. Zero and times past the flash
// give the settled look.
AssignedIconLook assigned_icon_look(float s) {
  if (s > 0.0f && s < flash_seconds) {
    const float g = 1.0f - 4.0f * s;
    return {1.0f + 0.15f * g, static_cast<int>(settled_icon_alpha + static_cast<std::uint32_t>(55.0f * g))};
  }
  return {1.0f, static_cast<int>(settled_icon_alpha)};
}

// The player index counts from zero and is shown one higher. A small card returns once its icon
// exists, so the profile controls below that point belong to the full card.
PlayerCard::PlayerCard(ResourceId id, Element* parent, std::int32_t player, bool small)
    : Element(id, parent, event_flag(EventType::Focus), "div", false), player_(player), small_(small) {
  ContextId ctx = get_current_context();
  const float c = small ? small_width : full_width;
  const float d = small ? small_icon : full_icon;
  set_display(Display::Flex);
  set_flex_direction(FlexDirection::Column);
  set_align_items(AlignItems::FlexStart);
  set_justify_content(JustifyContent::FlexStart);
  set_width(c, Unit::Dp);
  set_height_auto();
  set_gap(8.0f, Unit::Dp);

  if (!small) {
    set_as_focus_group(focus_group_rows);
    set_padding_top(64.0f, Unit::Dp);
    set_padding_bottom(64.0f, Unit::Dp);
    ctx.create_element<Label>(this, "Player " + std::to_string(player + 1), LabelStyle::Normal);
  }

  box_ = ctx.create_element<Element>(this, 0u, std::string("div"), false);
  box_->set_display(Display::Flex);
  // The tag and the keyboard pill are placed absolutely, so the box has to be positioned for their
  // offsets to count from its edges.
  box_->set_position(Position::Relative);
  box_->set_flex_direction(FlexDirection::Column);
  box_->set_align_items(AlignItems::Center);
  box_->set_justify_content(JustifyContent::Center);
  box_->set_width(c, Unit::Dp);
  box_->set_height(c, Unit::Dp);
  box_->set_border_color_theme(ThemeColor::BorderSoft);
  box_->set_border_width(theme_border_width, Unit::Dp);
  box_->set_border_radius(theme_border_radius_small, Unit::Dp);
  box_->set_background_color_theme(ThemeColor::Transparent);

  if (small) {
    Label* tag = ctx.create_element<Label>(box_, "P" + std::to_string(player + 1), LabelStyle::Small);
    tag->set_position(Position::Absolute);
    tag->set_top(8.0f, Unit::Dp);
    tag->set_left(8.0f, Unit::Dp);
    tag->set_color_theme(ThemeColor::TextDim);
  }

  icon_ = ctx.create_element<Svg>(box_, "icons/RecordBorder.svg");
  icon_->set_width(d, Unit::Dp);
  icon_->set_height(d, Unit::Dp);
  icon_->set_color_theme(ThemeColor::TextDim);
  // Hidden until update_icon() has picked a picture; on a small card that first happens in
  // update().
  icon_->set_display(Display::None);
  if (small) return;

  update_icon();
  Label* profile_label = ctx.create_element<Label>(this, "Profile", LabelStyle::Normal);
  profile_label->set_margin_top(8.0f, Unit::Dp);

  // Type 0 is taken as a controller and anything else as a keyboard, the same split that
  // update_icon() makes.
  const InputDevice kind =
      tarvoinput::get_player_device_type(static_cast<std::uint32_t>(player), false) == 0 ? InputDevice::Controller
                                                                                         : InputDevice::Keyboard;
  std::vector<SelectOption> options;
  // A negative index means there is no such profile, and it gets no entry in the list.
  int own = -1;
  if (kind == InputDevice::Controller) {
    own = tarvoinput::find_controller_profile(tarvoinput::get_player_assignment(player, false).controller);
  } else {
    own = tarvoinput::get_or_create_mp_keyboard_profile(player);
  }
  if (own >= 0) options.push_back(profile_option(own));
  const int single = kind == InputDevice::Controller ? tarvoinput::get_sp_controller_profile_index()
                                                     : tarvoinput::get_sp_keyboard_profile_index();
  if (single >= 0) options.push_back(profile_option(single));  // absent before the controls are loaded
  for (int p : tarvoinput::get_custom_profiles(kind)) options.push_back(profile_option(p));

  // Sampled once here: a card built for an unassigned player starts with both controls disabled,
  // and update() does not change that.
  const bool assigned = tarvoinput::is_player_assigned(static_cast<std::uint32_t>(player), false);
  profile_select_ = ctx.create_element<Select>(this, std::move(options),
                                               std::to_string(tarvoinput::get_player_profile_index(player, kind)));
  // Holds a raw pointer to the card, so the select must not outlive it.
  profile_select_->add_change_callback([this](SelectOption& option, int) {
    int chosen = 0;
    try {
      chosen = std::stoi(option.value);
    } catch (const std::exception&) {
      return;  // values are always decimal profile indices
    }
    if (on_profile_change_) on_profile_change_(player_, chosen);
  });
  profile_select_->set_width(100.0f, Unit::Percent);
  profile_select_->set_enabled(assigned);

  edit_profile_button_ = ctx.create_element<Button>(this, "Edit Profile", ButtonStyle::Secondary, 48u);
  edit_profile_button_->add_pressed_callback([this] {
    if (on_edit_) on_edit_(player_);
  });
  edit_profile_button_->set_width(100.0f, Unit::Percent);
  edit_profile_button_->set_enabled(assigned);
}

PlayerCard::~PlayerCard() = default;

// While players are being assigned, small cards show the assignment in progress; a full card keeps
// showing the settled one.
bool PlayerCard::reads_pending() const { return small_ && tarvoinput::is_assigning_players(); }

// Leaves icon_state_ matching the picture, because update() reads it to decide whether the icon
// spins.
void PlayerCard::update_icon() {
  const bool pending = reads_pending();
  const auto p = static_cast<std::uint32_t>(player_);
  std::string_view file;
  if (tarvoinput::is_player_assigned(p, pending)) {
    if (tarvoinput::get_player_device_type(p, pending) != 0) {
      icon_state_ = icon_keyboard;
      file = "icons/Keyboard.svg";
    } else {
      icon_state_ = icon_controller;
      file = "icons/Cont.svg";
    }
    icon_->set_display(Display::Block);
  } else if (!small_) {
    icon_state_ = icon_hidden;
    icon_->set_display(Display::None);
    // No picture was chosen, so returning here keeps set_src from getting an empty name.
    return;
  } else {
    if (tarvoinput::is_player_waiting_assignment(player_)) {
      icon_state_ = icon_next;
      file = "icons/RecordSpinner.svg";
    } else {
      icon_state_ = icon_waiting;
      file = "icons/RecordBorder.svg";
    }
    icon_->set_display(Display::Block);
  }
  icon_->set_src(file);
}

void PlayerCard::update() {
  update_icon();
  if (icon_state_ == icon_next) {
    // Nanoseconds become milliseconds, and the angle grows by 180 degrees a second: 500 ms gives
    // 90.
    const std::int64_t ms = ostrel::time_since_start() / 1000000;
    icon_->set_rotation(static_cast<float>(ms) * 0.001f * 360.0f * 0.5f);
  } else {
    // Clears the angle left by the spinner, or the next picture would stay tilted.
    icon_->set_rotation(0.0f);
  }

  const bool next = tarvoinput::is_player_waiting_assignment(player_);
  if (next) {
    if (tarvoinput::is_keyboard_assigned()) add_keyboard_pill();
    // Scrolls just on the update where the turn begins; doing so on every update would undo the
    // user's own scrolling.
    if (!was_next_) scroll_into_view(true);
  } else if (keyboard_pill_ != nullptr) {
    box_->remove_child(keyboard_pill_->get_resource_id(), true);
    // Must be cleared, since add_keyboard_pill() does nothing while the pointer is set.
    keyboard_pill_ = nullptr;
  }
  was_next_ = next;

  const bool pending = reads_pending();
  // Each of the three branches sets scale, box colour and icon colour, so nothing lingers from the
  // previous state. Being assigned wins over being next.
  if (tarvoinput::is_player_assigned(static_cast<std::uint32_t>(player_), pending)) {
    box_->set_background_color_theme(ThemeColor::PrimaryA20);
    // Whole milliseconds: 125,000,000 ns becomes 125, then 0.125 s.
    const std::uint64_t ms = tarvoinput::time_since_player_input(static_cast<std::uint32_t>(player_)) / 1000000;
    const AssignedIconLook look = assigned_icon_look(static_cast<float>(ms) / 1000.0f);
    icon_->set_scale_2d(look.scale, look.scale);
    icon_->set_color_theme(ThemeColor::Text, look.alpha);
  } else if (next) {
    icon_->set_scale_2d(1.1f, 1.1f);
    box_->set_background_color_theme(ThemeColor::PrimaryL, next_box_alpha);
    icon_->set_color_theme(ThemeColor::PrimaryL);
  } else {
    icon_->set_scale_2d(1.0f, 1.0f);
    box_->set_background_color_theme(ThemeColor::Transparent);
    icon_->set_color_theme(ThemeColor::TextDim);
  }
}

void PlayerCard::add_keyboard_pill() {
  // update() calls this on every pass of the player's turn, so an existing pill is kept.
  if (keyboard_pill_ != nullptr) return;
  keyboard_pill_ = get_current_context().create_element<PillButton>(box_, std::string(), std::string("icons/PlusKeyboard.svg"),
                                                                     ButtonStyle::Tertiary, 32u);
  keyboard_pill_->set_debug_name("AddMultiplayerPill");
  keyboard_pill_->set_position(Position::Absolute);
  keyboard_pill_->set_right(4.0f, Unit::Dp);
  keyboard_pill_->set_bottom(4.0f, Unit::Dp);
  keyboard_pill_->add_pressed_callback([] { tarvoinput::assign_keyboard_to_next_player(); });
}

void PlayerCard::process_event(const Event& event) {
  switch (event.type) {
    case EventType::Update:
      if (focus_edit_requested_) {
        // Cleared before the button is looked up, so a request is used up even on a card without
        // one.
        focus_edit_requested_ = false;
        if (edit_profile_button_ != nullptr) {
          // Set before focus() so that the flag is already in place when the Focus event arrives.
          focus_is_programmatic_ = true;
          edit_profile_button_->focus();
        }
      }
      break;
    case EventType::Focus:
      if (!small_ && std::get<EventFocus>(event.payload).active) {
        scroll_into_view(!focus_is_programmatic_);
        // Used up by one gained focus, so the next one counts as the user's own.
        focus_is_programmatic_ = false;
      }
      break;
    default:
      break;
  }
}

}  // namespace tarvoui
