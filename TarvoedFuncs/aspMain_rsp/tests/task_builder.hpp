#pragma once
// Building audio tasks: synthetic microcode data (constants, dispatch table, tables),
// command-list builders, a task runner that fills DMEM the way the runtime does, and
// DMEM/console-RAM accessors in console byte order. Used by the tests and the benchmark.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aspmain/aspmain.hpp"
#include "aspmain/dmem.hpp"
#include "tarvo/rdram.hpp"

namespace asp_test {

// The opcode numbering of the synthetic dispatch table (the game's own lives in its data).
enum Op : std::uint8_t {
    op_noop = 0, op_adpcm = 1, op_clear = 2, op_envmix = 3, op_load = 4, op_resample = 5, op_save = 6,
    op_segment = 7, op_setbuff = 8, op_setvol = 9, op_move = 10, op_codebook = 11, op_mix = 12,
    op_interleave = 13, op_pole = 14, op_setloop = 15,
};
inline constexpr std::uint16_t handler_targets[16] = {
    0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0,
    0x12EC, 0x1328, 0x140C, 0x1294, 0x1E24, 0x138C, 0x170C, 0x144C,
};

// Constants of the synthetic microcode data.
inline constexpr std::int16_t const_vector[8] = {0, 1, 2, -1, 0x20, 0x800, 0x7FFF, 0x4000};
inline constexpr std::uint16_t adpcm_table[8] = {0xF000, 0x0F00, 0x00F0, 0x000F, 0x0001, 0x0010, 0x0100, 0x1000};
inline constexpr std::uint16_t resample_lanes[8] = {0, 2, 4, 6, 8, 10, 12, 14};
inline constexpr std::uint16_t resample_step = 16;
inline constexpr std::uint16_t envmix_weights[8] = {0, 0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000};
inline constexpr std::int16_t mix_k = 0x7FFF;

// Synthetic interpolation table row r, coefficient k.
inline std::int16_t resample_coef(int r, int k) {
    static const std::int16_t base[4] = {0x0C39, 0x66AD, 0x0D46, -0x0180};
    return static_cast<std::int16_t>(base[k] + (k == 1 ? -200 * r : k == 2 ? 190 * r : (k == 0 ? -15 * r : 5 * r)));
}

// 0xF80 bytes of microcode data in console byte order.
struct MicrocodeData {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0xF80, 0);

    void u16(std::uint32_t a, std::uint16_t v) {
        bytes[a] = static_cast<std::uint8_t>(v >> 8);
        bytes[a + 1] = static_cast<std::uint8_t>(v);
    }
    MicrocodeData() {
        for (int i = 0; i < 8; ++i) u16(2 * i, static_cast<std::uint16_t>(const_vector[i]));
        for (int n = 0; n < 16; ++n) u16(0x010 + 2 * n, handler_targets[n]);
        for (int i = 0; i < 8; ++i) u16(0x030 + 2 * i, adpcm_table[i]);
        for (int i = 0; i < 8; ++i) u16(0x040 + 2 * i, resample_lanes[i]);
        u16(0x050, resample_step);
        for (int i = 0; i < 8; ++i) u16(0x0B0 + 2 * i, envmix_weights[i]);
        for (int r = 0; r < 64; ++r)
            for (int k = 0; k < 4; ++k) u16(0x0C0 + 8 * r + 2 * k, static_cast<std::uint16_t>(resample_coef(r, k)));
    }
};

struct Command {
    std::uint32_t w0, w1;
};
inline Command cmd(std::uint8_t op, std::uint8_t flags, std::uint16_t param, std::uint32_t w1) {
    return {(static_cast<std::uint32_t>(op) << 24) | (static_cast<std::uint32_t>(flags) << 16) | param, w1};
}
inline std::uint32_t halves(std::uint16_t hi, std::uint16_t lo) { return (static_cast<std::uint32_t>(hi) << 16) | lo; }

// Console addresses the tests use.
inline constexpr std::uint32_t ucode_data_addr = 0x80300000;
inline constexpr std::uint32_t task_addr = 0x80301000;
inline constexpr std::uint32_t list_addr = 0x80302000;

