// Loading the enabled mods of a game: picking them, checking dependencies, placing their
// code and data in console RAM, making their code handles and linking them to the game, the
// program and each other. Runs on the Game Start Thread under the global mod lock.
#include <fmt/format.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "n64tarvo/decoder.hpp"
#include "n64tarvo/symbol_file.hpp"
#include "ostrel/ostrel.hpp"
#include "tarvo/bps_patch.hpp"
#include "tarvo/mod_code.hpp"
#include "tarvo/mod_game_hooks.hpp"
#include "tarvo/mod_hooks.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/start.hpp"

namespace tarvo::mods {
namespace {

// Brings the picked mods to life in ordered passes, each run over the whole set before the next
// begins: content activation, at most one cartridge patch, dependency checks, placement in console
// RAM, code handles, linking, then hooks on game functions that no mod replaces. Placement counts
// events and hands out hook slots; handle creation needs those totals and marks the slots that
// replacements already serve; linking needs the other mods' handles to resolve imports and events.
// A pass that ends with errors undoes the load through unload_mods, and mods are referred to by
// their index in opened_mods_ throughout.
constexpr std::uint8_t reloc_mips_32 = 2;
// Added after a placed section's end has been rounded up to 16 bytes, so neighbouring sections do
// not touch.
constexpr std::uint64_t section_gap = 1024;

// The hash so far is passed in, so calls can be chained to hash several buffers as one run of
// bytes; the order of the buffers then affects the result.
std::uint64_t fnv1a(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        // FNV-1a does the xor before the multiply; swapping the two steps would give different
        // keys for the same bytes.
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string version_text(const Version& v) { return fmt::format("{}.{}.{}", v.major, v.minor, v.patch); }

// An empty detail adds no colon, so the text is either the bare error or "error:detail".
std::string with_details(CodeModLoadError error, const std::string& details) {
    std::string text = error_to_string(error);
    if (!details.empty()) text += ":" + details;
    return text;
}

// Copies the first 16 bytes of a function before a jump overwrites them. link_mod_code keeps the
// copy in replaced_functions_, from which unload_mods writes it back.
std::array<std::uint8_t, 16> read_entry(const void* entry) {
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), entry, bytes.size());
    return bytes;
}

// Dependency name by dependency index.
std::vector<std::string> dependency_names(const N64Tarvo::Context& context) {
    // The result is only as long as the map, so it relies on dense indices. With two names
    // numbered 0 and 5, the second is dropped, and callers treat an index past the end as an empty
    // name.
    std::vector<std::string> names(context.dependency_index_by_name.size());
    for (const auto& [name, index] : context.dependency_index_by_name)
        if (index < names.size()) names[index] = name;
    return names;
}

// Creates the record on first use, so callers can work with a reference and need no null test.
ModCode& code_of(ModHandle& mod) {
    if (!mod.code) mod.code = std::make_shared<ModCode>();
    return *mod.code;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// load_mods

std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry& entry, const std::string& game_mode,
                                                       std::uint8_t* rdram, std::uint32_t start_address,
                                                       std::uint32_t& used) {
    used = 0;
    // Mod events are numbered after the program's own, so counting starts at the program's total.
    event_count_ = overlays::base_event_count();
    loaded_code_mods_.clear();

    // The game's code bytes, from which hooked game functions would be translated.
    // A game whose code is compressed in the cartridge image gives a prepared image instead;
    // without a routine to prepare it, no game code is available.
    const std::span<const std::uint8_t> rom = get_rom_span();
    std::vector<std::uint8_t> game_code;
    if (!entry.mods_use_prepared_rom)
        game_code.assign(rom.begin(), rom.end());
    else if (entry.prepare_mod_rom != nullptr)
        entry.prepare_mod_rom(game_code, rom, entry, game_mode);
    // An image that the prepare routine left empty also counts as no code. load_mod_code then
    // refuses a mod that hooks game functions.
    const bool code_available = !game_code.empty();

    // Used twice below: linking refuses to replace a function the program itself patches unless
    // the mod's flag allows it, and hook_game_functions receives the same map.
    const PatchedFunctionMap patched = overlays::get_patched_base_functions();

    const auto game_it = game_indices_.find(entry.mod_game_id);
    if (game_it == game_indices_.end()) return {{entry.mod_game_id, ModLoadError::InvalidGame, ""}};
    const Index game_index = game_it->second;

    // Entries still point at the loaded code; loading again would save those jumps as the
    // originals and free the code they jump to.
    if (!replaced_functions_.empty() || !hooked_entries_.empty()) {
        std::printf("Mods already loaded!\n");
        // An empty list means success to the caller, and used is still 0, so no further console
        // RAM is counted.
        return {};
    }

    std::vector<ModLoadErrorDetails> errors;
    std::vector<Index> picked;
    loaded_mod_ids_.clear();
    for (Index i = 0; i < opened_mods_.size(); ++i) {
        ModHandle& mod = opened_mods_[i];
        const std::string& id = mod.manifest.mod_id;
        if (std::find(mod.game_indices.begin(), mod.game_indices.end(), game_index) == mod.game_indices.end())
            continue;
        if (!enabled_mods_.contains(id) && !auto_enabled_mods_.contains(id)) continue;
        // A custom game mode mod takes part only when its own id is the chosen mode. Other mods
        // pass this test whatever the mode is.
        if (mod.manifest.custom_gamemode && id != game_mode) continue;
        picked.push_back(i);
        loaded_mod_ids_.emplace(id, i);
        std::printf("Loading mod %s\n", id.c_str());
        std::string detail;
        // Failures are collected instead of returned at once, so one attempt reports every mod
        // that fails to activate. The passes below do not start while the list holds anything.
        const ModLoadError e = activate_mod_content(mod, detail);
        if (e != ModLoadError::Good) errors.push_back({id, e, detail});
    }

    // The first picked mod with a cartridge patch takes the place, and each later one is reported
    // against it. Three such mods A, B and C give two errors, both naming A.
    Index rom_patch_mod = kNone;
    if (errors.empty()) {
        for (const Index i : picked) {
            const ModHandle& mod = opened_mods_[i];
            if (std::find(mod.content_types.begin(), mod.content_types.end(), patch_content_type_) ==
                mod.content_types.end())
                continue;
            if (rom_patch_mod == kNone)
                rom_patch_mod = i;
            else
                errors.push_back({mod.manifest.mod_id, ModLoadError::RomPatchConflict,
                                  "conflicts with " + opened_mods_[rom_patch_mod].manifest.display_name});
        }
    }
    // Tested before any patch is applied, so a conflict leaves the cartridge image as it was.
    if (!errors.empty()) {
        unload_mods();
        return errors;
    }

    if (rom_patch_mod != kNone) {
        ModHandle& mod = opened_mods_[rom_patch_mod];
        bool exists = false;
        const std::vector<std::uint8_t> patch = mod.manifest.file_handle->read_file("patch.bps", exists);
        // The patch result goes to a separate buffer, so a patch that fails halfway does not reach
        // the cartridge image.
        std::vector<std::uint8_t> patched_rom;
        std::optional<ModLoadErrorDetails> failure;
        if (!exists)
            failure = ModLoadErrorDetails{mod.manifest.mod_id, ModLoadError::InvalidRomPatch, "Internal error"};
        else if (apply_bps_patch(get_rom_span(), patch, patched_rom) != bps_ok)
            failure = ModLoadErrorDetails{mod.manifest.mod_id, ModLoadError::InvalidRomPatch, ""};
        if (failure) {
            unload_mods();
            return {*failure};
        }
        // Cartridge DMA reads the patched image from now on.
        set_rom_contents(std::move(patched_rom));
    }

    // Dependencies are looked up in loaded_mod_ids_, which is complete only after the picking
    // loop; a mod may depend on one that comes later in the list.
    for (const Index i : picked) {
        std::vector<std::pair<ModLoadError, std::string>> dep_errors;
        check_dependencies(opened_mods_[i], dep_errors);
        for (auto& [e, text] : dep_errors) errors.push_back({opened_mods_[i].manifest.mod_id, e, std::move(text)});
    }
    if (!errors.empty()) {
        unload_mods();
        return errors;
    }

    // Indexed by position in opened_mods_, not in loaded_code_mods_, so entries of mods without
    // code simply stay 0.
    std::vector<std::uint32_t> base_event_indices(opened_mods_.size(), 0);
    const SectionsByRom& sections = overlays::get_code_sections_by_rom();
    std::uint32_t cursor = start_address;
    for (const Index i : loaded_code_mods_) {
        // The count before a mod's events are added is the global number of its first event. With
        // 10 program events and a first mod that has 3, that mod starts at 10 and the next at 13.
        const std::uint64_t events_before = event_count_;
        std::uint32_t size = 0;
        std::string detail;
        const CodeModLoadError e = load_mod_code(rdram, sections, opened_mods_[i], cursor, code_available, size, detail);
        if (e != CodeModLoadError::Good) {
            errors.push_back({opened_mods_[i].manifest.mod_id, ModLoadError::FailedToLoadCode, with_details(e, detail)});
            // A failed mod leaves the cursor alone, so the next one is placed at the same address.
            // That does no harm, since the whole load is undone after the loop; going on only
            // collects the remaining errors.
            continue;
        }
        used += size;
        cursor += size;
        base_event_indices[i] = static_cast<std::uint32_t>(events_before);
    }
    if (!errors.empty()) {
        unload_mods();
        return errors;
    }

    // These totals are final only once the last mod has been placed. served_hook_slots_ must have
    // an entry for each slot before create_mod_code_handle starts marking them.
    set_event_count(event_count_);
    set_hook_slot_count(hook_slot_indices_.size());
    served_hook_slots_.assign(hook_slot_indices_.size(), false);

    for (const Index i : loaded_code_mods_) {
        std::string detail;
        const CodeModLoadError e = create_mod_code_handle(opened_mods_[i], base_event_indices[i], detail);
        if (e != CodeModLoadError::Good)
            errors.push_back({opened_mods_[i].manifest.mod_id, ModLoadError::FailedToLoadCode, with_details(e, detail)});
    }
    if (!errors.empty()) {
        unload_mods();
        return errors;
    }

    // A separate loop, because link_mod_code asks other mods' handles for functions and event
    // numbers, and two mods may refer to each other in either order.
    for (const Index i : loaded_code_mods_) {
        std::string detail;
        const CodeModLoadError e = link_mod_code(opened_mods_[i], i, patched, detail);
        if (e != CodeModLoadError::Good)
            errors.push_back({opened_mods_[i].manifest.mod_id, ModLoadError::FailedToLoadCode, with_details(e, detail)});
    }
    if (!errors.empty()) {
        unload_mods();
        return errors;
    }

    std::vector<HookSlotRecord> unserved;
    // A slot is served when the hooked function is replaced by a mod, whose replacement was given
    // the slot at handle creation. What is left are hooks on the game's own functions.
    for (const auto& [def, slot] : hook_slot_indices_) {
        set_hook_slot_at_return(slot, def.at_return ? 1 : 0);
        if (!served_hook_slots_[slot]) unserved.push_back({def.section_rom, def.function_vram, def.at_return, slot});
    }
    if (!unserved.empty()) {
        // Ordered by section and then function, which brings the entry slot and the return slot of
        // one function next to each other, in no fixed order between the two.
        std::sort(unserved.begin(), unserved.end(), [](const HookSlotRecord& a, const HookSlotRecord& b) {
            return a.section_rom != b.section_rom ? a.section_rom < b.section_rom : a.function_vram < b.function_vram;
        });
        errors = hook_game_functions(unserved, sections, patched, game_code);
        if (!errors.empty()) {
            unload_mods();
            return errors;
        }
    }

    // Sorting waits until linking has registered the callbacks of all mods.
    sort_event_callbacks(*this);
    sort_hook_callbacks(*this);
    // Set last, so it names a game only after a complete load; unload_mods sets it back to kNone.
    loaded_game_ = game_index;
    return {};
}

// Also the way back from a failed load, so it has to accept any half-built state, including empty
// tables. Function entries are restored before trampolines and retained code are dropped, so that
// patched entries stop leading into that code first.
void ModContext::unload_mods() {
    // Hooked entries were written after the replacements, so they are restored first.
    restore_hooked_entries();
    for (const auto& [entry, replaced] : replaced_functions_) {
        // A failed restore is reported without leaving the loop, so the remaining entries still
        // get their bytes back.
        if (!platform::patch_code(entry, replaced.original.data(), replaced.original.size()))
            std::fprintf(stderr, "Failed to restore the entry of a replaced function at %p\n", entry);
    }
    replaced_functions_.clear();
    loaded_mod_ids_.clear();
    hook_slot_indices_.clear();
    served_hook_slots_.clear();
    loaded_trampolines_.clear();
    clear_event_callbacks();
    clear_hook_slots();
    retained_code_.clear();
    event_count_ = overlays::base_event_count();
    loaded_game_ = kNone;
}

// Needs loaded_mod_ids_ to be complete. Besides collecting errors it clears runtime_toggleable,
// both on a mod that lists any dependency and on the loaded mods it requires, since neither side
// can then be switched on its own.
void ModContext::check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors) {
    errors.clear();
    if (!mod.manifest.dependencies.empty()) mod.runtime_toggleable = false;
    for (const Dependency& dep : mod.manifest.dependencies) {
        // An optional dependency is tested for neither presence nor version. A call into one that
        // is absent ends in unmet_dependency_handler.
        if (dep.optional) continue;
        const auto it = loaded_mod_ids_.find(dep.mod_id);
        if (it == loaded_mod_ids_.end()) {
            errors.emplace_back(ModLoadError::MissingDependency, dep.mod_id);
            continue;
        }
        ModHandle& other = opened_mods_[it->second];
        // The declared version is a minimum. An older one adds an error but does not end the loop,
        // so a mod's dependency problems are reported together.
        if (other.manifest.version < dep.version)
            errors.emplace_back(ModLoadError::WrongDependencyVersion,
                                "requires mod \"" + dep.mod_id + "\" " + version_text(dep.version) + ", got " +
                                    version_text(other.manifest.version));
        other.runtime_toggleable = false;
    }
}

