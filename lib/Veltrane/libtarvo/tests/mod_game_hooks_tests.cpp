// Hooks on the game's own functions: collecting the hooked functions, translating them again
// from the game's MIPS code with the hook calls in place, the jumps written over their entries,
// and loading and unloading mods that hook them.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "mips_asm.hpp"
#include "mod_code_builder.hpp"
#include "mod_zip_writer.hpp"
#include "temp_dir.hpp"
#include "n64tarvo/decoder.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/mod_code.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/mod_game_hooks.hpp"
#include "tarvo/mod_hooks.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/platform/dynamic_library.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"

namespace {

using namespace std::chrono_literals;
using namespace mips;
using tarvo::cpu_context;
using tarvo::TranslatedFunc;
using tarvo::mods::HookedFunctionsRequest;
using tarvo::mods::HookSlotRecord;
using tarvo::mods::ModLoadError;
using tarvo::mods::ModLoadErrorDetails;
using tarvo::mods::PatchedFunctionHook;

// ---- The synthetic game ----
// Section A at cartridge 0x1000, console 0x80000400 (section table index 0), with MIPS code in
// the cartridge image and an ahead-of-time twin of each function; section B at cartridge 0x2000,
// console 0x80002000 (index 1), whose functions only the collection reads; section C, an overlay
// linked at console 0x80003000 (index 2) and placed at 0x80005000. Each twin begins with
// 16 bytes of its own, so the jump written over its entry never reaches into the next function.
#define GAME_ENTRY_PADDING asm volatile(".rept 16\n\tnop\n\t.endr")

// Each section is named by two addresses: where its bytes lie in the cartridge and where the
// console runs them. Hook records use this pair, so 0x80000410 in section 0x1000 means the code at
// cartridge 0x1010.
constexpr std::uint32_t rom_a = 0x1000, ram_a = 0x80000400;
constexpr std::uint32_t rom_b = 0x2000, ram_b = 0x80002000;
constexpr std::uint32_t rom_c = 0x3000, ram_c = 0x80003000, placed_c = 0x80005000;
// The switch function has 19 instruction words, and 19 * 4 = 0x4C, so the table starts right
// behind the code. Adding or removing an instruction in the image below has to change this too.
constexpr std::uint32_t switch_table = 0x4C;  // offset of the jump table in section C
constexpr std::uint32_t add_vram = ram_a + 0x00;      // v0 = a0 + a1
constexpr std::uint32_t twice_vram = ram_a + 0x10;    // v0 = add(a0, a0) + 1
constexpr std::uint32_t native_vram = ram_a + 0x30;   // supplied natively (size 0)
constexpr std::uint32_t patched_vram = ram_a + 0x40;  // the program's own patch function
constexpr std::uint32_t event_vram = ram_a + 0x50;    // raises event 5, v0 = 3
constexpr std::uint32_t patched_too_vram = ram_a + 0x70;  // also the program's patch function
// The jal in the event function is its third word, so it lies at 0x50 + 2 * 4 = 0x58.
constexpr std::uint32_t event_reloc = 0x58;
constexpr std::uint32_t game_event_number = 5;

// noipa keeps the compiler from inlining the function or assuming anything about its body at the
// call sites, so a jump written over the entry takes effect for callers. The sum is made unsigned,
// where overflow wraps, and then sign-extended as a MIPS addu leaves it: 0x7FFFFFFF + 1 gives
// 0xFFFFFFFF80000000 in the 64-bit register.
__attribute__((noipa)) void game_add(std::uint8_t*, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    ctx->r[2] = static_cast<std::int32_t>(static_cast<std::uint32_t>(ctx->r[4]) + static_cast<std::uint32_t>(ctx->r[5]));
}
// Finds add by its console address at call time, so section A must be loaded at ram_a before this
// runs. With a0 = 5 it sets a1 = 5, add returns 10, and the result is 11.
__attribute__((noipa)) void game_twice(std::uint8_t* rdram, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    ctx->r[5] = ctx->r[4];
    tarvo::find_function_at_vram(add_vram)(rdram, ctx);
    ctx->r[2] = static_cast<std::int32_t>(static_cast<std::uint32_t>(ctx->r[2]) + 1);
}
__attribute__((noipa)) void game_native(std::uint8_t*, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    ctx->r[2] = 9;
}
__attribute__((noipa)) void patch_function(std::uint8_t*, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    ctx->r[2] = 1;
}
__attribute__((noipa)) void game_event(std::uint8_t* rdram, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    tarvo_trigger_event(rdram, ctx, game_event_number);
    ctx->r[2] = 3;
}
// switch (a0) { case 0: v0 = 10; case 1: v0 = 20; case 2: v0 = 30 }, other values leave v0.
__attribute__((noipa)) void game_switch(std::uint8_t*, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    // The unsigned comparison matches the sltiu in the MIPS code: a0 = 0xFFFFFFFF is held
    // sign-extended, becomes a huge number and leaves v0 alone, while a0 = 1 gives 20.
    if (static_cast<std::uint64_t>(ctx->r[4]) < 3) ctx->r[2] = 10 * (ctx->r[4] + 1);
}
// Separate instantiations give section B four distinct function pointers, so a comparison of the
// collected entries shows exactly which ones were picked.
template <int N>
__attribute__((noipa)) void section_b_function(std::uint8_t*, cpu_context* ctx) {
    GAME_ENTRY_PADDING;
    ctx->r[2] = N;
}

// Entries are native function, offset in the section and code size. patch_function stands at both
// 0x40 and 0x70 and also in patch_funcs, which gives the tests two game functions that the program
// patched with one and the same native function. Size 0 marks the native one as having no game
// code to translate.
tarvo::translated_func_entry funcs_a[] = {{game_add, 0x00, 0x10},   {game_twice, 0x10, 0x20},
                                          {game_native, 0x30, 0},   {patch_function, 0x40, 0x8},
                                          {game_event, 0x50, 0x20}, {patch_function, 0x70, 0x8}};
// The fields are offset, target offset, target section and type. For an event the target section
// is 0xFFFC and the target offset carries the event number; type 4 is the MIPS 26-bit jump
// relocation.
const tarvo::relocation_entry relocs_a[] = {{event_reloc, game_event_number, 0xFFFC, 4}};
tarvo::translated_func_entry funcs_b[] = {{section_b_function<0>, 0x00, 0x10}, {section_b_function<1>, 0x10, 0x10},
                                          {section_b_function<2>, 0x20, 0x10}, {section_b_function<3>, 0x30, 0x10}};
// One relocation lies 4 bytes into each function of B, so the relocations a collection keeps tell
// which functions it took them for. Types 5 and 6 are the MIPS high and low halves of an address.
const tarvo::relocation_entry relocs_b[] = {{0x04, 0x00, 0, 5}, {0x14, 0x10, 0, 6}, {0x24, 0x20, 0, 5}, {0x34, 0x30, 0, 6}};
tarvo::translated_func_entry funcs_c[] = {{game_switch, 0x00, switch_table}};
// The table's address in the code (lui, addiu) is relocated against the section itself.
const tarvo::relocation_entry relocs_c[] = {{0x0C, switch_table, 2, 5}, {0x10, switch_table, 2, 6}};
// Listed out of cartridge order: the runtime sorts them, the table indices stay.
tarvo::code_section_entry game_sections[] = {{rom_b, ram_b, 0x40, funcs_b, 4, relocs_b, 4, 1},
                                             {rom_c, ram_c, switch_table + 12, funcs_c, 1, relocs_c, 2, 2},
                                             {rom_a, ram_a, 0x100, funcs_a, 6, relocs_a, 1, 0}};
tarvo::translated_func_entry patch_funcs[] = {{patch_function, 0, 8}};
// The patch section covers 8 bytes, exactly the two instructions in patch_bytes, so its function
// can be translated again from them.
tarvo::patch_section_entry patch_sections[] = {{0x0, 0x80801000, 0x8, patch_funcs, 1, nullptr, 0, 0}};
const std::uint8_t patch_bytes[] = {0x03, 0xE0, 0x00, 0x08, 0x24, 0x02, 0x00, 0x01};  // jr ra; addiu v0, zero, 1
// A patch function whose code runs past the patch bytes.
tarvo::translated_func_entry long_patch_funcs[] = {{patch_function, 0, 0x10}};
// The function claims 0x10 bytes while patch_bytes holds 8, which makes its translation fail. The
// failure test registers this table in place of patch_sections.
tarvo::patch_section_entry long_patch_sections[] = {{0x0, 0x80801000, 0x10, long_patch_funcs, 1, nullptr, 0, 0}};

// The fixture saves and restores the entries of these functions. A twin that a test hooks has to
// be listed here, or its changed entry would go unnoticed and stay in place for the next test. The
// functions of section B are absent because no test translates them.
const TranslatedFunc all_natives[] = {game_add, game_twice, game_native, patch_function, game_event, game_switch};

// Builds the cartridge image that the translator reads. The code here must give the same results
// as the native twins above, since the tests compare a call before hooking with one after it.
std::vector<std::uint8_t> game_rom_image() {
    tarvo::testing::CodeImage rom(0x4000);
    // The addu sits in the delay slot of jr, so it still runs before the function returns. The two
    // nops fill the function up to its listed size of 0x10.
    rom.put(rom_a + 0x00, {jr(ra), addu(v0, a0, a1), nop, nop});
    // The or in the delay slot of jal copies a0 to a1 before add starts, so add gets the argument
    // twice. The return address goes to the stack because jal overwrites ra.
    rom.put(rom_a + 0x10, {addiu(sp, sp, -24), sw(ra, 20, sp), jal(add_vram), or_(a1, a0, zero), lw(ra, 20, sp),
                           addiu(v0, v0, 1), jr(ra), addiu(sp, sp, 24)});
    // The jal has target 0 in the image; the relocation at 0x58 turns it into a call that raises
    // event 5.
    rom.put(rom_a + 0x50, {addiu(sp, sp, -24), sw(ra, 20, sp), jal(0), nop, lw(ra, 20, sp), ori(v0, zero, 3), jr(ra),
                           addiu(sp, sp, 24)});
    // The first case starts at word 10 of the function, and a case takes three words, so the cases
    // lie at 0x80003028, 0x80003034 and 0x80003040. These are link addresses, although the section
    // is placed elsewhere.
    const std::uint32_t table = ram_c + switch_table, case0 = ram_c + 4 * 10;
    // When a0 is 3 or more, the beq at word 1 goes to word 2 + 15 = 17, the last jr ra, and v0
    // keeps its value. Adding 0x8000 before the shift makes up for addiu sign-extending its low
    // half; for the table at 0x8000304C the high half stays 0x8000.
    rom.put(rom_c, {sltiu(at, a0, 3), beq(at, zero, 15), nop, lui(t0, (table + 0x8000) >> 16),
                    addiu(t0, t0, static_cast<std::int16_t>(table & 0xFFFF)), sll(t1, a0, 2), addu(t1, t1, t0),
                    lw(t1, 0, t1), jr(t1), nop, addiu(v0, zero, 10), jr(ra), nop, addiu(v0, zero, 20), jr(ra), nop,
                    addiu(v0, zero, 30), jr(ra), nop});
    rom.put(rom_c + switch_table, {case0, case0 + 12, case0 + 24});
    return rom.bytes;
}

// Reads 16 bytes of machine code at the function's address: the 12 bytes a jump takes and 4 more,
// so that a write reaching too far can be seen.
std::array<std::uint8_t, 16> entry_bytes(TranslatedFunc f) {
    std::array<std::uint8_t, 16> b{};
    std::memcpy(b.data(), reinterpret_cast<const void*>(f), 16);
    return b;
}

// Gives an empty string when there are no errors. Tests compare it with "" so that a failing
// assertion prints the errors themselves.
std::string describe(const std::vector<ModLoadErrorDetails>& errors) {
    std::string text;
    for (const auto& e : errors) text += e.mod_id + ": " + tarvo::mods::error_to_string(e.error) + " (" + e.details + ")\n";
    return text;
}

// Host-side log of hook callbacks: (slot, a0 at entry or v0 at return).
std::vector<std::pair<int, std::uint32_t>>& hook_log() {
    // The log outlives a single test because it is static; the fixture's constructor empties it.
    // Hook callbacks are plain functions with no user data, so they need a global place to write
    // to.
    static std::vector<std::pair<int, std::uint32_t>> log;
    return log;
}
// Logs v0 for a return hook and a0 for an entry hook, then spoils both registers. If the change
// leaked through an entry hook, twice(5) would compute 2 * 1000 + 1 = 2001 instead of 11; through
// a return hook the caller would see 2000.
template <int Slot, bool AtReturn>
void record_hook(std::uint8_t*, cpu_context* ctx) {
    hook_log().emplace_back(Slot, static_cast<std::uint32_t>(ctx->r[AtReturn ? 2 : 4]));
    ctx->r[4] = 1000;  // changes to the registers must not reach the hooked function
    ctx->r[2] = 2000;
}
int& event_calls() {
    static int calls = 0;
    return calls;
}
void on_event(std::uint8_t*, cpu_context*) { ++event_calls(); }

// Sets up the synthetic game for a test and puts the native entries back afterwards. Tables, hook
// slots, event callbacks and the machine code of the twins are shared by the whole process, so
// anything left behind would reach the next test.
class GameHooksTest : public ::testing::Test {
protected:
    GameHooksTest() {
        N64Tarvo::configure_decoder();
        register_tables(patch_sections);
        rom = game_rom_image();
        tarvo::set_rom_contents(rom);
        // The entries are saved before any test code runs, while no jump has been written yet.
        // These bytes are the reference for entries_unchanged and for the restoring in the
        // destructor.
        for (TranslatedFunc f : all_natives) saved_entries.emplace_back(f, entry_bytes(f));
        hook_log().clear();
        event_calls() = 0;
    }
    // A translation handle is a local of the test body and is already gone when this runs, so a
    // hooked entry may point at code that no longer exists. Nothing may call the game functions
    // until their bytes are back.
    ~GameHooksTest() override {
        // Whatever a test left pointing at its generated code goes back first.
        for (const auto& [f, bytes] : saved_entries)
            if (entry_bytes(f) != bytes) tarvo::platform::patch_code(reinterpret_cast<void*>(f), bytes.data(), bytes.size());
        tarvo::mods::clear_hook_slots();
        tarvo::mods::clear_event_callbacks();
        tarvo::overlays::reset_for_tests();
    }

