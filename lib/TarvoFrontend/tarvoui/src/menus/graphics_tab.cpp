/*
 * Builds the graphics settings tab, turns its values into the renderer's configuration and takes
 * in what the renderer reports about MSAA support and the display's refresh rate. Loading or
 * saving the config runs apply_graphics_config, which collects the permanent option values and
 * passes them on in one piece. Reports that arrive before the tab exists are held in the shared
 * state, and create_graphics_tab applies them as its last step. Functions that read the config
 * throw until the tab has been created. The two report functions and toggle_fullscreen take the UI
 * mutex themselves.
 */
#include "tarvoui/menus/graphics_tab.hpp"

#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "tab_state.hpp"
#include "tarvoui/menus/config_registry.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui::config {

namespace cfg = tarvo::config;

namespace {

constexpr const char* graphics_id = "graphics";
constexpr double manual_rate_min = 20.0;
constexpr double manual_rate_max = 240.0;
constexpr double manual_rate_default = 60.0;
constexpr std::uint32_t downsampling_default = 0;
constexpr const char* msaa_unavailable = "Not available (missing sample positions support)";

// max_level counts in the same steps as msaa_option: 0 for none, 1 for 2X, 2 for 4X.
struct MsaaReport {
  bool supported = false;
  std::int32_t max_level = 0;
};

// Holds no lock of its own; the report functions touch it under the UI mutex.
struct State {
  bool created = false;
  // Renderer reports that came before the tab existed.
  std::optional<MsaaReport> early_msaa;
  // One slot for each kind of report, so a second early report replaces the first.
  std::optional<std::uint32_t> early_rate;
};

State& state() {
  static State s;
  return s;
}

// The way to the config for the code below. The flag is tested before the registry is asked, so
// that calls made too early get an error naming the function to call first.
cfg::Config& graphics() {
  if (!state().created) {
    throw std::runtime_error("Graphics config has not been created yet. Call create_graphics_tab() first.");
  }
  return get_config(graphics_id);
}

// Names the alternative explicitly, since the enum options are read back with
// std::get<std::uint32_t> and another integer type in the variant would make that throw.
cfg::ConfigValueVariant u32(std::uint32_t v) { return cfg::ConfigValueVariant(std::in_place_type<std::uint32_t>, v); }

// The stored downsampling factor: 0, 2 or 4 as any JSON number (or a bool); anything else,
// also another factor, gives the default.
cfg::ConfigValueVariant read_downsampling(const nlohmann::json& j) {
  double v = 0.0;
  if (j.is_boolean()) {
    // false becomes 0, which is Off. true becomes 1, which is not an offered factor and so ends as
    // the default further down.
    v = j.get<bool>() ? 1.0 : 0.0;
  } else if (j.is_number()) {
    // Read as a double so that integers, fractions and negative numbers can all be range-checked
    // before the conversion.
    v = j.get<double>();
  } else {
    return u32(downsampling_default);
  }
  // The test must come before the cast, because converting a double that does not fit the integer
  // type is undefined. Written in the negative, it turns away NaN as well. The cast then drops the
  // fraction: 4.7 gives 4 and is kept, 3.5 gives 3 and falls back to the default, 5.0 stops here.
  if (!(v >= 0.0 && v < 5.0)) return u32(downsampling_default);
  const auto factor = static_cast<std::uint32_t>(v);
  if (factor != 0 && factor != 2 && factor != 4) return u32(downsampling_default);
  return u32(factor);
}

// Asks an open options page to show the option's value again (the configuration itself only
// asks for that after a revert).
void request_value_refresh(cfg::Config& c, const std::string& id) {
  const std::size_t index = c.get_option_index(id);
  // An update entry that already exists for this option is extended, rather than adding a second
  // entry with the same index.
  for (auto& [i, kinds] : c.option_updates) {
    if (i == index) {
      kinds.push_back(cfg::ConfigOptionUpdateType::Value);
      return;
    }
  }
  c.option_updates.emplace_back(index, std::vector<cfg::ConfigOptionUpdateType>{cfg::ConfigOptionUpdateType::Value});
}

// Limits the MSAA option to what was reported. It changes what can be picked and leaves the chosen
// value alone.
void apply_msaa_report(cfg::Config& c, const MsaaReport& r) {
  // Without sample positions the whole option is switched off and the reason is shown; the
  // reported level does not matter then.
  if (!r.supported) {
    c.report_error("msaa_option", msaa_unavailable);
    c.set_option_disabled("msaa_option", true);
    return;
  }
  // The entries above the reported level are disabled: at level 0 both 2X and 4X, at level 1 just
  // 4X, and from level 2 on none of them.
  if (r.max_level <= 0) {
    c.set_enum_option_value_disabled("msaa_option", 1, true);
    c.set_enum_option_value_disabled("msaa_option", 2, true);
  } else if (r.max_level == 1) {
    c.set_enum_option_value_disabled("msaa_option", 2, true);
  }
}

// The framerate option and its manual value carry the same description, so both are rewritten
// together.
void apply_rate(cfg::Config& c, std::uint32_t hz) {
  const std::string text = make_framerate_description(hz);
  c.set_option_description("rr_option", text);
  c.set_option_description("rr_manual_value", text);
}

// Clamps the rate and drops its fraction: 5.0 gives 20, 300.0 gives 240, 59.9 gives 59.
std::int32_t manual_rate(double v) {
  // The negated comparison is also true for NaN, which takes the default of 60 instead of the
  // lower bound. After both limits the cast below is within the integer's range.
  if (!(v >= manual_rate_min)) v = std::isnan(v) ? manual_rate_default : manual_rate_min;
  if (v > manual_rate_max) v = manual_rate_max;
  return static_cast<std::int32_t>(v);
}

}  // namespace

