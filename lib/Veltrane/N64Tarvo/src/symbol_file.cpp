// Symbol-file reader. Every record is read through bounds-checked helpers; all sums of
// file-supplied values are done in 64 bits so nothing wraps.

#include "n64tarvo/symbol_file.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "tarvo/rdram.hpp"

namespace N64Tarvo {
namespace {

constexpr char symbol_magic[8] = {'N', '6', '4', 'T', 'S', 'Y', 'M', 'S'};
// 8 bytes of magic, the version at 8, nine record counts at 12 to 44 and the string data size at
// 48, which ends the header at 52.
constexpr std::size_t header_size = 52;

// Reads take absolute offsets and do not move `pos_`; the parser advances it itself once a whole
// table has been handled.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> d) : data_(d) {}
    // Does no bounds check: the caller must first have shown, through fits() or the header size
    // test, that the four bytes at `at` exist. The memcpy allows any alignment.
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v;
        std::memcpy(&v, data_.data() + at, 4);
        return v;  // the file is little-endian, as the host
    }
    // True when `count` records of `size` bytes fit from the read position.
    bool fits(std::uint64_t count, std::uint64_t size) const {
        // `count` comes from 32-bit fields and `size` is a small record size, so the 64-bit
        // product cannot wrap. A table that ends exactly at the end of the file fits.
        return static_cast<std::uint64_t>(pos_) + count * size <= data_.size();
    }
    std::size_t pos_ = 0;
    std::span<const std::uint8_t> data_;
};

// Must pass before name_at is called on the same pair. With 16 bytes of strings, start 12 and size
// 4 pass while size 5 fails; without the 64-bit sum, start 0xFFFFFFFF and size 1 would wrap to 0
// and pass.
bool name_valid(std::uint32_t start, std::uint32_t size, std::size_t string_size) {
    return static_cast<std::uint64_t>(start) + size <= string_size;
}

