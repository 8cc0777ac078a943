// GPU tests of full syncs rendered to RAM: a console RAM image, a State over it with its own
// workload, and the framebuffer sync that renders its full syncs, assembled as the renderer
// context assembles them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/emulator_configuration.hpp"
#include "qx64/interpreter/framebuffer_sync.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64::testing {

class SyncedStateTest : public GpuTest {
protected:
    // The State over 1 MiB of console RAM and its framebuffer sync, drawing with `library`; the
    // raster shaders and the texture cache are optional.
    void makeSyncedState(RasterShaderCache *shaders = nullptr, TextureCache *textures = nullptr) {
        ram.assign(1u << 20, 0);
        state = std::make_unique<State>(ram.data(), ram.size(), &mi, nullptr);
        auto w = std::make_unique<Workload>();
        workload = w.get();
        state->setWorkload(std::move(w));
        StateServices services;
        services.emulatorConfiguration = &config;
        services.textureCache = textures;
        state->setup(services);
        FramebufferSync::Services s;
        s.device = device.get();
        s.worker = worker.get();
        s.shaderLibrary = library.get();
        s.rasterShaderCache = shaders;
        s.textureCache = textures;
        sync = std::make_unique<FramebufferSync>(s);
        state->setFramebufferSync(sync.get());
    }
    // The State and its sync go before the services they use.
    void releaseSyncedState() {
        if (state) state->setFramebufferSync(nullptr);
        sync.reset();
        state.reset();
    }

    std::unique_ptr<ShaderLibrary> library;
    std::vector<std::uint8_t> ram;
    std::uint32_t mi = 0;
    EmulatorConfiguration config;
    std::unique_ptr<State> state;
    Workload *workload = nullptr;
    std::unique_ptr<FramebufferSync> sync;
};

}  // namespace QX64::testing
