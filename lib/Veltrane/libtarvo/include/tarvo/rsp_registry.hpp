#pragma once
// The RSP microcode registry: which native microcode runs a non-graphics RSP task, the
// emulated RSP data memory the task runs over, the vector unit's lookup tables, and the
// callback slots through which the runtime hands these services to the console OS layer.

#include <cstdint>

#include "tarvo/cpu_context.hpp"

namespace tarvo {

// The console's 64-byte RSP task record, as it lies in the console RAM image (16 words in
// host order).
struct OSTask {
    std::uint32_t type;  // 1 graphics, 2 audio
    std::uint32_t flags;
    std::uint32_t ucode_boot;
    std::uint32_t ucode_boot_size;
    std::uint32_t ucode;  // microcode text address, passed to the native microcode
    std::uint32_t ucode_size;
    std::uint32_t ucode_data;  // microcode data address (physical, 8-byte aligned)
    std::uint32_t ucode_data_size;
    std::uint32_t dram_stack;
    std::uint32_t dram_stack_size;
    std::uint32_t output_buff;
    std::uint32_t output_buff_size;
    std::uint32_t data_ptr;
    std::uint32_t data_size;
    std::uint32_t yield_data_ptr;
    std::uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);

inline constexpr std::uint32_t task_type_graphics = 1;
inline constexpr std::uint32_t task_type_audio = 2;

// A native microcode: (console RAM image, microcode text address) -> exit reason; 1 is a
// normal end.
using RspUcodeFunc = std::uint32_t (*)(std::uint8_t* rdram, std::uint32_t ucode_address);
// The game program's lookup: the microcode that serves a task, or nullptr.
using RspUcodeLookup = RspUcodeFunc (*)(const OSTask* task);

namespace rsp {
inline constexpr std::uint32_t dmem_size = 0x1000;
// The emulated RSP's data memory. Byte a lies at index (a XOR 3), a halfword at an even a at
// (a XOR 2), a word at a multiple of 4 at a: each aligned word is in host order. Zero at
// start, never cleared; only the SP Task Thread uses it.
alignas(16) extern std::uint8_t dmem[dmem_size];
// The vector unit's reciprocal and inverse-square-root tables, built by ostrel::rsp_init.
extern std::uint16_t reciprocal_table[512];
extern std::uint16_t inverse_sqrt_table[512];
}  // namespace rsp

void set_rsp_microcode_lookup(RspUcodeLookup lookup);

// An empty hook the game's boot code calls right after its console-library initialisation.
void boot_init_hook(std::uint8_t* rdram, cpu_context* ctx);

}  // namespace tarvo

namespace ostrel {

// The OS layer's RSP callbacks: initialisation (once the renderer is up) and running one
// non-graphics task (true when it ran to its normal end).
struct RspCallbacks {
    void (*init)() = nullptr;
    bool (*run_task)(std::uint8_t* rdram, const tarvo::OSTask* task) = nullptr;
};

void set_rsp_callbacks(const RspCallbacks& callbacks);
void call_rsp_init_callback();
// False when no run-task callback is set.
bool run_rsp_task_callback(std::uint8_t* rdram, const tarvo::OSTask* task);

// The runtime's own pair: builds the two tables / runs a task through the microcode lookup.
void rsp_init();
bool rsp_run_task(std::uint8_t* rdram, const tarvo::OSTask* task);

// A one-shot flag read (and cleared) before the DP event of a graphics task is posted; set
// means that event is skipped. Nothing in this program sets it.
bool take_dp_event_skip();
void set_dp_event_skip();

// An empty hook called for every task before it is submitted.
void sp_task_start_hook(std::uint8_t* rdram, std::uint32_t task);

}  // namespace ostrel
