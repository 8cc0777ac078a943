#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "n64tarvo/symbol_file.hpp"
#include "tarvo/testing/largest_allocation.hpp"

using N64Tarvo::Context;
using N64Tarvo::SymbolFileResult;

namespace {

// Writes a symbol file field by field.
struct SymFile {
    struct Sec {
        std::uint32_t flags = 0, rom = 0, ram = 0x80000000, size = 0, bss = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> funcs;               // offset, size
        std::vector<std::array<std::uint32_t, 4>> relocs;                           // offset, type, target, section
    };
    std::uint32_t version = 1;
    std::string strings;
    std::vector<Sec> sections;
    std::vector<std::array<std::uint32_t, 3>> dependencies;  // ignored, start, size
    std::vector<std::array<std::uint32_t, 3>> imports;       // start, size, dependency
    std::vector<std::array<std::uint32_t, 3>> dependency_events;
    std::vector<std::array<std::uint32_t, 4>> replacements;
    std::vector<std::array<std::uint32_t, 3>> exports;       // function, start, size
    std::vector<std::array<std::uint32_t, 2>> callbacks;     // dependency event, function
    std::vector<std::array<std::uint32_t, 2>> events;        // start, size
    std::vector<std::array<std::uint32_t, 4>> hooks;
    std::int64_t string_size_override = -1;