// The version 1 records. A function whose words would lie past `image_size` bytes of code
// stops the parse with `outside_binary` set, before its words are allocated.
bool parse_v1(std::span<const std::uint8_t> file, const BaseSectionMap& base_sections, Context& ctx,
              std::uint64_t image_size, bool& outside_binary) {
    // Cleared before the first exit, so the caller can tell this failure from the others whenever
    // the parse returns false.
    outside_binary = false;
    Reader r(file);
    // The header reads below are unchecked, so this test has to come before them.
    if (file.size() < header_size) return false;
    const std::uint32_t num_sections = r.u32(12);
    const std::uint32_t num_dependencies = r.u32(16);
    const std::uint32_t num_imports = r.u32(20);
    const std::uint32_t num_dependency_events = r.u32(24);
    const std::uint32_t num_replacements = r.u32(28);
    const std::uint32_t num_exports = r.u32(32);
    const std::uint32_t num_callbacks = r.u32(36);
    const std::uint32_t num_events = r.u32(40);
    const std::uint32_t num_hooks = r.u32(44);
    const std::size_t string_size = r.u32(48);
    if (string_size % 4 != 0) {
        std::printf("String data size of %zu is not a multiple of 4\n", string_size);
        return false;
    }
    // With this passed, the string block lies inside the file, and a name only has to be checked
    // against `string_size`.
    if (header_size + static_cast<std::uint64_t>(string_size) > file.size()) return false;
    const char* strings = reinterpret_cast<const char*>(file.data() + header_size);
    // Names carry no terminator; their length comes from the record. The result is a copy, so it
    // does not depend on `file` staying alive.
    auto name_at = [&](std::uint32_t start, std::uint32_t size) { return std::string(strings + start, size); };
    // The section records follow the strings, and the other tables come after them in the order
    // they are read below.
    r.pos_ = header_size + string_size;

    // Sizing from the counts: a count larger than the file allows would fail below anyway, so
    // only reserve what the remaining bytes could hold.
    // The first section record that does not fit fails the parse without a message.
    const std::size_t remaining = file.size() - r.pos_;
    // Indexing by `i` in the loop below stays in range: each section takes at least 28 bytes, so a
    // record that fits has an index below remaining / 28.
    ctx.sections.resize(std::min<std::size_t>(num_sections, remaining / 28 + 1));
    ctx.replacements.resize(std::min<std::size_t>(num_replacements, remaining / 16 + 1));
    ctx.exports.resize(std::min<std::size_t>(num_exports, remaining / 12 + 1));
    ctx.imports.reserve(std::min<std::size_t>(num_imports, remaining / 12));
    ctx.dependency_events.reserve(std::min<std::size_t>(num_dependency_events, remaining / 12));
    ctx.callbacks.reserve(std::min<std::size_t>(num_callbacks, remaining / 8));
    ctx.events.reserve(std::min<std::size_t>(num_events, remaining / 8));
    ctx.dependency_index_by_name.reserve(std::min<std::size_t>(num_dependencies, remaining / 12));

    // Runs over all sections, not per section, so many functions cannot each claim the same image
    // bytes.
    std::uint64_t function_bytes = 0;
    // A section is a 28-byte record followed directly by its function records of 8 bytes and then
    // its relocs of 16. One with 2 functions and 3 relocs takes 28 + 16 + 48 = 92 bytes, so the
    // next section can be found only after this one's counts are known.
    for (std::size_t i = 0; i < num_sections; ++i) {
        if (!r.fits(1, 28)) return false;
        const std::size_t p = r.pos_;
        const std::uint32_t flags = r.u32(p);
        Section& s = ctx.sections[i];
        s.rom_addr = r.u32(p + 4);
        s.ram_addr = r.u32(p + 8);
        s.size = r.u32(p + 12);
        s.bss_size = r.u32(p + 16);
        const std::uint32_t num_funcs = r.u32(p + 20);
        const std::uint32_t num_relocs = r.u32(p + 24);
        s.relocatable = true;
        s.fixed_address = (flags & 1) != 0;
        r.pos_ += 28;
        // Bit 0 marks a fixed address and bit 1 a globally loaded section. The two tests together
        // let through only 0 (neither) and 3 (both).
        if ((flags & 3) == 1) {
            std::printf("Fixed address sections that aren't globally loaded aren't currently supported\n");
            return false;
        }
        if ((flags & 3) == 2) {
            std::printf("A globally loaded section must have a fixed address\n");
            return false;
        }
        // The section and its bss must fit in the committed console RAM; a fixed section must
        // lie inside it at its own address.
        const std::uint64_t placed = static_cast<std::uint64_t>(s.size) + s.bss_size;
        // Both sizes are 32-bit file values, so their sum is taken in 64 bits; 0xFFFFFFFF and 1
        // would otherwise add up to 0 and pass.
        if (placed > tarvo::rdram_committed_size) {
            std::printf("Section %zu has a size of %u and a bss size of %u, which exceed the console RAM of %zu bytes\n",
                        i, s.size, s.bss_size, tarvo::rdram_committed_size);
            return false;
        }
        if (s.fixed_address) {
            const std::uint64_t start = static_cast<std::uint64_t>(s.ram_addr);
            // The lower bound is tested first so that the subtraction in the second half cannot go
            // below zero.
            if (start < tarvo::rdram_base_vram ||
                start - tarvo::rdram_base_vram + placed > tarvo::rdram_committed_size) {
                std::printf("Fixed address section %zu at 0x%08X with %" PRIu64 " bytes lies outside console RAM\n",
                            i, s.ram_addr, placed);
                return false;
            }
        }
        // Comes before the resize of ctx.functions, so a huge count fails here and is never
        // allocated.
        if (!r.fits(num_funcs, 8)) {
            std::printf("Failed to read funcs (count: %d)\n", static_cast<int>(num_funcs));
            return false;
        }
        const std::size_t funcs_pos = r.pos_;
        const std::size_t relocs_pos = funcs_pos + static_cast<std::size_t>(num_funcs) * 8;
        {
            // A second reader checks the reloc table at its own position, because `r` stays at the
            // function records until the whole section is done. The reloc count is likewise
            // checked before s.relocs is sized.
            Reader rr(file);
            rr.pos_ = relocs_pos;
            if (!rr.fits(num_relocs, 16)) {
                std::printf("Failed to read relocs (count: %d)\n", static_cast<int>(num_relocs));
                return false;
            }
        }
        // Functions of all sections share one list, and exports, replacements, callbacks and hooks
        // refer to them by position in it. If the first section has 3 functions, function 1 of the
        // second section is index 4.
        const std::size_t first_func = ctx.functions.size();
        ctx.functions.resize(first_func + num_funcs);
        s.relocs.resize(num_relocs);
        for (std::size_t k = 0; k < num_funcs; ++k) {
            const std::uint32_t offset = r.u32(funcs_pos + 8 * k);
            const std::uint32_t size = r.u32(funcs_pos + 8 * k + 4);
            // The alignment is asked of the file position, not of the offset alone: a section at
            // file offset 2 with a function at offset 2 gives 4 and passes.
            if ((static_cast<std::uint64_t>(s.rom_addr) + offset) % 4 != 0) {
                std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", k, i);
                return false;
            }
            if (size % 4 != 0) {
                std::printf("Function %zu in section %zu size is not a multiple of 4\n", k, i);
                return false;
            }
            // The size is allocated before the code image is seen: keep it within the section.
            if (static_cast<std::uint64_t>(offset) + size > s.size) {
                std::printf("Function %zu in section %zu at offset %u with size %u extends beyond the section's %u "
                            "bytes\n",
                            k, i, offset, size, s.size);
                return false;
            }
            // Nor is more allocated than the code image holds: no function reaches past its end,
            // and the functions together, whose words are each a copy of the image, hold no more
            // than it does (they do not overlap in a real code image).
            if (static_cast<std::uint64_t>(s.rom_addr) + offset + size > image_size) {
                // No message here: the flag lets parse_mod_symbols report FunctionOutsideBinary
                // instead of ParseFailed.
                outside_binary = true;
                return false;
            }
            function_bytes += size;
            // Two functions of 0x800 bytes fill an image of 0x1000; one more function of 4 bytes
            // fails here, even if its own range lies inside the image.
            if (function_bytes > image_size) {
                std::printf("The functions claim %" PRIu64 " bytes in all, more than the code image's %" PRIu64 "\n",
                            function_bytes, image_size);
                return false;
            }
            Function& f = ctx.functions[first_func + k];
            f.vram = s.ram_addr + offset;
            f.rom = s.rom_addr + offset;
            // Only the length is settled here. The words stay zero until parse_mod_symbols copies
            // them from the image.
            f.words.assign(size / 4, 0);
            f.section_index = static_cast<std::uint16_t>(i);
            // Holds indices, not pointers, since ctx.functions grows with each later section and
            // may move. An address maps to a list because functions of different sections can have
            // the same one.
            ctx.functions_by_vram[f.vram].push_back(first_func + k);
        }
        for (std::size_t k = 0; k < num_relocs; ++k) {
            const std::size_t rp = relocs_pos + 16 * k;
            Reloc& rel = s.relocs[k];
            // The file gives an offset into the section; the stored address is absolute, based on
            // the section's own `ram_addr`.
            rel.address = s.ram_addr + r.u32(rp);
            rel.type = static_cast<std::uint8_t>(r.u32(rp + 4) & 0xFF);
            const std::uint32_t target_offset = r.u32(rp + 8);
            const std::uint32_t target_section = r.u32(rp + 12);
            // The two special values must be tested before the top bit, which they also have set;
            // otherwise they would be read as local sections 0xFFFD and 0xFFFE. For both, the
            // offset field carries an index into the event or import list, which can only be
            // checked once those lists have been read.
            if (target_section == 0xFFFFFFFDu) {
                rel.target_section = section_index_event;
                rel.symbol_index = target_offset;
                rel.target_section_offset = 0;
                rel.reference_symbol = true;
            } else if (target_section == 0xFFFFFFFEu) {
                rel.target_section = section_index_import;
                rel.symbol_index = target_offset;
                rel.target_section_offset = 0;
                rel.reference_symbol = true;
            } else if (target_section & 0x80000000u) {
                // The low 16 bits name one of the mod's own sections: 0x80000002 is section 2.
                const std::uint32_t local = target_section & 0xFFFF;
                // Compared with the header's count, not with the sections read so far, so a reloc
                // may point to a section that comes later in the file.
                if (local >= num_sections) {
                    std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", k, i,
                                local, static_cast<std::size_t>(num_sections));
                    return false;
                }
                rel.target_section = static_cast<std::uint16_t>(local);
                rel.target_section_offset = target_offset;
                rel.symbol_index = 0;
                // False only for the mod's own sections; events, imports and base sections are all
                // marked as references.
                rel.reference_symbol = false;
            } else {
                // With the top bit clear, the value is the key of a section in the base program's
                // map, and the reloc stores the index found there instead of the key.
                auto it = base_sections.find(target_section);
                if (it == base_sections.end()) {
                    std::printf("Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any "
                                "original section\n",
                                k, i, target_section);
                    return false;
                }
                rel.target_section = it->second;
                rel.target_section_offset = target_offset;
                rel.symbol_index = 0;
                rel.reference_symbol = true;
            }
        }
        // Steps over the functions and relocs together, to the next section record or, after the
        // last section, to the dependencies.
        r.pos_ = relocs_pos + static_cast<std::size_t>(num_relocs) * 16;
    }

    // Dependencies.
    if (!r.fits(num_dependencies, 12)) {
        std::printf("Failed to read dependencies (count: %zu)\n", static_cast<std::size_t>(num_dependencies));
        return false;
    }
    for (std::size_t k = 0; k < num_dependencies; ++k) {
        const std::size_t p = r.pos_ + 12 * k;
        // The name's start and size are the second and third words of the record; the first is not
        // read.
        const std::uint32_t start = r.u32(p + 4), size = r.u32(p + 8);
        if (!name_valid(start, size, string_size)) {
            std::printf("Dependency %zu has a name start of %u and size of %u, which extend beyond the string data's "
                        "total size of %zu\n",
                        k, start, size, string_size);
            return false;
        }
        // Later tables name a dependency by its index in ctx, so this table has to be handled
        // before the imports and dependency events.
        ctx.add_dependency(name_at(start, size));
    }
    r.pos_ += static_cast<std::size_t>(num_dependencies) * 12;

    // Imports, checked against the dependencies actually held (repeated names are held once).
    if (!r.fits(num_imports, 12)) {
        std::printf("Failed to read imports (count: %zu)\n", static_cast<std::size_t>(num_imports));
        return false;
    }
    for (std::size_t k = 0; k < num_imports; ++k) {
        const std::size_t p = r.pos_ + 12 * k;
        const std::uint32_t start = r.u32(p), size = r.u32(p + 4), dep = r.u32(p + 8);
        if (!name_valid(start, size, string_size)) {
            std::printf("Import %zu has a name start of %u and size of %u, which extend beyond the string data's "
                        "total size of %zu\n",
                        k, start, size, string_size);
            return false;
        }
        // With a single dependency held, only index 0 passes. The header's count would be too
        // generous here when a name is repeated.
        if (dep >= ctx.dependency_count()) {
            std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", k, dep,
                        ctx.dependency_count());
            return false;
        }
        ctx.add_import(name_at(start, size), dep);
    }
    r.pos_ += static_cast<std::size_t>(num_imports) * 12;

    // Dependency events.
    if (!r.fits(num_dependency_events, 12)) {
        std::printf("Failed to read dependency events (count: %zu)\n", static_cast<std::size_t>(num_dependency_events));
        return false;
    }
    for (std::size_t k = 0; k < num_dependency_events; ++k) {
        const std::size_t p = r.pos_ + 12 * k;
        const std::uint32_t start = r.u32(p), size = r.u32(p + 4), dep = r.u32(p + 8);
        if (!name_valid(start, size, string_size)) {
            std::printf("Dependency event %zu has a name start of %u and size of %u, which extend beyond the string "
                        "data's total size of %zu\n",
                        k, start, size, string_size);
            return false;
        }
        std::size_t index = 0;
        // The call itself rejects a `dep` that is not held, so there is no separate range test as
        // there is for imports. `index` only receives a result, which this loop has no use for.
        if (!ctx.add_dependency_event(name_at(start, size), dep, index)) {
            std::printf("Dependency event %zu belongs to dependency %u, but only %zu dependencies were specified\n", k,
                        dep, ctx.dependency_count());
            return false;
        }
    }
    r.pos_ += static_cast<std::size_t>(num_dependency_events) * 12;

    // Replacements.
    if (!r.fits(num_replacements, 16)) {
        std::printf("Failed to read replacements (count: %zu)\n", static_cast<std::size_t>(num_replacements));
        return false;
    }
    // The records have been shown to fit, so the list gets one entry per record and indexing by
    // `k` is in range.
    ctx.replacements.resize(num_replacements);
    for (std::size_t k = 0; k < num_replacements; ++k) {
        const std::size_t p = r.pos_ + 16 * k;
        // The four words are stored in file order and the function index is checked afterwards. A
        // bad one ends the parse, so a later user of a successful parse can index ctx.functions
        // with it directly.
        ctx.replacements[k] = {r.u32(p), r.u32(p + 4), r.u32(p + 8), r.u32(p + 12)};
        if (ctx.replacements[k].func_index >= ctx.functions.size()) {
            std::printf("Replacement %zu uses function %u, but only %zu functions were specified\n", k,
                        ctx.replacements[k].func_index, ctx.functions.size());
            return false;
        }
    }
    r.pos_ += static_cast<std::size_t>(num_replacements) * 16;

    // Exports.
    if (!r.fits(num_exports, 12)) {
        std::printf("Failed to read exports (count: %zu)\n", static_cast<std::size_t>(num_exports));
        return false;
    }
    ctx.exports.resize(num_exports);
    for (std::size_t k = 0; k < num_exports; ++k) {
        const std::size_t p = r.pos_ + 12 * k;
        const std::uint32_t func = r.u32(p), start = r.u32(p + 4), size = r.u32(p + 8);
        if (func >= ctx.functions.size()) {
            std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", k, func,
                        ctx.functions.size());
            return false;
        }
        if (!name_valid(start, size, string_size)) {
            std::printf("Export %zu has a name start of %u and size of %u, which extend beyond the string data's "
                        "total size of %zu\n",
                        k, start, size, string_size);
            return false;
        }
        std::string name = name_at(start, size);
        Function& f = ctx.functions[func];
        // Names are set only by this loop, so one that is already there means an earlier export
        // took the function. A function can therefore be exported under one name at most.
        if (!f.name.empty()) {
            std::printf("Function %u is exported twice (%s and %s)\n", func, f.name.c_str(), name.c_str());
            return false;
        }
        // The export list holds just the function index; the name lives on the function. The move
        // comes last because the message above still needs the string.
        ctx.exports[k] = func;
        f.name = std::move(name);
    }
    r.pos_ += static_cast<std::size_t>(num_exports) * 12;

    // Callbacks, checked against the dependency events actually held.
    if (!r.fits(num_callbacks, 8)) {
        std::printf("Failed to read callbacks (count: %zu)\n", static_cast<std::size_t>(num_callbacks));
        return false;
    }
    for (std::size_t k = 0; k < num_callbacks; ++k) {
        const std::size_t p = r.pos_ + 8 * k;
        const std::uint32_t dep_event = r.u32(p), func = r.u32(p + 4);
        // Refers to a position in ctx.dependency_events, which is why that table is read earlier
        // in the file.
        if (dep_event >= ctx.dependency_events.size()) {
            std::printf("Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                        "specified\n",
                        k, dep_event, ctx.dependency_events.size());
            return false;
        }
        if (func >= ctx.functions.size()) {
            std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", k, func,
                        ctx.functions.size());
            return false;
        }
        ctx.add_callback(dep_event, func);
    }
    r.pos_ += static_cast<std::size_t>(num_callbacks) * 8;

    // Events.
    if (!r.fits(num_events, 8)) {
        std::printf("Failed to read events (count: %zu)\n", static_cast<std::size_t>(num_events));
        return false;
    }
    for (std::size_t k = 0; k < num_events; ++k) {
        const std::size_t p = r.pos_ + 8 * k;
        const std::uint32_t start = r.u32(p), size = r.u32(p + 4);
        if (!name_valid(start, size, string_size)) {
            std::printf("Event %zu has a name start of %u and size of %u, which extend beyond the string data's total "
                        "size of %zu\n",
                        k, start, size, string_size);
            return false;
        }
        // Event relocs refer to these entries by index; the pass after the hooks compares them
        // with the final count.
        ctx.add_event(name_at(start, size));
    }
    r.pos_ += static_cast<std::size_t>(num_events) * 8;

    // Hooks.
    if (!r.fits(num_hooks, 16)) {
        std::printf("Failed to read hooks (count: %zu)\n", static_cast<std::size_t>(num_hooks));
        return false;
    }
    ctx.hooks.reserve(num_hooks);
    for (std::size_t k = 0; k < num_hooks; ++k) {
        const std::size_t p = r.pos_ + 16 * k;
        ctx.hooks.push_back({r.u32(p), r.u32(p + 4), r.u32(p + 8), r.u32(p + 12)});
        // Checked after the push, which is harmless because a failure abandons the whole parse.
        if (ctx.hooks.back().func_index >= ctx.functions.size()) {
            std::printf("Hook %zu uses function %u, but only %zu functions were specified\n", k,
                        ctx.hooks.back().func_index, ctx.functions.size());
            return false;
        }
    }
    r.pos_ += static_cast<std::size_t>(num_hooks) * 16;

    // Relocations to imports and events are read before those lists: check their indices now,
    // so translated code never patches or triggers past the mod's own entries.
    for (std::size_t i = 0; i < ctx.sections.size(); ++i) {
        const std::vector<Reloc>& relocs = ctx.sections[i].relocs;
        for (std::size_t k = 0; k < relocs.size(); ++k) {
            const Reloc& rel = relocs[k];
            // Relocs to local and base sections were settled as they were read and carry symbol
            // index 0. An import index equal to the list's size is already one too far: with 3
            // imports, 2 is the last valid one.
            if (rel.target_section == section_index_import && rel.symbol_index >= ctx.imports.size()) {
                std::printf("Reloc %zu in section %zu references import %u, but only %zu imports were specified\n", k,
                            i, rel.symbol_index, ctx.imports.size());
                return false;
            }
            if (rel.target_section == section_index_event && rel.symbol_index >= ctx.events.size()) {
                std::printf("Reloc %zu in section %zu references event %u, but only %zu events were specified\n", k,
                            i, rel.symbol_index, ctx.events.size());
                return false;
            }
        }
    }

    // Bytes left over after the hooks fail the parse, without a message, so the counts must
    // account for the file exactly.
    return r.pos_ == file.size();
}

}  // namespace

