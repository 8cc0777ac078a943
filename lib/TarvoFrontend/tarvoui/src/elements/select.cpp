/*
 * Wraps the engine's select control in a styled drop-down with a focus ring and a caret, and
 * reports the chosen option. The options are held twice, as data in options_ and as elements in
 * option_elements_, and the same position in both lists means the same option. A choice arrives as
 * a Text event carrying the new value, which is matched against options_ to mark the active
 * element and call the listeners. Arrow keys are taken by handle_navigation_key while the list is
 * open. The caret follows the open state by checking it on each Update event.
 */
#include "tarvoui/elements/select.hpp"

#include <algorithm>
#include <cstdio>

#include "tarvoui/elements/container.hpp"
#include "tarvoui/engine/controls.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace {
constexpr std::uint32_t option_events = event_flag(EventType::Click) | event_flag(EventType::Focus) |
                                        event_flag(EventType::Hover) | event_flag(EventType::Enable);
// Navigate only so that the open list sees the arrow keys before focus navigation does.
constexpr std::uint32_t select_events = option_events | event_flag(EventType::Text) | event_flag(EventType::Navigate);
constexpr float bw = theme_border_width;
}  // namespace

// --- Option --------------------------------------------------------------------------------------

Option::Option(ResourceId id, Element* parent, SelectOption option)
    : Element(id, parent, option_events, "option", false), option_(std::move(option)) {
  // This value is what Select compares with the text of a Text event; the visible words come from
  // option_.text through the Label.
  set_input_text(option_.value);
  set_position(Position::Relative);
  Label* label = get_current_context().create_element<Label>(this, std::string_view(option_.text), std::size_t{6});
  label->set_padding_left(8.0f, Unit::Dp);

  set_border_left_width(4.0f, Unit::Dp);
  // The 4 dp left border is transparent but takes up space, so the hover, focus and active styles
  // can color it without moving the label.
  set_border_left_color_theme(ThemeColor::Transparent);
  set_color_theme(ThemeColor::TextDim);
  set_padding(12.0f, Unit::Dp);
  set_height_auto();
  set_width_auto();
  set_overflow(Overflow::Hidden);
  set_min_width(128.0f, Unit::Dp);
  apply_label_style(get_typography(6));
  set_background_color_theme(ThemeColor::Transparent);
  set_cursor(Cursor::Pointer);

  for (Style* s : {&hover_style_, &focus_style_}) {
    s->set_color_theme(ThemeColor::TextActive);
    s->set_background_color_theme(ThemeColor::Elevated);
    s->set_border_left_color_theme(ThemeColor::Elevated);
  }
  disabled_style_.set_color_theme(ThemeColor::TextDim, 128);
  disabled_style_.set_background_color_theme(ThemeColor::Transparent);
  disabled_style_.set_border_left_color_theme(ThemeColor::Transparent);
  disabled_style_.set_cursor(Cursor::None);
  active_style_.set_border_left_color_theme(ThemeColor::PrimaryL);
  active_style_.set_color_theme(ThemeColor::PrimaryL);

  add_style(&hover_style_, "hover");
  add_style(&focus_style_, "focus");
  add_style(&disabled_style_, "disabled");
  add_style(&active_style_, "active");
}

void Option::set_active(bool active) {
  active_ = active;
  set_style_enabled("active", active);
}

void Option::process_event(const Event& event) {
  switch (event.type) {
    case EventType::Focus:
      set_style_enabled("focus", std::get<EventFocus>(event.payload).active);
      break;
    case EventType::Enable:
      follow_enable(event);
      break;
    case EventType::Hover: {
      const bool active = std::get<EventHover>(event.payload).active;
      std::printf("Option hovered: %s\n", option_.text.c_str());
      // Hover can always be switched off, but it is switched on only for an enabled option.
      set_style_enabled("hover", active && is_enabled());
      break;
    }
    default:
      break;
  }
}

// --- Select --------------------------------------------------------------------------------------

