#pragma once
// The UI's render backend for tests: the engine's CPU rasteriser in place of the renderer's device.
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace pondpanictest {

struct CpuBackend final : tarvoui::UiRenderBackend {
    tarvoui::engine::RenderInterface& render_interface() override { return cpu; }
    void start(void*, int width, int height) override { cpu.resize(width, height); }
    void end(void*, void*) override {}
    void update_device(void*, void*) override {}
    tarvoui::engine::CpuRenderer cpu{64, 64};
};

}  // namespace pondpanictest
