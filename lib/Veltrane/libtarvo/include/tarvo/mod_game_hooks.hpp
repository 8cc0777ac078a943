#pragma once
// Hooks on the game's own functions. The game's functions were translated ahead of time with
// no hook calls in them; a function that mods hook and no mod replaces is translated again at
// load time from the game's MIPS code, with the hook calls in place, and the entry of its
// ahead-of-time translation is overwritten with a jump to the new version, so every caller and
// every lookup reaches it. A game function the program patched with a function of its own patch
// section is hooked in that patch function instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "n64tarvo/context.hpp"
#include "tarvo/mod_code.hpp"
#include "tarvo/mod_context.hpp"

namespace tarvo::mods {

// The functions to translate again, with the MIPS code they came from. A section's functions
// run from its first function to the next section's first function (to the end of the list for
// the last section); the same holds for its relocations.
struct HookedFunctionsRequest {
    struct Section {
        std::uint32_t rom = 0;            // offset of the section's code in the source bytes
        std::uint32_t ram = 0;            // console address of the section
        std::uint16_t section_index = 0;  // in the runtime's section address table
        std::uint64_t first_function = 0;
        std::uint64_t first_relocation = 0;
        bool relocatable = false;
    };
    struct Function {
        std::uint32_t offset = 0;  // from the section's start
        std::uint32_t size = 0;    // of its MIPS code, in bytes
    };
    struct Relocation {
        std::uint32_t offset = 0;          // of the relocated instruction, from the section's start
        std::uint32_t target_section = 0;  // low 16 bits the section; 0xFFFC an event
        std::uint32_t target_offset = 0;   // within the target section, or the event number
        std::uint8_t type = 0;             // MIPS relocation type
    };

    std::vector<Section> sections;
    std::vector<Function> functions;
    std::vector<Relocation> relocations;
    // Native entry of each function's ahead-of-time translation, in function order.
    std::vector<TranslatedFunc> existing_entries;
    // Function index -> hook slot run at its entry / before each of its returns.
    std::unordered_map<std::size_t, std::size_t> entry_hooks;
    std::unordered_map<std::size_t, std::size_t> return_hooks;
};

// A hook on a game function whose table entry is a function of the program's patch section.
struct PatchedFunctionHook {
    std::uint64_t patch_section = 0;
    std::uint64_t patch_function = 0;
    std::uint32_t section_rom = 0;
    std::uint32_t function_vram = 0;
    bool at_return = false;
    std::size_t slot = 0;
};

// A translation context of the request's functions, their words read from `source`. A function
// whose code does not lie wholly in `source` gets no words (compile_hooked_functions refuses it).
N64Tarvo::Context build_hooked_functions_context(const HookedFunctionsRequest& request,
                                                 std::span<const std::uint8_t> source);

// Translates the request's functions with their hooks and, once every function translated and
// every reference resolved, points each existing entry at its new version. None (and no entry
// touched) when the request is inconsistent, code lies outside `source`, or translation or
// reference resolution fails. The handle's code must outlive the overwritten entries.
std::unique_ptr<LiveTranslatorCodeHandle> compile_hooked_functions(const HookedFunctionsRequest& request,
                                                                   std::span<const std::uint8_t> source);

// Fills `request` with the game functions of the sorted slot records, and `patched_hooks` with
// the hooks on functions the program patched. At most one error: the first hook on a place where
// no function starts, or on a function the runtime supplies natively.
std::vector<ModLoadErrorDetails> collect_game_function_hooks(const std::vector<HookSlotRecord>& records,
                                                             const SectionsByRom& sections,
                                                             const PatchedFunctionMap& patched,
                                                             HookedFunctionsRequest& request,
                                                             std::vector<PatchedFunctionHook>& patched_hooks);

// The same walk over the program's patch sections; every function goes into the request.
std::vector<ModLoadErrorDetails> collect_patch_function_hooks(const std::vector<HookSlotRecord>& records,
                                                              const SectionsByRom& patch_sections,
                                                              HookedFunctionsRequest& request);

// The 12-byte x86-64 absolute jump written over an entry: mov rax, target; jmp rax.
std::array<std::uint8_t, 12> absolute_jump(const void* target);

}  // namespace tarvo::mods
