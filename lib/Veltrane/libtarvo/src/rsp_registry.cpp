// The RSP microcode registry: DMEM, the vector unit's tables, the microcode lookup and the
// callback slots of the OS layer.
#include "tarvo/rsp_registry.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tarvo/rdram.hpp"

namespace tarvo {

namespace rsp {
alignas(16) std::uint8_t dmem[dmem_size] = {};
std::uint16_t reciprocal_table[512] = {};
std::uint16_t inverse_sqrt_table[512] = {};
}  // namespace rsp

namespace {
std::atomic<RspUcodeLookup> g_lookup{nullptr};
}

void set_rsp_microcode_lookup(RspUcodeLookup lookup) { g_lookup.store(lookup, std::memory_order_release); }

void boot_init_hook(std::uint8_t*, cpu_context*) {}

}  // namespace tarvo

namespace ostrel {
namespace {
// Set once at start-up, before the threads that call them exist.
RspCallbacks g_rsp_callbacks;
std::atomic<bool> g_dp_event_skip{false};

// The smallest x >= 0x20001 with a * x * x >= 2^44 (all products fit in 64 bits).
std::uint64_t inverse_sqrt_root(std::uint64_t a) {
    constexpr std::uint64_t limit = 1ull << 44;
    auto enough = [a](std::uint64_t x) { return a * x * x >= limit; };
    std::uint64_t x = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(limit) / static_cast<double>(a)));
    if (x < 0x20001) x = 0x20001;
    while (!enough(x)) ++x;
    while (x > 0x20001 && enough(x - 1)) --x;
    return x;
}
}  // namespace

void set_rsp_callbacks(const RspCallbacks& callbacks) { g_rsp_callbacks = callbacks; }

void call_rsp_init_callback() {
    if (g_rsp_callbacks.init != nullptr) g_rsp_callbacks.init();
}

bool run_rsp_task_callback(std::uint8_t* rdram, const tarvo::OSTask* task) {
    if (g_rsp_callbacks.run_task == nullptr) return false;
    return g_rsp_callbacks.run_task(rdram, task);
}

void rsp_init() {
    using tarvo::rsp::inverse_sqrt_table;
    using tarvo::rsp::reciprocal_table;
    reciprocal_table[0] = 0xFFFF;
    for (std::uint32_t k = 1; k < 512; ++k) {
        const std::uint32_t q = static_cast<std::uint32_t>((1ull << 34) / (512 + k));
        reciprocal_table[k] = static_cast<std::uint16_t>((q + 1u) >> 8);
    }
    for (std::uint32_t i = 0; i < 512; ++i) {
        const std::uint64_t a = (i | 0x200u) >> (i & 1u);
        inverse_sqrt_table[i] = static_cast<std::uint16_t>((inverse_sqrt_root(a) - 1) >> 1);
    }
}

bool rsp_run_task(std::uint8_t* rdram, const tarvo::OSTask* task) {
    const tarvo::RspUcodeLookup lookup = tarvo::g_lookup.load(std::memory_order_acquire);
    const tarvo::RspUcodeFunc ucode = lookup != nullptr ? lookup(task) : nullptr;
    if (ucode == nullptr) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task->type);
        return false;
    }
    // The task record, word for word, at the top of DMEM.
    std::memcpy(tarvo::rsp::dmem + 0xFC0, task, sizeof(tarvo::OSTask));
    // The microcode data: physical address, 8-byte aligned, inside the first 16 MiB of the
    // image. Both sides keep words in host order, so the byte-lane copy is a word copy.
    const std::uint32_t source = task->ucode_data & 0xFFFFF8u;
    for (std::uint32_t i = 0; i < 0xF80; ++i)
        tarvo::rsp::dmem[i ^ 3u] = rdram[(source + i) ^ 3u];
    const std::uint32_t exit_reason = ucode(rdram, task->ucode);
    if (exit_reason != 1) {
        std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task->type,
                     static_cast<int>(exit_reason));
        return false;
    }
    return true;
}

bool take_dp_event_skip() { return g_dp_event_skip.exchange(false); }
void set_dp_event_skip() { g_dp_event_skip.store(true); }

void sp_task_start_hook(std::uint8_t*, std::uint32_t) {}

}  // namespace ostrel
