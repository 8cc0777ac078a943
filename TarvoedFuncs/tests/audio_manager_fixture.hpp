#pragma once
// Fixture for the audio manager and the sound layers above it: a console RAM image, the
// function tables (for routines reached by console address), a bump allocator in place of the
// sound code's zoned allocation, and a cartridge image behind the PI DMA entry.

#include <cstdint>
#include <map>
#include <vector>

#include "audio_fixture.hpp"

namespace audio_mgr_test {

using namespace audio_test;

struct Alloc {
    std::uint32_t zone, size, addr;
};
struct Dma {
    std::uint32_t io, priority, direction, cart, ram, size, queue;
};

struct MgrTest : AudioTest {
    Doubles d;
    std::uint32_t heap_next = 0x80300000u;
    int allocs_left = 1 << 30;  // allocations that succeed before one returns 0
    std::vector<Alloc> allocs;
    std::vector<std::uint32_t> freed;  // blocks given back (pool blocks and plain blocks)
    std::map<std::uint32_t, std::uint8_t> rom;  // cartridge bytes by address
    std::vector<Dma> dmas;
    bool rom_backed = false;

    MgrTest() {
        tarvo::overlays::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);  // section 1
        TARVO_REPLACE(d, func_800B20CC, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t zone = reg_u32(c, a0), size = reg_u32(c, a1);
            std::uint32_t addr = 0;
            if (allocs_left-- > 0) {
                addr = heap_next;
                heap_next += (size + 15u) & ~15u;
            }
            allocs.push_back({zone, size, addr});
            set_ret(c, addr);
        });
        TARVO_REPLACE(d, func_800B22E4, [this](std::uint8_t*, cpu_context* c) { freed.push_back(reg_u32(c, a1)); });
        TARVO_REPLACE(d, func_800B2248, [this](std::uint8_t*, cpu_context* c) { freed.push_back(reg_u32(c, a0)); });
        TARVO_REPLACE(d, func_800B1DF0);
    }

    // Routes PI DMA requests to the cartridge bytes in `rom` (unset bytes read as 0).
    void back_dma_with_rom() {
        rom_backed = true;
        TARVO_REPLACE(d, osPiStartDma_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t sp_now = reg_u32(c, sp);
            Dma x{reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, sp_now + 0x10),
                  load_u32(r, sp_now + 0x14), load_u32(r, sp_now + 0x18)};
            dmas.push_back(x);
            for (std::uint32_t i = 0; i < x.size; ++i) {
                const auto it = rom.find(x.cart + i);
                store_u8(r, x.ram + i, it == rom.end() ? 0 : it->second);
            }
        });
        TARVO_REPLACE(d, osRecvMesg_tarvo);
        TARVO_REPLACE(d, os_noop_entry);
    }
    void rom_words(std::uint32_t at, const std::vector<std::uint32_t>& words) {
        for (std::size_t i = 0; i < words.size(); ++i)
            for (int b = 0; b < 4; ++b)
                rom[at + 4 * static_cast<std::uint32_t>(i) + b] = static_cast<std::uint8_t>(words[i] >> (24 - 8 * b));
    }
    void rom_bytes(std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) rom[at + static_cast<std::uint32_t>(i)] = bytes[i];
    }
};

}  // namespace audio_mgr_test
