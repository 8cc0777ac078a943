#pragma once
// One row of a settings page per option of a configuration: the option's name above a widget
// of its type (choices for an enum, a slider for a number, a text field, a switch for a bool).
// A row shows the configuration's value whenever it is refreshed and reports the user's changes
// through the page's change callback; it keeps no value of its own. Refreshes never report.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tarvo/config.hpp"
#include "tarvoui/element.hpp"

namespace tarvoui {

class Label;
class Radio;
class Slider;
class TextInput;
class Toggle;

using OptionChangeFn = std::function<void(const std::string&, tarvo::config::ConfigValueVariant)>;
using OptionDescribeFn = std::function<void(const std::string&)>;

class ConfigOptionElement : public Element {
public:
  ConfigOptionElement(ResourceId id, Element* parent, std::string option_id, std::uint64_t option_index,
                      const tarvo::config::Config* config, OptionChangeFn on_change, OptionDescribeFn on_describe);
  ~ConfigOptionElement() override = default;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "ConfigOptionElement"; }

  // Shows the configuration's current value (the pending one where changes wait to be applied).
  virtual void update_value() = 0;
  // Shows whether the option is disabled.
  virtual void update_enabled() = 0;
  // Shows or hides the row; a hidden row is also disabled, so navigation skips it.
  void update_hidden();

  const std::string& get_option_id() const { return option_id_; }
  std::uint64_t get_option_index() const { return option_index_; }
  Label* get_label() const { return label_; }

protected:
  const tarvo::config::ConfigOption& option() const;
  tarvo::config::ConfigValueVariant current_value() const;
  bool option_disabled() const;
  void describe() const;
  // Hands a value the user chose to the page; a disabled option takes none, whatever input
  // reached the row. False when the value was refused.
  bool change(tarvo::config::ConfigValueVariant value) const;

  std::string option_id_;
  std::uint64_t option_index_;
  const tarvo::config::Config* config_;
  OptionChangeFn on_change_;
  OptionDescribeFn on_describe_;
  Label* label_ = nullptr;
};

class ConfigOptionEnum : public ConfigOptionElement {
public:
  ConfigOptionEnum(ResourceId id, Element* parent, std::string option_id, std::uint64_t option_index,
                   const tarvo::config::Config* config, OptionChangeFn on_change, OptionDescribeFn on_describe);
  ~ConfigOptionEnum() override = default;
  std::string_view get_type_name() const override { return "ConfigOptionEnum"; }
  // A value no choice has checks none.
  void update_value() override;
  void update_enabled() override { update_value_enabled(); }
  void update_error_text();
  // The whole option disabled disables every choice; otherwise each choice follows its own flag.
  void update_value_enabled();
  Radio* get_radio() const { return radio_; }
  Label* get_error_label() const { return error_label_; }

private:
  Radio* radio_ = nullptr;
  Label* error_label_ = nullptr;
};

class ConfigOptionNumber : public ConfigOptionElement {
public:
  ConfigOptionNumber(ResourceId id, Element* parent, std::string option_id, std::uint64_t option_index,
                     const tarvo::config::Config* config, OptionChangeFn on_change, OptionDescribeFn on_describe);
  ~ConfigOptionNumber() override = default;
  std::string_view get_type_name() const override { return "ConfigOptionNumber"; }
  void update_value() override;
  void update_enabled() override;
  Slider* get_slider() const { return slider_; }

private:
  Slider* slider_ = nullptr;
};

class ConfigOptionString : public ConfigOptionElement {
public:
  ConfigOptionString(ResourceId id, Element* parent, std::string option_id, std::uint64_t option_index,
                     const tarvo::config::Config* config, OptionChangeFn on_change, OptionDescribeFn on_describe);
  ~ConfigOptionString() override = default;
  std::string_view get_type_name() const override { return "ConfigOptionString"; }
  void update_value() override;
  void update_enabled() override;
  TextInput* get_input() const { return input_; }

private:
  TextInput* input_ = nullptr;
};

class ConfigOptionBool : public ConfigOptionElement {
public:
  ConfigOptionBool(ResourceId id, Element* parent, std::string option_id, std::uint64_t option_index,
                   const tarvo::config::Config* config, OptionChangeFn on_change, OptionDescribeFn on_describe);
  ~ConfigOptionBool() override = default;
  std::string_view get_type_name() const override { return "ConfigOptionBool"; }
  void update_value() override;
  void update_enabled() override;
  Toggle* get_toggle() const { return toggle_; }

private:
  Toggle* toggle_ = nullptr;
};

}  // namespace tarvoui
