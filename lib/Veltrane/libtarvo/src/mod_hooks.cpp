/*
 * Keeps the mod callbacks attached to hook slots and events and runs them when translated code
 * reaches one. Setup sizes the tables, adds callbacks and then sorts them by mod order; run_hook
 * and tarvo_trigger_event later look up the index and call the list. Both put the registers back
 * after each callback, so what a callback changes in them reaches neither the next callback nor
 * the hooked code. run_hook also keeps its saved registers on a per-thread stack, from which the
 * exported return getters read.
 */
#include "tarvo/mod_hooks.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "ostrel/error.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/overlays.hpp"

namespace tarvo::mods {
namespace {

std::vector<HookSlot>& slots() {
    static std::vector<HookSlot> table;
    return table;
}
std::vector<std::vector<ModCallbackEntry>>& events() {
    static std::vector<std::vector<ModCallbackEntry>> table;
    return table;
}

// The calling thread's saved register files; the bottom entry is all zeros so that a return
// getter called outside any hook reads 0.
std::vector<cpu_context>& return_contexts() {
    // The stack starts with one element, so back() in saved is valid on a thread that has run no
    // hook yet.
    thread_local std::vector<cpu_context> stack(1, cpu_context{});
    return stack;
}

// For mods at positions 0, 1 and 2, ascending runs 0, 1, 2 and descending runs 2, 1, 0. Callbacks
// with equal positions have no set order between them.
void sort_by_order(std::vector<ModCallbackEntry>& list, const ModContext& context, bool descending) {
    auto key = [&](const ModCallbackEntry& e) { return context.get_mod_order_position(e.mod_index); };
    if (descending)
        std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return key(a) > key(b); });
    else
        std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

const cpu_context& saved() { return return_contexts().back(); }

// Repeats bit 31 through the upper half: 0x80000000 becomes 0xFFFFFFFF80000000.
std::int64_t sext32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The getters read the saved registers because the callback may have overwritten the live ones by
// the time it asks.
void get_return_s32(std::uint8_t*, cpu_context* ctx) { ctx->r[2] = sext32(saved().r[2]); }
// Keeps the low 16 bits: a saved 0xFFFF reads as -1 here and as 65535 in get_return_u16.
void get_return_s16(std::uint8_t*, cpu_context* ctx) { ctx->r[2] = static_cast<std::int16_t>(saved().r[2]); }
void get_return_u16(std::uint8_t*, cpu_context* ctx) { ctx->r[2] = static_cast<std::uint16_t>(saved().r[2]); }
void get_return_s8(std::uint8_t*, cpu_context* ctx) { ctx->r[2] = static_cast<std::int8_t>(saved().r[2]); }
void get_return_u8(std::uint8_t*, cpu_context* ctx) { ctx->r[2] = static_cast<std::uint8_t>(saved().r[2]); }
// The value is passed on as two 32-bit halves, each sign-extended, so signed and unsigned share
// this getter.
void get_return_64(std::uint8_t*, cpu_context* ctx) {
    ctx->r[2] = sext32(saved().r[2]);
    ctx->r[3] = sext32(saved().r[3]);
}
void get_return_float(std::uint8_t*, cpu_context* ctx) { ctx->f[0].u32 = saved().f[0].u32; }
void get_return_double(std::uint8_t*, cpu_context* ctx) {
    // Copies both registers, so the value arrives whether it sits in f[0] alone or is split over
    // the two.
    ctx->f[0] = saved().f[0];
    ctx->f[1] = saved().f[1];
}

}  // namespace

