#pragma once
// The "graphics" settings area: resolution, downsampling, aspect ratio, window mode, frame
// rate, MSAA, HUD placement and three hidden settings. Edits wait until applied; the applied
// values reach the renderer as one ostrel::renderer::GraphicsConfig after loading, after every
// save and after each fullscreen toggle.
//
// The renderer's reports (MSAA support, display refresh rate) arrive on the gfx thread and the
// fullscreen toggle on the main thread: those entries take the UI mutex, under which the UI
// frame uses the configuration, so the configuration is only ever used by one thread at a time.

#include <cstdint>
#include <string>

#include "ostrel/renderer_context.hpp"
#include "tarvo/config.hpp"

namespace tarvoui::config {

tarvo::config::Config& create_graphics_tab(const std::string& display_name);
bool has_graphics_tab();

// The entries below throw std::runtime_error before create_graphics_tab, except the two the
// renderer calls: a report that comes first is kept and applied when the tab is created.

// The renderer settings from the applied values; the manual frame rate is clamped to its range
// and truncated toward zero.
ostrel::renderer::GraphicsConfig build_graphics_config();
// Hands build_graphics_config() to the OS layer.
void apply_graphics_config();
// Switches "wm_option" and applies that one option at once, leaving other edits pending.
void toggle_fullscreen();
// `max_msaa_level`: the renderer's highest level (0 none, 1 two, 2 four, 3 eight samples).
void update_msaa_support(bool sample_positions_supported, std::int32_t max_msaa_level);
void set_display_refresh_rate(std::uint32_t hz);
// Pending value under change context 1, applied value otherwise.
tarvo::config::ConfigValueVariant get_graphics_option_value(const std::string& id,
                                                            tarvo::config::OptionChangeContext context);

std::string make_framerate_description(std::uint32_t rate);
// The downsampling note shown under "ds_option" for a resolution value.
void update_downsampling_note(std::uint32_t resolution, tarvo::config::OptionChangeContext context);

}  // namespace tarvoui::config
