/*
 * Keeps a list of text and value pairs and one current choice, held both as an index and as a
 * value string. The data and the elements are kept apart: options_ has the entries,
 * option_elements_ points to the Option elements, and each Option carries a SelectOption of its
 * own. Owners hear of a choice through the change callbacks, or read it from the getters.
 */
#pragma once
// The drop-down list over the engine's own select control, in a box with a focus ring and a
// caret that turns over while the list is open.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarvoui/element.hpp"

namespace tarvoui {

class Svg;

struct SelectOption {
  std::string text;
  std::string value;
  std::int32_t tag = 0;  // carried along for the owner, never read here
};

class Option : public Element {
public:
  Option(ResourceId id, Element* parent, SelectOption option);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "Option"; }
  void set_active(bool active);
  bool is_active() const { return active_; }
  const SelectOption& get_option() const { return option_; }

private:
  // Held by value, so later edits to the select's own list do not reach an Option that already
  // exists.
  SelectOption option_;
  Style hover_style_{ResourceId{}};
  Style focus_style_{ResourceId{}};
  Style disabled_style_{ResourceId{}};
  Style active_style_{ResourceId{}};
  bool active_ = false;
};

class Select : public Element {
public:
  Select(ResourceId id, Element* parent, std::vector<SelectOption> options, std::string selected_value);
  void process_event(const Event& event) override;
  bool handle_navigation_key(engine::Event& event) override;
  std::string_view get_type_name() const override { return "Select"; }
  // The option comes as a non-const reference, so what a callback writes changes the object it was
  // handed. No call here removes a callback, so whatever it captures has to outlive the select.
  void add_change_callback(std::function<void(SelectOption&, int)> callback);
  void rebuild_options();

  int get_selected_index() const { return selected_index_; }
  const std::string& get_selected_value() const { return selected_value_; }
  const std::vector<Option*>& get_option_elements() const { return option_elements_; }
  Element* get_wrapper() const { return wrapper_; }
  Svg* get_caret() const { return caret_; }
  bool is_open() const { return open_; }

private:
  // Starts at -1, which is no position in options_; check for it before indexing.
  int selected_index_ = -1;
  std::string selected_value_;
  Element* wrapper_ = nullptr;
  Svg* caret_ = nullptr;
  std::vector<SelectOption> options_;
  std::vector<Option*> option_elements_;
  bool open_ = false;
  Style hover_style_{ResourceId{}};
  Style focus_style_{ResourceId{}};
  Style wrapper_focus_style_{ResourceId{}};
  Style disabled_style_{ResourceId{}};
  Style hover_disabled_style_{ResourceId{}};
  std::vector<std::function<void(SelectOption&, int)>> change_callbacks_;
};

}  // namespace tarvoui
