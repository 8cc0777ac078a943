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
    // The VI shows the 16-bit framebuffer at `address`, `width` pixels a line, as an NTSC
    // console's 320 x 240 picture (no gamma, no dither).
    void showFramebuffer16(std::uint32_t address, std::uint32_t width) {
        vi[0] = 2;
        vi[1] = address;
        vi[2] = width;
        vi[6] = 525;
        vi[9] = (108u << 16) | 748u;
        vi[10] = (37u << 16) | 511u;
        vi[12] = 512;
        vi[13] = 1024;
    }
};

inline QX64::ApplicationConfiguration noFile() {
    QX64::ApplicationConfiguration config;
    config.detectDataPath = false;
    config.useConfigurationFile = false;
    return config;
}

}  // namespace qx64apptest
