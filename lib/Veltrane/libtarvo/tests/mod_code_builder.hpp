#pragma once
// Builds the code files of test mods: a symbol file ("N64TSYMS", version 1) written record by
// record, and the code image in console byte order.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::testing {

// Target-section values of a relocation record in the symbol file.
inline constexpr std::uint32_t reloc_to_event = 0xFFFFFFFDu;
inline constexpr std::uint32_t reloc_to_import = 0xFFFFFFFEu;
inline constexpr std::uint32_t reloc_to_local(std::uint32_t section) { return 0x80000000u | section; }

inline constexpr std::uint32_t r_mips_32 = 2;
inline constexpr std::uint32_t r_mips_26 = 4;

struct SymbolFileBuilder {
    struct Section {
        std::uint32_t flags = 0, rom = 0, ram = 0x80000000, size = 0, bss = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> funcs;  // offset, size
        std::vector<std::array<std::uint32_t, 4>> relocs;           // offset, type, target offset, target section
    };
    std::string strings;
    std::vector<Section> sections;
    std::vector<std::array<std::uint32_t, 3>> dependencies;       // unused, name start, name size
    std::vector<std::array<std::uint32_t, 3>> imports;            // name start, name size, dependency
    std::vector<std::array<std::uint32_t, 3>> dependency_events;  // name start, name size, dependency
    std::vector<std::array<std::uint32_t, 4>> replacements;       // function, section rom, vram, flags
    std::vector<std::array<std::uint32_t, 3>> exports;            // function, name start, name size
    std::vector<std::array<std::uint32_t, 2>> callbacks;          // dependency event, function
    std::vector<std::array<std::uint32_t, 2>> events;             // name start, name size
    std::vector<std::array<std::uint32_t, 4>> hooks;              // function, section rom, vram, flags

    std::pair<std::uint32_t, std::uint32_t> name(const std::string& n) {
        const auto start = static_cast<std::uint32_t>(strings.size());
        strings += n;
        while (strings.size() % 4) strings += '\0';
        return {start, static_cast<std::uint32_t>(n.size())};
    }
    void dependency(const std::string& id) {
        auto [s, n] = name(id);
        dependencies.push_back({0, s, n});
    }
    void import(const std::string& n, std::uint32_t dep) {
        auto [s, len] = name(n);
        imports.push_back({s, len, dep});
    }
    void dependency_event(const std::string& n, std::uint32_t dep) {
        auto [s, len] = name(n);
        dependency_events.push_back({s, len, dep});
    }
    void export_function(std::uint32_t func, const std::string& n) {
        auto [s, len] = name(n);
        exports.push_back({func, s, len});
    }
    void event(const std::string& n) {
        auto [s, len] = name(n);
        events.push_back({s, len});
    }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        for (char c : std::string("N64TSYMS")) out.push_back(static_cast<std::uint8_t>(c));
        u32(1);
        for (std::size_t n : {sections.size(), dependencies.size(), imports.size(), dependency_events.size(),
                              replacements.size(), exports.size(), callbacks.size(), events.size(), hooks.size()})
            u32(static_cast<std::uint32_t>(n));
        u32(static_cast<std::uint32_t>(strings.size()));
        for (char c : strings) out.push_back(static_cast<std::uint8_t>(c));
        for (const Section& s : sections) {
            for (std::uint32_t v : {s.flags, s.rom, s.ram, s.size, s.bss}) u32(v);
            u32(static_cast<std::uint32_t>(s.funcs.size()));
            u32(static_cast<std::uint32_t>(s.relocs.size()));
            for (auto [o, sz] : s.funcs) {
                u32(o);
                u32(sz);
            }
            for (const auto& r : s.relocs)
                for (std::uint32_t v : r) u32(v);
        }
        auto all = [&](const auto& list) {
            for (const auto& r : list)
                for (std::uint32_t v : r) u32(v);
        };
        all(dependencies);
        all(imports);
        all(dependency_events);
        all(replacements);
        all(exports);
        all(callbacks);
        all(events);
        all(hooks);
        return out;
    }
};

// A code image: MIPS words placed at byte offsets, stored big-endian as on the cartridge.
struct CodeImage {
    std::vector<std::uint8_t> bytes;
    explicit CodeImage(std::size_t size) : bytes(size, 0) {}
    void put(std::uint32_t offset, std::initializer_list<std::uint32_t> words) {
        for (std::uint32_t w : words) {
            for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(w >> (24 - 8 * i));
            offset += 4;
        }
    }
};

}  // namespace tarvo::testing
