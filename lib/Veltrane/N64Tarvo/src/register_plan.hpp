#pragma once
// Which guest GPRs a generated function keeps in host registers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace N64Tarvo {

struct RegisterPlan {
    // Host register index (into emit::allocatable) of each GPR, or -1 for a GPR kept in the context.
    std::array<std::int8_t, 32> host{};
    // The GPRs that have a host register, in host register order.
    std::vector<std::uint8_t> guests;

    RegisterPlan() { host.fill(-1); }
    bool empty() const { return guests.empty(); }
};

// Picks the most used GPRs of a function (uses inside backward-branch ranges count more) for at
// most `max_registers` host registers. `words` are the function's instruction words as read from
// the image (byte-swapped); `vram` is its console address.
RegisterPlan plan_registers(const std::vector<std::uint32_t>& words, std::uint32_t vram, std::size_t max_registers);

}  // namespace N64Tarvo
