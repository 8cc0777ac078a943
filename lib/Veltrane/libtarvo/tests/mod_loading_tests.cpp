// Loading and linking mod code: placing sections, dependency checks, code handles (translated
// at load and native libraries), imports, exports, events, hooks and replacements of game
// functions, and the restored game entries after unloading.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "mips_asm.hpp"
#include "mod_code_builder.hpp"
#include "mod_zip_writer.hpp"
#include "temp_dir.hpp"
#include "n64tarvo/decoder.hpp"
#include "tarvo/bps_patch.hpp"
#include "tarvo/heap.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/mod_api.hpp"
#include "tarvo/mod_code.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/mod_hooks.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"

namespace {

using namespace std::chrono_literals;
using namespace mips;
using tarvo::cpu_context;
using tarvo::TranslatedFunc;
using tarvo::mods::CodeModLoadError;
using tarvo::mods::Index;
using tarvo::mods::ModContext;
using tarvo::mods::ModLoadError;
using tarvo::mods::ModLoadErrorDetails;
using tarvo::testing::CodeImage;
using tarvo::testing::SymbolFileBuilder;
using tarvo::testing::to_bytes;

// ---- The synthetic game: one code section at cartridge 0x1000, console 0x80010000 ----
// Each function begins with 16 bytes of its own, so that the entry a replacement overwrites
// never reaches into the next function, and is compiled, like the game's translated functions,
// without interprocedural register allocation: its callers may not assume which registers it
// leaves alone, since a replacement may use any.
#define GAME_ENTRY_PADDING asm volatile(".rept 16\n\tnop\n\t.endr")

// Every address below is the section's console address plus the function's offset in game_funcs:
// 0x80010020 is 0x80010000 + 0x20. Mods name a game function by the pair of cartridge address and
// console address, so these constants and the tables must change together.
constexpr std::uint32_t game_rom = 0x1000;
constexpr std::uint32_t game_add_vram = 0x80010000;     // v0 = a0 + a1
constexpr std::uint32_t game_five_vram = 0x80010020;    // v0 = 5
constexpr std::uint32_t game_native_vram = 0x80010040;  // supplied natively (size 0)
constexpr std::uint32_t game_patched_vram = 0x80010060; // the program's own patch function

// noipa also keeps the compiler from inlining or folding the body at call sites. Without it a
// direct call could go on returning the original sum after the entry bytes had been overwritten.
__attribute__((noipa)) void game_add(std::uint8_t*, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    // The sum is made in unsigned 32-bit arithmetic, where overflow wraps, and is then
    // sign-extended into the 64-bit register. 0x7FFFFFFF + 1 becomes 0x80000000 and is stored as
    // 0xFFFFFFFF80000000.
    ctx->r[2] = static_cast<std::int32_t>(static_cast<std::uint32_t>(ctx->r[4]) + static_cast<std::uint32_t>(ctx->r[5]));
}
__attribute__((noipa)) void game_five(std::uint8_t*, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    ctx->r[2] = 5;
}
__attribute__((noipa)) void game_native(std::uint8_t*, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    ctx->r[2] = 9;
}
__attribute__((noipa)) void patch_function(std::uint8_t*, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    ctx->r[2] = 1;
}

// The numbers are offset and size within the section. Size 0 marks game_native as having no game
// code to work from, which is why hooking it must fail. Offsets 0x10 to 0x1F belong to no
// function, so the tests use 0x80010010 as an address inside the section where nothing begins. The
// count 4 in game_sections must match this table.
tarvo::translated_func_entry game_funcs[] = {
    {game_add, 0x00, 0x10}, {game_five, 0x20, 0x10}, {game_native, 0x40, 0}, {patch_function, 0x60, 0x8}};
tarvo::code_section_entry game_sections[] = {{game_rom, 0x80010000, 0x100, game_funcs, 4, nullptr, 0, 0}};
// patch_function stands here and also at offset 0x60 of the game section. That double listing
// makes 0x80010060 a function the program already patched, so replacing it needs the force flag.
tarvo::translated_func_entry patch_funcs[] = {{patch_function, 0, 8}};
tarvo::patch_section_entry patch_sections[] = {{0x0, 0x80801000, 0x8, patch_funcs, 1, nullptr, 0, 0}};

// Copies the first machine-code bytes of a function as plain data. Sixteen bytes cover the 12 that
// a replacement writes plus 4 that must stay as they were, and they stay within reach of the
// padding at the start of the game functions.
std::array<std::uint8_t, 16> entry_bytes(TranslatedFunc f) {
    std::array<std::uint8_t, 16> b{};
    std::memcpy(b.data(), reinterpret_cast<const void*>(f), 16);
    return b;
}

// `extra` is pasted just before the closing brace, so it must be empty or begin with a comma. The
// display name is the id followed by " Name", which the tests on conflict and fatal messages rely
// on.
std::string manifest(const std::string& id, const std::string& version, const std::string& extra = {}) {
    return R"({"game_id":"pond","id":")" + id + R"(","display_name":")" + id + R"( Name","version":")" + version +
           R"(","authors":["me"],"minimum_tarvo_version":"0.0.1")" + extra + "}";
}

// A plain base export for the native mod's import: v0 = a0 * 2.
void base_double(std::uint8_t*, cpu_context* ctx) { ctx->r[2] = ctx->r[4] * 2; }

// Fixture with its own ModContext, console RAM and temporary folder, over overlay tables and game
// functions that the whole process shares. A test writes archives into mods(), calls scan() and
// then load(), and runs the outcome through call(). Since the game functions are patched in place,
// whatever a test loads has to be unloaded before the next test starts.
class ModLoadingTest : public ::testing::Test {
protected:
    // folder_guard is built from dir.path(), so dir has to be declared before it. In the body the
    // overlay state is reset first, then sections, patches and event names are registered, and
    // only then does prepare_sections() run over them.
    ModLoadingTest() : folder_guard(dir.path()), context(50ms) {
        N64Tarvo::configure_decoder();
        // The program counts as 0.1.17: the manifests' usual minimum of 0.0.1 is met, while the
        // 0.2.0 of the "future" mod is not.
        tarvo::set_project_version({0, 1, 17, ""});
        namespace ov = tarvo::overlays;
        ov::reset_for_tests();
        // Static storage keeps these arrays valid after the constructor returns, so the registered
        // tables can be read for the rest of the run.
        static const std::int32_t overlay_ids[] = {-1};
        static const std::uint8_t patch_bytes[] = {0x03, 0xE0, 0x00, 0x08, 0x24, 0x02, 0x00, 0x01};
        ov::register_overlays({game_sections, 1, 1}, {overlay_ids, 1});
        ov::register_patch_sections(patch_bytes, sizeof patch_bytes, patch_sections, 1);
        // The list of event names ends at the null pointer, so this registers no base events, and
        // the event counts in the tests come from mods alone.
        static const char* const no_events[] = {nullptr};
        ov::register_base_event_names(no_events);
        ov::prepare_sections();
        tarvo::mods::register_hook_exports();
        tarvo::register_base_export("test_base_double", &base_double);
        // The image must reach past the game section, which occupies 0x1000 to 0x10FF, because a
        // load with hooks depends on a stored cartridge image.
        tarvo::set_rom_contents(std::vector<std::uint8_t>(0x2000, 0));

        std::filesystem::create_directories(mods());
        std::filesystem::create_directories(dir / "mod_config");
        context.register_game("pond");
        context.set_mods_json_path(dir / "mods.json");
        context.set_mod_config_directory(dir / "mod_config");
        entry.mod_game_id = "pond";
    }
    // Unloading puts back the entry bytes of the static game functions; otherwise they would keep
    // jumping into code that belongs to this context. It runs in the destructor's body, while ram
    // and context still exist, and before the overlay tables are cleared.
    ~ModLoadingTest() override {
        context.unload_mods();
        tarvo::overlays::reset_for_tests();
    }

    std::filesystem::path mods() const { return dir / "mods"; }
    // Writes an archive with the three members of a code mod: manifest, symbol file and binary
    // image. A mod made by add_plain_mod has the manifest alone and so brings no code to place or
    // link.
    void add_mod(const std::string& file, const std::string& manifest_text, const SymbolFileBuilder& syms,
                 const CodeImage& image) {
        tarvo::testing::write_zip(mods() / file, {{"mod.json", to_bytes(manifest_text)},
                                                  {"mod_syms.bin", syms.bytes()},
                                                  {"mod_binary.bin", image.bytes}});
    }
    void add_plain_mod(const std::string& file, const std::string& manifest_text) {
        tarvo::testing::write_zip(mods() / file, {{"mod.json", to_bytes(manifest_text)}});
    }
    // Opens the mods folder and enables every mod.
    void scan() {
        // A mod that cannot be opened is recorded as a test failure, but the scan goes on, so one
        // run shows every broken archive. Tests that expect errors therefore look for them in
        // load(), not here.
        for (const auto& failure : context.scan_mods_folder(mods()))
            ADD_FAILURE() << failure.mod_path << ": " << tarvo::mods::error_to_string(failure.error) << " "
                          << failure.error_param;
        context.check_dependencies_after_scan();
        // Mods are enabled only after the dependency check, by position in the list of opened
        // mods. A test that wants a mod disabled has to switch it off after scan(), since this
        // loop turns it on.
        for (std::size_t i = 0; i < context.opened_mod_count(); ++i) context.enable_mod(context.get_mod_id(i), true, false);
    }
    // Loads at the fixed console address 0x81000000, which the tests use to work out where
    // sections and functions land. Standard output is captured for the duration and kept in
    // load_output, and `used` receives the console memory taken up by the mods.
    std::vector<ModLoadErrorDetails> load() {
        ::testing::internal::CaptureStdout();
        auto errors = context.load_mods(entry, "", ram, 0x81000000, used);
        load_output = ::testing::internal::GetCapturedStdout();
        return errors;
    }
    // An empty list gives an empty string, so comparing the result with "" both checks for success
    // and prints every error when the check fails.
    static std::string describe(const std::vector<ModLoadErrorDetails>& errors) {
        std::string text;
        for (const auto& e : errors) text += e.mod_id + ": " + tarvo::mods::error_to_string(e.error) + " (" + e.details + ")\n";
        return text;
    }
    // Builds the text expected in ModLoadErrorDetails::details for a code error: the message
    // alone, or message, colon and place. A ModConflict with the mod "first" ends in ":first".
    static std::string code_error(CodeModLoadError e, const std::string& details = {}) {
        std::string text = tarvo::mods::error_to_string(e);
        return details.empty() ? text : text + ":" + details;
    }
    // Calls a translated function as the game would, with arguments in a0 and a1 and the result
    // taken from v0. Arguments are sign-extended, as the console's registers hold 32-bit values,
    // and the result is cut to 32 bits, so a negative result comes back as a large unsigned
    // number.
    std::uint32_t call(TranslatedFunc f, std::uint32_t a0 = 0, std::uint32_t a1 = 0) {
        cpu_context ctx = tarvo::kit::testing::make_context(0x80400000);
        ctx.r[4] = static_cast<std::int32_t>(a0);
        ctx.r[5] = static_cast<std::int32_t>(a1);
        f(ram, &ctx);
        return static_cast<std::uint32_t>(ctx.r[2]);
    }
    std::uint32_t word(std::uint32_t vram) const { return tarvo::rdram_read_u32(ram, vram); }