// Parses the records alone. It does not look at the magic or version, and with no image to compare
// with, UINT64_MAX keeps both image size checks from firing. Function words stay zero. `ctx` is
// not cleared first, so pass a fresh one, and after a false return it may hold a partly read mod.
bool parse_mod_symbols_v1(std::span<const std::uint8_t> file, const BaseSectionMap& base_sections, Context& ctx) {
    bool outside_binary = false;
    return parse_v1(file, base_sections, ctx, UINT64_MAX, outside_binary);
}

// Checks the magic and version, parses the records against the image size, then fills in the
// function words and checks the sections. `ctx` is replaced at the start and emptied again on each
// later failure, so it holds a mod only when the result is Ok.
SymbolFileResult parse_mod_symbols(std::span<const std::uint8_t> file, std::span<const std::uint8_t> image,
                                   const BaseSectionMap& base_sections, Context& ctx) {
    ctx = Context{};
    // 12 bytes cover the magic and the version read just below; the full header size is tested in
    // parse_v1.
    if (file.size() < 12 || std::memcmp(file.data(), symbol_magic, 8) != 0) return SymbolFileResult::BadMagic;
    std::uint32_t version;
    std::memcpy(&version, file.data() + 8, 4);
    if (version != 1) return SymbolFileResult::BadVersion;
    bool outside_binary = false;
    if (!parse_v1(file, base_sections, ctx, image.size(), outside_binary)) {
        ctx = Context{};
        return outside_binary ? SymbolFileResult::FunctionOutsideBinary : SymbolFileResult::ParseFailed;
    }
    for (Function& f : ctx.functions) {
        // The copy below reads this whole range from the image, so the stored file offset is
        // checked in 64 bits first.
        if (static_cast<std::uint64_t>(f.rom) + 4ull * f.words.size() > image.size()) {
            ctx = Context{};
            return SymbolFileResult::FunctionOutsideBinary;
        }
        // Copied byte for byte with no swap, so the words keep the image's byte order and code
        // that decodes them has to allow for that.
        for (std::size_t i = 0; i < f.words.size(); ++i) std::memcpy(&f.words[i], image.data() + f.rom + 4 * i, 4);
    }
    for (std::size_t i = 0; i < ctx.sections.size(); ++i) {
        const Section& s = ctx.sections[i];
        // Functions that fit do not prove that their section does. With an image of 0x1000 bytes,
        // a section at 0xF80 of size 0x100 may hold one function of 0x40 bytes that ends at 0xFC0,
        // yet the section itself ends at 0x1080 and is refused. The bss is not counted, as it is
        // no part of `size`.
        if (static_cast<std::uint64_t>(s.rom_addr) + s.size > image.size()) {
            std::printf("Section %zu at file offset 0x%08X with size %u extends beyond the code image of %zu bytes\n",
                        i, s.rom_addr, s.size, image.size());
            ctx = Context{};
            return SymbolFileResult::SectionOutsideBinary;
        }
    }
    return SymbolFileResult::Ok;
}

}  // namespace N64Tarvo