    // Adds a name to the string data and returns (start, size).
    std::pair<std::uint32_t, std::uint32_t> name(const std::string& n) {
        const auto start = static_cast<std::uint32_t>(strings.size());
        strings += n;
        while (strings.size() % 4) strings += '\0';
        return {start, static_cast<std::uint32_t>(n.size())};
    }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        for (char c : std::string("N64TSYMS")) out.push_back(static_cast<std::uint8_t>(c));
        u32(version);
        for (std::size_t n : {sections.size(), dependencies.size(), imports.size(), dependency_events.size(),
                              replacements.size(), exports.size(), callbacks.size(), events.size(), hooks.size()})
            u32(static_cast<std::uint32_t>(n));
        u32(string_size_override >= 0 ? static_cast<std::uint32_t>(string_size_override)
                                      : static_cast<std::uint32_t>(strings.size()));
        for (char c : strings) out.push_back(static_cast<std::uint8_t>(c));
        for (const Sec& s : sections) {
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
        for (const auto& r : dependencies) for (std::uint32_t v : r) u32(v);
        for (const auto& r : imports) for (std::uint32_t v : r) u32(v);
        for (const auto& r : dependency_events) for (std::uint32_t v : r) u32(v);
        for (const auto& r : replacements) for (std::uint32_t v : r) u32(v);
        for (const auto& r : exports) for (std::uint32_t v : r) u32(v);
        for (const auto& r : callbacks) for (std::uint32_t v : r) u32(v);
        for (const auto& r : events) for (std::uint32_t v : r) u32(v);
        for (const auto& r : hooks) for (std::uint32_t v : r) u32(v);
        return out;
    }
};

const N64Tarvo::BaseSectionMap base_sections = {{0x1000, 0}, {0x20000, 1}};

struct Parsed {
    SymbolFileResult result;
    std::string output;
    Context ctx;
};

Parsed parse(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& image) {
    Parsed p;
    ::testing::internal::CaptureStdout();
    p.result = N64Tarvo::parse_mod_symbols(file, image, base_sections, p.ctx);
    p.output = ::testing::internal::GetCapturedStdout();
    return p;
}

std::vector<std::uint8_t> image_of(std::size_t n) {
    std::vector<std::uint8_t> img(n);
    for (std::size_t i = 0; i < n; ++i) img[i] = static_cast<std::uint8_t>(i);
    return img;
}

// A valid file with two sections, functions, relocations and every kind of record.
SymFile full_file() {
    SymFile f;
    SymFile::Sec a;
    a.flags = 0;
    a.rom = 0;
    a.ram = 0x80000000;
    a.size = 0x20;
    a.funcs = {{0, 8}, {8, 8}};
    a.relocs = {{0, 5, 0x10, 0x80000001}, {4, 6, 0x10, 0x80000001}, {8, 4, 0, 0xFFFFFFFE},
                {12, 4, 0, 0xFFFFFFFD}, {16, 2, 0x40, 0x1000}};
    SymFile::Sec b;
    b.flags = 3;
    b.rom = 0x20;
    b.ram = 0x80400000;
    b.size = 0x10;
    b.bss = 0x100;
    b.funcs = {{0, 16}};
    f.sections = {a, b};
    auto dep = f.name("other_mod");
    f.dependencies = {{0, dep.first, dep.second}};
    auto imp = f.name("other_func");
    f.imports = {{imp.first, imp.second, 0}};
    auto dev = f.name("other_event");
    f.dependency_events = {{dev.first, dev.second, 0}};
    f.replacements = {{1, 0x1000, 0x80001234, 1}};
    auto ex = f.name("my_export");
    f.exports = {{2, ex.first, ex.second}};
    f.callbacks = {{0, 0}};
    auto ev = f.name("my_event");
    f.events = {{ev.first, ev.second}};
    f.hooks = {{1, 0x20000, 0x80005678, 1}};
    return f;
}

TEST(SymbolFile, FullFileFillsTheContext) {
    const auto image = image_of(0x30);
    Parsed p = parse(full_file().bytes(), image);
    ASSERT_EQ(p.result, SymbolFileResult::Ok) << p.output;
    const Context& c = p.ctx;
    ASSERT_EQ(c.sections.size(), 2u);
    EXPECT_TRUE(c.sections[0].relocatable);
    EXPECT_FALSE(c.sections[0].fixed_address);
    EXPECT_TRUE(c.sections[1].fixed_address);
    EXPECT_EQ(c.sections[1].bss_size, 0x100u);
    ASSERT_EQ(c.functions.size(), 3u);
    EXPECT_EQ(c.functions[2].vram, 0x80400000u);
    EXPECT_EQ(c.functions[2].rom, 0x20u);
    EXPECT_EQ(c.functions[2].section_index, 1);
    EXPECT_EQ(c.functions[2].name, "my_export");
    ASSERT_EQ(c.functions[1].words.size(), 2u);
    std::uint32_t w;
    std::memcpy(&w, image.data() + 8, 4);
    EXPECT_EQ(c.functions[1].words[0], w);
    const auto& r = c.sections[0].relocs;
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].address, 0x80000000u);
    EXPECT_EQ(r[0].type, 5);
    EXPECT_EQ(r[0].target_section, 1);
    EXPECT_EQ(r[0].target_section_offset, 0x10u);
    EXPECT_FALSE(r[0].reference_symbol);
    EXPECT_EQ(r[2].target_section, N64Tarvo::section_index_import);
    EXPECT_TRUE(r[2].reference_symbol);
    EXPECT_EQ(r[3].target_section, N64Tarvo::section_index_event);
    EXPECT_EQ(r[4].target_section, 0);  // base section 0x1000
    EXPECT_TRUE(r[4].reference_symbol);
    EXPECT_EQ(c.dependency_index_by_name.at("other_mod"), 0u);
    ASSERT_EQ(c.imports.size(), 1u);
    EXPECT_EQ(c.imports[0].name, "other_func");
    ASSERT_EQ(c.dependency_events.size(), 1u);
    EXPECT_EQ(c.dependency_events[0].event_name, "other_event");
    EXPECT_EQ(c.replacements[0].function_vram, 0x80001234u);
    EXPECT_EQ(c.exports, std::vector<std::size_t>{2});
    ASSERT_EQ(c.callbacks.size(), 1u);
    EXPECT_EQ(c.events[0].name, "my_event");
    EXPECT_EQ(c.hooks[0].section_rom, 0x20000u);
}

TEST(SymbolFile, EmptyFileIsValid) {
    EXPECT_EQ(parse(SymFile{}.bytes(), {}).result, SymbolFileResult::Ok);
}

struct ErrorCase {
    const char* name;
    std::vector<std::uint8_t> (*make)();
    SymbolFileResult result;
    const char* output;  // exact stdout
};