    // Members are built in this order and destroyed in reverse. dir comes first because the folder
    // guard needs its path and the folder must outlast the members that use it. ram is destroyed
    // before context, which is one reason the destructor unloads explicitly.
    tarvo::testing::TempDir dir;
    tarvo::testing::ConfigFolder folder_guard;
    ModContext context;
    tarvo::kit::testing::ConsoleRam ram;
    tarvo::GameEntry entry;
    std::uint32_t used = 0;
    std::string load_output;
};

// A code mod with one section of `size` bytes and `bss` bytes of bss, holding one function
// that returns at once.
void one_section_mod(std::uint32_t size, std::uint32_t bss, SymbolFileBuilder& syms, CodeImage& image) {
    // The section is linked at 0x80000000, and its single function is 8 bytes long: the jump and
    // its delay slot. `size` must therefore be at least 8.
    syms.sections.push_back({0, 0, 0x80000000, size, bss, {{0, 8}}, {}});
    image = CodeImage(size);
    image.put(0, {jr(ra), nop});
}

TEST_F(ModLoadingTest, SectionsArePlacedAlignedWithTheirGapAndBssCleared) {
    SymbolFileBuilder a, b;
    CodeImage ia(0), ib(0);
    one_section_mod(0x2A0, 0x10, a, ia);
    one_section_mod(0x20, 0, b, ib);
    ia.put(0x100, {0x11223344});
    add_mod("a.ntm", manifest("mod_a", "1.0.0"), a, ia);
    add_mod("b.ntm", manifest("mod_b", "1.0.0"), b, ib);
    scan();
    // Stale bytes where the first section's bss goes.
    tarvo::rdram_write_u32(ram, 0x810002A0, 0xFFFFFFFF);
    // The bss runs from 0x810002A0 to 0x810002AF, so the two stale words are its first and its
    // last. Clearing that stops short or starts late would leave one of them set.
    tarvo::rdram_write_u32(ram, 0x810002AC, 0xFFFFFFFF);

    ASSERT_EQ(describe(load()), "");
    EXPECT_NE(load_output.find("Loading mod mod_a\n"), std::string::npos);
    // (0x2A0 + 0x10 + 15) rounded down to 16 is 0x2B0, plus the 1024-byte gap; the second
    // mod starts there and adds its own 0x20 + 1024.
    EXPECT_EQ(used, 0x6B0u + 0x420u);
    // The section was linked at 0x80000000 but is recorded at the address where it was placed.
    // Addresses are kept as signed 32-bit values, hence the casts.
    EXPECT_EQ(context.get_opened_mod(0)->section_load_addresses, std::vector<std::int32_t>{static_cast<std::int32_t>(0x81000000)});
    EXPECT_EQ(context.get_opened_mod(1)->section_load_addresses, std::vector<std::int32_t>{static_cast<std::int32_t>(0x810006B0)});
    // Image offset 0x100 turns up at base + 0x100, so the section is copied unchanged where no
    // relocation applies.
    EXPECT_EQ(word(0x81000100), 0x11223344u);
    EXPECT_EQ(word(0x810002A0), 0u);
    EXPECT_EQ(word(0x810002AC), 0u);
    // loaded_game() gives the index of the game, and "pond" is the first one registered. After a
    // failed load it is kNone instead, as the next test checks.
    EXPECT_EQ(context.loaded_game(), 0u);
}

TEST_F(ModLoadingTest, MalformedSectionsFailWithoutWritingOutsideConsoleRam) {
    struct Case {
        const char* name;
        std::uint32_t size, bss;
        std::vector<std::array<std::uint32_t, 4>> relocs;
        std::string details;
    };
    // The bss case would end near 0x81000000 + 0x1F800000 = 0xA0800000. A data relocation patches
    // a 4-byte word: offset 0x20 in a section of 0x20 bytes begins just past its end, and offset
    // 0x2 is not a multiple of 4. Errors give the linked address, 0x80000000 plus the offset, not
    // the placed one.
    const std::vector<Case> cases = {
        // Fits the parser's limit of 512 MiB but not the RAM left after 0x81000000.
        {"bss past the end of console RAM", 0x20, 0x1F800000, {}, "section 0 does not fit in console memory"},
        {"data relocation past its section", 0x20, 0, {{0x20, 2, 0, tarvo::testing::reloc_to_local(0)}},
         "relocation at 0x80000020 lies outside section 0"},
        {"unaligned data relocation", 0x20, 0, {{0x2, 2, 0, tarvo::testing::reloc_to_local(0)}},
         "relocation at 0x80000002 lies outside section 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case, so the scan finds only this case's archive and a
        // single error can be expected.
        std::filesystem::remove_all(mods());
        std::filesystem::create_directories(mods());
        SymbolFileBuilder syms;
        CodeImage image(0);
        one_section_mod(c.size, c.bss, syms, image);
        syms.sections[0].relocs = c.relocs;
        add_mod("bad.ntm", manifest("bad", "1.0.0"), syms, image);
        scan();
        const auto errors = load();
        ASSERT_EQ(errors.size(), 1u) << describe(errors);
        EXPECT_EQ(errors[0].error, ModLoadError::FailedToLoadCode);
        EXPECT_EQ(errors[0].details, code_error(CodeModLoadError::FailedToParseSyms, c.details));
        // A failed load leaves no game loaded. The next pass of the loop relies on this, since a
        // context that still counted as loaded would refuse to load again.
        EXPECT_EQ(context.loaded_game(), tarvo::mods::kNone);
    }
}

TEST_F(ModLoadingTest, DependencyVersionsCompareAsNumbers) {
    struct Case {
        const char* loaded;
        const char* required;
        std::string error;  // empty: met
    };
    // Compared as text, "1.10.0" would sort before "1.2.0"; as numbers 10 is above 2 and the
    // dependency is met. 1.9.9 fails against 2.0.0 because a higher minor or patch number cannot
    // make up for a lower major one. The last case shows that a "-beta" suffix does not lower the
    // version.
    const std::vector<Case> cases = {
        {"1.1.5", "1.2.0", "requires mod \"base\" 1.2.0, got 1.1.5"},
        {"1.10.0", "1.2.0", ""},
        {"1.9.9", "2.0.0", "requires mod \"base\" 2.0.0, got 1.9.9"},
        {"2.0.0-beta", "2.0.0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loaded) + " for " + c.required);
        std::filesystem::remove_all(mods());
        std::filesystem::create_directories(mods());
        add_plain_mod("base.ntm", manifest("base", c.loaded));
        // "absent" is never installed. Listing it as an optional dependency must add no error, so
        // the cases without an expected error check this as well.
        add_plain_mod("user.ntm", manifest("user", "1.0.0", std::string(R"(,"dependencies":["base:)") + c.required +
                                                                R"("],"optional_dependencies":["absent"])"));
        scan();
        const auto errors = load();
        if (c.error.empty()) {
            EXPECT_EQ(describe(errors), "");
        } else {
            ASSERT_EQ(errors.size(), 1u) << describe(errors);
            EXPECT_EQ(errors[0].mod_id, "user");
            EXPECT_EQ(errors[0].error, ModLoadError::WrongDependencyVersion);
            EXPECT_EQ(errors[0].details, c.error);
        }
        // Needed after the cases that load: a second load_mods() on a loaded context returns no
        // errors without loading anything, and the next case would then test nothing.
        context.unload_mods();
    }
}

// No mods are scanned here. The error concerns the game itself, so its mod_id field carries the
// unknown game id.
TEST_F(ModLoadingTest, AnUnregisteredGameGivesOneError) {
    entry.mod_game_id = "elsewhere";
    const auto errors = load();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].mod_id, "elsewhere");
    EXPECT_EQ(errors[0].error, ModLoadError::InvalidGame);
}

// ---- Replacements ----

// A translated mod that replaces the game function at `vram` with one returning `value`.
void replacing_mod(std::uint32_t vram, std::uint32_t value, std::uint32_t flags, SymbolFileBuilder& syms,
                   CodeImage& image) {
    // The one function is four instructions long, and the result is set in the delay slot of the
    // jump, which still runs before the return. ori zero-extends a 16-bit immediate, so `value`
    // must not exceed 0xFFFF.
    syms.sections.push_back({0, 0, 0x80000000, 0x10, 0, {{0, 0x10}}, {}});
    // The entry reads: function 0 of this mod replaces the one at game_rom and `vram`. Flag value
    // 1 forces the replacement over the program's own patch; 0 makes such a patch a conflict.
    syms.replacements.push_back({0, game_rom, vram, flags});
    image = CodeImage(0x10);
    image.put(0, {jr(ra), ori(v0, zero, value), nop, nop});
}

