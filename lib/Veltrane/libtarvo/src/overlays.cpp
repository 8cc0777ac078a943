/*
 * Keeps the table that maps console addresses to translated functions, and changes it as overlays
 * are loaded and unloaded. Tables of sections, patches, exports and events arrive through the
 * register functions, then prepare_sections sorts and indexes them and enters the patch functions.
 * After that, load_overlay_section adds the functions of the sections inside a ROM range, and
 * unload_overlay_range takes them out again. Everything is held in one SectionState reached
 * through state(). The order register, prepare, load matters, because loading does a binary search
 * over the table that prepare_sections has sorted.
 */
#include "tarvo/overlays.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "ostrel/error.hpp"
#include "tarvo/flat_map.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"

namespace tarvo {
namespace {

// The section tables are borrowed, so the arrays behind the two pointers must outlive their use
// here, and code_sections must be writable because prepare_sections sorts it in place. Patch bytes
// are copied instead. Code sections carry two numberings that must not be mixed: the position in
// the sorted table, and the entry's own index field, which picks its slot in section_addresses.
struct SectionState {
    code_section_entry* code_sections = nullptr;
    std::size_t num_code_sections = 0;
    std::size_t total_num_sections = 0;
    std::vector<std::int32_t> overlay_indices;

    patch_section_entry* patch_sections = nullptr;
    std::size_t num_patch_sections = 0;
    std::vector<std::uint8_t> patch_data;

    // Both maps lead from a ROM address to a position in the matching section table, not to the
    // index field of the section.
    std::unordered_map<std::uint32_t, std::uint16_t> patch_sections_by_rom;
    std::unordered_map<std::uint32_t, std::uint16_t> code_sections_by_rom;

    // Addressed by the index field of a code section. A slot holds the section's own ram value
    // until it is loaded, its load address while loaded, and 0 when no code section claims the
    // slot.
    std::vector<std::int32_t> section_addresses;
    std::vector<overlays::loaded_section> loaded;

    FlatU32Map<TranslatedFunc> lookup;

    std::unordered_map<std::string, TranslatedFunc> base_exports;
    std::unordered_map<std::string, TranslatedFuncEx> base_exports_ex;
    std::unordered_map<std::string, std::uint64_t> base_events;
    // The number the next base event will get; it runs on across calls to
    // register_base_event_names.
    std::size_t base_event_total = 0;
    std::unordered_map<std::uint32_t, TranslatedFunc> manual_patch_symbols;
};

SectionState& state() {
    static SectionState s;
    // The inline lookup reads the table through a plain pointer (no guard of a function-local
    // static); it is set before any console thread runs.
    static const bool published = (detail::function_lookup = &s.lookup, true);
    (void)published;
    return s;
}

[[noreturn]] void lookup_miss(std::uint32_t vram) {
    std::fprintf(stderr, "Failed to find function at 0x%08X\n", vram);
    platform::exit_immediately(1);
}

}  // namespace

namespace detail {
const FlatU32Map<TranslatedFunc>* function_lookup = nullptr;

// A miss ends the process instead of returning null, so callers can call the result directly.
// Going through state() also sets function_lookup if nothing has done so yet.
TranslatedFunc find_function_slow(std::uint32_t vram) {
    TranslatedFunc f = state().lookup.find(vram);
    if (f == nullptr) [[unlikely]]
        lookup_miss(vram);
    return f;
}
}  // namespace detail

void report_switch_out_of_bounds(const char* func_name, std::uint32_t jr_vram, std::uint32_t jtbl_vram) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func_name, jr_vram, jtbl_vram);
    platform::exit_immediately(1);
}

void report_break_instruction(std::uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    platform::exit_immediately(1);
}

// The first registration of a name wins, because emplace leaves an existing entry alone.
void register_base_export(const std::string& name, TranslatedFunc func) {
    state().base_exports.emplace(name, func);
}