std::vector<std::uint8_t> with(void (*edit)(SymFile&)) {
    SymFile f = full_file();
    edit(f);
    return f.bytes();
}

TEST(SymbolFile, ErrorsGiveTheirCodesAndMessages) {
    const std::vector<ErrorCase> cases = {
        {"11 bytes", [] { auto b = SymFile{}.bytes(); b.resize(11); return b; }, SymbolFileResult::BadMagic, ""},
        {"bad magic", [] { auto b = SymFile{}.bytes(); b[0] = 'X'; return b; }, SymbolFileResult::BadMagic, ""},
        {"12 bytes", [] { auto b = SymFile{}.bytes(); b.resize(12); return b; }, SymbolFileResult::ParseFailed, ""},
        {"version 2", [] { return with([](SymFile& f) { f.version = 2; }); }, SymbolFileResult::BadVersion, ""},
        {"string size 6",
         [] { SymFile f; f.strings = "abcdefgh"; f.string_size_override = 6; return f.bytes(); },
         SymbolFileResult::ParseFailed, "String data size of 6 is not a multiple of 4\n"},
        {"trailing byte", [] { auto b = full_file().bytes(); b.push_back(0); return b; }, SymbolFileResult::ParseFailed, ""},
        {"truncated", [] { auto b = full_file().bytes(); b.erase(b.end() - 4, b.end()); return b; },
         SymbolFileResult::ParseFailed, "Failed to read hooks (count: 1)\n"},
        {"flags 1", [] { return with([](SymFile& f) { f.sections[1].flags = 1; }); }, SymbolFileResult::ParseFailed,
         "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {"flags 2", [] { return with([](SymFile& f) { f.sections[1].flags = 2; }); }, SymbolFileResult::ParseFailed,
         "A globally loaded section must have a fixed address\n"},
        {"misaligned function",
         [] { return with([](SymFile& f) { f.sections[0].funcs[1].first = 6; }); }, SymbolFileResult::ParseFailed,
         "Function 1 in section 0 file offset is not a multiple of 4\n"},
        {"function size", [] { return with([](SymFile& f) { f.sections[0].funcs[1].second = 6; }); },
         SymbolFileResult::ParseFailed, "Function 1 in section 0 size is not a multiple of 4\n"},
        {"function beyond its section",
         [] { return with([](SymFile& f) { f.sections[0].funcs[1].second = 0xFFFFFFF0; }); },
         SymbolFileResult::ParseFailed,
         "Function 1 in section 0 at offset 8 with size 4294967280 extends beyond the section's 32 bytes\n"},
        {"missing local section",
         [] { return with([](SymFile& f) { f.sections[0].relocs[0][3] = 0x80000002; }); }, SymbolFileResult::ParseFailed,
         "Reloc 0 in section 0 references local section 2, but only 2 exist\n"},
        {"import index", [] { return with([](SymFile& f) { f.sections[0].relocs[2][2] = 1; }); },
         SymbolFileResult::ParseFailed, "Reloc 2 in section 0 references import 1, but only 1 imports were specified\n"},
        {"event index", [] { return with([](SymFile& f) { f.sections[0].relocs[3][2] = 4; }); },
         SymbolFileResult::ParseFailed, "Reloc 3 in section 0 references event 4, but only 1 events were specified\n"},
        {"unknown base section",
         [] { return with([](SymFile& f) { f.sections[0].relocs[4][3] = 0x3000; }); }, SymbolFileResult::ParseFailed,
         "Reloc 4 in section 0 has a target section vrom (00003000) that doesn't match any original section\n"},
        {"name wraps",
         [] { return with([](SymFile& f) { f.events[0] = {0xFFFFFFFC, 8}; }); }, SymbolFileResult::ParseFailed,
         "Event 0 has a name start of 4294967292 and size of 8, which extend beyond the string data's total size of 56\n"},
        {"import dependency",
         [] { return with([](SymFile& f) { f.imports[0][2] = 1; }); }, SymbolFileResult::ParseFailed,
         "Import 0 belongs to dependency 1, but only 1 dependencies were specified\n"},
        {"dependency event dependency",
         [] { return with([](SymFile& f) { f.dependency_events[0][2] = 3; }); }, SymbolFileResult::ParseFailed,
         "Dependency event 0 belongs to dependency 3, but only 1 dependencies were specified\n"},
        {"export index", [] { return with([](SymFile& f) { f.exports[0][0] = 3; }); }, SymbolFileResult::ParseFailed,
         "Export 0 has a function index of 3, but the symbol file only has 3 functions\n"},
        {"exported twice",
         [] { return with([](SymFile& f) { auto n = f.name("again"); f.exports.push_back({2, n.first, n.second}); }); },
         SymbolFileResult::ParseFailed, "Function 2 is exported twice (my_export and again)\n"},
        {"replacement function", [] { return with([](SymFile& f) { f.replacements[0][0] = 3; }); },
         SymbolFileResult::ParseFailed, "Replacement 0 uses function 3, but only 3 functions were specified\n"},
        {"hook function", [] { return with([](SymFile& f) { f.hooks[0][0] = 7; }); }, SymbolFileResult::ParseFailed,
         "Hook 0 uses function 7, but only 3 functions were specified\n"},
        {"callback event", [] { return with([](SymFile& f) { f.callbacks[0][0] = 1; }); }, SymbolFileResult::ParseFailed,
         "Callback 0 is connected to dependency event 1, but only 1 dependency events were specified\n"},
        {"callback function", [] { return with([](SymFile& f) { f.callbacks[0][1] = 9; }); },
         SymbolFileResult::ParseFailed, "Callback 0 uses function 9, but only 3 functions were specified\n"},
        {"section larger than console RAM",
         [] { return with([](SymFile& f) { f.sections[0].bss = 0xFFFFFFF0; }); }, SymbolFileResult::ParseFailed,
         "Section 0 has a size of 32 and a bss size of 4294967280, which exceed the console RAM of 536870912 bytes\n"},
        {"fixed section outside console RAM",
         [] { return with([](SymFile& f) { f.sections[1].ram = 0xA0000000; }); }, SymbolFileResult::ParseFailed,
         "Fixed address section 1 at 0xA0000000 with 272 bytes lies outside console RAM\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.make(), image_of(0x30));
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.output, c.output);
        EXPECT_TRUE(p.ctx.sections.empty());
        EXPECT_TRUE(p.ctx.functions.empty());
    }
}