TEST_F(ModLoadingTest, AReplacementJumpsFromTheGameEntryAndUnloadingRestoresIt) {
    SymbolFileBuilder syms;
    CodeImage image(0);
    replacing_mod(game_five_vram, 0x4321, 0, syms, image);
    add_mod("r.ntm", manifest("replacer", "1.0.0"), syms, image);
    scan();
    // Taken before loading, since these bytes are the only reference for what unloading has to put
    // back.
    const auto before = entry_bytes(game_five);
    ASSERT_EQ(describe(load()), "");

    const auto after = entry_bytes(game_five);
    // On x86-64 these bytes load a 64-bit constant into rax and jump to it: 48 B8, eight bytes of
    // address, then FF E0. That makes 2 + 8 + 2 = 12 bytes, and the address is read back from
    // offset 2 below.
    EXPECT_EQ(after[0], 0x48);
    EXPECT_EQ(after[1], 0xB8);
    EXPECT_EQ(after[10], 0xFF);
    EXPECT_EQ(after[11], 0xE0);
    std::uint64_t target = 0;
    std::memcpy(&target, after.data() + 2, 8);
    // The jump goes to the host function registered for 0x81000000, where the mod's only section
    // and its function 0 were placed. Jump and lookup by console address must agree, or the game
    // and other mods would run different code for one function.
    EXPECT_EQ(target, reinterpret_cast<std::uint64_t>(tarvo::find_function_at_vram(0x81000000)));
    EXPECT_TRUE(std::equal(after.begin() + 12, after.end(), before.begin() + 12)) << "only 12 bytes are written";
    EXPECT_EQ(call(game_five), 0x4321u);
    ASSERT_EQ(context.replaced_functions().size(), 1u);
    EXPECT_EQ(context.replaced_functions().begin()->second.mod_id, "replacer");

    ::testing::internal::CaptureStdout();
    // Loading twice must not write the entry again. If it did, the jump could be saved as the
    // original bytes and unloading would restore the jump.
    EXPECT_EQ(context.load_mods(entry, "", ram, 0x81000000, used).size(), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Mods already loaded!\n");

    // Unloading restores the entry and also forgets the record of the replacement, so a later load
    // starts with no conflicts.
    context.unload_mods();
    EXPECT_EQ(entry_bytes(game_five), before);
    EXPECT_EQ(call(game_five), 5u);
    EXPECT_TRUE(context.replaced_functions().empty());
}

TEST_F(ModLoadingTest, ClosingTheModsKeepsLoadedCodeUntilUnloading) {
    SymbolFileBuilder syms;
    CodeImage image(0);
    replacing_mod(game_five_vram, 0x66, 0, syms, image);
    add_mod("r.ntm", manifest("replacer", "1.0.0"), syms, image);
    scan();
    ASSERT_EQ(describe(load()), "");
    // Closing drops the opened mods, yet the entry of game_five still jumps into the translated
    // code. That code has to live until unload_mods(), or the jump would land in freed memory.
    context.close_mods();  // as a rescan of the mods folder does
    EXPECT_EQ(call(game_five), 0x66u);
    context.unload_mods();
    EXPECT_EQ(call(game_five), 5u);
}

TEST_F(ModLoadingTest, ReplacementFailures) {
    struct Case {
        const char* name;
        // This field comes before first_vram, so take care when adding a row. When it is not 0, a
        // second archive is written whose mod replaces this address.
        std::uint32_t second_vram;  // replaced by a second mod (0: none)
        std::uint32_t first_vram;
        std::uint32_t flags;
        std::string mod_id;
        std::string details;
    };
    // In the conflict the later mod is blamed and the details name the one that already holds the
    // function. The other two rows involve a single mod, and their details give cartridge section
    // and console address in hexadecimal. 0x80010010 lies between game_add, which ends there, and
    // game_five at 0x80010020.
    const std::vector<Case> cases = {
        {"two mods replacing one function", game_five_vram, game_five_vram, 0, "second",
         code_error(CodeModLoadError::ModConflict, "first")},
        {"a function the program patched", 0, game_patched_vram, 0, "first",
         code_error(CodeModLoadError::BasePatchConflict, "section: 0x1000 func: 0x80010060")},
        {"no function there", 0, 0x80010010, 0, "first",
         code_error(CodeModLoadError::InvalidFunctionReplacement, "section: 0x1000 func: 0x80010010")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(mods());
        std::filesystem::create_directories(mods());
        // Taken again for every case. game_five is the entry the first case's mods fight over, so
        // it shows whether a load that failed halfway left a jump behind.
        const auto before = entry_bytes(game_five);
        SymbolFileBuilder s1, s2;
        CodeImage i1(0), i2(0);
        replacing_mod(c.first_vram, 1, c.flags, s1, i1);
        add_mod("a_first.ntm", manifest("first", "1.0.0"), s1, i1);
        if (c.second_vram != 0) {
            replacing_mod(c.second_vram, 2, 0, s2, i2);
            add_mod("b_second.ntm", manifest("second", "1.0.0"), s2, i2);
        }
        scan();
        const auto errors = load();
        ASSERT_EQ(errors.size(), 1u) << describe(errors);
        EXPECT_EQ(errors[0].mod_id, c.mod_id);
        EXPECT_EQ(errors[0].error, ModLoadError::FailedToLoadCode);
        EXPECT_EQ(errors[0].details, c.details);
        EXPECT_EQ(entry_bytes(game_five), before) << "a failed load restores every entry";
        EXPECT_TRUE(context.replaced_functions().empty());
    }
}

TEST_F(ModLoadingTest, AForcedReplacementOverridesTheProgramsPatch) {
    SymbolFileBuilder syms;
    CodeImage image(0);
    // The flags argument is 1 here, the only difference from the refused case above. The entry
    // that gets overwritten is that of patch_function itself, so calling it directly returns 3 in
    // place of 1.
    replacing_mod(game_patched_vram, 3, 1, syms, image);
    add_mod("f.ntm", manifest("forced", "1.0.0"), syms, image);
    scan();
    ASSERT_EQ(describe(load()), "");
    EXPECT_EQ(call(patch_function), 3u);
}

// ---- Hooks ----

TEST_F(ModLoadingTest, AHookNoModServesIsRefusedWithThePlace) {
    struct Case {
        std::uint32_t vram;
        std::string details;
    };
    // The first address is a real function, but of size 0, so there is no game code into which a
    // hook call could be built. At the second address no function begins. The two must stay
    // distinct errors, as only the second means that the address is wrong.
    const std::vector<Case> cases = {
        {game_native_vram, code_error(CodeModLoadError::CannotBeHooked, "section: 0x1000 func: 0x80010040")},
        {0x80010010, code_error(CodeModLoadError::InvalidHook, "section: 0x1000 func: 0x80010010")},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(mods());
        std::filesystem::create_directories(mods());
        SymbolFileBuilder syms;
        CodeImage image(0);
        one_section_mod(0x10, 0, syms, image);
        // The fields are the mod's function index, cartridge section, console address and a flag:
        // 0 hooks the entry, 1 the return.
        syms.hooks.push_back({0, game_rom, c.vram, 0});
        add_mod("h.ntm", manifest("hooker", "1.0.0"), syms, image);
        scan();
        const auto errors = load();
        ASSERT_EQ(errors.size(), 1u) << describe(errors);
        // The error belongs to a place in the game, not to one mod, so the id is empty and the
        // details say where.
        EXPECT_EQ(errors[0].mod_id, "");
        EXPECT_EQ(errors[0].details, c.details);
    }
}

TEST_F(ModLoadingTest, HooksNeedTheGameCode) {
    struct Case {
        const char* name;
        bool stored_image;
        bool prepared_image;
    };
    for (const Case& c : {Case{"no stored image", false, false}, Case{"compressed code, no routine", true, true}}) {
        SCOPED_TRACE(c.name);
        // The first case stores an empty image. The second has an image of full size, but the game
        // entry says that mods work on a prepared image and supplies no routine to prepare one.
        // Either way the loader has no game code to build from.
        tarvo::set_rom_contents(c.stored_image ? std::vector<std::uint8_t>(0x2000, 0) : std::vector<std::uint8_t>{});
        entry.mods_use_prepared_rom = c.prepared_image;
        std::filesystem::remove_all(mods());
        std::filesystem::create_directories(mods());
        SymbolFileBuilder syms;
        CodeImage image(0);
        one_section_mod(0x10, 0, syms, image);
        // game_add can be hooked, as other tests show, but no mod replaces it here. The hook
        // therefore cannot ride on a mod's translated replacement and needs the game's own code.
        syms.hooks.push_back({0, game_rom, game_add_vram, 0});
        add_mod("h.ntm", manifest("hooker", "1.0.0"), syms, image);
        scan();
        const auto errors = load();
        ASSERT_EQ(errors.size(), 1u) << describe(errors);
        EXPECT_EQ(errors[0].details, code_error(CodeModLoadError::HooksUnavailable));
    }
}

TEST_F(ModLoadingTest, ModsNotForThisStartAreSkipped) {
    tarvo::testing::write_zip(mods() / "a.ntm", {{"mod.json", to_bytes(R"({"game_id":"other","id":"elsewhere","display_name":"E","version":"1.0.0","authors":["me"],"minimum_tarvo_version":"0.0.1"})")}});
    // With "other" registered, a.ntm is a sound mod of a known game. It must be left out for
    // belonging to a different game, not for being invalid.
    context.register_game("other");
    add_plain_mod("b.ntm", manifest("disabled", "1.0.0"));
    add_plain_mod("c.ntm", manifest("mode_x", "1.0.0", R"(,"custom_gamemode":true)"));
    add_plain_mod("d.ntm", manifest("plain", "1.0.0"));
    scan();
    // Done after scan(), which has just enabled every opened mod.
    context.enable_mod("disabled", false, false);
    ASSERT_EQ(describe(load()), "");
    // The exact text matters, since it proves that the other game's mod, the disabled mod and the
    // game mode were all passed over without an error.
    EXPECT_EQ(load_output, "Loading mod plain\n");
    context.unload_mods();

    ::testing::internal::CaptureStdout();
    // Passing the id of a game mode mod as the mode makes it load. With an empty mode, as above,
    // it is skipped.
    EXPECT_EQ(describe(context.load_mods(entry, "mode_x", ram, 0x81000000, used)), "");
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Loading mod mode_x\n"), std::string::npos) << output;
}

// 0.2.0 is compared with the fixture's 0.1.17. The minor number decides, so a patch number of 17
// does not help, and the details hold the version that the mod asked for.
TEST_F(ModLoadingTest, AModNeedingANewerProgramFails) {
    add_plain_mod("a.ntm", R"({"game_id":"pond","id":"future","display_name":"F","version":"1.0.0","authors":["me"],"minimum_tarvo_version":"0.2.0"})");
    scan();
    const auto errors = load();
    ASSERT_EQ(errors.size(), 1u) << describe(errors);
    EXPECT_EQ(errors[0].error, ModLoadError::MinimumTarvoVersionNotMet);
    EXPECT_EQ(errors[0].details, "0.2.0");
}

// ---- End to end: two translated mods, from their archives to running code ----
//
// mod_a (1.2.0) replaces game_add with a0 - a1, exports "triple" and raises its event
// "mod_a_event". mod_b depends on it: it hooks game_add at entry (records a0, then changes
// it) and at return (records the result through "tarvohook_get_return_s32"), imports "triple",
// and registers a callback for mod_a's event. mod_a's translated replacement runs both hooks.

void build_mod_a(SymbolFileBuilder& syms, CodeImage& image) {
    using tarvo::testing::reloc_to_event;
    using tarvo::testing::reloc_to_local;
    // 0x44 bytes and 0x10 of bss make 0x54, rounded up to 0x60 when placed. Function 0 is the
    // replacement, 1 is "triple" and 2 raises the event.
    SymbolFileBuilder::Section s;
    s.size = 0x44;
    s.bss = 0x10;
    s.funcs = {{0x00, 0x10}, {0x10, 0x10}, {0x20, 0x20}};
    // A relocation holds an offset, a type, an index or target offset, and what it points to. 0x28
    // is the third instruction of function 2, the jal(0) that becomes a raise of event 0. 0x40 is
    // a data word pointing at section offset 0x10, so the linked 0x80000010 has to become
    // 0x81000010.
    s.relocs = {{0x28, tarvo::testing::r_mips_26, 0, reloc_to_event}, {0x40, tarvo::testing::r_mips_32, 0x10, reloc_to_local(0)}};
    syms.sections.push_back(s);
    syms.replacements.push_back({0, game_rom, game_add_vram, 0});
    syms.export_function(1, "triple");
    syms.event("mod_a_event");
    image = CodeImage(0x44);
    // The instruction after jr runs before the jump takes effect, so the result is complete on
    // return. "triple" finishes in its delay slot too: for a0 = 5, v0 is 10 after the shift and 15
    // after the addition.
    image.put(0x00, {jr(ra), subu(v0, a0, a1), nop, nop});
    image.put(0x10, {sll(v0, a0, 1), jr(ra), addu(v0, v0, a0), nop});
    // jal overwrites ra, so the function keeps its own return address on the stack across the
    // raise. Without the save and reload the final jr would jump back to just behind the jal.
    image.put(0x20, {addiu(sp, sp, -24), sw(ra, 20, sp), jal(0), nop, lw(ra, 20, sp), jr(ra), addiu(sp, sp, 24), nop});
    image.put(0x40, {0x80000010});  // the linked address of "triple"
}

void build_mod_b(SymbolFileBuilder& syms, CodeImage& image) {
    using tarvo::testing::reloc_to_import;
    // Four functions: entry hook, return hook, event callback and a caller of "triple". Hooks,
    // callbacks and relocations below refer to them by index or offset, so moving one means
    // updating those numbers.
    SymbolFileBuilder::Section s;
    s.size = 0x80;
    s.funcs = {{0x00, 0x20}, {0x20, 0x30}, {0x50, 0x10}, {0x60, 0x20}};
    // Both offsets are the third instruction of a function, 0x20 + 8 and 0x60 + 8, where a jal(0)
    // waits for its target. The third field selects the import: 0 is the hook getter, 1 is
    // "triple".
    s.relocs = {{0x28, tarvo::testing::r_mips_26, 0, reloc_to_import}, {0x68, tarvo::testing::r_mips_26, 1, reloc_to_import}};
    syms.sections.push_back(s);
    // Dependencies are numbered in the order they are added: "*", the program's own exports, is 0
    // and mod_a is 1. The second argument of import() and dependency_event() uses these numbers,
    // so the order here matters.
    syms.dependency("*");
    syms.dependency("mod_a");
    syms.import("tarvohook_get_return_s32", 0);
    syms.import("triple", 1);
    syms.dependency_event("mod_a_event", 1);
    // Binds event 0 of this file's event list to function 2. The two hooks below bind functions 0
    // and 1 to the same game function, at entry and at return.
    syms.callbacks.push_back({0, 2});
    syms.hooks.push_back({0, game_rom, game_add_vram, 0});
    syms.hooks.push_back({1, game_rom, game_add_vram, 1});
    image = CodeImage(0x80);
    // Entry hook: record a0 at 0x80700000, then change a0 (which must not reach the function).
    image.put(0x00, {lui(at, 0x8070), sw(a0, 0, at), addiu(a0, a0, 100), jr(ra), nop});
    // Return hook: record the hooked function's result at 0x80700004.
    image.put(0x20, {addiu(sp, sp, -24), sw(ra, 20, sp), jal(0), nop, lui(at, 0x8070), sw(v0, 4, at), lw(ra, 20, sp),
                     jr(ra), addiu(sp, sp, 24)});
    // Callback of mod_a's event: 0x1234 at 0x80700008.
    image.put(0x50, {lui(at, 0x8070), ori(t0, zero, 0x1234), jr(ra), sw(t0, 8, at)});
    // Calls the imported "triple".
    image.put(0x60, {addiu(sp, sp, -24), sw(ra, 20, sp), jal(0), nop, lw(ra, 20, sp), jr(ra), addiu(sp, sp, 24), nop});
}

TEST_F(ModLoadingTest, TwoTranslatedModsLinkAndRunWithTheGame) {
    SymbolFileBuilder sa, sb;
    CodeImage ia(0), ib(0);
    build_mod_a(sa, ia);
    build_mod_b(sb, ib);
    add_mod("a_mod.ntm", manifest("mod_a", "1.2.0"), sa, ia);
    add_mod("b_mod.ntm", manifest("mod_b", "1.0.0", R"(,"dependencies":["mod_a:1.0.0"])"), sb, ib);
    scan();
    // Saved before loading, to show after unloading that the replacement and both hooks have left
    // no trace in the game function.
    const auto before = entry_bytes(game_add);

    ASSERT_EQ(describe(load()), "");
    const std::uint32_t a_base = 0x81000000;
    // mod_a's 0x54 bytes round up to 0x60, and the 0x400-byte gap follows. Likewise mod_b uses
    // 0x80 + 0x400, which gives the total below.
    const std::uint32_t b_base = a_base + 0x60 + 0x400;
    EXPECT_EQ(used, 0x460u + 0x80u + 0x400u);
    EXPECT_EQ(word(a_base + 0x40), a_base + 0x10) << "data word relocated to the placed section";
    // Entry and return of game_add are separate places, so mod_b's two hooks take two slots
    // although they name one function.
    EXPECT_EQ(context.hook_slot_indices().size(), 2u);
    EXPECT_EQ(tarvo::mods::event_count(), 1u);

    // The game's entry now runs mod_a's replacement, which runs mod_b's hooks around it.
    EXPECT_EQ(call(game_add, 10, 3), 7u);
    // If the hook's a0 + 100 had leaked into the replacement, the call above would have returned
    // 107 instead of 7. Hooks work on a copy of the registers.
    EXPECT_EQ(word(0x80700000), 10u) << "entry hook saw the arguments";
    EXPECT_EQ(word(0x80700004), 7u) << "return hook read the result";

    // mod_a raises its event; mod_b's callback runs.
    EXPECT_EQ(call(tarvo::find_function_at_vram(a_base + 0x20)), 0u);
    EXPECT_EQ(word(0x80700008), 0x1234u);

    // mod_b's import of mod_a's export.
    EXPECT_EQ(call(tarvo::find_function_at_vram(b_base + 0x60), 5), 15u);

    context.unload_mods();
    // Entry, hook slots and events must all be gone. Slots and events are counted for the whole
    // process, so leftovers would shift the indices handed out to the next load.
    EXPECT_EQ(entry_bytes(game_add), before);
    EXPECT_EQ(call(game_add, 10, 3), 13u);
    EXPECT_EQ(tarvo::mods::hook_slot_count(), 0u);
    EXPECT_EQ(tarvo::mods::event_count(), 0u);
}

TEST_F(ModLoadingTest, HooksOnOneFunctionShareSlotsByPlace) {
    SymbolFileBuilder replacer, first, second;
    CodeImage ri(0), fi(0), si(0);
    // The replacement is there so that the hooks have translated mod code to run in; the fixture's
    // cartridge image holds only zeros.
    replacing_mod(game_add_vram, 1, 0, replacer, ri);
    one_section_mod(0x10, 0, first, fi);
    one_section_mod(0x10, 0, second, si);
    first.hooks.push_back({0, game_rom, game_add_vram, 0});
    second.hooks.push_back({0, game_rom, game_add_vram, 0});
    second.hooks.push_back({0, game_rom, game_add_vram, 1});
    add_mod("a_replacer.ntm", manifest("replacer", "1.0.0"), replacer, ri);
    add_mod("b_first.ntm", manifest("first", "1.0.0"), first, fi);
    add_mod("c_second.ntm", manifest("second", "1.0.0"), second, si);
    scan();
    ASSERT_EQ(describe(load()), "");
    ASSERT_EQ(context.hook_slot_indices().size(), 2u) << "entry hooks share a slot; the return hook has its own";
    // A slot is found by cartridge section, console address and whether it fires at return. Two
    // mods hooking the same place therefore add callbacks to one slot.
    const std::size_t entry_slot = context.hook_slot_indices().at({game_rom, game_add_vram, false});
    const std::size_t return_slot = context.hook_slot_indices().at({game_rom, game_add_vram, true});
    EXPECT_EQ(tarvo::mods::hook_slot(entry_slot).callbacks.size(), 2u);
    EXPECT_EQ(tarvo::mods::hook_slot(return_slot).callbacks.size(), 1u);
    EXPECT_EQ(tarvo::mods::hook_slot(return_slot).at_return, 1);
    EXPECT_EQ(call(game_add, 2, 3), 1u);
}

TEST_F(ModLoadingTest, ImportFailures) {
    struct Case {
        const char* name;
        std::string dependency, import;
        std::string error;
    };
    // "*" stands for the program's exports and "." for the mod itself; both need no entry in the
    // manifest, so only the function name is wrong. "ghost" is refused earlier, as a dependency
    // that the manifest does not list, and the details then hold no function name.
    const std::vector<Case> cases = {
        {"unknown base export", "*", "no_such_export", code_error(CodeModLoadError::InvalidImport, "*:no_such_export")},
        {"unknown own export", ".", "nothing", code_error(CodeModLoadError::InvalidImport, ".:nothing")},
        {"undeclared dependency", "ghost", "f", code_error(CodeModLoadError::MissingDependencyInManifest, "ghost")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(mods());
        std::filesystem::create_directories(mods());
        SymbolFileBuilder syms;
        CodeImage image(0);
        one_section_mod(0x10, 0, syms, image);
        syms.dependency(c.dependency);
        syms.import(c.import, 0);
        add_mod("i.ntm", manifest("importer", "1.0.0"), syms, image);
        scan();
        const auto errors = load();
        ASSERT_EQ(errors.size(), 1u) << describe(errors);
        EXPECT_EQ(errors[0].details, c.error);
    }
}

// ---- Native libraries ----

std::filesystem::path built_library(const char* name) { return std::filesystem::path(TARVO_TEST_NATIVE_MOD_DIR) / name; }

// The native mod's symbol file: four functions (0 named "native_replace"), an import of the
// base export "test_base_double", its event "native_event" with function 3 as callback, a
// replacement of game_five by function 0, and a jump from function 2 to game_add.
void build_native_mod(SymbolFileBuilder& syms, CodeImage& image) {
    SymbolFileBuilder::Section s;
    s.size = 0x40;
    // Only function 2 gets an instruction written into the image. The code that runs comes from
    // the library copied beside the archive, while this table provides the console addresses at
    // which its functions are registered.
    s.funcs = {{0x00, 0x10}, {0x10, 0x10}, {0x20, 0x10}, {0x30, 0x10}};
    // The last field names a game section by its cartridge address, and the third is the offset
    // inside it. 0x1000 with offset 0 is game_add.
    s.relocs = {{0x20, tarvo::testing::r_mips_26, 0, game_rom}};
    syms.sections.push_back(s);
    syms.dependency("*");
    // "." makes the mod its own dependency number 1, so that it can subscribe function 3 to the
    // event it defines itself.
    syms.dependency(".");
    syms.import("test_base_double", 0);
    syms.export_function(0, "native_replace");
    syms.event("native_event");
    syms.dependency_event("native_event", 1);
    syms.callbacks.push_back({0, 3});
    syms.replacements.push_back({0, game_rom, game_five_vram, 0});
    image = CodeImage(0x40);
    image.put(0x20, {jal(game_add_vram), nop});
}

TEST_F(ModLoadingTest, ANativeLibraryModLinksAndRuns) {
    SymbolFileBuilder syms;
    CodeImage image(0);
    build_native_mod(syms, image);
    add_mod("native.offline.ntm",
            manifest("native", "1.0.0", R"(,"native_libraries":{"native_mod_extras":["extra_foo"]})"), syms, image);
    // A code library is found by name: "native.offline.ntm" goes with "native.offline.so" in the
    // same folder. The second copy serves as the library listed in the manifest, whose functions
    // are added to the mod's exports.
    std::filesystem::copy_file(built_library("native_mod_v1.so"), mods() / "native.offline.so");
    std::filesystem::copy_file(built_library("native_mod_v1.so"), mods() / "native_mod_extras.so");
    scan();
    const auto before = entry_bytes(game_five);

    ASSERT_EQ(describe(load()), "");
    EXPECT_EQ(call(game_five), 77u);
    EXPECT_EQ(word(0x80700010), 0xABCDu) << "the event reached the mod's own callback";
    EXPECT_EQ(word(0x80700014), 0x81000000u) << "section address handed to the library";
    // The base export alone would turn 20 into 40. The 41 shows that the library's own function
    // ran and called the import through the pointer linked into it.
    EXPECT_EQ(call(tarvo::find_function_at_vram(0x81000010), 20), 41u) << "import of a base export";
    EXPECT_EQ(call(tarvo::find_function_at_vram(0x81000020), 2, 3), 5u) << "reference to a game function";

    TranslatedFunc exported = nullptr;
    // Exports from the manifest's library and from the symbol file are looked up through the same
    // call, so other mods need not know where a function comes from.
    ASSERT_TRUE(context.get_opened_mod(0)->get_export_function("extra_foo", exported));
    EXPECT_EQ(call(exported), 4242u);
    ASSERT_TRUE(context.get_opened_mod(0)->get_export_function("native_replace", exported));

    // A native replacement patches the game entry just as a translated one does, so unloading must
    // restore it in the same way.
    context.unload_mods();
    EXPECT_EQ(entry_bytes(game_five), before);
}

TEST_F(ModLoadingTest, NativeLibraryFailures) {
    struct Case {
        const char* name;
        const char* code_library;   // copied beside the mod as its code library (null: none)
        const char* extra_library;  // copied as "extras.so" (null: none)
        std::string extra_exports;
        std::string details;
    };
    // A code library that cannot be loaded is reported with its full path, while the other rows
    // expect only a file name.
    const std::string code_path = (dir / "mods" / "native.offline.so").string();
    const std::vector<Case> cases = {
        {"missing code library", nullptr, nullptr, "", code_error(CodeModLoadError::FailedToLoadOfflineLibrary, code_path)},
        {"code library of version 2", "native_mod_v2.so", nullptr, "",
         code_error(CodeModLoadError::UnsupportedApiVersion, "native.offline.so:2")},
        {"missing manifest library", "native_mod_v1.so", nullptr, R"("foo")",
         code_error(CodeModLoadError::FailedToLoadNativeLibrary, "extras.so")},
        {"manifest library of version 2", "native_mod_v1.so", "native_mod_v2.so", R"("extra_foo")",
         code_error(CodeModLoadError::UnsupportedApiVersion, "extras.so:2")},
        {"manifest library lacking a function", "native_mod_v1.so", "native_mod_v1.so", R"("bar")",
         code_error(CodeModLoadError::FailedToFindNativeExport, "extras.so:bar")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(mods());
        std::filesystem::create_directories(mods());
        SymbolFileBuilder syms;
        CodeImage image(0);
        build_native_mod(syms, image);
        // With no exports listed the manifest key is left out altogether, so the first two rows
        // test the code library alone.
        const std::string libraries =
            c.extra_exports.empty() ? "" : R"(,"native_libraries":{"extras":[)" + c.extra_exports + "]}";
        add_mod("native.offline.ntm", manifest("native", "1.0.0", libraries), syms, image);
        if (c.code_library) std::filesystem::copy_file(built_library(c.code_library), mods() / "native.offline.so");
        if (c.extra_library) std::filesystem::copy_file(built_library(c.extra_library), mods() / "extras.so");
        scan();
        const auto errors = load();
        ASSERT_EQ(errors.size(), 1u) << describe(errors);
        EXPECT_EQ(errors[0].details, c.details);
    }
}

TEST_F(ModLoadingTest, OnlyTheExactOfflineSuffixPicksANativeLibrary) {
    SymbolFileBuilder syms;
    CodeImage image(0);
    replacing_mod(game_five_vram, 0x55, 0, syms, image);
    // "Offline" with a capital does not match the suffix. No library lies beside the archive, so
    // treating this mod as native would make the load fail; success means that its code was
    // translated.
    add_mod("x.Offline.ntm", manifest("upper", "1.0.0"), syms, image);
    scan();
    ASSERT_EQ(describe(load()), "") << "translated at load time";
    EXPECT_EQ(call(game_five), 0x55u);
}

TEST_F(ModLoadingTest, ANativeReplacementCannotRunAnotherModsHook) {
    SymbolFileBuilder native, hooker;
    CodeImage native_image(0), hooker_image(0);
    build_native_mod(native, native_image);
    add_mod("a_native.offline.ntm", manifest("native", "1.0.0"), native, native_image);
    std::filesystem::copy_file(built_library("native_mod_v1.so"), mods() / "a_native.offline.so");
    one_section_mod(0x10, 0, hooker, hooker_image);
    // Hooks on a replaced function have to run inside the replacement. A native library is already
    // compiled, so the loader cannot build hook calls into it and must refuse.
    hooker.hooks.push_back({0, game_rom, game_five_vram, 0});
    add_mod("b_hooker.ntm", manifest("hooker", "1.0.0"), hooker, hooker_image);
    scan();
    const auto errors = load();
    ASSERT_EQ(errors.size(), 1u) << describe(errors);
    // The error is filed under the mod that holds the replacement, not the one that asked for the
    // hook.
    EXPECT_EQ(errors[0].mod_id, "native");
    EXPECT_EQ(errors[0].details, code_error(CodeModLoadError::OfflineModHooked));
}

// ---- Code handles on their own ----

// A context of four functions, the first named, as the native test mod's symbol file gives.
N64Tarvo::Context native_mod_context() {
    // The counts have to fit what native_mod_v1.so contains: one section and functions 0 to 3. The
    // tests below enlarge one count at a time to make the handle fail.
    N64Tarvo::Context context;
    context.sections.resize(1);
    context.functions.resize(4);
    context.functions[0].name = "native_replace";
    return context;
}

TEST_F(ModLoadingTest, ALibraryLackingAVariableIsNotGoodAndIsLeftUntouched) {
    const N64Tarvo::Context context = native_mod_context();
    // 7 is the first event index given to this mod. It is written into the library on success,
    // where get_base_event_index() reads it back.
    tarvo::mods::ModCodeHandleInputs inputs = tarvo::mods::runtime_code_inputs(7);
    tarvo::mods::DynamicLibraryCodeHandle good(built_library("native_mod_v1.so"), context, inputs);
    EXPECT_TRUE(good.good());
    EXPECT_EQ(good.get_api_version(), 1);
    EXPECT_EQ(good.get_base_event_index(), 7u);

    // The handle must look up every variable before it writes the first one. 0xDEAD is the value
    // the library starts with, so reading it back shows that the inputs never reached it.
    tarvo::mods::DynamicLibraryCodeHandle lacking(built_library("native_mod_no_break.so"), context, inputs);
    EXPECT_FALSE(lacking.good());
    EXPECT_EQ(lacking.get_base_event_index(), 0xDEADu) << "nothing is written into a library lacking a variable";

    // From here on each context asks for one item more than the library offers. Without these size
    // checks, linking would write past the end of arrays that have a single entry.
    N64Tarvo::Context more = native_mod_context();
    more.functions.resize(5);  // mod_func_4 is not in the library
    EXPECT_FALSE(tarvo::mods::DynamicLibraryCodeHandle(built_library("native_mod_v1.so"), more, inputs).good());
    N64Tarvo::Context two_sections = native_mod_context();
    two_sections.sections.resize(2);  // "section_addresses" holds one entry
    EXPECT_FALSE(tarvo::mods::DynamicLibraryCodeHandle(built_library("native_mod_v1.so"), two_sections, inputs).good());
    N64Tarvo::Context two_imports = native_mod_context();
    two_imports.imports.resize(2);  // "imported_funcs" holds one entry
    EXPECT_FALSE(tarvo::mods::DynamicLibraryCodeHandle(built_library("native_mod_v1.so"), two_imports, inputs).good());
    EXPECT_FALSE(tarvo::mods::DynamicLibraryCodeHandle(dir / "absent.so", context, inputs).good());
}

TEST_F(ModLoadingTest, AnUnresolvedReferenceNamesItsPlace) {
    N64Tarvo::Context context;
    context.sections.resize(1);
    N64Tarvo::Reloc reloc;
    reloc.type = 4;
    reloc.reference_symbol = true;
    // Here a section is given by its index in the registered sections, unlike in a symbol file,
    // which uses the cartridge address. Only index 0 exists, so 0x1F cannot be resolved, and the
    // details print it in hexadecimal without a prefix.
    reloc.target_section = 0x1F;
    reloc.target_section_offset = 0x1A0;
    context.sections[0].relocs.push_back(reloc);
    TranslatedFunc targets[1] = {};
    std::string detail;
    EXPECT_EQ(tarvo::mods::link_reference_symbol_functions(context, targets, detail),
              CodeModLoadError::InvalidReferenceSymbol);
    EXPECT_EQ(detail, "section: 1f func offset: 0x1a0");

    // The same relocation, now aimed at offset 0x20 of section 0, resolves to game_five. targets
    // has one place for each relocation that refers to the game.
    context.sections[0].relocs[0].target_section = 0;
    context.sections[0].relocs[0].target_section_offset = 0x20;
    EXPECT_EQ(tarvo::mods::link_reference_symbol_functions(context, targets, detail), CodeModLoadError::Good);
    EXPECT_EQ(targets[0], &game_five);
}

TEST(ModCodeStatus, WritingTheFrBitMovesTheOddSingles) {
    cpu_context ctx = tarvo::kit::testing::make_context();
    auto* f0 = reinterpret_cast<std::uint8_t*>(&ctx.f[0]);
    // The FR bit is 0x04000000. While it is clear, an odd single register is the upper half of the
    // even register before it, 4 bytes into f0. 0x84000021 sets it, and f1 then has storage of its
    // own, 8 bytes after f0.
    ctx.cop0_status = 0x20;
    tarvo::mods::cop0_status_write(&ctx, 0x21);
    EXPECT_EQ(ctx.odd_single_ptr, f0 + 4);
    EXPECT_EQ(ctx.fpu_fr_flag, 0);
    tarvo::mods::cop0_status_write(&ctx, 0x84000021);
    EXPECT_EQ(ctx.odd_single_ptr, f0 + 8);
    EXPECT_EQ(ctx.fpu_fr_flag, 1);
    // The status register is read as a 32-bit value sign-extended to 64 bits, so its set top bit
    // fills the upper half.
    EXPECT_EQ(tarvo::mods::cop0_status_read(&ctx), 0xFFFFFFFF84000021ull);
}

// ---- Imports bound to trampolines, through the program's mod context ----

void ext_mod_index(std::uint8_t*, cpu_context* ctx, std::uint64_t mod_index) {
    // Adding 1000 makes an index of 0 distinguishable from a result register that nobody wrote.
    ctx->r[2] = static_cast<std::int64_t>(mod_index) + 1000;
}

TEST_F(ModLoadingTest, TrampolinesPassTheCallerAndReportAnAbsentOptionalDependency) {
    using tarvo::testing::reloc_to_import;
    // The export has to exist before the mods are loaded, because imports are bound during
    // loading. This kind of export receives the calling mod's index as a third argument, which a
    // plain translated call has no room for; hence the trampoline.
    tarvo::register_base_export_ex("test_ext_mod_index", &ext_mod_index);
    tarvo::mods::initialize_mods();
    tarvo::mods::register_mod_game("pond");
    SymbolFileBuilder syms;
    SymbolFileBuilder::Section s;
    s.size = 0x40;
    s.funcs = {{0x00, 0x20}, {0x20, 0x20}};
    s.relocs = {{0x08, tarvo::testing::r_mips_26, 0, reloc_to_import}, {0x28, tarvo::testing::r_mips_26, 1, reloc_to_import}};
    syms.sections.push_back(s);
    syms.dependency("*");
    syms.dependency("absent_opt");
    syms.import("test_ext_mod_index", 0);
    syms.import("missing_fn", 1);
    CodeImage image(0x40);
    // Both functions have the same body, a call wrapped in saving ra. They differ only in the
    // relocation at offset 8: the first calls import 0, the second import 1.
    for (std::uint32_t at : {0x00u, 0x20u})
        image.put(at, {addiu(sp, sp, -24), sw(ra, 20, sp), jal(0), nop, lw(ra, 20, sp), jr(ra), addiu(sp, sp, 24), nop});
    const std::filesystem::path program_mods = dir / "mods";
    // The second archive in the folder allows the caller to have an index other than 0. A
    // trampoline that always passed 0 would then be noticed.
    tarvo::testing::write_zip(program_mods / "z_first.ntm", {{"mod.json", to_bytes(manifest("other", "1.0.0"))}});
    tarvo::testing::write_zip(program_mods / "z_second.ntm",
                              {{"mod.json", to_bytes(manifest("caller", "1.0.0", R"(,"optional_dependencies":["absent_opt"])"))},
                               {"mod_syms.bin", syms.bytes()},
                               {"mod_binary.bin", image.bytes}});
    ::testing::internal::CaptureStdout();
    tarvo::mods::scan_mods();
    tarvo::mods::enable_mod("caller", true);
    const Index caller = tarvo::mods::get_mod_id_from_filename("z_second.ntm") == "caller" ? 1 : 0;
    std::vector<ModLoadErrorDetails> errors;
    {
        // The program's context is used under this lock. The inner block releases it before the
        // calls below, which go through the API functions and do not hold it here.
        std::lock_guard lock(tarvo::mods::global_mod_lock());
        errors = tarvo::mods::mod_context().load_mods(entry, "", ram, 0x81000000, used);
    }
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(describe(errors), "");
    EXPECT_EQ(tarvo::mods::get_mod_display_name(caller), "caller Name");

    EXPECT_EQ(call(tarvo::find_function_at_vram(0x81000000)), 1000u + caller) << "the importing mod's index";
    // EXPECT_EXIT runs the call in a child process, so the fatal error does not end the test run.
    // Loading must succeed although the optional dependency is missing; the failure comes only
    // when the function is really called.
    EXPECT_EXIT(call(tarvo::find_function_at_vram(0x81000020)), ::testing::ExitedWithCode(1),
                "Fatal error in mod \"caller Name\": Called function \"missing_fn\" in unmet optional dependency "
                "\"absent_opt\"\\.");

    // The fixture's destructor unloads its own context only. The program-wide one must be emptied
    // here, while ram and the overlay tables are still in place.
    std::lock_guard lock(tarvo::mods::global_mod_lock());
    tarvo::mods::mod_context().unload_mods();
    tarvo::mods::mod_context().close_mods();
}

// ---- Hook and event dispatch ----

std::vector<int> calls_seen;
// Notes its number and then spoils a0 and v0 on purpose. A later callback or the caller would see
// 999 if registers were not restored between callbacks.
template <int N>
void record_call(std::uint8_t*, cpu_context* ctx) {
    calls_seen.push_back(N);
    ctx->r[4] = 999;  // must not reach the next callback
    ctx->r[2] = 999;
}
void check_a0(std::uint8_t*, cpu_context* ctx) { calls_seen.push_back(static_cast<int>(ctx->r[4])); }

TEST_F(ModLoadingTest, HookCallbacksRunInModOrderAndReturnHooksInReverse) {
    for (const char* id : {"m0", "m1", "m2"}) add_plain_mod(std::string(id) + ".ntm", manifest(id, "1.0.0"));
    scan();
    // The mod index of each order position.
    std::array<Index, 3> at{};
    // A mod's index and its place in the load order are different numbers. `at` turns a place into
    // an index, so the test holds whatever order the scan produced.
    for (Index i = 0; i < 3; ++i) at[context.get_mod_order_position(i)] = i;

    tarvo::mods::set_hook_slot_count(2);
    tarvo::mods::set_hook_slot_at_return(1, 1);
    // Callbacks go in as 1, 2, 0, an order that is neither ascending nor descending. The expected
    // results can therefore come only from sorting, not from the order of insertion.
    for (std::uint64_t slot : {0u, 1u}) {
        tarvo::mods::add_hook_callback(slot, at[1], &record_call<1>);
        tarvo::mods::add_hook_callback(slot, at[2], &record_call<2>);
        tarvo::mods::add_hook_callback(slot, at[0], &record_call<0>);
    }
    tarvo::mods::sort_hook_callbacks(context);
    tarvo::mods::set_event_count(1);
    tarvo::mods::add_event_callback(0, at[2], &check_a0);
    tarvo::mods::add_event_callback(0, at[0], &record_call<0>);
    tarvo::mods::sort_event_callbacks(context);

    cpu_context ctx = tarvo::kit::testing::make_context();
    ctx.r[4] = 7;
    ctx.r[2] = 8;
    calls_seen.clear();
    run_hook(ram, &ctx, 0);
    EXPECT_EQ(calls_seen, (std::vector<int>{0, 1, 2}));
    calls_seen.clear();
    run_hook(ram, &ctx, 1);
    EXPECT_EQ(calls_seen, (std::vector<int>{2, 1, 0}));
    // Both registers still hold their values from before the hook, although three callbacks wrote
    // 999 to them.
    EXPECT_EQ(ctx.r[4], 7);
    EXPECT_EQ(ctx.r[2], 8);
    calls_seen.clear();
    tarvo_trigger_event(ram, &ctx, 0);
    // record_call<0> ran first and set a0 to 999, yet check_a0 saw 7.
    EXPECT_EQ(calls_seen, (std::vector<int>{0, 7})) << "each callback starts from the raising registers";
    // With no hook running the depth is 1, not 0. A value above 1 would mean that a dispatch
    // failed to remove its saved registers.
    EXPECT_EQ(tarvo::mods::hook_return_depth(), 1u);
    tarvo::mods::clear_hook_slots();
    tarvo::mods::clear_event_callbacks();
}

// The hook return getters read the innermost saved registers.
void read_return_u16(std::uint8_t* rdram, cpu_context* ctx) {
    // The three getters share one context and each overwrites v0. They still agree because they
    // read the copy saved by run_hook, not the live registers.
    TranslatedFunc get_u16 = tarvo::overlays::get_base_export("tarvohook_get_return_u16");
    TranslatedFunc get_s16 = tarvo::overlays::get_base_export("tarvohook_get_return_s16");
    TranslatedFunc get_u32 = tarvo::overlays::get_base_export("tarvohook_get_return_u32");
    get_u16(rdram, ctx);
    calls_seen.push_back(static_cast<int>(ctx->r[2]));
    get_s16(rdram, ctx);
    calls_seen.push_back(static_cast<int>(ctx->r[2]));
    get_u32(rdram, ctx);
    EXPECT_EQ(ctx->r[2], static_cast<std::int64_t>(0xFFFFFFFF80008001ull));
}

TEST_F(ModLoadingTest, ReturnGettersReadTheSavedResult) {
    tarvo::mods::set_hook_slot_count(1);
    tarvo::mods::set_hook_slot_at_return(0, 1);
    tarvo::mods::add_hook_callback(0, 0, &read_return_u16);
    cpu_context ctx = tarvo::kit::testing::make_context();
    // The low half of 0x80008001 is 0x8001, which is 32769 unsigned and 32769 - 65536 = -32767
    // signed. The 32-bit getter returns the whole word sign-extended, even in its unsigned form.
    ctx.r[2] = static_cast<std::int64_t>(0xFFFFFFFF80008001ull);
    calls_seen.clear();
    run_hook(ram, &ctx, 0);
    EXPECT_EQ(calls_seen, (std::vector<int>{0x8001, -32767}));
    tarvo::mods::clear_hook_slots();
}

TEST(ModHookDeathTest, ASlotOutOfRangeEndsTheProcess) {
    // With no slots at all, index 0 is already out of range. The range check must come before any
    // use of the console RAM pointer, which is null here.
    tarvo::mods::clear_hook_slots();
    cpu_context ctx{};
    EXPECT_EXIT(run_hook(nullptr, &ctx, 0), ::testing::ExitedWithCode(1),
                "hook slot out of bounds");
}

// A return callback that calls another hooked function: each getter reads the innermost copy.
void inner_callback(std::uint8_t* rdram, cpu_context* ctx) {
    tarvo::overlays::get_base_export("tarvohook_get_return_s32")(rdram, ctx);
    calls_seen.push_back(static_cast<int>(ctx->r[2]));
}
void outer_callback(std::uint8_t* rdram, cpu_context* ctx) {
    // Imitates a second hooked function that returns 222 while this callback is still running. Its
    // registers are a separate context, so the outer values stay as they were.
    cpu_context inner = *ctx;
    inner.r[2] = 222;
    run_hook(rdram, &inner, 1);
    tarvo::overlays::get_base_export("tarvohook_get_return_s32")(rdram, ctx);
    calls_seen.push_back(static_cast<int>(ctx->r[2]));
    tarvo::overlays::get_base_export("tarvohook_get_return_s64")(rdram, ctx);
    calls_seen.push_back(static_cast<int>(ctx->r[2]));
    calls_seen.push_back(static_cast<int>(ctx->r[3]));
    tarvo::overlays::get_base_export("tarvohook_get_return_double")(rdram, ctx);
    // The cast cuts 2.5 down to 2 so that it fits the list of integers.
    calls_seen.push_back(static_cast<int>(ctx->f[0].f64));
}

TEST_F(ModLoadingTest, NestedHooksReadTheirOwnResults) {
    tarvo::mods::set_hook_slot_count(2);
    tarvo::mods::set_hook_slot_at_return(0, 1);
    tarvo::mods::set_hook_slot_at_return(1, 1);
    tarvo::mods::add_hook_callback(0, 0, &outer_callback);
    tarvo::mods::add_hook_callback(1, 0, &inner_callback);
    cpu_context ctx = tarvo::kit::testing::make_context();
    ctx.r[2] = 111;
    ctx.r[3] = -5;
    ctx.f[0].f64 = 2.5;
    calls_seen.clear();
    run_hook(ram, &ctx, 0);
    // 222 is the inner hook's result. The following 111 shows that the outer saved copy is current
    // again once the inner hook has ended, and the 64-bit getter gives back both v0 and v1, 111
    // and -5.
    EXPECT_EQ(calls_seen, (std::vector<int>{222, 111, 111, -5, 2}));
    EXPECT_EQ(tarvo::mods::hook_return_depth(), 1u);
    tarvo::mods::clear_hook_slots();
}

TEST(ModHookDeathTest, AnEventOutOfRangeEndsTheProcess) {
    tarvo::mods::clear_event_callbacks();
    cpu_context ctx{};
    EXPECT_EXIT(tarvo_trigger_event(nullptr, &ctx, 0), ::testing::ExitedWithCode(1), "event index out of bounds");
}

// ---- Cartridge-image patches ----

struct Bps {
    std::vector<std::uint8_t> bytes = to_bytes("BPS1");
    // Writes seven bits at a time, lowest first, and marks the last byte with the high bit.
    // Subtracting 1 after each continued byte gives every number exactly one form: 8 becomes 0x88,
    // and 128 becomes 0x00 0x80. The reader has to add that 1 back.
    void number(std::uint64_t v) {
        for (;;) {
            const std::uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                bytes.push_back(0x80 | x);
                return;
            }
            bytes.push_back(x);
            --v;
        }
    }
    // The length is stored less one, so it must be at least 1. The two low bits hold the kind: 0
    // source read, 1 target read, 2 source copy, 3 target copy. A target read of 2 bytes is (1 <<
    // 2) | 1 = 5.
    void action(std::uint32_t kind, std::uint64_t length) { number(((length - 1) << 2) | kind); }
    // The sign goes into the lowest bit and the magnitude above it: 6 is written as 12 and -3 as
    // 7. Offsets are relative to where the previous copy of the same kind stopped.
    void offset(std::int64_t delta) { number((static_cast<std::uint64_t>(delta < 0 ? -delta : delta) << 1) | (delta < 0)); }
    // The 12-byte footer is filled with zeros, and the good patch is accepted all the same, so the
    // result does not depend on the checksums stored there.
    std::vector<std::uint8_t> finish(std::size_t footer = 12) {
        bytes.insert(bytes.end(), footer, 0);
        return bytes;
    }
};

// "ABCDEFGH" to "ABCDxyGHGHG": a source read, a target read, a source copy and an
// overlapping target copy.
Bps good_patch_start(std::uint64_t source_size = 8, std::uint64_t target_size = 11) {
    // Traced: "ABCD" is read from the source, "xy" comes from the patch, and "GH" is copied from
    // source offset 6. That makes 8 of the 11 target bytes. The third number is the metadata
    // length, and the caller supplies the last action.
    Bps p;
    p.number(source_size);
    p.number(target_size);
    p.number(0);
    p.action(0, 4);
    p.action(1, 2);
    p.bytes.push_back('x');
    p.bytes.push_back('y');
    p.action(2, 2);
    p.offset(6);
    return p;
}

TEST(BpsPatch, AppliesEveryActionAndRefusesMalformedPatches) {
    const std::vector<std::uint8_t> source = to_bytes("ABCDEFGH");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> patch;
        int result;
    };
    // Copies 3 bytes from target offset 6, where only "GH" stands so far. The third byte is the
    // "G" this same copy has just written at offset 8, so copying has to go byte by byte.
    auto good = [] {
        Bps p = good_patch_start();
        p.action(3, 3);
        p.offset(6);
        return p.finish();
    };
    auto with = [](auto edit) {
        Bps p = good_patch_start();
        edit(p);
        return p.finish();
    };
    std::vector<std::uint8_t> no_magic = good();
    no_magic[0] = 'X';
    std::vector<std::uint8_t> short_footer = good();
    short_footer.pop_back();
    // After the common start the source position is 8 and 8 target bytes are written. So a source
    // copy at offset 0 runs past the source, a target copy from offset 8 reads an unwritten byte,
    // and 4 more bytes would make 12 of 11. The lone 0x08 has no end mark, and the footer's zeros
    // must not be read as its continuation.
    const std::vector<Case> cases = {
        {"good", good(), tarvo::mods::bps_ok},
        {"wrong source size", [] { Bps p = good_patch_start(9); p.action(3, 3); p.offset(4); return p.finish(); }(),
         tarvo::mods::bps_wrong_source},
        {"no magic", no_magic, tarvo::mods::bps_malformed},
        {"footer of 11 bytes", short_footer, tarvo::mods::bps_malformed},
        {"source copy past the source", with([](Bps& p) { p.action(2, 3); p.offset(0); }), tarvo::mods::bps_malformed},
        {"target copy from unwritten bytes", with([](Bps& p) { p.action(3, 3); p.offset(8); }), tarvo::mods::bps_malformed},
        {"target left short", with([](Bps&) {}), tarvo::mods::bps_malformed},
        {"target overrun", with([](Bps& p) { p.action(3, 4); p.offset(4); }), tarvo::mods::bps_malformed},
        {"huge target", [] { Bps p; p.number(8); p.number(std::uint64_t{1} << 40); p.number(0); return p.finish(); }(),
         tarvo::mods::bps_malformed},
        {"number running into the footer", [] { Bps p; p.bytes.push_back(0x08); return p.finish(); }(),
         tarvo::mods::bps_malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts with known contents, so a failed patch that had written part of its
        // result would show.
        std::vector<std::uint8_t> out = {1, 2, 3};
        EXPECT_EQ(tarvo::mods::apply_bps_patch(source, c.patch, out), c.result);
        if (c.result == tarvo::mods::bps_ok)
            EXPECT_EQ(std::string(out.begin(), out.end()), "ABCDxyGHGHG");
        else
            EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3})) << "a failure leaves the output alone";
    }
}