// ---------------------------------------------------------------------------------------
// Placing one mod's code and data

CodeModLoadError ModContext::load_mod_code(std::uint8_t* rdram, const SectionsByRom& sections, ModHandle& mod,
                                           std::uint32_t load_address, bool code_available, std::uint32_t& size,
                                           std::string& details) {
    size = 0;
    bool has_syms = false;
    bool has_binary = false;
    const std::vector<std::uint8_t> syms = mod.manifest.file_handle->read_file("mod_syms.bin", has_syms);
    const std::vector<std::uint8_t> binary = mod.manifest.file_handle->read_file("mod_binary.bin", has_binary);
    // The symbols describe the binary, so one file without the other is an error, caught before
    // hashing and parsing use the pair.
    if (has_syms && !has_binary) return CodeModLoadError::HasSymsButNoBinary;
    if (has_binary && !has_syms) return CodeModLoadError::HasBinaryButNoSyms;

    // The symbols continue the hash of the binary, so the key covers both files. A match makes
    // create_mod_code_handle use code built into the program instead of a library or live
    // translation.
    const std::uint64_t key = fnv1a(fnv1a(0xcbf29ce484222325ull, binary), syms);
    const auto built_in = built_in_mod_code_.find(key);
    mod.built_in_code = built_in == built_in_mod_code_.end() ? nullptr : built_in->second;

    // Each load starts from a fresh context and code handle.
    mod.code = std::make_shared<ModCode>();
    N64Tarvo::Context& context = mod.code->translation_context;
    if (N64Tarvo::parse_mod_symbols(syms, binary, sections, context) != N64Tarvo::SymbolFileResult::Ok)
        return CodeModLoadError::FailedToParseSyms;
    if (!context.hooks.empty() && !code_available) return CodeModLoadError::HooksUnavailable;
    context.treat_reference_sections_as_relocatable = true;
    context.skip_reference_addend_check = true;

    mod.exported_functions.clear();
    mod.events_by_name.clear();
    // An export whose index is out of range is left out here. An import of that name then fails in
    // link_mod_code, unless a native library supplies it.
    for (const std::size_t f : context.exports)
        if (f < context.functions.size()) mod.exported_functions.emplace(context.functions[f].name, f);
    // If two events share a name, emplace keeps the first, so lookup by name gives the lower
    // number.
    for (std::size_t e = 0; e < context.events.size(); ++e) mod.events_by_name.emplace(context.events[e].name, e);

    for (const auto& [name, index] : context.dependency_index_by_name) {
        // "*" stands for the program and "." for the mod itself, as link_mod_code resolves them,
        // so neither belongs in the manifest.
        if (name == "*" || name == ".") continue;
        if (!mod.manifest.dependencies_by_id.contains(name)) {
            details = name;
            return CodeModLoadError::MissingDependencyInManifest;
        }
    }

    // Every byte written must lie in the code image and in committed console RAM; all sums
    // are taken in 64 bits so no size from the file can wrap them.
    const std::uint64_t ram_end = std::uint64_t{rdram_base_vram} + rdram_committed_size;
    std::uint64_t cursor = load_address;
    mod.section_load_addresses.clear();
    for (std::size_t s = 0; s < context.sections.size(); ++s) {
        const N64Tarvo::Section& section = context.sections[s];
        // A fixed section is not copied and does not move the cursor. It still gets an entry,
        // because section_load_addresses is indexed by section number later on.
        if (section.fixed_address) {
            mod.section_load_addresses.push_back(static_cast<std::int32_t>(section.ram_addr));
            continue;
        }
        if (std::uint64_t{section.rom_addr} + section.size > binary.size()) {
            details = fmt::format("section {} lies outside the code image", s);
            return CodeModLoadError::FailedToParseSyms;
        }
        // The zeroed data counts too, since it is written right behind the section's bytes. The
        // limit is tested before the first byte is copied.
        if (cursor < rdram_base_vram || cursor + section.size + section.bss_size > ram_end) {
            details = fmt::format("section {} does not fit in console memory", s);
            return CodeModLoadError::FailedToParseSyms;
        }
        const auto at = static_cast<std::uint32_t>(cursor);
        rdram_copy_in(rdram, at, binary.data() + section.rom_addr, section.size);
        // The uninitialized data has no bytes in the file, and console RAM may hold old contents,
        // so it is cleared here.
        for (std::uint32_t b = 0; b < section.bss_size; ++b) rdram_write_u8(rdram, at + section.size + b, 0);
        mod.section_load_addresses.push_back(static_cast<std::int32_t>(at));
        // Example: a section at 0x80800000 with size 0x123 and 0x10 bytes of zeroed data ends at
        // 0x80800133, rounds up to 0x80800140, and the next section starts at 0x80800540.
        cursor = ((cursor + section.size + section.bss_size + 15) & ~std::uint64_t{15}) + section_gap;
    }
    // The cursor includes the gap after the last section, so it may pass the end of console RAM
    // without anything being written there. It must still fit in 32 bits, because the next mod's
    // address is derived from it.
    if (cursor > 0xFFFFFFFFull) {
        details = "the sections do not fit in console memory";
        return CodeModLoadError::FailedToParseSyms;
    }

    // Relocation needs a second loop, because a word may point into a later section whose load
    // address is not known while sections are still being placed.
    for (std::size_t s = 0; s < context.sections.size(); ++s) {
        const N64Tarvo::Section& section = context.sections[s];
        // Load addresses are stored signed, so 0x80400000 is held as -2143289344. Going through 32
        // unsigned bits keeps the upper half zero; direct widening would give 0xFFFFFFFF80400000
        // and fail the range test below.
        const std::uint64_t load = static_cast<std::uint32_t>(mod.section_load_addresses[s]);
        for (const N64Tarvo::Reloc& reloc : section.relocs) {
            // Only full 32-bit words that point into the mod's own sections are adjusted here;
            // other types and references to outside symbols are passed over.
            if (reloc.type != reloc_mips_32 || reloc.reference_symbol) continue;
            if (reloc.target_section >= context.sections.size()) return CodeModLoadError::FailedToParseSyms;
            // The relocated word must lie inside its own section's placed bytes.
            if (reloc.address < section.ram_addr || (reloc.address & 3) != 0 ||
                std::uint64_t{reloc.address} - section.ram_addr + 4 > std::uint64_t{section.size} + section.bss_size) {
                details = fmt::format("relocation at 0x{:08x} lies outside section {}", reloc.address, s);
                return CodeModLoadError::FailedToParseSyms;
            }
            // Moves the word's address from where the section was linked to where it now lies:
            // linked at 0x80001000 and loaded at 0x80800000, address 0x80001010 becomes
            // 0x80800010. The test above has ruled out addresses below ram_addr, for which the
            // subtraction would wrap.
            const std::uint64_t word = std::uint64_t{reloc.address} - section.ram_addr + load;
            // Placed sections have already passed this limit; fixed ones have not, as they skipped
            // the placement tests.
            if (word < rdram_base_vram || word + 4 > ram_end) {
                details = fmt::format("relocation at 0x{:08x} lies outside console memory", reloc.address);
                return CodeModLoadError::FailedToParseSyms;
            }
            const N64Tarvo::Section& target = context.sections[reloc.target_section];
            // The stored word already holds the target's linked address, so adding the section's
            // displacement is enough. A target linked at 0x80001000 and loaded at 0x80800000 gives
            // 0x7FF000, turning 0x80001234 into 0x80800234. Unsigned wrapping makes a move to a
            // lower address work as well.
            const auto delta = static_cast<std::uint32_t>(mod.section_load_addresses[reloc.target_section]) -
                               target.ram_addr;
            const auto vram = static_cast<std::uint32_t>(word);
            rdram_write_u32(rdram, vram, rdram_read_u32(rdram, vram) + delta);
        }
    }

    // Includes the rounding and the final gap, so the caller can add it to the address to get the
    // next mod's start.
    size = static_cast<std::uint32_t>(cursor - load_address);
    // The shared event count and slot table change only after the last check, so a mod that fails
    // to load adds nothing to them.
    event_count_ += context.events.size();
    for (const N64Tarvo::FunctionHook& hook : context.hooks) {
        const HookDefinition def{hook.section_rom, hook.function_vram, (hook.flags & 1) != 0};
        // Hooks by several mods on the same side of the same function share a slot, because
        // emplace leaves an existing key alone. New keys are numbered 0, 1, 2 and so on, as the
        // size is taken before the insertion.
        hook_slot_indices_.emplace(def, hook_slot_indices_.size());
    }
    // The context keeps the image as read from the mod; relocated words were changed only in
    // console RAM.
    context.rom = binary;
    return CodeModLoadError::Good;
}

