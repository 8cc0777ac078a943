// GPU tests of full syncs rendered to RAM: a console RAM image, a State over it with its own
// workload, and the framebuffer sync that renders its full syncs, assembled as the renderer
// context assembles them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/emulator_configuration.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/framebuffer_sync.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64::testing {

class SyncedStateTest : public GpuTest {
protected:
    static constexpr std::size_t RAMBytes = 1u << 20;
    // The State over RAMBytes of console RAM and its framebuffer sync, drawing with `library`; the
    // raster shaders and the texture cache are optional. `ram` holds `bytesPastRAM` more bytes
    // after console RAM's end, for a test to see that nothing reaches them.
    void makeSyncedState(RasterShaderCache *shaders = nullptr, TextureCache *textures = nullptr,
                         std::size_t bytesPastRAM = 0) {
        ram.assign(RAMBytes + bytesPastRAM, 0);
        state = std::make_unique<State>(ram.data(), RAMBytes, &mi, nullptr);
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

// A game frame (`Frame`: an interpreter test that writes display lists into console RAM and walks
// them) whose full syncs a framebuffer sync renders to RAM, drawing with ready ubershaders.
template <class Frame>
class SyncedFrameTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        if (HasFatalFailure()) return;
        library = readyShaderLibrary();
        cache = readyRasterShaders(library.get(), 1, 2);
        FramebufferSync::Services s;
        s.device = device.get();
        s.worker = worker.get();
        s.shaderLibrary = library.get();
        s.rasterShaderCache = cache.get();
        sync = std::make_unique<FramebufferSync>(s);
        StateServices services;
        services.emulatorConfiguration = &config;
        addServices(services);
        frame.state().setup(services);
        frame.state().setFramebufferSync(sync.get());
    }
    void TearDown() override {
        frame.state().setFramebufferSync(nullptr);
        frame.state().setWorkload(nullptr);  // its vertex buffers go before the device
        sync.reset();
        cache.reset();
        library.reset();
        GpuTest::TearDown();
    }
    // What a test adds to the frame's services before the frame's state is set up.
    virtual void addServices(StateServices&) {}

    Frame frame;
    EmulatorConfiguration config;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RasterShaderCache> cache;
    std::unique_ptr<FramebufferSync> sync;
};

}  // namespace QX64::testing
