/*
 * Provides a renderer context that draws nothing but reports success, so callers get working
 * answers without any graphics work. create_qx64_context ignores its arguments and hands the
 * caller ownership of a new StandInContext, whose answers are fixed, such as 60 for the frame rate
 * and 1 for the scale. The startup flag is a separate atomic that the context does not read.
 */
#include "pondpanic/renderer_standin.hpp"

#include <atomic>

namespace pondpanic::renderer {
namespace {

std::atomic<bool> g_startup_flag{false};

class StandInContext final : public ostrel::renderer::RendererContext {
public:
    bool valid() override { return true; }
    ostrel::renderer::SetupResult get_setup_result() override { return ostrel::renderer::SetupResult::Success; }
    ostrel::renderer::GraphicsApi get_chosen_api() override { return ostrel::renderer::GraphicsApi::Vulkan; }
    bool update_config(const ostrel::renderer::GraphicsConfig& applied,
                       const ostrel::renderer::GraphicsConfig& next) override {
        // Reports a change when the two settings differ, although nothing is applied here.
        return !(applied == next);
    }
    void enable_instant_present() override {}
    void send_dl(const std::uint32_t*) override {}
    void run_dummy_workload(std::uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    std::int32_t get_display_framerate() override { return 60; }
    float get_resolution_scale() override { return 1.0f; }
    void prepare_for_game() override {}
};

}  // namespace

void set_context_startup_flag(bool flag) { g_startup_flag.store(flag); }
bool context_startup_flag() { return g_startup_flag.load(); }

std::unique_ptr<ostrel::renderer::RendererContext> create_qx64_context(std::uint8_t*, ostrel::WindowHandle, bool,
                                                                       bool) {
    return std::make_unique<StandInContext>();
}

}  // namespace pondpanic::renderer
