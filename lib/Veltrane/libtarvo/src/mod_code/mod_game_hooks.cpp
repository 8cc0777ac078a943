// Hooks on the game's own functions: collecting the hooked functions with their MIPS code and
// relocations, translating them again with the hook calls in place, and pointing the entries
// of their ahead-of-time translations at the new code.
#include "tarvo/mod_game_hooks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "tarvo/overlays.hpp"
#include "tarvo/platform/dynamic_library.hpp"

namespace tarvo::mods {
namespace {

constexpr std::uint32_t event_target_section = 0xFFFC;

std::string hook_place(std::uint32_t section_rom, std::uint32_t function_vram) {
    return fmt::format("section: 0x{:x} func: 0x{:08x}", section_rom, function_vram);
}

ModLoadErrorDetails hook_error(CodeModLoadError e, std::uint32_t section_rom, std::uint32_t function_vram) {
    return {"", ModLoadError::FailedToLoadCode, error_to_string(e) + ":" + hook_place(section_rom, function_vram)};
}

ModLoadErrorDetails internal_error() {
    return {"", ModLoadError::FailedToLoadCode, error_to_string(CodeModLoadError::InternalError)};
}

// One kind of code section the walk reads: the game's or the program's patch sections.
struct SectionView {
    std::uint32_t ram = 0;
    std::uint16_t table_index = 0;
    std::span<const relocation_entry> relocs;
};
struct SectionSource {
    // The section at the map's position; none when the runtime does not know it.
    std::optional<SectionView> (*section)(std::uint16_t position);
    bool (*function)(std::uint16_t position, std::uint32_t offset, translated_func_entry* out);
    // Request sections get relocatable set when they have relocations (else always clear).
    bool relocatable_when_relocated;
};

std::span<const relocation_entry> as_span(std::pair<const relocation_entry*, std::size_t> relocs) {
    if (relocs.first == nullptr) return {};
    return {relocs.first, relocs.second};
}

const SectionSource game_source{
    [](std::uint16_t position) -> std::optional<SectionView> {
        const std::span<const code_section_entry> all = overlays::code_sections();
        if (position >= all.size()) return std::nullopt;
        return SectionView{overlays::get_code_section_ram(position), static_cast<std::uint16_t>(all[position].index),
                           as_span(overlays::get_code_section_relocs(position))};
    },
    [](std::uint16_t position, std::uint32_t offset, translated_func_entry* out) {
        return overlays::get_section_function(position, offset, out);
    },
    true,
};

const SectionSource patch_source{
    [](std::uint16_t position) -> std::optional<SectionView> {
        const std::int64_t ram = overlays::get_patch_section_ram(position);
        if (ram < 0) return std::nullopt;
        return SectionView{static_cast<std::uint32_t>(ram), position,
                           as_span(overlays::get_patch_section_relocs(position))};
    },
    [](std::uint16_t position, std::uint32_t offset, translated_func_entry* out) {
        return overlays::find_patch_func_entry(position, offset, out);
    },
    false,
};

// The walk shared by the game's and the patch sections. `patched` (game sections only) names
// the functions whose hooks go to `patched_hooks` instead of the request.
std::vector<ModLoadErrorDetails> collect_hooks(const std::vector<HookSlotRecord>& records,
                                               const SectionsByRom& sections, const SectionSource& source,
                                               const PatchedFunctionMap* patched, HookedFunctionsRequest& request,
                                               std::vector<PatchedFunctionHook>* patched_hooks) {
    bool have_section = false;
    std::uint32_t section_rom = 0;
    std::uint16_t position = 0;
    SectionView section;
    std::size_t reloc_cursor = 0;
    bool have_function = false;
    std::uint32_t function_vram = 0;
    const patched_function_ref* function_patch = nullptr;

    for (const HookSlotRecord& record : records) {
        if (!have_section || record.section_rom != section_rom) {
            const auto found = sections.find(record.section_rom);
            const std::optional<SectionView> view =
                found == sections.end() ? std::nullopt : source.section(found->second);
            if (!view) return {hook_error(CodeModLoadError::InvalidHook, record.section_rom, record.function_vram)};
            have_section = true;
            section_rom = record.section_rom;
            position = found->second;
            section = *view;
            request.sections.push_back({record.section_rom, section.ram, section.table_index,
                                        request.functions.size(), request.relocations.size(),
                                        source.relocatable_when_relocated && !section.relocs.empty()});
            reloc_cursor = 0;
            have_function = false;
        }
        if (!have_function || record.function_vram != function_vram) {
            translated_func_entry entry{};
            if (!source.function(position, record.function_vram - section.ram, &entry))
                return {hook_error(CodeModLoadError::InvalidHook, record.section_rom, record.function_vram)};
            if (entry.size == 0)
                return {hook_error(CodeModLoadError::CannotBeHooked, record.section_rom, record.function_vram)};
            function_patch = nullptr;
            if (patched != nullptr) {
                if (const auto it = patched->find(entry.func); it != patched->end()) function_patch = &it->second;
            }
            if (function_patch == nullptr) {
                request.functions.push_back({entry.offset, entry.size});
                request.existing_entries.push_back(entry.func);
            }
            have_function = true;
            function_vram = record.function_vram;
            const std::uint64_t end = std::uint64_t{entry.offset} + entry.size;
            while (reloc_cursor < section.relocs.size() && section.relocs[reloc_cursor].offset < entry.offset)
                ++reloc_cursor;
            for (; reloc_cursor < section.relocs.size() && section.relocs[reloc_cursor].offset < end; ++reloc_cursor) {
                const relocation_entry& r = section.relocs[reloc_cursor];
                request.relocations.push_back({r.offset, r.target_section, r.target_section_offset, r.type});
            }
        }
        if (function_patch != nullptr) {
            patched_hooks->push_back({function_patch->patch_section, function_patch->function, record.section_rom,
                                      record.function_vram, record.at_return, record.slot});
        } else {
            const std::size_t function_index = request.functions.size() - 1;
            (record.at_return ? request.return_hooks : request.entry_hooks)[function_index] = record.slot;
        }
    }
    return {};
}

// The index range [first, end) of section `s`'s functions or relocations.
std::pair<std::uint64_t, std::uint64_t> section_range(const HookedFunctionsRequest& request, std::size_t s,
                                                      bool functions) {
    const auto& here = request.sections[s];
    const std::uint64_t first = functions ? here.first_function : here.first_relocation;
    std::uint64_t end = functions ? request.functions.size() : request.relocations.size();
    if (s + 1 < request.sections.size())
        end = functions ? request.sections[s + 1].first_function : request.sections[s + 1].first_relocation;
    return {first, end};
}

// Every index and every byte range the translation reads must hold.
bool request_is_sound(const HookedFunctionsRequest& request, std::span<const std::uint8_t> source) {
    if (request.existing_entries.size() != request.functions.size()) return false;
    if (request.sections.empty()) return request.functions.empty() && request.relocations.empty();
    if (request.sections.front().first_function != 0 || request.sections.front().first_relocation != 0) return false;
    for (std::size_t s = 0; s < request.sections.size(); ++s) {
        for (const bool functions : {true, false}) {
            const auto [first, end] = section_range(request, s, functions);
            const std::uint64_t total = functions ? request.functions.size() : request.relocations.size();
            if (first > end || end > total) return false;
        }
        const auto [first, end] = section_range(request, s, true);
        for (std::uint64_t f = first; f < end; ++f) {
            const HookedFunctionsRequest::Function& function = request.functions[f];
            const std::uint64_t start = std::uint64_t{request.sections[s].rom} + function.offset;
            if (function.size < 4 || start + function.size > source.size()) return false;
        }
    }
    for (const TranslatedFunc entry : request.existing_entries)
        if (entry == nullptr) return false;
    for (const auto* hooks : {&request.entry_hooks, &request.return_hooks})
        for (const auto& [function, slot] : *hooks)
            if (function >= request.functions.size()) return false;
    return true;
}

}  // namespace

std::array<std::uint8_t, 12> absolute_jump(const void* target) {
    std::array<std::uint8_t, 12> jump{0x48, 0xB8};
    const auto address = reinterpret_cast<std::uint64_t>(target);
    std::memcpy(jump.data() + 2, &address, sizeof address);
    jump[10] = 0xFF;
    jump[11] = 0xE0;
    return jump;
}

N64Tarvo::Context build_hooked_functions_context(const HookedFunctionsRequest& request,
                                                 std::span<const std::uint8_t> source) {
    N64Tarvo::Context context;
    context.rom.assign(source.begin(), source.end());
    std::size_t k = 0;
    for (std::size_t s = 0; s < request.sections.size(); ++s) {
        const HookedFunctionsRequest::Section& in = request.sections[s];
        N64Tarvo::Section section;
        section.rom_addr = in.rom;
        section.ram_addr = in.ram;
        section.size = 0;
        section.relocatable = in.relocatable;

        const auto [first_reloc, end_reloc] = section_range(request, s, false);
        for (std::uint64_t r = first_reloc; r < end_reloc && r < request.relocations.size(); ++r) {
            const HookedFunctionsRequest::Relocation& rel = request.relocations[r];
            N64Tarvo::Reloc reloc;
            reloc.address = in.ram + rel.offset;
            reloc.target_section_offset = rel.target_offset;
            reloc.symbol_index = rel.target_section == event_target_section ? rel.target_offset : 0;
            reloc.target_section = static_cast<std::uint16_t>(rel.target_section & 0xFFFF);
            reloc.type = rel.type;
            // Every target lies outside this context: another section of the game or the program,
            // or an event.
            reloc.reference_symbol = true;
            section.relocs.push_back(reloc);
        }
        context.sections.push_back(std::move(section));

        const auto [first, end] = section_range(request, s, true);
        for (std::uint64_t f = first; f < end && f < request.functions.size(); ++f, ++k) {
            const HookedFunctionsRequest::Function& in_function = request.functions[f];
            N64Tarvo::Function function;
            function.vram = in.ram + in_function.offset;
            function.rom = in.rom + in_function.offset;
            const std::uint64_t start = std::uint64_t{in.rom} + in_function.offset;
            if (start + in_function.size <= source.size()) {
                function.words.resize(in_function.size / 4);
                if (!function.words.empty())
                    std::memcpy(function.words.data(), source.data() + start, 4 * function.words.size());
            }
            function.name = "patch_function_" + std::to_string(k);
            function.section_index = static_cast<std::uint16_t>(s);
            context.functions_by_vram[function.vram].push_back(context.functions.size());
            context.functions.push_back(std::move(function));
        }
    }
    return context;
}

std::unique_ptr<LiveTranslatorCodeHandle> compile_hooked_functions(const HookedFunctionsRequest& request,
                                                                   std::span<const std::uint8_t> source) {
    if (!request_is_sound(request, source)) return nullptr;
    N64Tarvo::Context context = build_hooked_functions_context(request, source);
    context.treat_reference_sections_as_relocatable = true;
    context.skip_reference_addend_check = true;
    // Calls out of a re-translated function go through the function lookup, so they reach the
    // current (possibly re-translated) version of the callee.
    context.always_lookup_calls = true;

    // Event numbers in the game's and the program's code are already global numbers.
    const ModCodeHandleInputs inputs = runtime_code_inputs(0);
    std::vector<std::uint32_t> remap;
    remap.reserve(request.sections.size());
    for (const HookedFunctionsRequest::Section& s : request.sections) remap.push_back(s.section_index);

    auto handle = std::make_unique<LiveTranslatorCodeHandle>(context, inputs, request.entry_hooks, request.return_hooks,
                                                             std::move(remap), true);
    if (!handle->good()) return nullptr;
    std::string error_param;
    if (handle->populate_reference_symbols(context, error_param) != CodeModLoadError::Good) {
        std::fprintf(stderr, "Unresolved reference in a hooked function: %s\n", error_param.c_str());
        return nullptr;
    }

    std::vector<std::pair<void*, std::array<std::uint8_t, 16>>> written;
    for (std::size_t i = 0; i < request.functions.size(); ++i) {
        void* entry = reinterpret_cast<void*>(request.existing_entries[i]);
        std::array<std::uint8_t, 16> before{};
        std::memcpy(before.data(), entry, before.size());
        const auto jump = absolute_jump(reinterpret_cast<const void*>(handle->get_function(i)));
        if (!platform::patch_code(entry, jump.data(), jump.size())) {
            std::fprintf(stderr, "The entry of a hooked function at %p could not be made writable\n", entry);
            for (auto it = written.rbegin(); it != written.rend(); ++it)
                platform::patch_code(it->first, it->second.data(), it->second.size());
            return nullptr;
        }
        written.emplace_back(entry, before);
    }
    return handle;
}

std::vector<ModLoadErrorDetails> collect_game_function_hooks(const std::vector<HookSlotRecord>& records,
                                                             const SectionsByRom& sections,
                                                             const PatchedFunctionMap& patched,
                                                             HookedFunctionsRequest& request,
                                                             std::vector<PatchedFunctionHook>& patched_hooks) {
    return collect_hooks(records, sections, game_source, &patched, request, &patched_hooks);
}

std::vector<ModLoadErrorDetails> collect_patch_function_hooks(const std::vector<HookSlotRecord>& records,
                                                              const SectionsByRom& patch_sections,
                                                              HookedFunctionsRequest& request) {
    return collect_hooks(records, patch_sections, patch_source, nullptr, request, nullptr);
}

// ---------------------------------------------------------------------------------------
// The last linking step of a load

void ModContext::save_hooked_entries(const HookedFunctionsRequest& request) {
    for (const TranslatedFunc f : request.existing_entries) {
        HookedEntry saved;
        saved.entry = reinterpret_cast<void*>(f);
        std::memcpy(saved.original.data(), saved.entry, saved.original.size());
        hooked_entries_.push_back(saved);
    }
}

void ModContext::restore_hooked_entries() {
    // Latest first: an entry written twice gets its first saved bytes back last.
    for (auto it = hooked_entries_.rbegin(); it != hooked_entries_.rend(); ++it) {
        if (!platform::patch_code(it->entry, it->original.data(), it->original.size()))
            std::fprintf(stderr, "Failed to restore the entry of a hooked function at %p\n", it->entry);
    }
    hooked_entries_.clear();
}

std::vector<ModLoadErrorDetails> ModContext::hook_game_functions(const std::vector<HookSlotRecord>& records,
                                                                 const SectionsByRom& sections,
                                                                 const PatchedFunctionMap& patched,
                                                                 std::span<const std::uint8_t> game_code) {
    HookedFunctionsRequest request;
    std::vector<PatchedFunctionHook> patched_hooks;
    if (auto errors = collect_game_function_hooks(records, sections, patched, request, patched_hooks); !errors.empty())
        return errors;

    if (!request.functions.empty()) {
        save_hooked_entries(request);
        // An earlier handle's entries were restored when its mods were unloaded.
        game_hook_code_ = compile_hooked_functions(request, game_code);
        if (!game_hook_code_) return {internal_error()};
    }
    if (patched_hooks.empty()) return {};

    std::vector<HookSlotRecord> patch_records;
    patch_records.reserve(patched_hooks.size());
    for (const PatchedFunctionHook& hook : patched_hooks) {
        const translated_func_entry* function = overlays::get_patch_func_entry(hook.patch_section, hook.patch_function);
        const std::int64_t rom = overlays::get_patch_section_rom(hook.patch_section);
        const std::int64_t ram = overlays::get_patch_section_ram(hook.patch_section);
        if (function == nullptr || rom < 0 || ram < 0)
            return {hook_error(CodeModLoadError::InvalidHook, hook.section_rom, hook.function_vram)};
        patch_records.push_back({static_cast<std::uint32_t>(rom), static_cast<std::uint32_t>(ram) + function->offset,
                                 hook.at_return, hook.slot});
    }
    std::sort(patch_records.begin(), patch_records.end(), [](const HookSlotRecord& a, const HookSlotRecord& b) {
        return a.section_rom != b.section_rom ? a.section_rom < b.section_rom : a.function_vram < b.function_vram;
    });
    HookedFunctionsRequest patch_request;
    if (auto errors = collect_patch_function_hooks(patch_records, overlays::get_patch_sections_by_rom(), patch_request);
        !errors.empty())
        return errors;

    save_hooked_entries(patch_request);
    patch_hook_code_ = compile_hooked_functions(patch_request, overlays::get_patch_data());
    if (!patch_hook_code_) {
        restore_hooked_entries();
        game_hook_code_.reset();
        patch_hook_code_.reset();
        return {internal_error()};
    }
    return {};
}

}  // namespace tarvo::mods
