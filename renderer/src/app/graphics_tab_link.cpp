/*
 * Keeps the multisampling limits shown in the graphics tab: set_msaa_availability stores them
 * under a mutex and passes them on, and graphics_tab_renderer_info returns a copy.
 */
#include "qx64/app/graphics_tab_link.hpp"

#include <mutex>

#include "qx64/app/qx64_context.hpp"
#include "tarvoui/menus/graphics_tab.hpp"

namespace tarvoui::config {
namespace {

std::mutex g_mutex;
GraphicsTabRendererInfo g_info;

}  // namespace

void set_msaa_availability(bool sampleLocations) {
    const std::int32_t level = tarvoui::renderer::getMaxMsaaLevel();
    {
        std::lock_guard lock(g_mutex);
        g_info.msaaKnown = true;
        g_info.msaaDisabled = !sampleLocations;
        g_info.msaaDescription = sampleLocations ? "" : "Not available (missing sample positions support)";
        // Level 1 allows 2x only and level 2 allows 4x too; without sample positions both are off.
        g_info.msaa2xDisabled = !sampleLocations || level <= 0;
        g_info.msaa4xDisabled = !sampleLocations || level <= 1;
    }
    update_msaa_support(sampleLocations, level);
}

GraphicsTabRendererInfo graphics_tab_renderer_info() {
    std::lock_guard lock(g_mutex);
    return g_info;
}

}  // namespace tarvoui::config
