#pragma once
// Records of the generated code tables: code sections, their function entries, the patch
// section and its exports. Field order and widths are fixed: the generator and mods rely on them.

#include <cstddef>
#include <cstdint>

#include "tarvo/cpu_context.hpp"

namespace tarvo {

using TranslatedFunc = void (*)(std::uint8_t* rdram, cpu_context* ctx);
using TranslatedFuncEx = void (*)(std::uint8_t* rdram, cpu_context* ctx, std::uint64_t mod_index);

struct translated_func_entry {
    TranslatedFunc func;
    std::uint32_t offset;  // from the section start
    std::uint32_t size;    // MIPS bytes; 0 = runtime-supplied routine
};

// Relocation record of a section (this game has none; mods read them).
struct relocation_entry {
    std::uint32_t offset;                 // of the instruction, from the section start
    std::uint32_t target_section_offset;  // of the target, from its section's start
    std::uint16_t target_section;
    std::uint8_t type;                    // MIPS relocation type (R_MIPS_HI16 = 5, R_MIPS_LO16 = 6, R_MIPS_26 = 4)
};

struct code_section_entry {
    std::uint32_t rom;
    std::uint32_t ram;
    std::uint32_t size;
    translated_func_entry* functions;
    std::uint64_t function_count;
    const relocation_entry* relocations;
    std::uint64_t relocation_count;
    std::uint64_t index;
};

using patch_section_entry = code_section_entry;

struct patch_export_entry {
    const char* name;  // null ends the list
    std::uint32_t ram;
};

struct manual_patch_symbol {
    std::uint32_t ram;
    TranslatedFunc func;  // null ends the list
};

struct section_table_info {
    code_section_entry* code_sections;
    std::size_t num_code_sections;
    std::size_t total_num_sections;
};

struct overlay_index_table {
    const std::int32_t* table;
    std::size_t len;
};

struct patched_function_ref {
    std::uint64_t patch_section;
    std::uint64_t function;
};

}  // namespace tarvo
