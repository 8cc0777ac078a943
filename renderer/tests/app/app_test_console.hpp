#pragma once
// A console for the application tests: console RAM, the MI interrupt word and the VI registers
// the application reads, and a configuration that touches no file.
#include <cstdint>
#include <vector>

#include "qx64/app/application.hpp"

namespace qx64apptest {

struct Console {
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(0x800000);
    std::uint32_t mi = 0;
    std::uint32_t vi[14] = {};
    QX64::Application::Core core() {
        QX64::Application::Core c;
        c.rdram = ram.data();
        c.rdramSize = ram.size();
        c.miInterrupt = &mi;
        c.checkInterrupts = [](QX64::State*) {};
        for (int i = 0; i < 14; ++i) c.viRegisters[i] = &vi[i];
        return c;
    }
};

inline QX64::ApplicationConfiguration noFile() {
    QX64::ApplicationConfiguration config;
    config.detectDataPath = false;
    config.useConfigurationFile = false;
    return config;
}

}  // namespace qx64apptest