TEST(SymbolFile, CodeImageBounds) {
    const auto file = full_file().bytes();
    // The last function ends at 0x30: exactly the image end is accepted, one byte less is not.
    EXPECT_EQ(parse(file, image_of(0x30)).result, SymbolFileResult::Ok);
    Parsed p = parse(file, image_of(0x2F));
    EXPECT_EQ(p.result, SymbolFileResult::FunctionOutsideBinary);
    EXPECT_TRUE(p.ctx.functions.empty());
    // A section longer than the image, with its functions inside.
    SymFile f = full_file();
    f.sections[1].size = 0x100;
    Parsed q = parse(f.bytes(), image_of(0x30));
    EXPECT_EQ(q.result, SymbolFileResult::SectionOutsideBinary);
    EXPECT_TRUE(q.ctx.sections.empty());
}

// Files of 112 and 208 bytes: one section of 512 MiB whose 4 or 16 functions each claim all of
// it. Nothing is sized from those claims before they are checked against the code image.
TEST(SymbolFile, FunctionSizesAreCheckedBeforeAllocating) {
    for (std::size_t funcs : {4u, 16u}) {
        SymFile f;
        SymFile::Sec s;
        s.size = 512u << 20;
        s.funcs.assign(funcs, {0, 512u << 20});
        f.sections = {s};
        const auto bytes = f.bytes();
        ASSERT_EQ(bytes.size(), 52 + 28 + 8 * funcs);
        tarvo::testing::reset_largest_allocation();
        Parsed p = parse(bytes, image_of(0x100));
        EXPECT_EQ(p.result, SymbolFileResult::FunctionOutsideBinary) << bytes.size() << " bytes";
        EXPECT_LT(tarvo::testing::largest_allocation(), 1u << 20) << bytes.size() << " bytes";
        EXPECT_TRUE(p.ctx.functions.empty());
    }
    // Functions that each fit but together claim more than the image: every one of them would
    // hold a copy of its words.
    SymFile f;
    SymFile::Sec s;
    s.size = 0x100;
    s.funcs.assign(3, {0, 0x80});
    f.sections = {s};
    EXPECT_EQ(parse(f.bytes(), image_of(0x100)).result, SymbolFileResult::ParseFailed);
    f.sections[0].funcs = {{0, 0x80}, {0x80, 0x80}};
    EXPECT_EQ(parse(f.bytes(), image_of(0x100)).result, SymbolFileResult::Ok);
}