namespace detail {
// Clears the created flag and drops the held reports. The config in the registry is not touched.
void reset_graphics_tab_state() { state() = State{}; }
}  // namespace detail

std::string make_framerate_description(std::uint32_t rate) {
  return "Sets the game's output framerate. This option does not affect gameplay.<br /><br />Note: If you have "
         "issues with <tarvo-color primary>Display</tarvo-color> mode while using an external frame limiter, use "
         "<tarvo-color primary>Manual</tarvo-color> mode instead and configure it to that same frame limit.<br /><br "
         "/><tarvo-color primary>Detected display refresh rate: " +
         std::to_string(rate) + "hz</tarvo-color>";
}

// With the Temporary context the value still waiting on the page is read, otherwise the permanent
// one. Callbacks pass their own context along, so that a note is worked out from values of the
// same stage.
cfg::ConfigValueVariant get_graphics_option_value(const std::string& id, cfg::OptionChangeContext context) {
  cfg::Config& c = graphics();
  return context == cfg::OptionChangeContext::Temporary ? c.get_temp_option_value(id) : c.get_option_value(id);
}

// The resolution comes from the caller, while the downsampling factor is read from the config in
// the same context. The note multiplies the two: Original is 240p, so factor 4 gives 960p;
// Original 2x is 480p, so factor 2 gives 960p as well.
void update_downsampling_note(std::uint32_t resolution, cfg::OptionChangeContext context) {
  const std::uint32_t ds = std::get<std::uint32_t>(get_graphics_option_value("ds_option", context));
  std::string note;
  if (resolution == 0) {
    if (ds == 4) note = "Rendered in 960p and scaled to 240p";
    else if (ds == 2) note = "Rendered in 480p and scaled to 240p";
  } else if (resolution == 1) {
    if (ds == 4) note = "Rendered in 4K and scaled to 480p";
    else if (ds == 2) note = "Rendered in 960p and scaled to 480p";
  } else {
    // Reached for any resolution other than 0 and 1, which among the offered entries means Auto,
    // and regardless of the factor.
    note = "Downsampling is not available at auto resolution";
  }
  // Reported even when the note is empty, as with factor 0 at Original, so that the text for an
  // earlier combination does not remain the last one reported.
  graphics().report_error("ds_option", note);
}