TEST_F(ModLoadingTest, ARomPatchModReplacesTheCartridgeImage) {
    // Replaces the zero-filled image from the fixture with the 8 bytes the patch expects. The
    // patched image is longer, 11 bytes, so the stored image must be able to change its size.
    tarvo::set_rom_contents(to_bytes("ABCDEFGH"));
    Bps p = good_patch_start();
    p.action(3, 3);
    p.offset(6);
    tarvo::testing::write_zip(mods() / "patch.ntm",
                              {{"mod.json", to_bytes(manifest("patcher", "1.0.0"))}, {"patch.bps", p.finish()}});
    scan();
    ASSERT_EQ(describe(load()), "");
    const auto rom = tarvo::get_rom_span();
    EXPECT_EQ(std::string(rom.begin(), rom.end()), "ABCDxyGHGHG");
}

TEST_F(ModLoadingTest, RomPatchFailures) {
    // The patch states a source of 9 bytes while the image has 8, so it can never be applied.
    Bps wrong = good_patch_start(9);
    const std::vector<std::uint8_t> wrong_source = wrong.finish();
    tarvo::set_rom_contents(to_bytes("ABCDEFGH"));
    tarvo::testing::write_zip(mods() / "a_patch.ntm",
                              {{"mod.json", to_bytes(manifest("first", "1.0.0"))}, {"patch.bps", wrong_source}});
    scan();
    auto errors = load();
    ASSERT_EQ(errors.size(), 1u) << describe(errors);
    EXPECT_EQ(errors[0].mod_id, "first");
    EXPECT_EQ(errors[0].error, ModLoadError::InvalidRomPatch);
    EXPECT_EQ(errors[0].details, "");
    // A refused patch must leave the stored image as it was, since the game would start from it.
    const auto rom = tarvo::get_rom_span();
    EXPECT_EQ(std::string(rom.begin(), rom.end()), "ABCDEFGH");

    // Both patches are unusable, yet the only error is the conflict. So a second patch is noticed
    // before the first is applied, and the later mod is the one blamed, with the display name of
    // the earlier in the details.
    tarvo::testing::write_zip(mods() / "b_patch.ntm",
                              {{"mod.json", to_bytes(manifest("second", "1.0.0"))}, {"patch.bps", wrong_source}});
    scan();
    errors = load();
    ASSERT_EQ(errors.size(), 1u) << describe(errors);
    EXPECT_EQ(errors[0].mod_id, "second");
    EXPECT_EQ(errors[0].error, ModLoadError::RomPatchConflict);
    EXPECT_EQ(errors[0].details, "conflicts with first Name");
}

