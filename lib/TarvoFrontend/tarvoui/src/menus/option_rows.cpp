/*
 * Builds the rows of an options screen, each pairing a name label with a widget suited to the
 * option's type: a radio for enums, a slider for numbers, a text input for strings, a toggle for
 * booleans. The base class holds the label, the option's id and index, and the two callbacks, and
 * the derived rows add the widget. Rows only read the configuration: a user's edit goes from the
 * widget through change() to the owner's callback, and when it is refused, update_value() puts the
 * current value back. The owner calls the update methods when the configuration changes.
 */
#include "tarvoui/menus/option_rows.hpp"

#include <utility>

#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/radio.hpp"
#include "tarvoui/elements/slider.hpp"
#include "tarvoui/elements/text_input.hpp"
#include "tarvoui/elements/toggle.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace cfg = tarvo::config;

namespace {
// The event mask handed to Element, matching the two cases that process_event() handles.
constexpr std::uint32_t row_events = event_flag(EventType::Focus) | event_flag(EventType::Hover);
constexpr std::size_t name_typography_row = 4;
constexpr std::size_t error_typography_row = 6;
}  // namespace

// --- Base ----------------------------------------------------------------------------------------

ConfigOptionElement::ConfigOptionElement(ResourceId id, Element* parent, std::string option_id,
                                         std::uint64_t option_index, const cfg::Config* config,
                                         OptionChangeFn on_change, OptionDescribeFn on_describe)
    : Element(id, parent, row_events, "div", false),
      option_id_(std::move(option_id)),
      option_index_(option_index),
      config_(config),
      on_change_(std::move(on_change)),
      on_describe_(std::move(on_describe)) {
  set_display(Display::Flex);
  set_position(Position::Relative);
  set_flex_direction(FlexDirection::Column);
  set_align_items(AlignItems::FlexStart);
  set_justify_content(JustifyContent::FlexStart);
  set_padding(12.0f, Unit::Dp);
  set_height_auto();
  set_width(100.0f, Unit::Percent);
  set_as_focus_group(focus_group_by_position);

  // The label is made even for an empty name, because derived constructors style label_ without a
  // null check. A nameless row drops its 12 dp top padding so that the widget moves up.
  const cfg::ConfigOption& o = option();
  label_ = get_current_context().create_element<Label>(this, std::string_view(o.name), name_typography_row);
  if (o.name.empty()) {
    set_padding_top(0.0f, Unit::Dp);
  } else {
    label_->set_margin_bottom(8.0f, Unit::Dp);
  }
  // Runs after the layout setup, since for a hidden option it replaces the Display::Flex set above
  // with None.
  update_hidden();
}

// Looks the option up by index on every call instead of keeping a reference, so the row sees the
// configuration's present state. The index must keep naming the same option for the row's life,
// and the configuration must outlive the row, which holds only a raw pointer to it.
const cfg::ConfigOption& ConfigOptionElement::option() const { return config_->get_option(option_index_); }

// With confirmation required, this is the temporary value, so an edit that is not applied yet
// stays visible in the widget. Derived rows unpack the result with std::get, which throws if the
// variant holds another type than the row expects.
cfg::ConfigValueVariant ConfigOptionElement::current_value() const {
  return config_->get_requires_confirmation() ? config_->get_temp_option_value(option_id_)
                                              : config_->get_option_value(option_id_);
}

bool ConfigOptionElement::option_disabled() const { return config_->is_option_disabled(option_index_); }

// False means the option is disabled and tells the calling widget callback to restore the old
// value. True means only that the edit was not refused here: the callback's outcome is not
// reported, and a row without a callback returns true as well.
bool ConfigOptionElement::change(cfg::ConfigValueVariant value) const {
  if (option_disabled()) return false;
  if (on_change_) on_change_(option_id_, std::move(value));
  return true;
}

void ConfigOptionElement::describe() const {
  if (on_describe_) on_describe_(option_id_);
}

// Works in both directions, so it can be called again whenever the hidden flag changes. It sets
// the enabled state of the row element itself; whether the option is disabled is applied
// separately, to the widget inside the row.
void ConfigOptionElement::update_hidden() {
  if (config_->is_option_hidden(option_index_)) {
    set_display(Display::None);
    set_enabled(false);
  } else {
    set_display(Display::Flex);
    set_enabled(true);
  }
}