    // Registers the whole game from scratch with the given patch table. It starts with a reset, so
    // a test can call it again to swap the patch table. Overlays, patches and event names are
    // registered first, then prepared, and the sections are loaded last.
    static void register_tables(tarvo::patch_section_entry* patches) {
        namespace ov = tarvo::overlays;
        ov::reset_for_tests();
        static const std::int32_t overlay_ids[] = {-1};
        ov::register_overlays({game_sections, 3, 3}, {overlay_ids, 1});
        ov::register_patch_sections(patch_bytes, sizeof patch_bytes, patches, 1);
        // The list ends at its null pointer, so this one is empty: the program itself names no
        // events.
        static const char* const no_events[] = {nullptr};
        ov::register_base_event_names(no_events);
        ov::prepare_sections();
        ov::load_overlay_section(rom_a, ram_a, 0x100);
        ov::load_overlay_section(rom_b, ram_b, 0x40);
        // Section C runs 0x2000 above its link address, so its jump table is at 0x8000504C while
        // the image says 0x8000304C. A translation that ignored the placement would read the table
        // from the wrong address.
        ov::load_overlay_section(rom_c, placed_c, switch_table + 12);
        tarvo::mods::register_hook_exports();
    }
    bool entries_unchanged() const {
        for (const auto& [f, bytes] : saved_entries)
            if (entry_bytes(f) != bytes) return false;
        return true;
    }
    // Calls a native function with a fresh register context and returns the low 32 bits of v0.
    // Arguments are sign-extended as the console's registers hold them, so 0xFFFFFFFF arrives as
    // -1. v0 is 0 at the start, which the switch test relies on for values without a case.
    std::uint32_t call(TranslatedFunc f, std::uint32_t a0 = 0, std::uint32_t a1 = 0) {
        cpu_context ctx = tarvo::kit::testing::make_context(0x80400000);
        ctx.r[4] = static_cast<std::int32_t>(a0);
        ctx.r[5] = static_cast<std::int32_t>(a1);
        f(ram, &ctx);
        return static_cast<std::uint32_t>(ctx.r[2]);
    }
    // The results go into the members request and patched_hooks and the return value holds just
    // the errors. A test that collects more than once empties request in between.
    std::vector<ModLoadErrorDetails> collect(const std::vector<HookSlotRecord>& records) {
        return tarvo::mods::collect_game_function_hooks(records, tarvo::overlays::get_code_sections_by_rom(),
                                                        tarvo::overlays::get_patched_base_functions(), request,
                                                        patched_hooks);
    }

