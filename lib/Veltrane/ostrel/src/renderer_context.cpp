// The renderer callbacks and the current graphics configuration.
#include "ostrel/renderer_context.hpp"

#include <mutex>

#include "ostrel/error.hpp"
#include "ostrel/events.hpp"

namespace ostrel::renderer {
namespace {
// Set once by ostrel::preinit, before the gfx thread exists.
RendererCallbacks g_callbacks;
}  // namespace

// Copies the struct without a lock, so a call that overlaps a reader on another thread would be a
// data race.
void set_callbacks(const RendererCallbacks& callbacks) { g_callbacks = callbacks; }

std::unique_ptr<RendererContext> create_render_context(std::uint8_t* rdram, WindowHandle window, bool developer_mode) {
    // There is no built-in fallback for a context, unlike the API names below.
    if (g_callbacks.create_render_context == nullptr) {
        report_error("[Error] The mandatory render callback `create_render_context` was not registered");
        exit_with_status("lib/Veltrane/ostrel/src/renderer_context", 37, "create_render_context", 1);
    }
    return g_callbacks.create_render_context(rdram, window, developer_mode);
}

// A registered callback answers for every value, even the four known here; the built-in names
// serve only when it is null.
std::string get_graphics_api_name(GraphicsApi api) {
    if (g_callbacks.get_graphics_api_name != nullptr) return g_callbacks.get_graphics_api_name(api);
    switch (api) {
        case GraphicsApi::Auto: return "Auto";
        case GraphicsApi::D3D12: return "D3D12";
        case GraphicsApi::Vulkan: return "Vulkan";
        case GraphicsApi::Metal: return "Metal";
    }
    // Reached only by a value outside the four cases, such as an integer cast to the enum.
    return "[Unknown graphics API]";
}

}  // namespace ostrel::renderer

namespace ostrel {
namespace {
std::mutex g_config_mutex;
renderer::GraphicsConfig g_config;
}  // namespace

renderer::GraphicsConfig get_graphics_config() {
    std::lock_guard lock(g_config_mutex);
    // The copy is made before the lock is released, so the caller never sees a half-written
    // configuration.
    return g_config;
}

void set_graphics_config(const renderer::GraphicsConfig& config) {
    {
        // The inner scope ends the lock before the action is queued, so queueing never runs with
        // the mutex held.
        std::lock_guard lock(g_config_mutex);
        g_config = config;
    }
    // Queued after the store, and even when nothing changed; the action is built without the
    // configuration.
    queue_gfx_action(UpdateConfigAction{});
}

}  // namespace ostrel
