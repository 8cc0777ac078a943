// The renderer application as the window benchmarks run it: on an SDL window, over a console-RAM
// buffer and the interrupt and VI words the benchmark owns, without a data folder or a
// configuration file. Set up by the caller.
#pragma once

#include <SDL2/SDL.h>

#include <xxhash.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qx64/app/application.hpp"
#include "qx64/gbi.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/state.hpp"

inline std::unique_ptr<QX64::Application> makeBenchApplication(SDL_Window* window, std::vector<std::uint8_t>& ram,
                                                                std::uint32_t& mi, std::uint32_t (&vi)[14]) {
    QX64::Application::Core core;
    core.window = window;
    core.rdram = ram.data();
    core.rdramSize = ram.size();
    core.miInterrupt = &mi;
    core.checkInterrupts = [](QX64::State*) {};
    for (int i = 0; i < 14; ++i) core.viRegisters[i] = &vi[i];
    QX64::ApplicationConfiguration config;
    config.detectDataPath = false;
    config.useConfigurationFile = false;
    return std::make_unique<QX64::Application>(core, config);
}

// Makes the microcode whose text and data (`size` bytes each) the benchmark wrote into `ram` known
// to the GBI database as the description named `name` (once a run).
inline void registerBenchMicrocode(const std::vector<std::uint8_t>& ram, std::uint32_t text, std::uint32_t data,
                                   std::uint32_t size, const char* name) {
    static bool done = false;
    if (done) return;
    done = true;
    QX64::GBIDatabase& db = QX64::GBIDatabase::builtIn();
    const QX64::GBIDescription* description = QX64::GBIDatabase::findDescription(name);
    db.textHashes.push_back({size, XXH3_64bits(ram.data() + text, size), {description}});
    db.dataHashes.push_back({size, XXH3_64bits(ram.data() + data, size), {description}});
    db.sorted = false;
    db.sortOnce();
}

// An SDL window with the renderer application set up on it (vsync off) over the benchmark's
// console RAM; `failure` says why `open` failed.
struct BenchWindow {
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(0x800000);
    std::uint32_t mi = 0;
    std::uint32_t vi[14] = {};
    SDL_Window* window = nullptr;
    std::unique_ptr<QX64::Application> app;
    std::string failure;

    // `configure` changes the application's settings before its set-up.
    bool open(const char* title, int width, int height, const std::function<void(QX64::Application&)>& configure = {}) {
        // SDL's video stays up for the whole run: bringing it up again for each benchmark now and
        // then fails to reach the X server.
        static const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!video) {
            failure = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        if (window == nullptr) {
            failure = std::string("no window: ") + SDL_GetError();
            return false;
        }
        app = makeBenchApplication(window, ram, mi, vi);
        if (configure) configure(*app);
        if (const auto result = app->setup(0); result != QX64::Application::SetupResult::Success) {
            failure = "the application did not set up (" + std::to_string(int(result)) + ")";
            return false;
        }
        app->swapChain->setVsyncEnabled(false);
        return true;
    }
    // The VI of an NTSC picture `width` pixels wide whose origin (its second line, as games set
    // it) is `origin`; blank until vi[0] gives it a pixel format.
    void showNTSC(std::uint32_t origin, std::uint32_t width) {
        vi[1] = origin;
        vi[2] = width;
        vi[6] = 525;
        vi[9] = (108u << 16) | 748u;
        vi[10] = (37u << 16) | 511u;
        vi[12] = 512;
        vi[13] = 1024;
    }
    // The display list at `list` walked as a graphics task of the microcode at `text` and `data`.
    void sendList(std::uint32_t list, std::uint32_t text, std::uint32_t data) {
        app->state->rsp->reset();
        app->interpreter->loadUCodeGBI(text, data, true);
        app->processDisplayLists(ram.data(), list, 0, true);
    }
    ~BenchWindow() {
        if (app) app->end();
        app.reset();
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};