void ConfigOptionElement::process_event(const Event& event) {
  switch (event.type) {
    // Gaining focus also scrolls, because navigation can land on a row outside the visible part of
    // the list. A hovered row is already under the pointer, so hover only describes.
    case EventType::Focus:
      if (std::get<EventFocus>(event.payload).active) {
        describe();
        scroll_into_view(false);
      }
      break;
    case EventType::Hover:
      if (std::get<EventHover>(event.payload).active) describe();
      break;
    default:
      break;
  }
}

// --- Enum ----------------------------------------------------------------------------------------

ConfigOptionEnum::ConfigOptionEnum(ResourceId id, Element* parent, std::string option_id, std::uint64_t option_index,
                                   const cfg::Config* config, OptionChangeFn on_change, OptionDescribeFn on_describe)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_change),
                          std::move(on_describe)) {
  ContextId context = get_current_context();
  Element* line = context.create_element<Element>(this, 0u, std::string("div"), false);
  line->set_display(Display::Flex);
  line->set_flex_direction(FlexDirection::Row);
  line->set_align_items(AlignItems::Center);
  line->set_justify_content(JustifyContent::FlexStart);
  line->set_width(100.0f, Unit::Percent);
  line->set_gap(12.0f, Unit::Dp);
  // Replaces the 8 dp gap set by the base constructor.
  label_->set_margin_bottom(4.0f, Unit::Dp);

  radio_ = context.create_element<Radio>(line);
  radio_->set_focus_callback([this](bool active) {
    if (active) describe();
  });
  radio_->add_index_changed_callback([this](std::uint32_t index) {
    const auto& details = std::get<cfg::ConfigOptionEnumDetails>(option().variant);
    // update_value() passes choices.size() when nothing matches, so an index past the end is no
    // real choice and is ignored.
    if (index >= details.options.size()) return;
    // The radio reports a position, while the configuration stores the choice's value: with
    // choices valued 0, 2 and 4, index 1 becomes 2.
    const std::uint32_t value = details.options[index].value;
    // A choice the configuration holds as unavailable is refused and the row shows the value
    // that stays.
    if (config_->is_enum_option_value_disabled(option_index_, value) ||
        !change(cfg::ConfigValueVariant(std::in_place_type<std::uint32_t>, value))) {
      update_value();
    }
  });
  // The note (why a choice is unavailable, what a choice renders at) goes on a line of its own
  // under the choices, at the choices' size and with normal letter spacing: beside them in the
  // small type it wrapped into a narrow column of tiny letters.
  error_label_ = context.create_element<Label>(this, std::string_view(), error_typography_row);
  error_label_->set_color_theme(ThemeColor::Primary);
  // The size comes from typography row 5 and replaces that of row 6. The line height follows it at
  // 1.3 times, so a size of 20 would give 26.
  error_label_->set_font_size(get_typography(5).font_size, Unit::Dp);
  error_label_->set_line_height(get_typography(5).font_size * 1.3f, Unit::Dp);
  error_label_->set_letter_spacing(0.5f, Unit::Dp);
  error_label_->set_margin_top(4.0f, Unit::Dp);

  // Buttons are added in the order of the option's choices, so button i stands for choice i. The
  // index callback, update_value() and update_value_enabled() depend on this pairing, and the last
  // needs the buttons to exist before it runs.
  for (const cfg::ConfigOptionEnumOption& choice : std::get<cfg::ConfigOptionEnumDetails>(option().variant).options) {
    radio_->add_option(choice.name);
  }
  update_value();
  update_error_text();
  update_value_enabled();
}

// Turns the current value back into a position by linear search, where the first match wins. With
// choices valued 0, 2 and 4, a current value of 2 gives index 1, while 3 matches nothing and gives
// 3, one past the last choice.
void ConfigOptionEnum::update_value() {
  const std::uint32_t value = std::get<std::uint32_t>(current_value());
  const auto& choices = std::get<cfg::ConfigOptionEnumDetails>(option().variant).options;
  std::uint32_t index = static_cast<std::uint32_t>(choices.size());
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].value == value) {
      index = static_cast<std::uint32_t>(i);
      break;
    }
  }
  radio_->set_index(index);
}

void ConfigOptionEnum::update_error_text() {
  const std::string text = config_->get_option_error(option_index_);
  error_label_->set_text(text);
  // An empty note takes no room under the choices.
  error_label_->set_display(text.empty() ? Display::None : Display::Block);
}