void register_base_export_ex(const std::string& name, TranslatedFuncEx func) {
    state().base_exports_ex.emplace(name, func);
}

// Gives null until prepare_sections has sized the array. Fetch the pointer again after another
// prepare_sections, since resizing the vector may move its storage.
std::int32_t* section_addresses() {
    auto& v = state().section_addresses;
    return v.empty() ? nullptr : v.data();
}

std::size_t section_address_count() { return state().section_addresses.size(); }

namespace overlays {

void register_overlays(const section_table_info& sections, const overlay_index_table& overlays) {
    auto& s = state();
    s.code_sections = sections.code_sections;
    s.num_code_sections = sections.num_code_sections;
    s.total_num_sections = sections.total_num_sections;
    // Only the overlay indices are copied here; the section table itself stays with the caller.
    s.overlay_indices.assign(overlays.table, overlays.table + overlays.len);
}

void register_patch_sections(const std::uint8_t* patch_data, std::size_t patch_data_size,
                             patch_section_entry* sections, std::size_t count) {
    auto& s = state();
    s.patch_data.assign(patch_data, patch_data + patch_data_size);
    s.patch_sections = sections;
    s.num_patch_sections = count;
    // Patch sections are never sorted, so the positions stored here stay those of the registered
    // array. If two sections share a ROM address, the earlier one keeps it.
    for (std::size_t i = 0; i < count; ++i)
        s.patch_sections_by_rom.emplace(sections[i].rom, static_cast<std::uint16_t>(i));
}

// Needs register_patch_sections to have run, since exports are resolved against that table. An
// index from full address to function is built first, so each export costs one hash lookup instead
// of a scan of all sections.
void register_patch_exports(const patch_export_entry* exports) {
    auto& s = state();
    std::unordered_map<std::uint32_t, TranslatedFunc> by_vram;
    for (std::size_t i = 0; i < s.num_patch_sections; ++i) {
        const auto& sec = s.patch_sections[i];
        for (std::size_t j = 0; j < sec.function_count; ++j)
            by_vram.emplace(sec.ram + sec.functions[j].offset, sec.functions[j].func);
    }
    // The export list has no count; an entry with a null name ends it.
    for (const patch_export_entry* e = exports; e->name != nullptr; ++e) {
        auto it = by_vram.find(e->ram);
        if (it == by_vram.end()) {
            // The generated tables never contain such an export; refuse it loudly.
            std::fprintf(stderr, "Patch export %s at 0x%08X names no patch function\n", e->name, e->ram);
            ostrel::exit_with_status("lib/Veltrane/libtarvo/src/overlays", __LINE__, __func__, 1);
        }
        register_base_export(e->name, it->second);
    }
}

// Numbers the names in order and carries on where the last call stopped: after a first list of
// three names (0, 1, 2), the next list starts at 3.
void register_base_event_names(const char* const* names) {
    auto& s = state();
    for (const char* const* n = names; *n != nullptr; ++n) {
        s.base_events.emplace(*n, s.base_event_total);
        ++s.base_event_total;
    }
}

void register_manual_patch_symbols(const manual_patch_symbol* symbols) {
    auto& s = state();
    for (const manual_patch_symbol* m = symbols; m->func != nullptr; ++m) {
        // Two functions for one address would make the lookup in get_section_func_ptr ambiguous,
        // so a duplicate stops the program here. An entry with a null function ends the list.
        if (!s.manual_patch_symbols.emplace(m->ram, m->func).second) {
            std::printf("Duplicate manual patch symbol address: %08X\n", m->ram);
            std::fflush(stdout);
            ostrel::report_error("Duplicate manual patch symbol address (syms.ld)!");
            ostrel::exit_with_status("lib/Veltrane/libtarvo/src/overlays", __LINE__,
                                     "tarvo::overlays::register_manual_patch_symbols", 1);
        }
    }
}

// Turns the registered tables into the state a boot starts from. Code functions are not entered
// here, as they become callable when load_overlay_section places their section; patch functions
// are entered at once at their fixed addresses.
void prepare_sections() {
    auto& s = state();
    // A new boot places every section afresh (a failed boot may have placed some already).
    s.lookup.clear();
    s.loaded.clear();
    s.section_addresses.assign(s.total_num_sections, 0);
    if (s.num_code_sections > 0) {
        // Sorting by ROM address must come before the map below is filled, because it changes the
        // positions that the map, the loaded list and the binary searches all use.
        std::sort(s.code_sections, s.code_sections + s.num_code_sections,
                  [](const code_section_entry& a, const code_section_entry& b) { return a.rom < b.rom; });
    }
    s.code_sections_by_rom.clear();
    for (std::size_t p = 0; p < s.num_code_sections; ++p) {
        const auto& sec = s.code_sections[p];
        // The bounds test keeps an index at or beyond total_num_sections from writing past the
        // array.
        if (sec.index < s.section_addresses.size())
            s.section_addresses[sec.index] = static_cast<std::int32_t>(sec.ram);
        s.code_sections_by_rom[sec.rom] = static_cast<std::uint16_t>(p);
    }
    for (std::size_t i = 0; i < s.num_patch_sections; ++i) {
        const auto& sec = s.patch_sections[i];
        for (std::size_t j = 0; j < sec.function_count; ++j)
            s.lookup.insert_or_assign(sec.ram + sec.functions[j].offset, sec.functions[j].func);
    }
}

// Places the sections that lie wholly inside the ROM range. For rom 0x1000, size 0x300 and ram
// 0x80100000, a section at ROM 0x1100 of size 0x200 ends at 0x1300 and is loaded at 0x80100100,
// while one that ends at 0x1400 is left out.
void load_overlay_section(std::uint32_t rom, std::uint32_t ram, std::uint32_t size) {
    auto& s = state();
    if (s.num_code_sections == 0) return;
    code_section_entry* begin = s.code_sections;
    code_section_entry* end_ptr = s.code_sections + s.num_code_sections;
    const std::uint32_t end = rom + size;
    // The first section that starts at or after rom; one that starts earlier is skipped even if it
    // reaches into the range.
    code_section_entry* first =
        std::lower_bound(begin, end_ptr, rom, [](const code_section_entry& e, std::uint32_t v) { return e.rom < v; });
    // The first section that ends beyond the range, so one ending exactly at the end still counts.
    // The search needs section ends to rise with their starts, which holds when sections do not
    // overlap.
    code_section_entry* last = std::upper_bound(
        begin, end_ptr, end, [](std::uint32_t v, const code_section_entry& e) { return static_cast<std::uint32_t>(e.rom + e.size) > v; });
    // Comparing with < also covers the case where one section spans the whole range and last falls
    // before first; nothing is loaded then.
    for (code_section_entry* sec = first; sec < last; ++sec) {
        const std::uint32_t load_addr = sec->rom - rom + ram;
        for (std::size_t j = 0; j < sec->function_count; ++j)
            s.lookup.insert_or_assign(load_addr + sec->functions[j].offset, sec->functions[j].func);
        s.loaded.push_back({load_addr, static_cast<std::size_t>(sec - begin)});
        if (sec->index < s.section_addresses.size())
            s.section_addresses[sec->index] = static_cast<std::int32_t>(load_addr);
    }
}

// Undoes load_overlay_section for the loaded sections that the range touches. A section must be
// covered completely: its functions are dropped as a group, so a partial unload ends the process.
void unload_overlay_range(std::uint32_t ram, std::uint32_t size) {
    auto& s = state();
    const std::uint32_t end = ram + size;
    for (auto it = s.loaded.begin(); it != s.loaded.end();) {
        const code_section_entry& sec = s.code_sections[it->section_index];
        const std::uint32_t a = it->loaded_ram;
        const std::uint32_t sec_end = a + sec.size;
        if (ram >= sec_end || end < a) {
            ++it;
            continue;
        }
        if (static_cast<std::int32_t>(a) < static_cast<std::int32_t>(ram) || sec_end > end) {
            std::fprintf(stderr,
                         "Cannot partially unload section\n  rom: 0x%08X size: 0x%08X loaded_addr: 0x%08X\n"
                         "  unloaded_ram: 0x%08X unloaded_size : 0x%08X\n",
                         sec.rom, sec.size, a, ram, size);
            platform::exit_immediately(1);
        }
        for (std::size_t j = 0; j < sec.function_count; ++j) s.lookup.erase(a + sec.functions[j].offset);
        // The slot goes back to the section's own ram value, as prepare_sections set it.
        if (sec.index < s.section_addresses.size())
            s.section_addresses[sec.index] = static_cast<std::int32_t>(sec.ram);
        // erase returns the following element, so the iterator must not be advanced as well.
        it = s.loaded.erase(it);
    }
}

void load_patch_data(std::uint8_t* rdram, std::uint32_t vram) {
    const auto& data = state().patch_data;
    rdram_copy_in(rdram, vram, data.data(), data.size());
}

TranslatedFunc get_base_export(const std::string& name) {
    auto& m = state().base_exports;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

TranslatedFuncEx get_base_export_ex(const std::string& name) {
    auto& m = state().base_exports_ex;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

// A miss gives all ones instead of 0, because 0 is the number of the first event.
std::uint64_t find_base_event(const std::string& name) {
    auto& m = state().base_events;
    auto it = m.find(name);
    return it == m.end() ? ~0ull : it->second;
}

std::size_t base_event_count() { return state().base_events.size(); }

const std::unordered_map<std::uint32_t, std::uint16_t>& get_code_sections_by_rom() {
    return state().code_sections_by_rom;
}

const std::unordered_map<std::uint32_t, std::uint16_t>& get_patch_sections_by_rom() {
    return state().patch_sections_by_rom;
}

// The position must be below the number of registered code sections.
std::uint32_t get_code_section_ram(std::size_t position) { return state().code_sections[position].ram; }

std::pair<const relocation_entry*, std::size_t> get_code_section_relocs(std::size_t position) {
    auto& s = state();
    if (position >= s.num_code_sections) return {nullptr, 0};
    return {s.code_sections[position].relocations, s.code_sections[position].relocation_count};
}

namespace {
// Matches the exact start of a function; an offset into the middle of one is not found. The out
// pointer may be null when just the answer is wanted.
bool find_in_section(const code_section_entry& sec, std::uint32_t offset, translated_func_entry* out) {
    if (offset >= sec.size) return false;
    for (std::size_t j = 0; j < sec.function_count; ++j) {
        if (sec.functions[j].offset == offset) {
            if (out) *out = sec.functions[j];
            return true;
        }
    }
    return false;
}
}  // namespace

bool get_section_function(std::size_t position, std::uint32_t offset, translated_func_entry* out) {
    auto& s = state();
    if (position >= s.num_code_sections) return false;
    return find_in_section(s.code_sections[position], offset, out);
}

// Position 0xFFFE is a special value: when no section function matches and the top byte of offset
// is 0x8F, offset is taken as a full address into the manual patch symbols, for example
// 0x8F000010.
TranslatedFunc get_section_func_ptr(std::size_t position, std::uint32_t offset) {
    translated_func_entry e{};
    if (get_section_function(position, offset, &e)) return e.func;
    if (position == 0xFFFE && (offset >> 24) == 0x8F) {
        auto& m = state().manual_patch_symbols;
        auto it = m.find(offset);
        return it == m.end() ? nullptr : it->second;
    }
    return nullptr;
}

TranslatedFunc find_section_function(std::uint32_t rom, std::uint32_t vram) {
    auto& s = state();
    auto it = s.code_sections_by_rom.find(rom);
    if (it == s.code_sections_by_rom.end()) return nullptr;
    // The offset is taken from the section's own ram value, not from where it is loaded now. With
    // ram 0x80100000, vram 0x80100040 gives offset 0x40.
    return get_section_func_ptr(it->second, vram - s.code_sections[it->second].ram);
}

void add_loaded_function(std::uint32_t vram, TranslatedFunc func) { state().lookup.insert_or_assign(vram, func); }

// Finds functions by pointer: one listed in both a patch section and a code section is reported
// with its patch section and function position. The result is empty when the tables share no
// function.
std::unordered_map<TranslatedFunc, patched_function_ref> get_patched_base_functions() {
    auto& s = state();
    std::unordered_map<TranslatedFunc, patched_function_ref> patch_funcs;
    for (std::size_t i = 0; i < s.num_patch_sections; ++i)
        for (std::size_t j = 0; j < s.patch_sections[i].function_count; ++j)
            patch_funcs.emplace(s.patch_sections[i].functions[j].func, patched_function_ref{i, j});
    std::unordered_map<TranslatedFunc, patched_function_ref> result;
    for (std::size_t p = 0; p < s.num_code_sections; ++p) {
        const auto& sec = s.code_sections[p];
        for (std::size_t j = 0; j < sec.function_count; ++j) {
            auto it = patch_funcs.find(sec.functions[j].func);
            if (it != patch_funcs.end()) result.emplace(it->first, it->second);
        }
    }
    return result;
}

// The 64-bit result leaves room for -1 as "no such section" beside any 32-bit address.
std::int64_t get_patch_section_ram(std::size_t position) {
    auto& s = state();
    return position < s.num_patch_sections ? static_cast<std::int64_t>(s.patch_sections[position].ram) : -1;
}

std::int64_t get_patch_section_rom(std::size_t position) {
    auto& s = state();
    return position < s.num_patch_sections ? static_cast<std::int64_t>(s.patch_sections[position].rom) : -1;
}

const translated_func_entry* get_patch_func_entry(std::size_t position, std::uint64_t function) {
    auto& s = state();
    if (position >= s.num_patch_sections || function >= s.patch_sections[position].function_count) return nullptr;
    return &s.patch_sections[position].functions[function];
}

bool find_patch_func_entry(std::size_t position, std::uint32_t offset, translated_func_entry* out) {
    auto& s = state();
    if (position >= s.num_patch_sections) return false;
    return find_in_section(s.patch_sections[position], offset, out);
}

std::pair<const relocation_entry*, std::size_t> get_patch_section_relocs(std::size_t position) {
    auto& s = state();
    if (position >= s.num_patch_sections) return {nullptr, 0};
    return {s.patch_sections[position].relocations, s.patch_sections[position].relocation_count};
}

std::span<const std::uint8_t> get_patch_data() { return state().patch_data; }

// The span points into the vector itself, so a later load or unload can leave it dangling or out
// of date.
std::span<const loaded_section> loaded_sections() { return state().loaded; }

std::span<const code_section_entry> code_sections() {
    auto& s = state();
    return {s.code_sections, s.num_code_sections};
}

std::size_t lookup_size() { return state().lookup.size(); }

// The SectionState object stays where it is, so function_lookup remains valid and now sees an
// empty table. The section arrays are merely forgotten, as they belong to the caller.
void reset_for_tests() {
    auto& s = state();
    s.code_sections = nullptr;
    s.num_code_sections = 0;
    s.total_num_sections = 0;
    s.overlay_indices.clear();
    s.patch_sections = nullptr;
    s.num_patch_sections = 0;
    s.patch_data.clear();
    s.patch_sections_by_rom.clear();
    s.code_sections_by_rom.clear();
    s.section_addresses.clear();
    s.loaded.clear();
    s.lookup.clear();
    s.base_exports.clear();
    s.base_exports_ex.clear();
    s.base_events.clear();
    s.base_event_total = 0;
    s.manual_patch_symbols.clear();
}

}  // namespace overlays
}  // namespace tarvo