cfg::Config& create_graphics_tab(const std::string& display_name) {
  State& s = state();
  // Has to be set before the note is worked out below, because that path goes through graphics(),
  // which throws while the flag is false.
  s.created = true;
  cfg::Config& c = create_config_tab(display_name, graphics_id, true);
  // Loading and saving both end by handing the values to the renderer, so code that writes the
  // config file needs no extra call for that.
  c.on_load = [] { apply_graphics_config(); };
  c.on_save = [] { apply_graphics_config(); };

  c.add_bool_option("developer_mode", "Dev Mode", "Enables developer features.", false, true);
  c.add_enum_option("res_option", "Resolution",
                    "Sets the output resolution of the game. <tarvo-color primary>Original</tarvo-color> matches the "
                    "game's original 240p resolution. <tarvo-color primary>Original 2x</tarvo-color> will render at "
                    "480p. <tarvo-color primary>Auto</tarvo-color> will scale based on the game window's resolution.",
                    {{0, "Original", "Original"}, {1, "Original2x", "Original 2x"}, {2, "Auto", "Auto"}}, 2);
  // The new resolution is taken from the callback's argument; the factor it is paired with is read
  // inside the note function.
  c.add_option_change_callback("res_option", [](cfg::ConfigValueVariant v, cfg::ConfigValueVariant,
                                                cfg::OptionChangeContext ctx) {
    update_downsampling_note(std::get<std::uint32_t>(v), ctx);
  });
  c.add_enum_option(
      "ds_option", "Downsampling Quality",
      "Renders at a higher resolution and scales it down to the output resolution for increased quality. Only "
      "available in <tarvo-color primary>Original</tarvo-color> and <tarvo-color primary>Original 2x</tarvo-color> "
      "resolution.<br /><br />Note: <tarvo-color primary>4x</tarvo-color> downsampling quality at <tarvo-color "
      "primary>Original 2x</tarvo-color> resolution may cause performance issues on low end devices, as it will "
      "cause the game to render <tarvo-color warning>at almost 4k internal resolution</tarvo-color>.",
      {{0, "Off", "Off"}, {2, "2x", "2x"}, {4, "4x", "4x"}}, downsampling_default);
  // The mirror case of the callback above: here the resolution is read from the config, and the
  // changed factor is fetched by the note function under the same context.
  c.add_option_change_callback("ds_option", [](cfg::ConfigValueVariant, cfg::ConfigValueVariant,
                                               cfg::OptionChangeContext ctx) {
    update_downsampling_note(std::get<std::uint32_t>(get_graphics_option_value("res_option", ctx)), ctx);
  });
  // Value 2 is Auto, the resolution for which the note says that downsampling is not available.
  c.add_option_disable_dependency("ds_option", "res_option", 2);
  c.add_option_deserializer("ds_option", read_downsampling);
  // Writes the factor itself as a number, such as 4, which is the form read_downsampling accepts
  // on the next load.
  c.add_option_serializer("ds_option", [](const cfg::ConfigValueVariant& v) {
    return nlohmann::json(std::get<std::uint32_t>(v));
  });
  c.add_enum_option("ar_option", "Aspect Ratio",
                    "Sets the horizontal aspect ratio. <tarvo-color primary>Original</tarvo-color> uses the game's "
                    "original 4:3 aspect ratio. <tarvo-color primary>Expand</tarvo-color> will adjust to match the "
                    "game window's aspect ratio.",
                    {{0, "Original", "Original"}, {1, "Expand", "Expand"}}, 1);
  // This platform cannot tell whether fullscreen is wanted by default.
  const bool prefers_fullscreen = false;
  c.add_enum_option("wm_option", "Window Mode",
                    "Sets whether the game should display <tarvo-color primary>Windowed</tarvo-color> or <tarvo-color "
                    "primary>Fullscreen</tarvo-color>. You can also use <tarvo-color primary>F11</tarvo-color> or "
                    "<tarvo-color primary>Alt + Enter</tarvo-color> to toggle this option.",
                    {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}}, prefers_fullscreen ? 1u : 0u);
  // 60 stands in the text until a refresh rate is reported; a rate that came early replaces it at
  // the end of this function.
  const std::string framerate = make_framerate_description(60);
  c.add_enum_option("rr_option", "Framerate", framerate,
                    {{0, "Original", "Original"}, {1, "Display", "Display"}, {2, "Manual", "Manual"}}, 1);
  c.add_number_option("rr_manual_value", "", framerate, manual_rate_min, manual_rate_max, 1.0, 0, false,
                      manual_rate_default);
  // Uses the same bounds and default as the option. build_graphics_config clamps once more before
  // the value goes to the renderer.
  c.add_option_deserializer("rr_manual_value", [](const nlohmann::json& j) {
    return cfg::ConfigValueVariant(std::in_place_type<double>,
                                   detail::checked_number(&j, manual_rate_min, manual_rate_max, manual_rate_default));
  });
  // Hidden for Original (0) and Display (1), which leaves it visible for Manual (2).
  c.add_option_hidden_dependency("rr_manual_value", "rr_option", 0, 1);
  c.add_enum_option("msaa_option", "MS Anti-Aliasing",
                    "Sets the multisample anti-aliasing (MSAA) quality level. This reduces jagged edges in the final "
                    "image at the expense of rendering performance.<br /><br /><tarvo-color primary>Note: This option "
                    "won't be available if your GPU does not support programmable MSAA sample positions, as it is "
                    "currently required to avoid rendering glitches.</tarvo-color>",
                    {{0, "None", "None"}, {1, "MSAA2X", "2X"}, {2, "MSAA4X", "4X"}}, 1);
  c.add_enum_option("hr_option", "HUD Placement",
                    "Adjusts the placement of HUD elements to fit the selected aspect ratio. <tarvo-color "
                    "primary>Expand</tarvo-color> will use the aspect ratio of the game's output window.",
                    {{0, "Original", "Original"}, {1, "Clamp16x9", "16:9"}, {2, "Expand", "Expand"}}, 1);
  c.add_enum_option("api_option", "Graphics API", "Selects the graphics API to use.",
                    {{0, "Auto", "Auto"}, {1, "D3D12", "D3D12"}, {2, "Vulkan", "Vulkan"}}, 0, true);
  c.add_enum_option("hpfb_option", "High Precision Framebuffer", "Sets whether to use a high precision framebuffer.",
                    {{0, "Auto", "Auto"}, {1, "On", "On"}, {2, "Off", "Off"}}, 2, true);

  // The note for the defaults; a settings file read later sets it again through the callbacks.
  update_downsampling_note(std::get<std::uint32_t>(c.get_option_value("res_option")), cfg::OptionChangeContext::Permanent);
  // Discards the page updates queued while the tab was being set up. This comes before the early
  // reports, so that whatever they queue is kept for the page.
  c.clear_option_updates();
  if (s.early_msaa) apply_msaa_report(c, *s.early_msaa);
  if (s.early_rate) apply_rate(c, *s.early_rate);
  // The held reports are used up here. From now on the flag is set, and new reports go straight to
  // the config.
  s.early_msaa.reset();
  s.early_rate.reset();
  return c;
}