// ---- The mod API exports, through the program's mod context ----

class ModExportsTest : public ::testing::Test {
protected:
    // Sets up one mod, "user", whose options and dependencies cover the cases of the tests below,
    // together with a dependency that is new enough and an optional one that is too old. The
    // program-wide mod context is used because the exports consult it, not a local one.
    ModExportsTest() : folder_guard(dir.path()) {
        tarvo::set_project_version({0, 1, 17, ""});
        tarvo::mods::initialize_mods();
        tarvo::mods::register_mod_game("pond");
        const std::string options = R"(,"config_schema":{"options":[
            {"id":"mode","name":"Mode","type":"Enum","options":["A","B","C","D"],"default":"D"},
            {"id":"neg","name":"Neg","type":"Number","min":-10,"max":10,"step":0.1,"precision":1,"default":-2.7},
            {"id":"empty","name":"Empty","type":"String","default":""},
            {"id":"long","name":"Long","type":"String","default":"0123456789abcdef"},
            {"id":"flag","name":"Flag","type":"Bool","default":true}]})";
        tarvo::testing::write_zip(dir / "mods" / "a_user.ntm",
                                  {{"mod.json", to_bytes(manifest("user", "3.4.5",
                                                                  R"(,"dependencies":["new_dep:1.2.0"],)"
                                                                  R"("optional_dependencies":["gone","old_dep:1.2.0"])" +
                                                                      options))}});
        tarvo::testing::write_zip(dir / "mods" / "b_new.ntm", {{"mod.json", to_bytes(manifest("new_dep", "2.0.0"))}});
        tarvo::testing::write_zip(dir / "mods" / "c_old.ntm", {{"mod.json", to_bytes(manifest("old_dep", "1.1.9"))}});
        ::testing::internal::CaptureStdout();
        tarvo::mods::scan_mods();
        for (const char* id : {"user", "new_dep", "old_dep"}) tarvo::mods::enable_mod(id, true);
        tarvo::GameEntry entry;
        entry.mod_game_id = "pond";
        std::uint32_t used = 0;
        {
            std::lock_guard lock(tarvo::mods::global_mod_lock());
            // Errors are stored, not asserted, because gtest's ASSERT macros cannot be used in a
            // constructor. The tests compare describe_errors() themselves.
            errors = tarvo::mods::mod_context().load_mods(entry, "", ram, 0x81000000, used);
        }
        ::testing::internal::GetCapturedStdout();
        user = tarvo::mods::mod_context().get_opened_mod(0) != nullptr ? 0 : tarvo::mods::kNone;
        tarvo::reset_tarvo_heap_for_tests();
        ::testing::internal::CaptureStdout();
        // The string exports return memory from this heap, so it must exist before they are
        // called. It may begin at the address passed to load_mods(), because these three mods
        // bring no code to place there.
        tarvo::init_tarvo_heap(ram, 0x81000000);
        ::testing::internal::GetCapturedStdout();
        tarvo::mods::register_config_exports();
    }
    // The program's context outlives the fixture, so its mods are unloaded and closed here, in
    // that order, while ram still exists. The heap is reset last, so that the next test can set it
    // up over its own RAM.
    ~ModExportsTest() override {
        std::lock_guard lock(tarvo::mods::global_mod_lock());
        tarvo::mods::mod_context().unload_mods();
        tarvo::mods::mod_context().close_mods();
        tarvo::reset_tarvo_heap_for_tests();
    }
    // Calls an export that receives the calling mod's index, with a0 pointing at `text`.
    cpu_context call_with_string(const char* name, const std::string& text) {
        const std::uint32_t at = 0x80600000;
        // The whole string is copied with a 0 added at the end. A 0 inside `text` is copied as
        // well, which lets a test check where an export stops reading.
        const std::string bytes = text + '\0';
        for (std::size_t i = 0; i < bytes.size(); ++i)
            tarvo::rdram_write_u8(ram, at + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(bytes[i]));
        cpu_context ctx = tarvo::kit::testing::make_context();
        ctx.r[4] = static_cast<std::int32_t>(at);
        tarvo::TranslatedFuncEx f = tarvo::overlays::get_base_export_ex(name);
        // EXPECT_NE records a missing export but does not stop, so the call itself is guarded. The
        // returned context lets a test look at v0 or f0, depending on the type of the export.
        EXPECT_NE(f, nullptr) << name;
        if (f) f(ram, &ctx, user);
        return ctx;
    }
    std::string describe_errors() const {
        std::string text;
        for (const auto& e : errors) text += e.mod_id + ": " + tarvo::mods::error_to_string(e.error) + " " + e.details + "\n";
        return text;
    }
    std::string string_at(std::int64_t v0) const { return ram.get_string(static_cast<std::uint32_t>(v0)); }

    tarvo::testing::TempDir dir;
    tarvo::testing::ConfigFolder folder_guard;
    tarvo::kit::testing::ConsoleRam ram;
    std::vector<ModLoadErrorDetails> errors;
    Index user = tarvo::mods::kNone;
};

