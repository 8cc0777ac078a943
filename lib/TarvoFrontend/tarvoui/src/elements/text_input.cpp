/*
 * Wraps an input element that keeps its current text in text_ and tells listeners about edits.
 * Text events update text_ first and then call the listeners, while set_text writes both text_ and
 * the element's value attribute.
 */
#include "tarvoui/elements/text_input.hpp"

#include "tarvoui/theme.hpp"

namespace tarvoui {

TextInput::TextInput(ResourceId id, Element* parent, bool plain)
    : Element(id, parent, event_flag(EventType::Focus) | event_flag(EventType::Text), "input", false) {
  // Unless plain is set, the field gets the password type.
  if (!plain) set_attribute("type", "password");
  set_min_width(60.0f, Unit::Dp);
  set_border_color_theme(ThemeColor::TextA50);
  set_border_width(theme_border_width, Unit::Dp);
  // The border width is subtracted, so border and padding together measure 8 dp.
  set_padding(8.0f - theme_border_width, Unit::Dp);
  set_border_radius(theme_border_radius_small, Unit::Dp);
  set_focus(true);
  set_nav_auto(NavDirection::Up);
  set_nav_auto(NavDirection::Down);
  set_tab_index_auto();
  focus_style_.set_border_color_theme(ThemeColor::Primary);
  add_style(&focus_style_, "focus");
}

void TextInput::set_text(std::string_view text) {
  text_ = std::string(text);
  set_attribute("value", text_);
}

void TextInput::add_text_changed_callback(std::function<void(const std::string&)> callback) {
  text_changed_callbacks_.push_back(std::move(callback));
}

void TextInput::process_event(const Event& event) {
  switch (event.type) {
    case EventType::Focus: {
      const bool active = std::get<EventFocus>(event.payload).active;
      if (focus_callback_) focus_callback_(active);
      set_style_enabled("focus", active);
      break;
    }
    case EventType::Text:
      text_ = std::get<EventText>(event.payload).text;
      // Listeners get a reference to text_ itself, so if one calls set_text, those after it see
      // the new text.
      for (const auto& callback : text_changed_callbacks_) callback(text_);
      break;
    default:
      break;
  }
}

}  // namespace tarvoui