// ---------------------------------------------------------------------------------------
// Code handles and linking

CodeModLoadError ModContext::create_mod_code_handle(ModHandle& mod, std::uint32_t base_event_index,
                                                    std::string& details) {
    ModCode& code = code_of(mod);
    const N64Tarvo::Context& context = code.translation_context;

    // Collects the slots, from any mod's hooks, that sit on game functions this mod replaces,
    // keyed by the replacing function's index. Such hooks have to run from the replacement, since
    // the game's own function is no longer entered. Marking them served keeps load_mods from
    // hooking the game function too.
    std::unordered_map<std::size_t, std::size_t> entry_hooks;
    std::unordered_map<std::size_t, std::size_t> return_hooks;
    for (const N64Tarvo::FunctionReplacement& r : context.replacements) {
        for (const bool at_return : {false, true}) {
            const auto it = hook_slot_indices_.find({r.section_rom, r.function_vram, at_return});
            if (it == hook_slot_indices_.end()) continue;
            (at_return ? return_hooks : entry_hooks)[r.func_index] = it->second;
            served_hook_slots_[it->second] = true;
        }
    }

    const ModCodeHandleInputs inputs = runtime_code_inputs(base_event_index);
    const std::string filename = mod.manifest.path.filename().string();
    const std::string offline_suffix = ".offline.ntm";
    // Dropped before a new one is built, so a failure below leaves no handle behind.
    code.code_handle.reset();
    if (mod.built_in_code != nullptr) {
        // Only the live translator accepts hook slots, so a hooked replacement cannot be served by
        // code that was compiled beforehand.
        if (!entry_hooks.empty() || !return_hooks.empty()) return CodeModLoadError::OfflineModHooked;
        // This handle takes no inputs; the event base and the section address table are written
        // into the built-in code's own variables once it proves good.
        auto handle = std::make_unique<PrecompiledCodeHandle>(*mod.built_in_code, context);
        if (!handle->good()) {
            details = mod.manifest.mod_id;
            return CodeModLoadError::FailedToLoadOfflineLibrary;
        }
        *mod.built_in_code->base_event_index = base_event_index;
        *mod.built_in_code->reference_section_addresses = inputs.reference_section_addresses;
        code.code_handle = std::move(handle);
    } else if (filename.size() > 11 && filename.ends_with(offline_suffix)) {
        if (!entry_hooks.empty() || !return_hooks.empty()) return CodeModLoadError::OfflineModHooked;
        std::filesystem::path library = mod.manifest.path;
        // Only the last extension is swapped, so "a.offline.ntm" leads to "a.offline" followed by
        // the platform's library suffix, in the same folder.
        library.replace_extension(platform::shared_library_suffix);
        auto handle = std::make_unique<DynamicLibraryCodeHandle>(library, context, inputs);
        if (!handle->good()) {
            details = library.string();
            return CodeModLoadError::FailedToLoadOfflineLibrary;
        }
        std::string version_detail;
        // The version has to be read before the next line moves the handle into the mod's record.
        const CodeModLoadError e = check_api_version(handle->get_api_version(), version_detail);
        code.code_handle = std::move(handle);
        if (e != CodeModLoadError::Good) {
            details = library.filename().string();
            if (!version_detail.empty()) details += ":" + version_detail;
            return e;
        }
    } else {
        // The remaining case is translation at load time. Both hook maps are moved into the handle
        // and must not be used after this.
        auto handle = std::make_unique<LiveTranslatorCodeHandle>(context, inputs, std::move(entry_hooks),
                                                                 std::move(return_hooks),
                                                                 std::vector<std::uint32_t>{}, false);
        if (!handle->good()) return CodeModLoadError::FailedToTranslate;
        code.code_handle = std::move(handle);
    }

    // load_native_library treats a name already in this map as a duplicate, so it has to start
    // empty. One map serves all libraries of the mod, so two of them cannot export the same name.
    code.native_exports.clear();
    for (const NativeLibraryEntry& library : mod.manifest.native_libraries) {
        const CodeModLoadError e = mod.load_native_library(library, details);
        if (e != CodeModLoadError::Good) return e;
    }

    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        const N64Tarvo::Function& f = context.functions[i];
        if (f.section_index >= context.sections.size()) return CodeModLoadError::FailedToParseSyms;
        const N64Tarvo::Section& section = context.sections[f.section_index];
        // Functions are registered under their loaded address: linked at 0x80001040 in a section
        // moved from 0x80001000 to 0x80800000, a function is entered as 0x80800040.
        const std::uint32_t vram =
            f.vram - section.ram_addr + static_cast<std::uint32_t>(mod.section_load_addresses[f.section_index]);
        overlays::add_loaded_function(vram, code.code_handle->get_function(i));
    }
    return CodeModLoadError::Good;
}

