#pragma once
// The "general" settings area (input feel: rumble, gyro and mouse sensitivity, joystick dead
// zone, background input, and a hidden debug switch) with its typed getters, and the
// "controls" tab, which hosts the controls page and writes "controls.json" when it is left.
//
// The getters may be called on any thread: each option's applied value is mirrored into an
// atomic by the option's change callback, so a reader never touches the configuration while
// the UI changes it.

#include <functional>
#include <string>

#include "tarvo/config.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui::config {

struct GeneralTabOptions {
  bool with_rumble = true;
  bool with_gyro = false;
  bool with_mouse = false;
};

tarvo::config::Config& create_general_tab(const GeneralTabOptions& options, const std::string& display_name);
bool has_general_tab();
tarvo::config::Config& get_general_config();

// Each throws std::runtime_error before create_general_tab; reading an option the schema lacks
// throws std::bad_variant_access.
bool has_rumble_strength();
double get_rumble_strength();
bool has_gyro_sensitivity();
double get_gyro_sensitivity();
bool has_mouse_sensitivity();
double get_mouse_sensitivity();
double get_joystick_deadzone();
bool is_background_input_enabled();
bool get_debug_mode();

// The controls tab. Its page comes from the builder installed with set_controls_page_builder
// (the controls page); without one the tab shows an empty page.
void create_controls_tab(const std::string& display_name);
void set_controls_page_builder(std::function<void(ContextId, Element*)> builder);

}  // namespace tarvoui::config