// A button is off when the whole option is disabled or when its own choice is. Both cases are
// worked out again for each button, so a choice that becomes available is switched back on. The
// loop stops at the shorter of the two lists.
void ConfigOptionEnum::update_value_enabled() {
  const auto& choices = std::get<cfg::ConfigOptionEnumDetails>(option().variant).options;
  if (choices.empty()) return;
  const bool all_disabled = option_disabled();
  const auto& buttons = radio_->get_options();
  for (std::size_t i = 0; i < buttons.size() && i < choices.size(); ++i) {
    // Choices are disabled by their value, which is also what the configuration records.
    const bool off = all_disabled || config_->is_enum_option_value_disabled(option_index_, choices[i].value);
    buttons[i]->set_enabled(!off);
  }
}

// --- Number --------------------------------------------------------------------------------------

ConfigOptionNumber::ConfigOptionNumber(ResourceId id, Element* parent, std::string option_id,
                                       std::uint64_t option_index, const cfg::Config* config, OptionChangeFn on_change,
                                       OptionDescribeFn on_describe)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_change),
                          std::move(on_describe)) {
  const auto& details = std::get<cfg::ConfigOptionNumberDetails>(option().variant);
  slider_ = get_current_context().create_element<Slider>(this, details.percent ? SliderType::Percent : SliderType::Float);
  slider_->set_width(100.0f, Unit::Percent);
  slider_->set_max_width(512.0f, Unit::Dp);
  // A tab stop, so that keyboard and controller navigation reach the row's slider.
  slider_->set_tab_index_auto();
  // Limits, step and precision go in before update_value() below, so the slider already has its
  // range when the value arrives.
  slider_->set_min_value(details.min);
  slider_->set_max_value(details.max);
  slider_->set_step_value(details.step);
  slider_->set_precision(details.precision);
  // in_place_type names the variant alternative outright, so the stored type does not depend on
  // conversion rules, and current_value() can later be read back as a double.
  slider_->add_value_changed_callback([this](double v) {
    if (!change(cfg::ConfigValueVariant(std::in_place_type<double>, v))) update_value();
  });
  slider_->set_focus_callback([this](bool active) {
    if (active) describe();
  });
  update_value();
  update_enabled();
}

void ConfigOptionNumber::update_value() { slider_->set_value(std::get<double>(current_value())); }

void ConfigOptionNumber::update_enabled() { slider_->set_enabled(!option_disabled()); }

// --- String --------------------------------------------------------------------------------------

ConfigOptionString::ConfigOptionString(ResourceId id, Element* parent, std::string option_id,
                                       std::uint64_t option_index, const cfg::Config* config, OptionChangeFn on_change,
                                       OptionDescribeFn on_describe)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_change),
                          std::move(on_describe)) {
  label_->set_margin_bottom(4.0f, Unit::Dp);
  input_ = get_current_context().create_element<TextInput>(this, true);
  input_->set_width(100.0f, Unit::Percent);
  input_->set_max_width(100.0f, Unit::Percent);
  // The text is filled in before the change callback is attached, so this first set_text() cannot
  // come back as a user's edit.
  update_value();
  input_->add_text_changed_callback([this](const std::string& text) {
    if (!change(cfg::ConfigValueVariant(std::in_place_type<std::string>, text))) update_value();
  });
  input_->set_focus_callback([this](bool active) {
    if (active) describe();
  });
}

void ConfigOptionString::update_value() { input_->set_text(std::get<std::string>(current_value())); }

// Unlike the number row, the constructor does not call this; the options page does so right after
// creating the row.
void ConfigOptionString::update_enabled() { input_->set_enabled(!option_disabled()); }

// --- Bool ----------------------------------------------------------------------------------------

ConfigOptionBool::ConfigOptionBool(ResourceId id, Element* parent, std::string option_id, std::uint64_t option_index,
                                   const cfg::Config* config, OptionChangeFn on_change, OptionDescribeFn on_describe)
    : ConfigOptionElement(id, parent, std::move(option_id), option_index, config, std::move(on_change),
                          std::move(on_describe)) {
  label_->set_margin_bottom(4.0f, Unit::Dp);
  toggle_ = get_current_context().create_element<Toggle>(this, false);
  // Set before the checked callback is attached, so the initial state is not reported as a change.
  update_value();
  // No focus callback: the description shows on hover.
  toggle_->add_checked_callback([this](bool on) {
    if (!change(cfg::ConfigValueVariant(std::in_place_type<bool>, on))) update_value();
  });
}

void ConfigOptionBool::update_value() { toggle_->set_checked(std::get<bool>(current_value())); }

void ConfigOptionBool::update_enabled() { toggle_->set_enabled(!option_disabled()); }

}  // namespace tarvoui