TEST_F(ModExportsTest, ConfigurationValuesByType) {
    ASSERT_EQ(user, 0u);
    // The stored -2.7 is cut towards zero, giving -2 and not -3. An option that does not exist
    // gives 0, which a mod cannot tell apart from a real 0.
    EXPECT_EQ(call_with_string("tarvo_get_config_u32", "neg").r[2], -2);
    EXPECT_EQ(call_with_string("tarvo_get_config_u32", "flag").r[2], 1);
    EXPECT_EQ(call_with_string("tarvo_get_config_u32", std::string("flag\0zz", 7)).r[2], 1)
        << "the id ends at the first 0 byte";
    EXPECT_EQ(call_with_string("tarvo_get_config_u32", "absent").r[2], 0);
    // An Enum reads as the position of its choice: "D" is the fourth, so 3.0. Asked for as a
    // string it gives a null address, since only String options have text.
    EXPECT_EQ(call_with_string("tarvo_get_config_double", "mode").f[0].f64, 3.0);
    EXPECT_EQ(call_with_string("tarvo_get_config_double", "neg").f[0].f64, -2.7);
    EXPECT_EQ(call_with_string("tarvo_get_config_string", "mode").r[2], 0);

    const std::int64_t empty = call_with_string("tarvo_get_config_string", "empty").r[2];
    // An empty string still gets an allocation of its own. Address 0 is kept for "no such string",
    // so the two cases can be told apart.
    ASSERT_NE(empty, 0);
    EXPECT_EQ(string_at(empty), "");
    const std::int64_t text = call_with_string("tarvo_get_config_string", "long").r[2];
    ASSERT_NE(text, 0);
    EXPECT_LT(text, 0) << "console addresses are sign-extended";
    EXPECT_EQ(string_at(text), "0123456789abcdef");
    cpu_context ctx = tarvo::kit::testing::make_context();
    ctx.r[4] = text;
    // The string was allocated for the caller, who hands it back through this export with the
    // address in a0.
    tarvo::overlays::get_base_export("tarvo_free_config_string")(ram, &ctx);
}