Select::Select(ResourceId id, Element* parent, std::vector<SelectOption> options, std::string selected_value)
    : Element(id, parent, select_events, "select", false),
      selected_value_(std::move(selected_value)),
      options_(std::move(options)) {
  ContextId context = get_current_context();
  // The wrapper is created under the given parent and the select then moves into it. The ring and
  // the caret can therefore be siblings of the select, out of reach of clear_children in
  // rebuild_options.
  wrapper_ = context.create_element<Element>(parent, 0u, std::string("div"), false);
  set_parent(wrapper_);
  wrapper_->set_display(Display::Block);
  wrapper_->set_height(48.0f, Unit::Dp);
  wrapper_->set_width(100.0f, Unit::Percent);
  wrapper_->set_position(Position::Relative);

  FocusBorder* ring = context.create_element<FocusBorder>(wrapper_, true);
  ring->set_border_radius(4.0f * bw + 12.0f, Unit::Dp);

  set_display(Display::Block);
  set_text_align(TextAlign::Left);
  set_position(Position::Relative);
  set_padding_left(16.0f, Unit::Dp);
  set_padding_right(16.0f, Unit::Dp);
  set_height(48.0f, Unit::Dp);
  set_width(100.0f, Unit::Percent);
  set_min_width(192.0f, Unit::Dp);
  set_border_width(bw, Unit::Dp);
  set_border_radius(theme_border_radius_medium, Unit::Dp);
  set_border_color_theme(ThemeColor::ElevatedBorder);
  apply_label_style(get_typography(7));
  set_focus(true);
  set_color_theme(ThemeColor::Text);
  set_background_color_theme(ThemeColor::Transparent);
  set_cursor(Cursor::Pointer);
  for (NavDirection d : {NavDirection::Up, NavDirection::Right, NavDirection::Down, NavDirection::Left}) set_nav_auto(d);

  hover_style_.set_color_theme(ThemeColor::TextActive);
  hover_style_.set_background_color_theme(ThemeColor::Elevated);
  hover_style_.set_border_color_theme(ThemeColor::ElevatedBorder);
  focus_style_.set_color_theme(ThemeColor::TextActive);
  focus_style_.set_background_color_theme(ThemeColor::Elevated);
  focus_style_.set_border_color_theme(ThemeColor::ElevatedBorderHard);
  // Integer division rounds the border's alpha down to a quarter, so 255 would give 63. The result
  // is passed as the alpha of the disabled border.
  const int quarter = get_theme_color(ThemeColor::ElevatedBorder).a / 4;
  for (Style* s : {&disabled_style_, &hover_disabled_style_}) {
    s->set_color_theme(ThemeColor::TextDim, 128);
    s->set_background_color_theme(ThemeColor::Transparent);
    s->set_border_color_theme(ThemeColor::ElevatedBorder, quarter);
    s->set_cursor(Cursor::None);
  }

  {
    // This constructor creates no selectbox, selectvalue or selectarrow; they are parts of the
    // engine's control, so they are looked up by tag to be styled.
    Element box = find_child_by_tag("selectbox");
    box.set_margin_top(4.0f, Unit::Dp);
    box.set_width_auto();
    box.set_padding_top(8.0f, Unit::Dp);
    box.set_padding_bottom(8.0f, Unit::Dp);
    box.set_background_color_theme(ThemeColor::Background3);
    box.set_border_width(bw, Unit::Dp);
    box.set_border_radius(theme_border_radius_small, Unit::Dp);
    box.set_border_color_theme(ThemeColor::BorderSoft);
  }
  {
    Element value = find_child_by_tag("selectvalue");
    value.set_display(Display::Block);
    value.set_position(Position::Absolute);
    value.set_top(50.0f, Unit::Percent);
    value.set_left(16.0f, Unit::Dp);
    value.set_width_auto();
    value.set_height_auto();
    value.set_translate_2d(0.0f, -50.0f, Unit::Percent);
  }
  {
    Element arrow = find_child_by_tag("selectarrow");
    // The control's own arrow is hidden because caret_ takes its place.
    arrow.set_display(Display::None);
  }

  rebuild_options();

  caret_ = context.create_element<Svg>(wrapper_, "icons/Caret.svg");
  caret_->set_display(Display::Block);
  caret_->set_position(Position::Absolute);
  caret_->set_top(50.0f, Unit::Percent);
  caret_->set_right(16.0f, Unit::Dp);
  // Together with the 50 percent top this centers the caret: in the 48 dp wrapper its top starts
  // at 24 dp and moves up by half its own 24 dp height, so it spans 12 to 36 dp.
  caret_->set_translate_2d(0.0f, -50.0f, Unit::Percent);
  caret_->set_width(24.0f, Unit::Dp);
  caret_->set_height(24.0f, Unit::Dp);
  caret_->set_color_theme(ThemeColor::TextDim);
  // The caret lies over the select, so it must let the pointer through for clicks there to reach
  // the control.
  caret_->set_pointer_events(PointerEvents::None);

  add_style(&hover_style_, "hover");
  add_style(&focus_style_, "focus");
  add_style(&disabled_style_, "disabled");
  // A separate style covers hover and disabled together. It is filled with the same values as the
  // plain disabled style, so a disabled select looks the same under the pointer.
  add_style(&hover_disabled_style_, {"hover", "disabled"});
  wrapper_->add_style(&wrapper_focus_style_, "focus");
}