    tarvo::kit::testing::ConsoleRam ram;
    std::vector<std::uint8_t> rom;
    std::vector<std::pair<TranslatedFunc, std::array<std::uint8_t, 16>>> saved_entries;
    HookedFunctionsRequest request;
    std::vector<PatchedFunctionHook> patched_hooks;
};

// ---- Collecting the hooked functions ----

TEST_F(GameHooksTest, EntryAndReturnHooksOnOneFunctionMakeOneRequestFunction) {
    // A record holds section address, function address, whether the hook runs at return, and the
    // slot. Slots 3 and 4 differ from the function index 0, so swapping keys and values in the
    // hook maps would be noticed.
    ASSERT_EQ(describe(collect({{rom_a, add_vram, false, 3}, {rom_a, add_vram, true, 4}})), "");
    ASSERT_EQ(request.sections.size(), 1u);
    const auto& s = request.sections[0];
    EXPECT_EQ(s.rom, rom_a);
    EXPECT_EQ(s.ram, ram_a);
    EXPECT_EQ(s.section_index, 0u);
    EXPECT_EQ(s.first_function, 0u);
    EXPECT_EQ(s.first_relocation, 0u);
    EXPECT_TRUE(s.relocatable) << "the section has relocations";
    ASSERT_EQ(request.functions.size(), 1u);
    EXPECT_EQ(request.functions[0].offset, 0u);
    EXPECT_EQ(request.functions[0].size, 0x10u);
    EXPECT_EQ(request.existing_entries, std::vector<TranslatedFunc>{game_add});
    // The keys are positions in request.functions and the values are slots: function 0 calls slot
    // 3 at entry and, below, slot 4 at return.
    EXPECT_EQ(request.entry_hooks, (std::unordered_map<std::size_t, std::size_t>{{0, 3}}));
    EXPECT_EQ(request.return_hooks, (std::unordered_map<std::size_t, std::size_t>{{0, 4}}));
    EXPECT_TRUE(request.relocations.empty()) << "the section's relocation lies in another function";
    EXPECT_TRUE(patched_hooks.empty());
}

TEST_F(GameHooksTest, SectionsInOrderWithOnlyTheRelocationsOfHookedFunctions) {
    ASSERT_EQ(describe(collect({{rom_a, event_vram, false, 0},
                                {rom_b, ram_b + 0x10, false, 1},
                                {rom_b, ram_b + 0x30, true, 2}})),
              "");
    ASSERT_EQ(request.sections.size(), 2u);
    const auto& b = request.sections[1];
    EXPECT_EQ(b.rom, rom_b);
    EXPECT_EQ(b.ram, ram_b);
    EXPECT_EQ(b.section_index, 1u) << "the section table's index, not the sorted position";
    // Section A contributed one function and one relocation before this, so B's share of both
    // shared lists starts at index 1.
    EXPECT_EQ(b.first_function, 1u);
    EXPECT_EQ(b.first_relocation, 1u);
    EXPECT_TRUE(b.relocatable);
    ASSERT_EQ(request.functions.size(), 3u);
    EXPECT_EQ(request.functions[1].offset, 0x10u);
    EXPECT_EQ(request.functions[2].offset, 0x30u);
    EXPECT_EQ(request.existing_entries,
              (std::vector<TranslatedFunc>{game_event, section_b_function<1>, section_b_function<3>}));
    // The relocations before the first and between the hooked functions of B are left out.
    ASSERT_EQ(request.relocations.size(), 3u);
    // The columns are offset, target section, target offset and type. The section tables store
    // target offset before target section, so the collection has to swap the two: {0x14, 0x10, 0,
    // 6} becomes {0x14, 0, 0x10, 6}.
    const std::vector<std::array<std::uint32_t, 4>> expected = {
        {event_reloc, 0xFFFC, game_event_number, 4}, {0x14, 0, 0x10, 6}, {0x34, 0, 0x30, 6}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& r = request.relocations[i];
        EXPECT_EQ((std::array<std::uint32_t, 4>{r.offset, r.target_section, r.target_offset, r.type}), expected[i]) << i;
    }
    EXPECT_EQ(request.entry_hooks, (std::unordered_map<std::size_t, std::size_t>{{0, 0}, {1, 1}}));
    EXPECT_EQ(request.return_hooks, (std::unordered_map<std::size_t, std::size_t>{{2, 2}}));
}

TEST_F(GameHooksTest, AHookOnAFunctionTheProgramPatchedGoesToThePatchFunction) {
    // Both places are in section A, but the function at 0x80000440 is one the program patched. Its
    // record is sorted out into patched_hooks with its slot 7 and does not enter the request.
    ASSERT_EQ(describe(collect({{rom_a, add_vram, false, 0}, {rom_a, patched_vram, true, 7}})), "");
    EXPECT_EQ(request.functions.size(), 1u) << "only game_add is translated from the game's code";
    ASSERT_EQ(patched_hooks.size(), 1u);
    const PatchedFunctionHook& h = patched_hooks[0];
    // These two are indices into the patch tables. The game's own section and address are kept
    // beside them below.
    EXPECT_EQ(h.patch_section, 0u);
    EXPECT_EQ(h.patch_function, 0u);
    EXPECT_EQ(h.section_rom, rom_a);
    EXPECT_EQ(h.function_vram, patched_vram);
    EXPECT_TRUE(h.at_return);
    EXPECT_EQ(h.slot, 7u);
}

TEST_F(GameHooksTest, PlacesThatCannotBeHooked) {
    struct Case {
        std::uint32_t rom, vram;
        std::string details;
    };
    // In turn: the second word of add, where no function starts; a function of size 0, which has
    // no code to translate; a valid function address under a section address that is not in the
    // table; and 0x80000400 + 0x100, the first address behind section A.
    const std::vector<Case> cases = {
        {rom_a, 0x80000404, "Function to be hooked does not exist:section: 0x1000 func: 0x80000404"},
        {rom_a, native_vram, "Function is not hookable:section: 0x1000 func: 0x80000430"},
        {0x5000, add_vram, "Function to be hooked does not exist:section: 0x5000 func: 0x80000400"},
        {rom_a, 0x80000500, "Function to be hooked does not exist:section: 0x1000 func: 0x80000500"},  // past its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        request = {};
        // A hookable function comes first: the walk stops at the first bad place.
        const auto errors = collect({{rom_a, add_vram, false, 0}, {c.rom, c.vram, false, 1}});
        ASSERT_EQ(errors.size(), 1u);
        // A hook record carries no mod, so the error cannot name one.
        EXPECT_EQ(errors[0].mod_id, "");
        EXPECT_EQ(errors[0].error, ModLoadError::FailedToLoadCode);
        EXPECT_EQ(errors[0].details, c.details);
    }
}

// ---- The translation context ----

TEST(HookedFunctionsContext, NamesWordsAndRelocations) {
    HookedFunctionsRequest r;
    // The runtime's section index is 3 here while the context holds this section at position 0.
    // The functions below must refer to position 0.
    r.sections = {{0x10, 0x80100000, 3, 0, 0, true}};
    r.functions = {{0x0, 8}, {0x8, 4}, {0xC, 8}};
    // The first relocation names an event, so its 5 has to end up as the symbol index. The second
    // has 0x10002 as its target section, of which the low 16 bits, 2, must remain.
    r.relocations = {{0x4, 0xFFFC, 5, 4}, {0xC, 0x10002, 0x20, 5}};
    std::vector<std::uint8_t> source(0x30);
    // Each byte equals its own offset, so wrong words show where they were read from. Function 1
    // starts at 0x10 + 0x8 = 0x18 and must hold the bytes 18 19 1A 1B.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i);

    const N64Tarvo::Context c = tarvo::mods::build_hooked_functions_context(r, source);
    EXPECT_EQ(c.rom, source);
    ASSERT_EQ(c.sections.size(), 1u);
    EXPECT_EQ(c.sections[0].rom_addr, 0x10u);
    EXPECT_EQ(c.sections[0].ram_addr, 0x80100000u);
    EXPECT_EQ(c.sections[0].size, 0u);
    EXPECT_TRUE(c.sections[0].relocatable);
    ASSERT_EQ(c.functions.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const N64Tarvo::Function& f = c.functions[k];
        EXPECT_EQ(f.name, "patch_function_" + std::to_string(k));
        EXPECT_EQ(f.vram, 0x80100000u + r.functions[k].offset);
        EXPECT_EQ(f.rom, 0x10u + r.functions[k].offset);
        EXPECT_EQ(f.section_index, 0u);
        ASSERT_EQ(f.words.size(), r.functions[k].size / 4);
        EXPECT_EQ(std::memcmp(f.words.data(), source.data() + f.rom, 4 * f.words.size()), 0) << "words as stored";
        EXPECT_EQ(c.functions_by_vram.at(f.vram), std::vector<std::size_t>{k});
    }
    ASSERT_EQ(c.sections[0].relocs.size(), 2u);
    const N64Tarvo::Reloc& event = c.sections[0].relocs[0];
    // Relocation addresses become console addresses: section start 0x80100000 plus offset 4.
    EXPECT_EQ(event.address, 0x80100004u);
    EXPECT_EQ(event.target_section, N64Tarvo::section_index_event);
    EXPECT_EQ(event.symbol_index, 5u);
    EXPECT_TRUE(event.reference_symbol);
    const N64Tarvo::Reloc& data = c.sections[0].relocs[1];
    EXPECT_EQ(data.address, 0x8010000Cu);
    EXPECT_EQ(data.target_section, 2u) << "the low 16 bits of the target";
    EXPECT_EQ(data.target_section_offset, 0x20u);
    EXPECT_EQ(data.symbol_index, 0u);
    EXPECT_EQ(data.type, 5u);
    EXPECT_TRUE(data.reference_symbol);

    // Code that does not lie in the source bytes gives the function no words.
    r.functions[2].size = 0x100;
    EXPECT_TRUE(tarvo::mods::build_hooked_functions_context(r, source).functions[2].words.empty());
}

// ---- Translating again ----

TEST_F(GameHooksTest, ReTranslatedFunctionsGiveTheOriginalResultsWithTheirHooksInOrder) {
    const std::uint32_t twice_before = call(game_twice, 5), add_before = call(game_add, 3, 4);
    EXPECT_EQ(twice_before, 11u);
    EXPECT_EQ(add_before, 7u);

    // Slots 0/3: entry and return of twice; 1/2: of add; 4: entry of the event function, unused.
    tarvo::mods::set_hook_slot_count(5);
    // Slots 2 and 3 are marked as return hooks here as well as in the records collected below; the
    // two have to agree.
    tarvo::mods::set_hook_slot_at_return(2, 1);
    tarvo::mods::set_hook_slot_at_return(3, 1);
    tarvo::mods::add_hook_callback(0, 0, &record_hook<0, false>);
    tarvo::mods::add_hook_callback(1, 0, &record_hook<1, false>);
    tarvo::mods::add_hook_callback(2, 0, &record_hook<2, true>);
    tarvo::mods::add_hook_callback(3, 0, &record_hook<3, true>);
    // Event numbers start at 0, so event 5 needs a count of 6.
    tarvo::mods::set_event_count(game_event_number + 1);
    tarvo::mods::add_event_callback(game_event_number, 0, &on_event);

    ASSERT_EQ(describe(collect({{rom_a, add_vram, false, 1},
                                {rom_a, add_vram, true, 2},
                                {rom_a, twice_vram, false, 0},
                                {rom_a, twice_vram, true, 3},
                                {rom_a, event_vram, false, 4}})),
              "");
    ASSERT_EQ(request.functions.size(), 3u);
    // This translates the functions and also writes the jumps over their native entries. The
    // handle owns the generated code, so it has to live as long as the game functions are called.
    const auto handle = tarvo::mods::compile_hooked_functions(request, rom);
    ASSERT_NE(handle, nullptr);

    for (std::size_t i = 0; i < request.existing_entries.size(); ++i) {
        SCOPED_TRACE(i);
        const TranslatedFunc entry = request.existing_entries[i];
        const auto bytes = entry_bytes(entry);
        const auto jump = tarvo::mods::absolute_jump(reinterpret_cast<const void*>(handle->get_function(i)));
        EXPECT_TRUE(std::equal(jump.begin(), jump.end(), bytes.begin())) << "mov rax, target; jmp rax";
        // The search finds a match for each entry because add, twice and the event function are
        // all in all_natives.
        const auto& saved = std::find_if(saved_entries.begin(), saved_entries.end(),
                                         [&](const auto& s) { return s.first == entry; })->second;
        EXPECT_TRUE(std::equal(bytes.begin() + 12, bytes.end(), saved.begin() + 12)) << "only 12 bytes are written";
    }

    EXPECT_EQ(call(game_twice, 5), twice_before);
    // twice enters with a0 = 5, then calls add, which enters with a0 = 5 and returns 10; twice
    // adds 1 and returns 11. The spoiled registers from record_hook appear nowhere in the log.
    const std::vector<std::pair<int, std::uint32_t>> order = {{0, 5}, {1, 5}, {2, 10}, {3, 11}};
    EXPECT_EQ(hook_log(), order) << "entry hooks before the body, return hooks after it, the callee's inside";
    hook_log().clear();
    EXPECT_EQ(call(game_add, 3, 4), add_before);
    EXPECT_EQ(hook_log(), (std::vector<std::pair<int, std::uint32_t>>{{1, 3}, {2, 7}}));
    EXPECT_EQ(call(game_event), 3u);
    EXPECT_EQ(event_calls(), 1) << "the game's event number is global";
}

// The overlay's table address comes from where the section is placed, in the code and in the
// switch; a section index past the runtime's address table fails the translation instead.
TEST_F(GameHooksTest, AHookedSwitchInAPlacedOverlayDispatches) {
    ASSERT_EQ(tarvo::find_function_at_vram(placed_c), game_switch);
    std::vector<std::uint32_t> before;
    // The values cover the three cases, the first one past them, and -1, which must not be taken
    // as smaller than 3.
    for (std::uint32_t a0 : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) before.push_back(call(game_switch, a0));
    EXPECT_EQ(before, (std::vector<std::uint32_t>{10, 20, 30, 0, 0}));
    tarvo::mods::set_hook_slot_count(1);
    tarvo::mods::add_hook_callback(0, 0, &record_hook<0, false>);

    ASSERT_EQ(describe(collect({{rom_c, ram_c, false, 0}})), "");
    ASSERT_EQ(request.sections.size(), 1u);
    EXPECT_EQ(request.sections[0].section_index, 2u);
    ASSERT_EQ(request.relocations.size(), 2u);

    // The copy keeps the good request intact for the second translation, so the section index is
    // the one difference between the failing and the working run.
    HookedFunctionsRequest outside = request;
    outside.sections[0].section_index = 50;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(tarvo::mods::compile_hooked_functions(outside, rom), nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(entries_unchanged());

    const auto handle = tarvo::mods::compile_hooked_functions(request, rom);
    ASSERT_NE(handle, nullptr);
    std::vector<std::uint32_t> after;
    for (std::uint32_t a0 : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) after.push_back(call(game_switch, a0));
    EXPECT_EQ(after, before);
    // One entry per call: the hook also runs for the two values that have no case.
    EXPECT_EQ(hook_log().size(), 5u);
}

TEST_F(GameHooksTest, AFailedTranslationChangesNoEntry) {
    struct Case {
        const char* name;
        void (*change)(HookedFunctionsRequest&, std::vector<std::uint8_t>&);
    };
    // In turn: a data-word relocation (type 2) on the addu of add; the jal of twice aimed at
    // 0x80000408, in the middle of add; a source that ends at offset 0x20, halfway through twice,
    // while add is complete; two functions with one entry; and a hook for function 7 of a request
    // with two functions.
    const std::vector<Case> cases = {
        {"an instruction the translator refuses",
         [](HookedFunctionsRequest& r, std::vector<std::uint8_t>&) { r.relocations.push_back({0x4, 0, 0, 2}); }},
        {"a call to a place where no function starts",
         [](HookedFunctionsRequest& r, std::vector<std::uint8_t>&) { r.relocations.push_back({0x18, 0, 0x8, 4}); }},
        {"code outside the source bytes",
         [](HookedFunctionsRequest&, std::vector<std::uint8_t>& source) { source.resize(rom_a + 0x20); }},
        {"an entry missing", [](HookedFunctionsRequest& r, std::vector<std::uint8_t>&) { r.existing_entries.pop_back(); }},
        {"a hook on no function",
         [](HookedFunctionsRequest& r, std::vector<std::uint8_t>&) { r.entry_hooks[7] = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request = {};
        ASSERT_EQ(describe(collect({{rom_a, add_vram, false, 0}, {rom_a, twice_vram, false, 0}})), "");
        request.relocations.clear();
        // A copy, so that the case that cuts the source short leaves the fixture's image whole for
        // the cases after it.
        std::vector<std::uint8_t> source = rom;
        c.change(request, source);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(tarvo::mods::compile_hooked_functions(request, source), nullptr);
        ::testing::internal::GetCapturedStderr();
        // In several cases add could be translated on its own, yet its entry must stay as it was
        // too: no jump is written unless the entire request succeeds.
        EXPECT_TRUE(entries_unchanged());
    }
}

// ---- Loading and unloading mods that hook game functions ----

class GameHookLoadingTest : public GameHooksTest {
protected:
    // Prepares a mod context on a temporary folder. The id "pond" has to be the same in the
    // registered game, in the entry and in the mod's manifest, and the project version 0.1.17 has
    // to satisfy the manifest's minimum of 0.0.1.
    GameHookLoadingTest() : folder_guard(dir.path()), context(50ms) {
        tarvo::set_project_version({0, 1, 17, ""});
        std::filesystem::create_directories(dir / "mods");
        std::filesystem::create_directories(dir / "mod_config");
        context.register_game("pond");
        context.set_mods_json_path(dir / "mods.json");
        context.set_mod_config_directory(dir / "mod_config");
        entry.mod_game_id = "pond";
    }
    // Runs before the base destructor, so the context takes its jumps back while the game's tables
    // are still registered. Tests that unloaded already cause a second unload here, which must do
    // nothing.
    ~GameHookLoadingTest() override { context.unload_mods(); }

    // A translated mod whose entry hook records a0 at 0x80700000 (then changes a0) and whose
    // return hook records the hooked function's result at 0x80700004; with `replace_patched`, it
    // also replaces the patched game function (overriding the program's patch).
    void add_hooking_mod(std::uint32_t vram, bool replace_patched = false) {
        tarvo::testing::SymbolFileBuilder syms;
        tarvo::testing::SymbolFileBuilder::Section s;
        s.size = 0x60;
        // Function 0 is the entry hook, function 1 the return hook and function 2 the replacement.
        // The offsets must match where the code is put into the image below.
        s.funcs = {{0x00, 0x20}, {0x20, 0x30}, {0x50, 0x10}};
        // Offset 0x28 is the jal of the return hook, its third word from 0x20. The relocation
        // binds it to import 0, the call that hands a return hook the result of the hooked
        // function.
        s.relocs = {{0x28, tarvo::testing::r_mips_26, 0, tarvo::testing::reloc_to_import}};
        syms.sections.push_back(s);
        syms.dependency("*");
        syms.import("tarvohook_get_return_s32", 0);
        // The first number is the mod's function and the last tells entry (0) from return (1).
        syms.hooks.push_back({0, rom_a, vram, 0});
        syms.hooks.push_back({1, rom_a, vram, 1});
        if (replace_patched) syms.replacements.push_back({2, rom_a, patched_vram, 1});
        tarvo::testing::CodeImage image(0x60);
        // lui loads 0x80700000 into at, and a0 is stored there before 100 is added to it. If that
        // change reached twice, call(5) would give 2 * 105 + 1 = 211.
        image.put(0x00, {lui(at, 0x8070), sw(a0, 0, at), addiu(a0, a0, 100), jr(ra), nop});
        // The result of the imported call is in v0 and goes to 0x80700004. ra is saved around the
        // jal, and the stack pointer is restored in the delay slot of the return.
        image.put(0x20, {addiu(sp, sp, -24), sw(ra, 20, sp), jal(0), nop, lui(at, 0x8070), sw(v0, 4, at),
                         lw(ra, 20, sp), jr(ra), addiu(sp, sp, 24)});
        image.put(0x50, {jr(ra), ori(v0, zero, 0x77), nop, nop});
        const std::string manifest = R"({"game_id":"pond","id":"hooker","display_name":"Hooker","version":"1.0.0",)"
                                     R"("authors":["me"],"minimum_tarvo_version":"0.0.1"})";
        tarvo::testing::write_zip(dir / "mods" / "hooker.ntm", {{"mod.json", tarvo::testing::to_bytes(manifest)},
                                                                {"mod_syms.bin", syms.bytes()},
                                                                {"mod_binary.bin", image.bytes}});
        // A scan failure is reported without stopping, so the test goes on and the later
        // assertions show what followed from it.
        for (const auto& failure : context.scan_mods_folder(dir / "mods"))
            ADD_FAILURE() << failure.mod_path << ": " << tarvo::mods::error_to_string(failure.error);
        context.check_dependencies_after_scan();
        context.enable_mod("hooker", true, false);
    }
    std::vector<ModLoadErrorDetails> load() {
        ::testing::internal::CaptureStdout();
        // Standard output is captured because a repeated load reports itself there and not through
        // the returned errors.
        auto errors = context.load_mods(entry, "", ram, 0x81000000, used);
        load_output = ::testing::internal::GetCapturedStdout();
        return errors;
    }
    std::uint32_t word(std::uint32_t vram) const { return tarvo::rdram_read_u32(ram, vram); }

    // Declared before the members that use it: the folder exists before the guard and the context
    // are built and is removed after they are destroyed.
    tarvo::testing::TempDir dir;
    tarvo::testing::ConfigFolder folder_guard;
    tarvo::mods::ModContext context;
    tarvo::GameEntry entry;
    std::uint32_t used = 0;
    std::string load_output;
};

TEST_F(GameHookLoadingTest, AHookedGameFunctionRunsTheModsHooksUntilUnloaded) {
    add_hooking_mod(twice_vram);
    const auto before = entry_bytes(game_twice);
    ASSERT_EQ(describe(load()), "");
    ASSERT_EQ(context.hooked_entries().size(), 1u);
    EXPECT_EQ(context.hooked_entries()[0].entry, reinterpret_cast<void*>(game_twice));
    // The context keeps the 16 bytes from before the jump was written; unloading copies them back.
    EXPECT_EQ(context.hooked_entries()[0].original, before);
    EXPECT_NE(context.game_hook_code(), nullptr);
    EXPECT_EQ(context.patch_hook_code(), nullptr);

    EXPECT_EQ(call(game_twice, 5), 11u) << "the entry hook's change of a0 does not reach the function";
    EXPECT_EQ(word(0x80700000), 5u) << "entry hook saw the argument";
    EXPECT_EQ(word(0x80700004), 11u) << "return hook read the result";

    // A second load while the entries jump into the loaded code leaves them alone.
    const auto hooked = entry_bytes(game_twice);
    // Hooking the entry a second time would save the jump as the original bytes, and unloading
    // could then never bring back the real ones.
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(load_output, "Mods already loaded!\n");
    EXPECT_EQ(entry_bytes(game_twice), hooked);
    EXPECT_EQ(call(game_twice, 6), 13u);

    context.unload_mods();
    EXPECT_EQ(entry_bytes(game_twice), before);
    EXPECT_TRUE(context.hooked_entries().empty());
    // The word still holds the argument of an earlier call. It is cleared so that a value found
    // after the next call can only come from a hook.
    tarvo::rdram_write_u32(ram, 0x80700000, 0);
    EXPECT_EQ(call(game_twice, 5), 11u);
    EXPECT_EQ(word(0x80700000), 0u) << "no hook runs after unloading";

    // Loading again hooks the function again.
    ASSERT_EQ(describe(load()), "");
    EXPECT_EQ(call(game_twice, 7), 15u);
    EXPECT_EQ(word(0x80700000), 7u);
}

TEST_F(GameHookLoadingTest, AHookOnAPatchedGameFunctionReTranslatesThePatchFunction) {
    add_hooking_mod(patched_vram);
    const auto before = entry_bytes(patch_function);
    ASSERT_EQ(describe(load()), "");
    EXPECT_EQ(context.game_hook_code(), nullptr) << "no game function is translated";
    EXPECT_NE(context.patch_hook_code(), nullptr);
    ASSERT_EQ(context.hooked_entries().size(), 1u);
    EXPECT_EQ(context.hooked_entries()[0].entry, reinterpret_cast<void*>(patch_function));

    // The patch function returns 1 for any argument. The hooks ran if the words hold 4, the
    // argument, and 1, the result.
    EXPECT_EQ(call(patch_function, 4), 1u);
    EXPECT_EQ(word(0x80700000), 4u);
    EXPECT_EQ(word(0x80700004), 1u);

    context.unload_mods();
    EXPECT_EQ(entry_bytes(patch_function), before);
}

// The patch function's entry is first replaced, then hooked through another game function the
// program patched with it: unloading undoes the two in reverse.
TEST_F(GameHookLoadingTest, AnEntryReplacedAndThenHookedGetsItsOriginalBytesBack) {
    // The mod replaces the game function at 0x80000440 and hooks the one at 0x80000470. Both are
    // patch_function natively, so the same entry is written twice.
    add_hooking_mod(patched_too_vram, true);
    const auto before = entry_bytes(patch_function);
    ASSERT_EQ(describe(load()), "");
    EXPECT_EQ(context.replaced_functions().size(), 1u);
    ASSERT_EQ(context.hooked_entries().size(), 1u);
    EXPECT_EQ(context.hooked_entries()[0].entry, reinterpret_cast<void*>(patch_function));
    // The true original bytes are held by the replacement's record, the hook's record holds the
    // jump to the replacement. Undoing the replacement first would leave that jump in the entry at
    // the end.
    EXPECT_NE(context.hooked_entries()[0].original, before) << "the hook saved the replacement's jump";
    context.unload_mods();
    EXPECT_EQ(entry_bytes(patch_function), before);
}

TEST_F(GameHookLoadingTest, AFailedTranslationLeavesEveryEntryAsItWas) {
    struct Case {
        const char* name;
        std::size_t game_code_size;
        tarvo::patch_section_entry* patches;
        std::size_t saved_until_unload;
    };
    // The game's functions fail before anything is written; the patch functions fail after the
    // game's were written, which are then restored at once.
    const std::vector<Case> cases = {{"the game's code", rom_a + 0x8, patch_sections, 1},
                                     {"the patch code", rom.size(), long_patch_sections, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        register_tables(c.patches);
        const std::span<const std::uint8_t> game_code(rom.data(), c.game_code_size);
        ::testing::internal::CaptureStderr();
        // One hook goes to a game function and one to a patched function, so both translations are
        // needed and either can fail.
        const auto errors = context.hook_game_functions(
            {{rom_a, add_vram, false, 0}, {rom_a, patched_vram, false, 1}}, tarvo::overlays::get_code_sections_by_rom(),
            tarvo::overlays::get_patched_base_functions(), game_code);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].mod_id, "");
        EXPECT_EQ(errors[0].error, ModLoadError::FailedToLoadCode);
        EXPECT_EQ(errors[0].details, "Code mod loading internal error");
        EXPECT_TRUE(entries_unchanged());
        // After the first case one saved entry is still listed although its bytes never changed;
        // after the second the list is already empty. Unloading has to clear it in both cases
        // without altering any entry.
        EXPECT_EQ(context.hooked_entries().size(), c.saved_until_unload);
        EXPECT_EQ(context.game_hook_code(), nullptr);
        EXPECT_EQ(context.patch_hook_code(), nullptr);
        context.unload_mods();
        EXPECT_TRUE(entries_unchanged());
        EXPECT_TRUE(context.hooked_entries().empty());
    }
}

TEST_F(GameHookLoadingTest, AHookWhereNoFunctionStartsFailsTheLoad) {
    // The address is the second word of add. The mod itself scans and enables normally, and the
    // mistake surfaces when the load collects its hooks, with no mod named in the error.
    add_hooking_mod(0x80000404);
    const auto errors = load();
    ASSERT_EQ(errors.size(), 1u) << describe(errors);
    EXPECT_EQ(errors[0].mod_id, "");
    EXPECT_EQ(errors[0].details, "Function to be hooked does not exist:section: 0x1000 func: 0x80000404");
    EXPECT_TRUE(context.hooked_entries().empty());
    EXPECT_TRUE(entries_unchanged());
}

}  // namespace