TEST_F(ModExportsTest, VersionPathsAndDependencies) {
    ASSERT_EQ(describe_errors(), "");
    cpu_context ctx = tarvo::kit::testing::make_context();
    // a0, a1 and a2 point at the words that receive the major, minor and patch numbers, here 3, 4
    // and 5 from "3.4.5".
    ctx.r[4] = static_cast<std::int32_t>(0x80500000);
    ctx.r[5] = static_cast<std::int32_t>(0x80500004);
    ctx.r[6] = static_cast<std::int32_t>(0x80500008);
    tarvo::overlays::get_base_export_ex("tarvo_get_mod_version")(ram, &ctx, user);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, 0x80500000), 3u);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, 0x80500004), 4u);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, 0x80500008), 5u);

    tarvo::overlays::get_base_export_ex("tarvo_get_mod_file_path")(ram, &ctx, user);
    EXPECT_EQ(string_at(ctx.r[2]), (dir / "mods" / "a_user.ntm").string());
    tarvo::overlays::get_base_export("tarvo_get_mod_folder_path")(ram, &ctx);
    EXPECT_EQ(string_at(ctx.r[2]), (dir / "mods").string());

    // The four results are 0 for met, 1 for an id the mod does not list, 2 for a listed one that
    // is not installed, and 3 for one whose version is too low: 1.1.9 where 1.2.0 is wanted. The
    // last two concern optional dependencies, so loading succeeded in spite of them.
    EXPECT_EQ(call_with_string("tarvo_is_dependency_met", "new_dep").r[2], 0);
    EXPECT_EQ(call_with_string("tarvo_is_dependency_met", "unrelated").r[2], 1);
    EXPECT_EQ(call_with_string("tarvo_is_dependency_met", "gone").r[2], 2);
    EXPECT_EQ(call_with_string("tarvo_is_dependency_met", "old_dep").r[2], 3);
}