// Has to come before the two setters below: at() throws std::out_of_range for a slot not yet
// counted.
void set_hook_slot_count(std::uint64_t count) { slots().resize(count); }
void set_hook_slot_at_return(std::uint64_t slot, std::uint8_t at_return) { slots().at(slot).at_return = at_return; }
void add_hook_callback(std::uint64_t slot, std::uint64_t mod_index, TranslatedFunc func) {
    slots().at(slot).callbacks.push_back({mod_index, func});
}
// Return hooks run in reverse mod order, so mods nest: the first to run at entry is the last at
// return. at_return has to be set before this sort, which reads it.
void sort_hook_callbacks(const ModContext& context) {
    for (HookSlot& s : slots()) sort_by_order(s.callbacks, context, s.at_return != 0);
}
void clear_hook_slots() { slots().clear(); }
void set_event_count(std::uint64_t count) { events().resize(count); }
void add_event_callback(std::uint64_t event_index, std::uint64_t mod_index, TranslatedFunc func) {
    events().at(event_index).push_back({mod_index, func});
}
void sort_event_callbacks(const ModContext& context) {
    for (auto& e : events()) sort_by_order(e, context, false);
}
void clear_event_callbacks() { events().clear(); }

std::size_t hook_slot_count() { return slots().size(); }
std::size_t event_count() { return events().size(); }
const HookSlot& hook_slot(std::uint64_t slot) { return slots().at(slot); }
// Counts the zero entry too: 1 outside hooks, 2 inside one, 3 inside a hook nested in it.
std::size_t hook_return_depth() { return return_contexts().size(); }

void register_hook_exports() {
    register_base_export("tarvohook_get_return_s32", &get_return_s32);
    // Unsigned and pointer results are sign-extended from 32 bits just like signed ones, so one
    // getter serves three names.
    register_base_export("tarvohook_get_return_u32", &get_return_s32);
    register_base_export("tarvohook_get_return_ptr", &get_return_s32);
    register_base_export("tarvohook_get_return_s16", &get_return_s16);
    register_base_export("tarvohook_get_return_u16", &get_return_u16);
    register_base_export("tarvohook_get_return_s8", &get_return_s8);
    register_base_export("tarvohook_get_return_u8", &get_return_u8);
    register_base_export("tarvohook_get_return_s64", &get_return_64);
    register_base_export("tarvohook_get_return_u64", &get_return_64);
    register_base_export("tarvohook_get_return_float", &get_return_float);
    register_base_export("tarvohook_get_return_double", &get_return_double);
}

}  // namespace tarvo::mods

void run_hook(std::uint8_t* rdram, tarvo::cpu_context* ctx, std::uint64_t slot) {
    auto& table = tarvo::mods::slots();
    if (slot >= table.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n",
                    static_cast<std::size_t>(slot), table.size());
        ostrel::report_error("Encountered an error with loaded mods: hook slot out of bounds");
        OSTREL_EXIT_WITH_STATUS(__FILE__, 1);
    }
    const auto& callbacks = table[slot].callbacks;
    // A slot without callbacks returns before the register file is copied.
    if (callbacks.empty()) return;
    auto& stack = tarvo::mods::return_contexts();
    stack.push_back(*ctx);
    // The stack may grow while a callback runs a nested hook, so index rather than hold a reference.
    const std::size_t depth = stack.size() - 1;
    for (const auto& entry : callbacks) {
        entry.func(rdram, ctx);
        // Undoes register changes before the next callback and, after the last one, for the hooked
        // code. Writes to rdram stay.
        std::memcpy(static_cast<void*>(ctx), &stack[depth], sizeof(tarvo::cpu_context));
    }
    // Without this, getters would go on reading this hook's registers after it has ended.
    stack.pop_back();
}

void tarvo_trigger_event(std::uint8_t* rdram, tarvo::cpu_context* ctx, std::uint32_t event_index) {
    auto& table = tarvo::mods::events();
    if (event_index >= table.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index, table.size());
        ostrel::report_error("Encountered an error with loaded mods: event index out of bounds");
        OSTREL_EXIT_WITH_STATUS(__FILE__, 1);
    }
    // A local copy, not an entry on the return stack: a getter called from an event callback reads
    // the enclosing hook's registers, or 0 if there is no hook.
    const tarvo::cpu_context copy = *ctx;
    for (const auto& entry : table[event_index]) {
        entry.func(rdram, ctx);
        std::memcpy(static_cast<void*>(ctx), &copy, sizeof(tarvo::cpu_context));
    }
}
