#pragma once
// What the renderer tells the graphics settings tab: whether multisampling can be offered and
// the display's refresh rate. The tab reads these when it builds and refreshes its options.
// (The tab itself belongs to the menus; this is the record between the two.)

#include <cstdint>
#include <string>

namespace tarvoui::config {

// Without sample locations the "msaa_option" reads "Not available (missing sample positions
// support)" and is disabled; with them, the choices above the renderer's maximum MSAA level are.
void set_msaa_availability(bool sampleLocations);
void set_display_refresh_rate(std::uint32_t hz);

struct GraphicsTabRendererInfo {
    bool msaaKnown = false;
    bool msaaDisabled = false;
    std::string msaaDescription;
    bool msaa2xDisabled = false;
    bool msaa4xDisabled = false;
    std::uint32_t displayRefreshRate = 0;
};
GraphicsTabRendererInfo graphics_tab_renderer_info();

}  // namespace tarvoui::config
