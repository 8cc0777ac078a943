// Translated game functions, file 32 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_calls.hpp"

using namespace tarvo::kit;
using tarvoed::calls::callv;

// ---------------------------------------------------------------------------------------
// Status reports and module ids: three 8-byte slots (u16 code, owner byte, word key), the
// slots in use always at the front.

namespace {
constexpr std::uint32_t kStatusTable = 0x800F17C8u, kStatusSlots = 3;
constexpr std::uint32_t kModuleIdCount = 0x800C07B1u, kFatalHook = 0x800C07B4u;
constexpr std::uint32_t kCode = 0x0, kOwner = 0x2, kKey = 0x4;
std::uint32_t slot_at(std::uint32_t i) { return kStatusTable + 8 * i; }
void clear_slot(std::uint8_t* rdram, std::uint32_t s) {
    store_u16(rdram, s + kCode, 0);
    store_u32(rdram, s + kKey, 0);
}
// The in-use slot of a key, or kStatusSlots when there is none.
std::uint32_t find_in_use(const std::uint8_t* rdram, std::uint32_t key) {
    for (std::uint32_t i = 0; i < kStatusSlots && load_u16(rdram, slot_at(i) + kCode) != 0; ++i)
        if (load_u32(rdram, slot_at(i) + kKey) == key) return i;
    return kStatusSlots;
}
// Calls the fatal hook when the game's data sets one, then stops the game for good.
void stop_game(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t hook = load_u32(rdram, kFatalHook);
    if (hook != 0) call_vram(rdram, ctx, hook);
    callv(rdram, ctx, func_80002BB0, {0xFFFFFFFFu});
}
}  // namespace

// v0 = the next module id; the first one (and the first after the counter wraps) clears the
// status table. The id is the counter's value before the step (0, 1, 2, ...), as the id
// allocator's own description gives it; a shorter description elsewhere says "plus one".
TARVO_FUNC(func_80077E90) {
    const std::uint32_t count = load_u8(rdram, kModuleIdCount);
    if (count == 0)
        for (std::uint32_t i = 0; i < kStatusSlots; ++i) clear_slot(rdram, slot_at(i));
    store_u8(rdram, kModuleIdCount, static_cast<std::uint8_t>(count + 1));
    set_ret(ctx, count);
}

// v0 = the code recorded for key a1, 0 when there is none. A slot owned by another module
// than a0 only draws an empty debug report in the game; nothing is called for it here.
TARVO_FUNC(func_80077EEC) {
    const std::uint32_t i = find_in_use(rdram, arg_u32(ctx, 1));
    set_ret(ctx, i < kStatusSlots ? load_u16(rdram, slot_at(i) + kCode) : 0);
}

// v0 = the slot of key a0 or the first free slot; 0 when all three hold other keys.
TARVO_FUNC(func_80077FD4) {
    const std::uint32_t key = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; i < kStatusSlots; ++i) {
        if (load_u16(rdram, slot_at(i) + kCode) == 0) return set_ret(ctx, slot_at(i));
        if (load_u32(rdram, slot_at(i) + kKey) == key) return set_ret(ctx, slot_at(i));
    }
    set_ret(ctx, 0);
}

// Removes the report for key a0 and moves the later ones up.
TARVO_FUNC(func_80078054) {
    const std::uint32_t i = find_in_use(rdram, arg_u32(ctx, 0));
    if (i == kStatusSlots) return;
    clear_slot(rdram, slot_at(i));
    for (std::uint32_t j = i + 1; j < kStatusSlots && load_u16(rdram, slot_at(j) + kCode) != 0; ++j) {
        store_u32(rdram, slot_at(j - 1), load_u32(rdram, slot_at(j)));
        store_u32(rdram, slot_at(j - 1) + kKey, load_u32(rdram, slot_at(j) + kKey));
        clear_slot(rdram, slot_at(j));
    }
}

// Records a report (limit a0, module id a1, key a2, code a3); a code below the limit, or no
// slot left for the key, stops the game. The stack words only feed empty debug reports.
TARVO_FUNC(func_800781BC) {
    const std::uint32_t limit = arg_u32(ctx, 0) & 0xFFFF, id = arg_u32(ctx, 1) & 0xFF, key = arg_u32(ctx, 2);
    const std::uint32_t code = arg_u32(ctx, 3) & 0xFFFF;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t s = callv(rdram, ctx, func_80077FD4, {key});
    if (s == 0) return stop_game(rdram, ctx);
    store_u16(rdram, s + kCode, static_cast<std::uint16_t>(code));
    store_u8(rdram, s + kOwner, static_cast<std::uint8_t>(id));
    store_u32(rdram, s + kKey, key);
    if (code < limit) stop_game(rdram, ctx);
}

// Empty debug report.
TARVO_FUNC(func_80078330) {}