// DMEM in console byte order.
inline std::uint8_t* dmem() { return tarvo::rsp::dmem_base(); }
inline std::uint8_t dmem_byte(std::uint32_t a) { return tarvo::rsp::dmem_u8(dmem(), a); }
inline std::int16_t dmem_s16(std::uint32_t a) { return tarvo::rsp::dmem_s16(dmem(), a); }
inline void dmem_put16(std::uint32_t a, std::int32_t v) { tarvo::rsp::dmem_w16(dmem(), a, static_cast<std::uint16_t>(v)); }
inline std::vector<std::uint8_t> dmem_bytes(std::uint32_t a, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = dmem_byte(a + static_cast<std::uint32_t>(i));
    return out;
}
inline std::vector<std::int16_t> dmem_samples(std::uint32_t a, std::size_t n) {
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = dmem_s16(a + 2 * static_cast<std::uint32_t>(i));
    return out;
}

// Console RAM in console byte order.
inline std::int16_t ram_s16(std::uint8_t* rdram, std::uint32_t a) {
    return static_cast<std::int16_t>(tarvo::rdram_read_u16(rdram, a));
}
inline void ram_put16(std::uint8_t* rdram, std::uint32_t a, std::int32_t v) {
    tarvo::rdram_write_u16(rdram, a, static_cast<std::uint16_t>(v));
}
inline std::vector<std::int16_t> ram_samples(std::uint8_t* rdram, std::uint32_t a, std::size_t n) {
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = ram_s16(rdram, a + 2 * static_cast<std::uint32_t>(i));
    return out;
}
inline void ram_put_samples(std::uint8_t* rdram, std::uint32_t a, const std::vector<std::int16_t>& s) {
    for (std::size_t i = 0; i < s.size(); ++i) ram_put16(rdram, a + 2 * static_cast<std::uint32_t>(i), s[i]);
}
inline std::vector<std::uint8_t> ram_bytes(std::uint8_t* rdram, std::uint32_t a, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = tarvo::rdram_read_u8(rdram, a + static_cast<std::uint32_t>(i));
    return out;
}

// Writes the microcode data, the command list and the task record to console RAM.
inline void plant_task(std::uint8_t* rdram, const std::vector<Command>& list, const MicrocodeData& data = {}) {
    tarvo::rdram_copy_in(rdram, ucode_data_addr, data.bytes.data(), data.bytes.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        tarvo::rdram_write_u32(rdram, list_addr + 8 * static_cast<std::uint32_t>(i), list[i].w0);
        tarvo::rdram_write_u32(rdram, list_addr + 8 * static_cast<std::uint32_t>(i) + 4, list[i].w1);
    }
    std::uint32_t task[16] = {};
    task[0] = 2;                          // type: audio
    task[4] = 0x04001080;                 // microcode text (unused)
    task[6] = ucode_data_addr;            // microcode data
    task[12] = list_addr;                 // data pointer
    task[13] = static_cast<std::uint32_t>(8 * list.size());  // data size
    for (int i = 0; i < 16; ++i) tarvo::rdram_write_u32(rdram, task_addr + 4 * i, task[i]);
}

// Fills DMEM as the runtime's task runner does (task record to 0xFC0 word for word, 0xF80
// bytes of microcode data to 0x000) and runs the microcode on the planted task.
inline std::uint32_t run_planted_task(std::uint8_t* rdram) {
    std::uint8_t* d = dmem();
    for (int i = 0; i < 16; ++i) tarvo::rsp::dmem_w32(d, 0xFC0 + 4 * i, tarvo::rdram_read_u32(rdram, task_addr + 4 * i));
    const std::uint32_t src = tarvo::rdram_read_u32(rdram, task_addr + 24) & 0xFFFFF8u;
    // Byte i of console RAM at (src + i) ^ 3 to DMEM (i ^ 3): with src word aligned, word for word.
    std::memcpy(d, rdram + src, 0xF80);
    return aspMain_run(rdram, tarvo::rdram_read_u32(rdram, task_addr + 16));
}

inline std::uint32_t run_task(std::uint8_t* rdram, const std::vector<Command>& list, const MicrocodeData& data = {}) {
    plant_task(rdram, list, data);
    return run_planted_task(rdram);
}

// Clears DMEM (tests that look at leftovers start from a known state).
inline void clear_dmem() {
    for (std::uint32_t i = 0; i < tarvo::rsp::dmem_size; ++i) dmem()[i] = 0;
}

}  // namespace asp_test
