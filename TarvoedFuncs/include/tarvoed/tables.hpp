#pragma once
// The generated code tables of the game and the patch section, ready for registration.

#include <cstdint>
#include <span>

#include "tarvo/sections.hpp"

namespace tarvoed {

// The code-section table: 3 code sections, 3 sections in all. The array is writable
// (the runtime sorts it in place).
tarvo::section_table_info section_table();
// The overlay index table (this game's holds the single value -1).
tarvo::overlay_index_table overlay_table();

// The hand-written patch code: its bytes in cartridge order, its one section and its exports.
std::span<const std::uint8_t> patch_data();
std::span<tarvo::patch_section_entry> patch_sections();
const tarvo::patch_export_entry* patch_exports();

// Name of every table entry by console address (translated and runtime-supplied), for
// diagnostics and tests.
struct FunctionName {
    std::uint32_t vram;
    const char* name;
    bool runtime_supplied;
};
std::span<const FunctionName> function_names();

// Registers all of the above with the runtime (sections, overlays, patch sections and exports,
// an empty base-event list and an empty manual-patch list).
void register_code_tables();

}  // namespace tarvoed
