#pragma once
// What the renderer tells the graphics settings tab: whether multisampling can be offered and
// the display's refresh rate. Both are called on the gfx thread; the tab (in the menus) takes
// them over under the UI mutex. The record keeps the last MSAA report for the renderer's side.

#include <cstdint>
#include <string>

namespace tarvoui::config {

// Without sample locations the "msaa_option" reads "Not available (missing sample positions
// support)" and is disabled; with them, the choices above the renderer's maximum MSAA level are.
void set_msaa_availability(bool sampleLocations);
// Defined by the graphics tab.
void set_display_refresh_rate(std::uint32_t hz);

struct GraphicsTabRendererInfo {
    bool msaaKnown = false;
    bool msaaDisabled = false;
    std::string msaaDescription;
    bool msaa2xDisabled = false;
    bool msaa4xDisabled = false;
};
GraphicsTabRendererInfo graphics_tab_renderer_info();

}  // namespace tarvoui::config
