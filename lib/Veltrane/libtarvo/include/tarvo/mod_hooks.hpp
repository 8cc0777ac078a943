#pragma once
// Hook slots and events of loaded mods: the two process-wide tables, their dispatch from
// translated code, and the per-thread stack of register files that return hooks read.
//
// The tables are written only while mods load or unload, when no translated code runs, and
// are read without a lock during play.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvo/cpu_context.hpp"
#include "tarvo/sections.hpp"

namespace tarvo::mods {

class ModContext;

struct ModCallbackEntry {
    std::uint64_t mod_index = 0;
    TranslatedFunc func = nullptr;
};

struct HookSlot {
    std::vector<ModCallbackEntry> callbacks;
    std::uint8_t at_return = 0;
};

// Filling, while loading.
void set_hook_slot_count(std::uint64_t count);
void set_hook_slot_at_return(std::uint64_t slot, std::uint8_t at_return);
void add_hook_callback(std::uint64_t slot, std::uint64_t mod_index, TranslatedFunc func);
// Entry slots run mods earlier in the user's order first; return slots the reverse.
void sort_hook_callbacks(const ModContext& context);
void clear_hook_slots();
void set_event_count(std::uint64_t count);
void add_event_callback(std::uint64_t event_index, std::uint64_t mod_index, TranslatedFunc func);
void sort_event_callbacks(const ModContext& context);
void clear_event_callbacks();

// Inspection (tests, diagnostics).
std::size_t hook_slot_count();
std::size_t event_count();
const HookSlot& hook_slot(std::uint64_t slot);

// Depth of the calling thread's saved register files (1: only the zero copy).
std::size_t hook_return_depth();

// Registers the eleven "tarvohook_get_return_*" base exports.
void register_hook_exports();

}  // namespace tarvo::mods

// Dispatch from translated code. Each callback starts from the caller's registers and nothing
// it does to them survives it. A number out of range ends the process.
void run_hook(std::uint8_t* rdram, tarvo::cpu_context* ctx, std::uint64_t slot);
void tarvo_trigger_event(std::uint8_t* rdram, tarvo::cpu_context* ctx, std::uint32_t event_index);
