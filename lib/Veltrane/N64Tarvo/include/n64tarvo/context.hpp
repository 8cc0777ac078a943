/*
 * Gathers one body of code in a Context of plain vectors whose records refer to one another by
 * index, not by pointer, so the links survive a vector's growth or a move of the whole. Erasing or
 * reordering elements breaks them. The maps beside the vectors turn a name or an address into such
 * an index and have to be kept in step with them.
 */
#pragma once
// One body of MIPS code to translate: sections, relocations, functions with their words,
// and a mod's symbol-level links (dependencies, imports, events, callbacks, hooks, exports).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace N64Tarvo {

// The three markers sit at the top of the 16-bit range, so a real index into `sections` has to
// stay below 0xFFFC (65532) to be told from them.
inline constexpr std::uint16_t section_index_absolute = 0xFFFE;
inline constexpr std::uint16_t section_index_import = 0xFFFD;
inline constexpr std::uint16_t section_index_event = 0xFFFC;

struct Reloc {
    std::uint32_t address = 0;
    std::uint32_t target_section_offset = 0;
    std::uint32_t symbol_index = 0;
    std::uint16_t target_section = 0;
    std::uint8_t type = 0;
    bool reference_symbol = false;
};

struct Section {
    std::uint32_t rom_addr = 0;
    std::uint32_t ram_addr = 0;
    std::uint32_t size = 0;
    std::uint32_t bss_size = 0;
    std::vector<Reloc> relocs;
    bool relocatable = false;
    bool fixed_address = false;
};

struct ReferenceSection {
    std::uint32_t rom_addr = 0;
    std::uint32_t ram_addr = 0;
    std::uint32_t size = 0;
    bool relocatable = false;
};

struct ReferenceSymbol {
    std::string name;
    std::uint16_t section_index = 0;
    std::uint32_t section_offset = 0;
    bool is_function = false;
};

struct Function {
    std::uint32_t vram = 0;
    std::uint32_t rom = 0;
    std::vector<std::uint32_t> words;
    std::string name;
    std::uint16_t section_index = 0;
    std::map<std::size_t, std::string> text_insertions;
};

struct ImportSymbol {
    std::string name;
    std::uint16_t section_index = section_index_import;
    std::uint32_t section_offset = 0;
    bool is_function = true;
    std::size_t dependency_index = 0;
};

struct DependencyEvent {
    std::size_t dependency_index = 0;
    std::string event_name;
};

struct FunctionReplacement {
    std::uint32_t func_index = 0;
    std::uint32_t section_rom = 0;
    std::uint32_t function_vram = 0;
    std::uint32_t flags = 0;
};

// Two indices of the same type: `add_callback` takes them in the opposite order to these fields,
// and the compiler does not notice a swap.
struct Callback {
    std::size_t function_index = 0;
    std::size_t dependency_event_index = 0;
};

struct EventSymbol {
    std::string name;
    std::uint16_t section_index = section_index_event;
    std::uint32_t section_offset = 0;
    bool is_function = true;
};

// Same fields as FunctionReplacement, but a separate type, so neither can land in the other's
// list.
struct FunctionHook {
    std::uint32_t func_index = 0;
    std::uint32_t section_rom = 0;
    std::uint32_t function_vram = 0;
    std::uint32_t flags = 0;
};

class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    Context(Context&& other) noexcept = default;
    // Defined out of line: the defaulted move constructor picks up a new field by itself, but this
    // definition has to be checked for it.
    Context& operator=(Context&& other) noexcept;
    ~Context() = default;

    std::vector<ReferenceSection> reference_sections;
    std::vector<ReferenceSymbol> reference_symbols;
    bool treat_reference_sections_as_relocatable = false;
    std::vector<Section> sections;
    std::vector<Function> functions;
    // Holds a list for each address, since sections may overlap in RAM: two functions at
    // 0x80100000 give one key with two indices.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> functions_by_vram;
    // Look up with `find`: `operator[]` on an absent key would insert 0, which is also a valid
    // section index.
    std::unordered_map<std::uint16_t, std::uint16_t> target_section_remap;
    std::vector<std::uint8_t> rom;
    bool skip_reference_addend_check = true;
    bool always_lookup_calls = false;
    std::unordered_map<std::string, std::size_t> dependency_index_by_name;
    std::vector<ImportSymbol> imports;
    std::vector<DependencyEvent> dependency_events;
    std::vector<std::unordered_map<std::string, std::size_t>> dependency_event_index_by_name;
    std::vector<FunctionReplacement> replacements;
    std::vector<std::size_t> exports;
    std::vector<Callback> callbacks;
    std::vector<EventSymbol> events;
    std::vector<FunctionHook> hooks;

    bool add_dependency(const std::string& name);
    void add_import(std::string name, std::size_t dependency_index);
    bool add_dependency_event(const std::string& name, std::size_t dependency_index, std::size_t& out_index);
    bool add_callback(std::size_t dependency_event_index, std::size_t function_index);
    void add_event(std::string name);

    // Counts the map's entries, so a name counts once, and an `operator[]` lookup of an unknown
    // name would raise the count.
    std::size_t dependency_count() const { return dependency_index_by_name.size(); }
};

}  // namespace N64Tarvo