CodeModLoadError ModContext::link_mod_code(ModHandle& mod, Index mod_index, const PatchedFunctionMap& patched,
                                           std::string& details) {
    ModCode& code = code_of(mod);
    const N64Tarvo::Context& context = code.translation_context;
    // The handle exists here, because load_mods does not start linking if any mod failed to get
    // one.
    ModCodeHandle& handle = *code.code_handle;

    if (const CodeModLoadError e = handle.populate_reference_symbols(context, details); e != CodeModLoadError::Good)
        return e;

    const std::vector<std::string> deps = dependency_names(context);
    auto dependency_name = [&](std::size_t index) { return index < deps.size() ? deps[index] : std::string(); };

    for (std::size_t i = 0; i < context.imports.size(); ++i) {
        const N64Tarvo::ImportSymbol& import = context.imports[i];
        const std::string d = dependency_name(import.dependency_index);
        const std::string& n = import.name;
        TranslatedFunc func = nullptr;
        if (d == "*") {
            func = overlays::get_base_export(n);
            if (func == nullptr) {
                // An extended export takes one argument more than a plain function. The generated
                // trampoline supplies this mod's index for it, which tells the export who is
                // calling.
                if (const TranslatedFuncEx ex = overlays::get_base_export_ex(n)) {
                    auto generated = std::make_shared<N64Tarvo::GeneratedCode>(
                        N64Tarvo::generate_hook_trampoline(reinterpret_cast<const void*>(ex), mod_index));
                    if (generated->entry == nullptr) return CodeModLoadError::InternalError;
                    func = reinterpret_cast<TranslatedFunc>(generated->entry);
                    // The handle stores only a bare pointer to the trampoline, so the context
                    // keeps the generated code until unload_mods.
                    loaded_trampolines_.push_back(std::move(generated));
                }
            }
        } else if (d == ".") {
            // On failure func stays null, and the test after this chain reports the import as
            // invalid.
            mod.get_export_function(n, func);
        } else if (const auto it = loaded_mod_ids_.find(d); it != loaded_mod_ids_.end()) {
            opened_mods_[it->second].get_export_function(n, func);
        } else if (mod.manifest.dependencies_by_id.contains(d)) {
            // The dependency is declared but not loaded; a missing required one would already have
            // stopped the load. The import gets a stub that ends the program if called, so the mod
            // can still load. Import 3 of mod 5 is packed as 0x0000000300000005.
            auto generated = std::make_shared<N64Tarvo::GeneratedCode>(N64Tarvo::generate_hook_trampoline(
                reinterpret_cast<const void*>(&unmet_dependency_handler), (std::uint64_t{i} << 32) | mod_index));
            if (generated->entry == nullptr) return CodeModLoadError::InternalError;
            func = reinterpret_cast<TranslatedFunc>(generated->entry);
            loaded_trampolines_.push_back(std::move(generated));
        } else {
            details = "Failed to find import dependency while loading code: " + d;
            return CodeModLoadError::InternalError;
        }
        if (func == nullptr) {
            details = d + ":" + n;
            return CodeModLoadError::InvalidImport;
        }
        handle.set_imported_function(i, func);
    }

    for (const N64Tarvo::Callback& callback : context.callbacks) {
        if (callback.dependency_event_index >= context.dependency_events.size() ||
            callback.function_index >= context.functions.size())
            return CodeModLoadError::FailedToParseSyms;
        const N64Tarvo::DependencyEvent& event = context.dependency_events[callback.dependency_event_index];
        const std::string d = dependency_name(event.dependency_index);
        const std::string& e = event.event_name;
        const TranslatedFunc func = handle.get_function(callback.function_index);
        std::uint32_t number = 0;
        bool found = false;
        if (d == "*") {
            const std::uint64_t base = overlays::find_base_event(e);
            // All ones means the name is unknown. The test is made on the 64-bit value, before it
            // is cut to 32 bits.
            found = base != ~std::uint64_t{0} && base < overlays::base_event_count();
            number = static_cast<std::uint32_t>(base);
        } else if (d == ".") {
            found = mod.get_global_event_index(e, number);
        } else if (const auto it = loaded_mod_ids_.find(d); it != loaded_mod_ids_.end()) {
            found = opened_mods_[it->second].get_global_event_index(e, number);
        } else if (mod.manifest.dependencies_by_id.contains(d)) {
            continue;  // an absent optional dependency: its events never fire
        } else {
            details = "Failed to find callback dependency while loading code: " + d;
            return CodeModLoadError::InternalError;
        }
        if (!found) {
            details = d + ":" + e;
            return CodeModLoadError::InvalidCallbackEvent;
        }
        add_event_callback(number, mod_index, func);
    }

    for (const N64Tarvo::FunctionHook& hook : context.hooks) {
        // load_mod_code made a slot for each hook, using this same key, so the lookup must build
        // the key from the same fields and flag bit. Callbacks of several mods may gather in one
        // slot.
        const auto it = hook_slot_indices_.find({hook.section_rom, hook.function_vram, (hook.flags & 1) != 0});
        if (it == hook_slot_indices_.end() || hook.func_index >= context.functions.size()) {
            details = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        add_hook_callback(it->second, mod_index, handle.get_function(hook.func_index));
    }

    for (std::size_t s = 0; s < context.sections.size(); ++s)
        handle.set_local_section_address(s, mod.section_load_addresses[s]);

    for (const N64Tarvo::FunctionReplacement& r : context.replacements) {
        const std::string where = fmt::format("section: 0x{:x} func: 0x{:08x}", r.section_rom, r.function_vram);
        const TranslatedFunc target = overlays::find_section_function(r.section_rom, r.function_vram);
        if (target == nullptr) {
            details = where;
            return CodeModLoadError::InvalidFunctionReplacement;
        }
        // A function that the program itself patches can be replaced only when bit 0 of the
        // replacement's flags is set.
        if ((r.flags & 1) == 0 && patched.contains(target)) {
            details = where;
            return CodeModLoadError::BasePatchConflict;
        }
        void* entry = reinterpret_cast<void*>(target);
        // Keyed by the native entry address, so a function can be replaced once. A second attempt
        // fails and names the mod that came first, which may be the same mod.
        if (const auto it = replaced_functions_.find(entry); it != replaced_functions_.end()) {
            details = it->second.mod_id;
            return CodeModLoadError::ModConflict;
        }
        if (r.func_index >= context.functions.size()) return CodeModLoadError::FailedToParseSyms;
        // The original bytes are saved before the jump overwrites them. The record goes in before
        // patch_code runs, so unload_mods also restores an entry whose patching failed.
        replaced_functions_.emplace(entry, ReplacedFunction{read_entry(entry), mod.manifest.mod_id});
        // Existing callers keep the function's old address, so the redirection is written at its
        // entry, where they arrive anyway.
        const auto jump = absolute_jump(reinterpret_cast<const void*>(handle.get_function(r.func_index)));
        if (!platform::patch_code(entry, jump.data(), jump.size())) {
            details = "the entry of " + where + " could not be made writable";
            return CodeModLoadError::InternalError;
        }
    }
    return CodeModLoadError::Good;
}

// An unknown mod, a mod without code or an import index out of range gives two empty strings, so
// the error path that asks for these names cannot index past a table.
std::pair<std::string, std::string> ModContext::get_mod_import_info(Index mod_index, std::size_t import_index) const {
    if (mod_index >= opened_mods_.size() || !opened_mods_[mod_index].code) return {};
    const N64Tarvo::Context& context = opened_mods_[mod_index].code->translation_context;
    if (import_index >= context.imports.size()) return {};
    const std::vector<std::string> deps = dependency_names(context);
    const std::size_t d = context.imports[import_index].dependency_index;
    return {d < deps.size() ? deps[d] : std::string(), context.imports[import_index].name};
}

std::pair<std::string, std::string> get_mod_import_info(Index mod_index, std::size_t import_index) {
    // The member function takes no lock itself; this wrapper is for callers outside the loader,
    // such as unmet_dependency_handler.
    std::lock_guard lock(global_mod_lock());
    return mod_context().get_mod_import_info(mod_index, import_index);
}

// ---------------------------------------------------------------------------------------
// Native libraries and exports of a mod

CodeModLoadError ModHandle::load_native_library(const NativeLibraryEntry& library, std::string& error_param) {
    ModCode& mod_code = code_of(*this);
    const std::string file = library.name + platform::shared_library_suffix;
    auto module = std::make_unique<NativeLibraryModule>(manifest.path.parent_path() / file);
    const bool loaded = module->loaded();
    const std::int32_t version = module->api_version();
    // The reference stays valid after the next line, because moving a unique_ptr into the vector
    // does not move the module it owns. The module is kept there even when a later check fails.
    NativeLibraryModule& lib = *module;
    mod_code.native_libraries.push_back(std::move(module));
    if (!loaded) {
        error_param = file;
        return CodeModLoadError::FailedToLoadNativeLibrary;
    }
    std::string version_detail;
    if (const CodeModLoadError e = check_api_version(version, version_detail); e != CodeModLoadError::Good) {
        error_param = version_detail.empty() ? file : file + ":" + version_detail;
        return e;
    }
    for (const std::string& name : library.exports) {
        if (mod_code.native_exports.contains(name)) {
            error_param = name;
            return CodeModLoadError::DuplicateExport;
        }
        void* f = lib.find(name);
        if (f == nullptr) {
            error_param = file + ":" + name;
            return CodeModLoadError::FailedToFindNativeExport;
        }
        mod_code.native_exports.emplace(name, reinterpret_cast<TranslatedFunc>(f));
    }
    return CodeModLoadError::Good;
}

// A translated export wins over a native one of the same name. out is written only when the result
// is true, which link_mod_code relies on to detect a missing import by its null pointer.
bool ModHandle::get_export_function(const std::string& name, TranslatedFunc& out) const {
    if (!code) return false;
    if (const auto it = exported_functions.find(name); it != exported_functions.end() && code->code_handle) {
        out = code->code_handle->get_function(it->second);
        return true;
    }
    if (const auto it = code->native_exports.find(name); it != code->native_exports.end()) {
        out = it->second;
        return true;
    }
    return false;
}

// Turns a mod's own event number into the global one by adding the base held in its code handle:
// event 2 of a mod with base 10 is 12. Without a handle there is no base, so the lookup fails.
bool ModHandle::get_global_event_index(const std::string& name, std::uint32_t& out) const {
    const auto it = events_by_name.find(name);
    if (it == events_by_name.end() || !code || !code->code_handle) return false;
    out = static_cast<std::uint32_t>(it->second) + code->code_handle->get_base_event_index();
    return true;
}

// Reached through the trampoline that link_mod_code generates for an import from an absent
// optional dependency; the trampoline supplies the packed value. The split must match the packing
// there: mod index in the low 32 bits, import index in the high 32.
void unmet_dependency_handler(std::uint8_t*, cpu_context*, std::uint64_t packed) {
    const Index mod_index = packed & 0xFFFFFFFFu;
    const std::size_t import_index = packed >> 32;
    const std::string name = get_mod_display_name(mod_index);
    const auto [dependency, function] = get_mod_import_info(mod_index, import_index);
    ostrel::report_error("Fatal error in mod \"" + name + "\": Called function \"" + function +
                         "\" in unmet optional dependency \"" + dependency + "\".\n");
    OSTREL_EXIT_WITH_STATUS(__FILE__, 1);
}

// ---------------------------------------------------------------------------------------
// The game start's loader

namespace {

std::uint32_t load_mods_at_game_start(const GameEntry& entry, std::uint8_t* rdram,
                                      std::vector<ModLoadFailure>& failures) {
    // The current-game mutex comes before the mod lock, so the game mode is read first.
    const std::string game_mode = current_game_mode();
    std::lock_guard lock(global_mod_lock());
    ModContext& context = mod_context();
    std::uint32_t used = 0;
    const std::vector<ModLoadErrorDetails> errors = context.load_mods(entry, game_mode, rdram, mod_code_vram, used);
    for (const ModLoadErrorDetails& e : errors) {
        // Errors carry only an id, so the display name is looked up while the lock is still held.
        // An id without mod details gets an empty name, as can happen for an unknown game, where
        // the id is the game's.
        const std::optional<ModDetails> details = context.get_mod_details(e.mod_id);
        failures.push_back({e.mod_id, details ? details->display_name : std::string(), error_to_string(e.error),
                            e.details});
    }
    // The used size grows while mods are being placed, so a load that fails later may leave it
    // above zero; the caller is told 0 in that case.
    return errors.empty() ? used : 0;
}

}  // namespace

void install_mod_loader() {
    // The translator's operation tables expect the decoder's base forms of five pseudo-instructions.
    N64Tarvo::configure_decoder();
    // Nothing is loaded here; the function is only registered for the game start, after the
    // decoder has been set up for it.
    set_mod_loader(&load_mods_at_game_start);
}

}  // namespace tarvo::mods
