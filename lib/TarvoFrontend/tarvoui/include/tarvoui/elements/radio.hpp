/*
 * Offers one choice out of several text options held as child elements. Each option carries its
 * own index and has one slot for a press callback and one for a focus callback, while the group
 * keeps the option list, the current index and the listeners for index changes. The group also
 * exposes the index as its input value, so generic element code can read and set it.
 */
#pragma once
// A row of mutually exclusive text choices; the checked one is underlined.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tarvoui/elements/container.hpp"

namespace tarvoui {

class RadioOption : public Element {
public:
  RadioOption(ResourceId id, Element* parent, std::string_view text, std::uint32_t index);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "LabelRadioOption"; }
  void set_pressed_callback(std::function<void(std::uint32_t)> callback) { pressed_callback_ = std::move(callback); }
  void set_focus_callback(std::function<void(bool)> callback) { focus_callback_ = std::move(callback); }
  std::uint32_t get_index() const { return index_; }
  const Style& get_focus_style() const { return focus_style_; }

private:
  // Element keeps added styles as bare pointers, so the state styles are members and live as long
  // as the option itself.
  Style hover_style_{ResourceId{}};
  Style checked_style_{ResourceId{}};
  Style focus_style_{ResourceId{}};
  Style disabled_style_{ResourceId{}};
  std::function<void(std::uint32_t)> pressed_callback_;
  std::function<void(bool)> focus_callback_;
  std::uint32_t index_;
};

class Radio : public Container {
public:
  Radio(ResourceId id, Element* parent);
  void set_nav_auto(NavDirection direction) override;
  void set_nav_none(NavDirection direction) override;
  void set_nav(NavDirection direction, Element* target) override;
  void set_nav_manual(NavDirection direction, std::string_view target) override;
  void process_event(const Event& event) override;
  ElementValue get_input_value() const override { return index_; }
  // The variant can also hold a float, a double or nothing, not just the unsigned index that
  // get_input_value returns.
  void set_input_value(const ElementValue& value) override;
  std::string_view get_type_name() const override { return "LabelRadio"; }

  void add_option(std::string_view text);
  // Selects without telling the callbacks; an index past the options checks none but is kept.
  void set_index(std::uint32_t index) { select(index, false, false); }
  // Check it against the option count before indexing get_options: after set_index(5) on three
  // options this returns 5.
  std::uint32_t get_index() const { return index_; }
  void add_index_changed_callback(std::function<void(std::uint32_t)> callback);
  void set_focus_callback(std::function<void(bool)> callback) { focus_callback_ = std::move(callback); }
  const std::vector<RadioOption*>& get_options() const { return options_; }

private:
  // With notify false the index listeners are not told, which is how set_index stays silent.
  void select(std::uint32_t index, bool force, bool notify);
  template <typename F>
  void forward_nav(NavDirection direction, F&& apply);

  // Not owned here: elements own their children through the context, so these pointers must not be
  // deleted.
  std::vector<RadioOption*> options_;
  std::uint32_t index_ = 0;
  std::vector<std::function<void(std::uint32_t)>> index_changed_callbacks_;
  std::function<void(bool)> focus_callback_;
};

}  // namespace tarvoui
