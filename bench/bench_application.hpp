// The renderer application as the window benchmarks run it: on an SDL window, over a console-RAM
// buffer and the interrupt and VI words the benchmark owns, without a data folder or a
// configuration file. Set up by the caller.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qx64/app/application.hpp"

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