bool has_graphics_tab() { return state().created; }

// Reads permanent values, so edits that still wait on the page do not reach the renderer. std::get
// throws if an option holds another type than the one it was registered with.
ostrel::renderer::GraphicsConfig build_graphics_config() {
  cfg::Config& c = graphics();
  // Enum options are stored unsigned, while the renderer's fields take signed numbers; the offered
  // values are at most 4, so the conversion loses nothing.
  const auto e = [&c](const char* id) { return static_cast<std::int32_t>(std::get<std::uint32_t>(c.get_option_value(id))); };
  ostrel::renderer::GraphicsConfig g;
  g.developer_mode = std::get<bool>(c.get_option_value("developer_mode"));
  g.res_option = e("res_option");
  g.wm_option = e("wm_option");
  g.hr_option = e("hr_option");
  g.api_option = e("api_option");
  g.ar_option = e("ar_option");
  g.msaa_option = e("msaa_option");
  g.rr_option = e("rr_option");
  g.hpfb_option = e("hpfb_option");
  g.rr_manual_value = manual_rate(std::get<double>(c.get_option_value("rr_manual_value")));
  // This is the factor itself (0, 2 or 4), not the position of the entry in the list.
  g.ds_option = e("ds_option");
  return g;
}

void apply_graphics_config() { ostrel::set_graphics_config(build_graphics_config()); }

void toggle_fullscreen() {
  std::lock_guard lock(get_ui_mutex());
  cfg::Config& c = graphics();
  // From the mode the window is in (the applied one), not from a choice on the page that waits
  // to be applied: that choice gives way to the mode switched to.
  const std::uint32_t mode = std::get<std::uint32_t>(c.get_option_value("wm_option"));
  // Windowed (0) switches to 1, and any other mode goes back to 0.
  c.set_option_value("wm_option", u32(mode == 0 ? 1u : 0u));
  c.apply_option_change("wm_option");
  // The change did not come from the page, so an open page has to be told to show the new mode.
  request_value_refresh(c, "wm_option");
  // The file is written too (applied values only: other edits stay pending), so that it keeps
  // the mode the window shows; writing hands the settings to the renderer.
  c.write_json_file(c.to_json());
}

// Can be called before or after the tab is created. The lock covers both the test of the flag and
// the step that follows, so a report is either held or applied.
void update_msaa_support(bool sample_positions_supported, std::int32_t max_msaa_level) {
  std::lock_guard lock(get_ui_mutex());
  State& s = state();
  const MsaaReport report{sample_positions_supported, max_msaa_level};
  if (!s.created) {
    s.early_msaa = report;
    return;
  }
  apply_msaa_report(graphics(), report);
}

// Follows the same path as the MSAA report. The rate appears in the descriptions and changes no
// option value.
void set_display_refresh_rate(std::uint32_t hz) {
  std::lock_guard lock(get_ui_mutex());
  State& s = state();
  if (!s.created) {
    s.early_rate = hz;
    return;
  }
  apply_rate(graphics(), hz);
}

}  // namespace tarvoui::config