// Returns true only when the key was used here, and false when the list is closed, the event
// targets another element, or the key is neither Up nor Down.
bool Select::handle_navigation_key(engine::Event& event) {
  // While the list is open, Up and Down move its highlight instead of the focus: the
  // control's own key handling runs here, before the document's focus navigation.
  auto* control = dynamic_cast<engine::ElementSelect*>(base());
  if (control == nullptr || !control->is_open() || event.target() != control) return false;
  const int key = event.get_int("key_identifier", 0);
  if (key != engine::input::KI_UP && key != engine::input::KI_DOWN) return false;
  control->process_default_action(event);
  // The control has already acted on the key, so the event must not travel on and move the focus
  // as well.
  event.stop_propagation();
  return true;
}

void Select::add_change_callback(std::function<void(SelectOption&, int)> callback) {
  change_callbacks_.push_back(std::move(callback));
}

// Creates one Option for each entry of options_, in the same order. The old pointers are dropped
// together with the children, since they must not be used after clear_children.
void Select::rebuild_options() {
  clear_children();
  option_elements_.clear();
  ContextId context = get_current_context();
  for (std::size_t i = 0; i < options_.size(); ++i) {
    Option* option = context.create_element<Option>(this, options_[i]);
    option_elements_.push_back(option);
    // An empty selected_value_ means no initial choice, even if an option has an empty value. If
    // several options share the value, each is marked active and the last one sets
    // selected_index_.
    if (!selected_value_.empty() && selected_value_ == options_[i].value) {
      set_select_value(options_[i].value);
      selected_index_ = static_cast<int>(i);
      option->set_active(true);
    }
  }
}

void Select::process_event(const Event& event) {
  // Hover and enable changes are handled by the shared helper; a true result means that nothing is
  // left to do here.
  if (follow_hover_and_enable(event)) return;
  switch (event.type) {
    case EventType::Focus: {
      const bool active = std::get<EventFocus>(event.payload).active;
      set_style_enabled("focus", active);
      wrapper_->set_style_enabled("focus", active);
      break;
    }
    case EventType::Text: {
      const std::string& value = std::get<EventText>(event.payload).text;
      // rebuild_options fills option_elements_ one by one while options_ is already complete, so
      // the shorter length keeps both lookups in range.
      const std::size_t n = std::min(option_elements_.size(), options_.size());
      int found = -1;
      for (std::size_t i = 0; i < n; ++i) {
        const bool match = options_[i].value == value;
        option_elements_[i]->set_active(match);
        if (match) found = static_cast<int>(i);
      }
      // A text that matches no option clears the active marks but leaves selected_index_ as it was
      // and calls no listener.
      if (found >= 0) {
        selected_index_ = found;
        // Listeners receive a reference into options_, so what they change in the option stays
        // changed.
        for (const auto& callback : change_callbacks_) callback(options_[found], found);
      }
      break;
    }
    case EventType::Update: {
      const bool open = find_child_by_tag("selectvalue").is_pseudo_class_set("checked");
      if (open != open_) {
        open_ = open;
        caret_->set_rotation(open ? 180.0f : 0.0f);
      }
      // Queues the next check in every case, because the open state is polled here; without it the
      // caret would stop following the list.
      queue_update();
      break;
    }
    default:
      break;
  }
}

}  // namespace tarvoui
