#pragma once
// Code sections, their placement in console RAM, the function lookup by console address,
// the patch section and the registries the mod system reads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "tarvo/flat_map.hpp"
#include "tarvo/sections.hpp"

namespace tarvo {

namespace detail {
// The function lookup's table, null until the section state exists. Read inline by every jump
// through a register; changed only through the overlay routines below.
extern const FlatU32Map<TranslatedFunc>* function_lookup;
// Keys away from their home slot, and misses (which end the process).
TranslatedFunc find_function_slow(std::uint32_t vram);
}  // namespace detail

// Returns the translated function at a console address. A miss prints
// "Failed to find function at 0x%08X\n" and ends the process with status 1.
[[gnu::always_inline]] inline TranslatedFunc find_function_at_vram(std::uint32_t vram) {
    if (const FlatU32Map<TranslatedFunc>* map = detail::function_lookup) [[likely]] {
        if (TranslatedFunc f = map->find_at_home(vram)) [[likely]]
            return f;
    }
    return detail::find_function_slow(vram);
}

// Fatal reports of translated code; neither returns.
[[noreturn]] void report_switch_out_of_bounds(const char* func_name, std::uint32_t jr_vram, std::uint32_t jtbl_vram);
[[noreturn]] void report_break_instruction(std::uint32_t vram);

// Base exports that mod code imports by name. A repeated name keeps its first function.
void register_base_export(const std::string& name, TranslatedFunc func);
void register_base_export_ex(const std::string& name, TranslatedFuncEx func);

// The section address table: one console address per section number; exists after prepare_sections.
std::int32_t* section_addresses();
std::size_t section_address_count();

namespace overlays {

struct loaded_section {
    std::uint32_t loaded_ram;
    std::size_t section_index;  // position in the sorted code-section array
};

// Registration, before the runtime starts.
void register_overlays(const section_table_info& sections, const overlay_index_table& overlays);
void register_patch_sections(const std::uint8_t* patch_data, std::size_t patch_data_size,
                             patch_section_entry* sections, std::size_t count);
void register_patch_exports(const patch_export_entry* exports);
void register_base_event_names(const char* const* names);
void register_manual_patch_symbols(const manual_patch_symbol* symbols);

// Placement.
void prepare_sections();
void load_overlay_section(std::uint32_t rom, std::uint32_t ram, std::uint32_t size);
void unload_overlay_range(std::uint32_t ram, std::uint32_t size);
void load_patch_data(std::uint8_t* rdram, std::uint32_t vram);

// Queries for the mod system. A "position" indexes the sorted code-section array or the
// patch-section array.
TranslatedFunc get_base_export(const std::string& name);
TranslatedFuncEx get_base_export_ex(const std::string& name);
std::uint64_t find_base_event(const std::string& name);
std::size_t base_event_count();
const std::unordered_map<std::uint32_t, std::uint16_t>& get_code_sections_by_rom();
const std::unordered_map<std::uint32_t, std::uint16_t>& get_patch_sections_by_rom();
std::uint32_t get_code_section_ram(std::size_t position);
std::pair<const relocation_entry*, std::size_t> get_code_section_relocs(std::size_t position);
bool get_section_function(std::size_t position, std::uint32_t offset, translated_func_entry* out);
TranslatedFunc get_section_func_ptr(std::size_t position, std::uint32_t offset);
TranslatedFunc find_section_function(std::uint32_t rom, std::uint32_t vram);
void add_loaded_function(std::uint32_t vram, TranslatedFunc func);
std::unordered_map<TranslatedFunc, patched_function_ref> get_patched_base_functions();
std::int64_t get_patch_section_ram(std::size_t position);
std::int64_t get_patch_section_rom(std::size_t position);
const translated_func_entry* get_patch_func_entry(std::size_t position, std::uint64_t function);
bool find_patch_func_entry(std::size_t position, std::uint32_t offset, translated_func_entry* out);
std::pair<const relocation_entry*, std::size_t> get_patch_section_relocs(std::size_t position);
std::span<const std::uint8_t> get_patch_data();

// Inspection, for tests and diagnostics.
std::span<const loaded_section> loaded_sections();
std::span<const code_section_entry> code_sections();
std::size_t lookup_size();

// Forgets every registration and placement (tests only: the program registers once).
void reset_for_tests();

}  // namespace overlays
}  // namespace tarvo
