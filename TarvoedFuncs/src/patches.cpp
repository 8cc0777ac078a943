// The patch section: hand-written MIPS code placed at 0x80801000, with its native twin,
// and the registration of all code tables.
#include "tarvoed/tables.hpp"

#include <cstdio>

#include "tarvo/kit.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvoed/funcs.hpp"
#include "tarvoed/placeholder.hpp"

using namespace tarvo::kit;

// jr ra; addiu v0, zero, 1 — reports the patch-code version.
TARVO_FUNC(mp_patches_version) { set_ret(ctx, 1); }

namespace tarvoed {
namespace {
// Big-endian MIPS words 0x03E00008 (jr ra) and 0x24020001 (addiu v0, zero, 1).
const std::uint8_t patch_bytes[] = {0x03, 0xE0, 0x00, 0x08, 0x24, 0x02, 0x00, 0x01};
tarvo::translated_func_entry patch_functions[] = {{mp_patches_version, 0x0, 0x8}};
tarvo::patch_section_entry patch_section_table[] = {
    {0x0, 0x80801000u, 0x8, patch_functions, 1, nullptr, 0, 0},
};
const tarvo::patch_export_entry patch_export_list[] = {
    {"mp_patches_version", 0x80801000u},
    {nullptr, 0},
};
const std::int32_t overlay_indices[] = {-1};
const char* const base_event_names[] = {nullptr};
const tarvo::manual_patch_symbol manual_patch_symbols[] = {{0, nullptr}};
}  // namespace

tarvo::overlay_index_table overlay_table() { return {overlay_indices, 1}; }
std::span<const std::uint8_t> patch_data() { return patch_bytes; }
std::span<tarvo::patch_section_entry> patch_sections() { return patch_section_table; }
const tarvo::patch_export_entry* patch_exports() { return patch_export_list; }

void register_code_tables() {
    tarvo::overlays::register_overlays(section_table(), overlay_table());
    tarvo::overlays::register_patch_sections(patch_bytes, sizeof(patch_bytes), patch_section_table, 1);
    tarvo::overlays::register_patch_exports(patch_export_list);
    tarvo::overlays::register_base_event_names(base_event_names);
    tarvo::overlays::register_manual_patch_symbols(manual_patch_symbols);
}

void placeholder_reached(const char* name) {
    std::fprintf(stderr, "translated function %s is not built yet\n", name);
    tarvo::platform::exit_immediately(1);
}

void runtime_placeholder_reached(const char* name) {
    std::fprintf(stderr, "runtime routine %s is not built yet\n", name);
    tarvo::platform::exit_immediately(1);
}

}  // namespace tarvoed
