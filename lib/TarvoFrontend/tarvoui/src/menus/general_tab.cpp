/*
 * Sets up the general settings tab and the controls tab, and answers reads of the general values.
 * Change callbacks copy each option's new value into a process-wide set of atomics, and the
 * getters load from there after checking that the config's schema holds the option.
 * create_general_tab must therefore run before any getter, or they throw. The controls tab stands
 * apart from this: its content comes from a replaceable builder, and its settings are written to
 * disk when the tab closes.
 */
#include "tarvoui/menus/general_tab.hpp"

#include <atomic>
#include <stdexcept>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "tab_state.hpp"
#include "tarvo/folders.hpp"
#include "tarvoinput/controls_file.hpp"
#include "tarvoui/menus/config_page.hpp"
#include "tarvoui/menus/config_registry.hpp"

namespace tarvoui::config {

namespace cfg = tarvo::config;

namespace {

constexpr const char* general_id = "general";

// The applied values the getters answer with, kept current by the options' change callbacks.
struct Mirror {
  // While this is false, has_general_tab answers false and require_general throws, so the getters
  // refuse before they reach the registry.
  std::atomic<bool> created{false};
  std::atomic<double> rumble{25.0};
  std::atomic<double> gyro{25.0};
  std::atomic<double> mouse{0.0};
  std::atomic<double> deadzone{5.0};
  std::atomic<std::uint32_t> background{1};
  std::atomic<bool> debug{false};
};

Mirror& mirror() {
  static Mirror m;
  return m;
}

// A function-local static is built on first use, so the builder can be set at any point of
// start-up. The reference lets the setter assign straight into it.
std::function<void(ContextId, Element*)>& controls_page_builder() {
  static std::function<void(ContextId, Element*)> builder;
  return builder;
}

// This platform cannot tell whether mouse aiming is wanted by default.
bool prefers_mouse_aiming() { return false; }

// Registers a percentage option and ties it to one mirror value. The target is captured by
// reference and must outlive the config, which holds here because the targets are members of the
// static mirror.
void add_percent(cfg::Config& c, const char* id, const char* name, const char* description, double fallback,
                 std::atomic<double>& target) {
  c.add_percent_number_option(id, name, description, fallback);
  // A stored value passes through the checked read with the range 0 to 100 and the option's own
  // default, and always becomes a double, the alternative that the change callback unpacks.
  c.add_option_deserializer(id, [fallback](const nlohmann::json& j) {
    return cfg::ConfigValueVariant(std::in_place_type<double>, detail::checked_number(&j, 0.0, 100.0, fallback));
  });
  c.add_option_change_callback(id, [&target](const cfg::ConfigValueVariant& v, const cfg::ConfigValueVariant&,
                                              cfg::OptionChangeContext) {
    // Relaxed order is enough because each value stands alone: no other data is published through
    // it.
    target.store(std::get<double>(v), std::memory_order_relaxed);
  });
  // The mirror takes the same default as the option, whatever it held before, so a getter is right
  // even if no change callback has run yet.
  target.store(fallback, std::memory_order_relaxed);
}

void require_general() {
  if (!mirror().created.load(std::memory_order_acquire)) {
    throw std::runtime_error("General config has not been created yet. Call create_general_tab() first.");
  }
}

// The general config's schema holds the option (its schema no longer changes once built).
bool general_has(const char* id) {
  // Checked before the registry lookup, so a missing tab gives the error that names
  // create_general_tab.
  require_general();
  return get_config(general_id).has_option(id);
}

double read_number(const char* id, const std::atomic<double>& value) {
  // An option that was left out on creation counts as an access error: with with_rumble false,
  // get_rumble_strength throws here, while has_rumble_strength lets a caller ask first.
  if (!general_has(id)) throw std::bad_variant_access();
  return value.load(std::memory_order_relaxed);
}

}  // namespace

namespace detail {
// Puts the mirror back to its initial values. The registered config and the controls page builder
// are left as they are.
void reset_general_tab_state() {
  Mirror& m = mirror();
  m.created.store(false);
  m.rumble.store(25.0);
  m.gyro.store(25.0);
  m.mouse.store(0.0);
  m.deadzone.store(5.0);
  m.background.store(1);
  m.debug.store(false);
}
}  // namespace detail

// Debug mode, joystick deadzone and background input are added in every case; rumble, gyro and
// mouse depend on the passed options, which is why just those three have a has_ query.
cfg::Config& create_general_tab(const GeneralTabOptions& options, const std::string& display_name) {
  Mirror& m = mirror();
  m.created.store(true, std::memory_order_release);
  cfg::Config& c = create_config_tab(display_name, general_id, false);

  c.add_bool_option("debug_mode", "Debug Mode", "Enables debugging features.", false, true);
  // The captured mirror is a static object, so the reference stays valid after this function
  // returns.
  c.add_option_change_callback("debug_mode", [&m](const cfg::ConfigValueVariant& v, const cfg::ConfigValueVariant&,
                                                   cfg::OptionChangeContext) {
    m.debug.store(std::get<bool>(v), std::memory_order_relaxed);
  });
  if (options.with_rumble) {
    add_percent(c, "rumble_strength", "Rumble Strength",
                "Controls the strength of rumble when using a controller that supports it. <b>Setting this to zero "
                "will disable rumble.</b>",
                25.0, m.rumble);
  }
  if (options.with_gyro) {
    add_percent(c, "gyro_sensitivity", "Gyro Sensitivity",
                "Controls the sensitivity of gyro aiming when using items in first person for controllers that "
                "support it.<b>Setting this to zero will disable gyro.</b><br /><br /><b>Note: To recalibrate "
                "controller gyro, set the controller down on a still, flat surface for 5 seconds.</b>",
                25.0, m.gyro);
  }
  if (options.with_mouse) {
    add_percent(c, "mouse_sensitivity", "Mouse Sensitivity",
                "Controls the sensitivity of mouse aiming when using items in first person. <b>Setting this to zero "
                "will disable mouse aiming.</b><br /><br /><b>Note: This option does not allow mouse buttons to "
                "activate items. Mouse aiming is intended to be used with inputs that are mapped to mouse movement, "
                "such as gyro on Steam Deck.</b>",
                prefers_mouse_aiming() ? 50.0 : 0.0, m.mouse);
  }
  add_percent(c, "joystick_deadzone", "Joystick Deadzone", "Applies a deadzone to joystick inputs.", 5.0, m.deadzone);
  // The default 1 equals the mirror's initial background value, and this function does not store
  // it there itself. The two have to change together, or the getter would disagree with the option
  // until the first change.
  c.add_enum_option("background_input_mode", "Background Input Mode",
                    "Allows the game to read controller input when out of focus.<br/><b>This setting does not affect "
                    "keyboard input.</b>",
                    {{0, "Off", "Off"}, {1, "On", "On"}}, 1);
  c.add_option_change_callback("background_input_mode",
                               [&m](const cfg::ConfigValueVariant& v, const cfg::ConfigValueVariant&,
                                    cfg::OptionChangeContext) {
                                 m.background.store(std::get<std::uint32_t>(v), std::memory_order_relaxed);
                               });
  return c;
}

bool has_general_tab() { return mirror().created.load(std::memory_order_acquire); }

cfg::Config& get_general_config() { return get_config(general_id); }

bool has_rumble_strength() { return general_has("rumble_strength"); }
double get_rumble_strength() { return read_number("rumble_strength", mirror().rumble); }
bool has_gyro_sensitivity() { return general_has("gyro_sensitivity"); }
double get_gyro_sensitivity() { return read_number("gyro_sensitivity", mirror().gyro); }
bool has_mouse_sensitivity() { return general_has("mouse_sensitivity"); }
double get_mouse_sensitivity() { return read_number("mouse_sensitivity", mirror().mouse); }
double get_joystick_deadzone() { return read_number("joystick_deadzone", mirror().deadzone); }

bool is_background_input_enabled() {
  if (!general_has("background_input_mode")) throw std::bad_variant_access();
  // 1 is the value of the On entry; any other value reads as disabled.
  return mirror().background.load(std::memory_order_relaxed) == 1;
}

bool get_debug_mode() {
  if (!general_has("debug_mode")) throw std::bad_variant_access();
  return mirror().debug.load(std::memory_order_relaxed);
}

void create_controls_tab(const std::string& display_name) {
  add_tab(
      display_name, "controls",
      [](ContextId context, Element* parent) {
        // Looked up each time the page is built, so a builder set after the tab was added still
        // counts. Working on a copy also lets the builder replace the stored one while it runs.
        const auto builder = controls_page_builder();
        if (builder) {
          builder(context, parent);
        } else {
          // Without a builder the tab still gets a bare page.
          context.create_element<ConfigPage>(parent);
        }
      },
      {},
      [](TabCloseContext) { tarvoinput::save_controls(tarvo::get_config_path() / "controls.json"); });
}

// Passing an empty function brings back the bare page the next time the tab is built.
void set_controls_page_builder(std::function<void(ContextId, Element*)> builder) {
  controls_page_builder() = std::move(builder);
}

}  // namespace tarvoui::config
