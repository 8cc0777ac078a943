#pragma once
// The render context that the gfx thread drives (the renderer implements it), the renderer
// settings record, and the callbacks through which the renderer is created.

#include <cstdint>
#include <memory>
#include <string>

#include "ostrel/window.hpp"

namespace ostrel::renderer {

using WindowHandle = ostrel::WindowHandle;

enum class SetupResult : std::uint32_t {
    Success = 0,
    DynamicLibrariesNotFound = 1,
    InvalidGraphicsAPI = 2,
    GraphicsAPINotFound = 3,
    GraphicsDeviceNotFound = 4,
};

enum class GraphicsApi : std::uint32_t { Auto = 0, D3D12 = 1, Vulkan = 2, Metal = 3 };

// The renderer settings; option values are the choice indices of the graphics settings.
class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;

    bool developer_mode = false;
    std::int32_t res_option = 0;       // output resolution
    std::int32_t wm_option = 0;        // window mode
    std::int32_t hr_option = 0;        // HUD placement
    std::int32_t api_option = 0;       // graphics API
    std::int32_t ar_option = 0;        // aspect ratio
    std::int32_t msaa_option = 0;      // multisample anti-aliasing
    std::int32_t rr_option = 0;        // refresh rate choice
    std::int32_t hpfb_option = 0;      // high-precision framebuffer
    std::int32_t rr_manual_value = 0;  // frame rate for the manual choice
    std::int32_t ds_option = 0;        // downsampling

    bool operator==(const GraphicsConfig& o) const {
        return developer_mode == o.developer_mode && res_option == o.res_option && wm_option == o.wm_option &&
               hr_option == o.hr_option && api_option == o.api_option && ar_option == o.ar_option &&
               msaa_option == o.msaa_option && rr_option == o.rr_option && hpfb_option == o.hpfb_option &&
               rr_manual_value == o.rr_manual_value && ds_option == o.ds_option;
    }
};

// Implemented by the renderer; the gfx thread calls it only on its own thread. The
// operations are in the order the renderer's implementation expects.
class RendererContext {
public:
    virtual ~RendererContext() = default;
    virtual bool valid() = 0;
    virtual SetupResult get_setup_result() = 0;
    virtual GraphicsApi get_chosen_api() = 0;
    // False when nothing differs between the two (nothing is done); true once `new_config` is in effect.
    virtual bool update_config(const GraphicsConfig& applied, const GraphicsConfig& new_config) = 0;
    // Not called by the OS layer.
    virtual void enable_instant_present() = 0;
    // The 64-byte graphics task copy, words in the console RAM image's order.
    virtual void send_dl(const std::uint32_t* task) = 0;
    // Renders the placeholder screen into a 320-pixel-wide framebuffer at `framebuffer`.
    virtual void run_dummy_workload(std::uint32_t framebuffer) = 0;
    // Presents the current frame from the snapshot that ostrel::get_vi_registers returns.
    virtual void update_screen() = 0;
    virtual void shutdown() = 0;
    virtual std::int32_t get_display_framerate() = 0;
    virtual float get_resolution_scale() = 0;
    virtual void prepare_for_game() = 0;
};

struct RendererCallbacks {
    // Mandatory: (console RAM image, window, developer mode) -> a new context.
    std::unique_ptr<RendererContext> (*create_render_context)(std::uint8_t* rdram, WindowHandle window,
                                                              bool developer_mode) = nullptr;
    // Optional: the name of a graphics API.
    std::string (*get_graphics_api_name)(GraphicsApi api) = nullptr;
};

void set_callbacks(const RendererCallbacks& callbacks);

// The registered create function's context. Without one: reports the missing callback and
// ends the process with status 1.
std::unique_ptr<RendererContext> create_render_context(std::uint8_t* rdram, WindowHandle window, bool developer_mode);

// The registered name function's result, else "Auto", "D3D12", "Vulkan", "Metal" or
// "[Unknown graphics API]".
std::string get_graphics_api_name(GraphicsApi api);

}  // namespace ostrel::renderer

namespace ostrel {

// A copy of the current settings (all zero until the first set), taken under their mutex.
renderer::GraphicsConfig get_graphics_config();
// Replaces the current settings and asks the gfx thread to apply them.
void set_graphics_config(const renderer::GraphicsConfig& config);

// The VI registers snapshot that update_screen implementations read: 14 words, in order
// status, origin, width, v intr, v current, burst, v sync, h sync, leap, h start, v start,
// v burst, x scale, y scale.
struct ViRegisters {
    std::uint32_t status, origin, width, v_intr, v_current, burst, v_sync, h_sync, leap, h_start, v_start, v_burst,
        x_scale, y_scale;
};
static_assert(sizeof(ViRegisters) == 14 * 4);
ViRegisters* get_vi_registers();

}  // namespace ostrel