TEST(SymbolFile, FunctionOffsetAlignmentCountsTheSectionRom) {
    SymFile f;
    SymFile::Sec s;
    s.rom = 2;
    s.size = 8;
    s.funcs = {{2, 4}};
    f.sections = {s};
    EXPECT_EQ(parse(f.bytes(), image_of(16)).result, SymbolFileResult::Ok);
}

TEST(SymbolFile, RepeatedDependencyIsHeldOnce) {
    SymFile f = full_file();
    auto dep = f.name("other_mod");
    f.dependencies.push_back({0, dep.first, dep.second});
    Parsed p = parse(f.bytes(), image_of(0x30));
    EXPECT_EQ(p.result, SymbolFileResult::Ok);
    EXPECT_EQ(p.ctx.dependency_index_by_name.size(), 1u);
}

// ---------------------------------------------------------------------------------------
TEST(TranslationContext, DependenciesAndEvents) {
    Context c;
    EXPECT_TRUE(c.add_dependency("a"));
    EXPECT_FALSE(c.add_dependency("a"));
    EXPECT_EQ(c.dependency_index_by_name.size(), 1u);
    std::size_t index = 99;
    EXPECT_FALSE(c.add_dependency_event("e", 1, index));
    EXPECT_EQ(index, 99u);
    EXPECT_TRUE(c.dependency_events.empty());
    EXPECT_TRUE(c.add_dependency_event("e", 0, index));
    std::size_t again = 99;
    EXPECT_TRUE(c.add_dependency_event("e", 0, again));
    EXPECT_EQ(index, again);
    EXPECT_EQ(c.dependency_events.size(), 1u);
    EXPECT_TRUE(c.add_dependency("b"));
    EXPECT_TRUE(c.add_dependency_event("e", 1, again));
    EXPECT_EQ(c.dependency_events.size(), 2u);
}

TEST(TranslationContext, ResetByAssigningAFreshContext) {
    Parsed p = parse(full_file().bytes(), image_of(0x30));
    ASSERT_EQ(p.result, SymbolFileResult::Ok);
    p.ctx.always_lookup_calls = true;
    p.ctx.skip_reference_addend_check = false;
    p.ctx.treat_reference_sections_as_relocatable = true;
    p.ctx = Context{};
    EXPECT_TRUE(p.ctx.sections.empty());
    EXPECT_TRUE(p.ctx.functions_by_vram.empty());
    EXPECT_TRUE(p.ctx.dependency_event_index_by_name.empty());
    EXPECT_FALSE(p.ctx.always_lookup_calls);
    EXPECT_TRUE(p.ctx.skip_reference_addend_check);
    EXPECT_FALSE(p.ctx.treat_reference_sections_as_relocatable);
}

TEST(TranslationContext, FunctionsSharingAnAddressAreAllListed) {
    SymFile f;
    SymFile::Sec a, b;
    a.size = 8;
    a.funcs = {{0, 4}};
    b.rom = 4;
    b.size = 4;
    b.funcs = {{0, 4}};
    f.sections = {a, b};
    Parsed p = parse(f.bytes(), image_of(8));
    ASSERT_EQ(p.result, SymbolFileResult::Ok);
    EXPECT_EQ(p.ctx.functions_by_vram.at(0x80000000), (std::vector<std::size_t>{0, 1}));
}

}  // namespace
