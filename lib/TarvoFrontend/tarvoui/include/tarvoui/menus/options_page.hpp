#pragma once
// The generic settings page: one row per option of a configuration, in schema order, in a
// scrolling column on the left, and the description of the option under the pointer or focus
// on the right. Changes go straight to the configuration. A configuration whose changes wait
// to be applied gets a footer with "Apply", enabled while changes wait. Each frame the page
// carries out the refresh requests the configuration recorded (disabled, hidden, error text,
// disabled choices, values replaced from outside, descriptions).

#include <string>
#include <vector>

#include "tarvo/config.hpp"
#include "tarvoui/menus/config_page.hpp"
#include "tarvoui/menus/option_rows.hpp"

namespace tarvoui {

class Button;

class ConfigPageOptionsMenu : public ConfigPage {
public:
  // `queue_texts`: description texts are placed at the next frame (true) or at once (false).
  ConfigPageOptionsMenu(ResourceId id, Element* parent, tarvo::config::Config* config, bool queue_texts);
  ~ConfigPageOptionsMenu() override = default;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "ConfigPageOptionsMenu"; }

  void render_config_options();
  void render_confirmation_footer();
  void describe_option(const std::string& option_id);
  void change_option(const std::string& option_id, tarvo::config::ConfigValueVariant value);
  void process_option_updates();

  const std::vector<ConfigOptionElement*>& get_rows() const { return rows_; }
  Element* get_description() const { return description_; }
  const std::string& get_described_option() const { return described_option_; }
  Button* get_apply_button() const { return apply_button_; }
  tarvo::config::Config* get_config() const { return config_; }

private:
  void show_description(const std::string& markup);

  tarvo::config::Config* config_;
  bool queue_texts_;
  std::vector<ConfigOptionElement*> rows_;
  Element* description_ = nullptr;
  std::string described_option_;
  Button* apply_button_ = nullptr;
  OptionDescribeFn on_describe_;
  OptionChangeFn on_change_;
};

}  // namespace tarvoui