TEST_F(ModExportsTest, VersionWordsOutsideConsoleRamAreNotWritten) {
    cpu_context ctx = tarvo::kit::testing::make_context();
    // Each pointer is checked by itself: two are refused and the third is still written. A write
    // through the unaligned pointer would have changed the word at 0x80500000, which has to stay
    // 0.
    ctx.r[4] = static_cast<std::int32_t>(0xA0000000);  // past the committed image
    ctx.r[5] = static_cast<std::int32_t>(0x80500001);  // unaligned
    ctx.r[6] = static_cast<std::int32_t>(0x80500008);
    tarvo::overlays::get_base_export_ex("tarvo_get_mod_version")(ram, &ctx, user);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, 0x80500000), 0u);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, 0x80500008), 5u);
}

// ---- Files ----

TEST(ModFiles, WriteFileReportsAFailedWrite) {
    // On Linux, writes to /dev/full fail for lack of space although opening it works. Such an
    // error may appear only when buffered bytes are flushed, so write_file() has to check the
    // outcome after flushing.
    const std::vector<std::uint8_t> bytes(4096, 0x5A);
    EXPECT_FALSE(tarvo::write_file("/dev/full", bytes)) << "the open succeeds, the write does not";
    tarvo::testing::TempDir dir;
    EXPECT_TRUE(tarvo::write_file(dir / "out.bin", bytes));
    EXPECT_EQ(std::filesystem::file_size(dir / "out.bin"), bytes.size());
    // The parent folder does not exist. write_file() must report this and not create the folder.
    EXPECT_FALSE(tarvo::write_file(dir / "missing" / "out.bin", bytes));
}

TEST(ModFiles, CheckHashOfNoBytes) {
    // No bytes still have a definite, nonzero hash. An expected value of 0 is compared like any
    // other and does not mean "skip the check".
    EXPECT_TRUE(tarvo::check_hash({}, 0x2D06800538D394C2ull));
    EXPECT_FALSE(tarvo::check_hash({}, 0));
}

}  // namespace
