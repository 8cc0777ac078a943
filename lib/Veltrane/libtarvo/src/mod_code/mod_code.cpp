#include "tarvo/mod_code.hpp"

#include <fmt/format.h>

#include <sstream>

#include "ostrel/ostrel.hpp"
#include "tarvo/mod_hooks.hpp"
#include "tarvo/overlays.hpp"

namespace tarvo::mods {
namespace {

constexpr std::uint8_t reloc_mips_26 = 4;

void report_switch_error(const char* func, std::uint32_t vram, std::uint32_t jtbl) {
    report_switch_out_of_bounds(func, vram, jtbl);
}
void report_break(std::uint32_t vram) { report_break_instruction(vram); }
TranslatedFunc lookup_function(std::uint32_t vram) { return find_function_at_vram(vram); }

std::string reference_miss_text(std::uint32_t section, std::uint32_t offset) {
    return fmt::format("section: {:x} func offset: 0x{:x}", section, offset);
}

}  // namespace

void cop0_status_write(cpu_context* ctx, std::uint32_t value) { tarvo::cop0_status_write(ctx, value); }
std::uint64_t cop0_status_read(cpu_context* ctx) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(ctx->cop0_status)));
}

ModCodeHandleInputs runtime_code_inputs(std::uint32_t base_event_index) {
    ModCodeHandleInputs in;
    in.base_event_index = base_event_index;
    in.trigger_event = &tarvo_trigger_event;
    in.get_function = &lookup_function;
    in.cop0_status_write = &cop0_status_write;
    in.cop0_status_read = &cop0_status_read;
    in.switch_error = &report_switch_error;
    in.do_break = &report_break;
    in.reference_section_addresses = section_addresses();
    return in;
}

NativeLibraryModule::NativeLibraryModule(const std::filesystem::path& path) {
    if (!library_.open(path, load_error_)) return;
    if (const auto* version = static_cast<const std::int32_t*>(library_.find_symbol("tarvo_api_version")))
        api_version_ = *version;
}

CodeModLoadError link_reference_symbol_functions(const N64Tarvo::Context& context, TranslatedFunc* targets,
                                                 std::string& error_param) {
    std::size_t next = 0;
    for (const N64Tarvo::Section& section : context.sections) {
        for (const N64Tarvo::Reloc& reloc : section.relocs) {
            if (reloc.type != reloc_mips_26 || !reloc.reference_symbol) continue;
            if (reloc.target_section == N64Tarvo::section_index_event ||
                reloc.target_section == N64Tarvo::section_index_import)
                continue;
            const TranslatedFunc f = overlays::get_section_func_ptr(reloc.target_section, reloc.target_section_offset);
            if (f == nullptr) {
                error_param = reference_miss_text(reloc.target_section, reloc.target_section_offset);
                return CodeModLoadError::InvalidReferenceSymbol;
            }
            targets[next++] = f;
        }
    }
    return CodeModLoadError::Good;
}

// ---- Built into the program ----

PrecompiledCodeHandle::PrecompiledCodeHandle(const BuiltInModCode& code, const N64Tarvo::Context& context)
    : code_(&code), good_(code.num_funcs == context.functions.size()) {}

CodeModLoadError PrecompiledCodeHandle::populate_reference_symbols(const N64Tarvo::Context& context,
                                                                   std::string& error_param) {
    return link_reference_symbol_functions(context, code_->reference_symbol_funcs, error_param);
}

// ---- Native library ----

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const std::filesystem::path& path, const N64Tarvo::Context& context,
                                                   const ModCodeHandleInputs& inputs)
    : module_(path) {
    if (!module_.loaded()) {
        good_ = false;
        return;
    }
    functions_.resize(context.functions.size());
    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        const std::string& name = context.functions[i].name;
        const std::string symbol = name.empty() ? "mod_func_" + std::to_string(i) : name;
        void* f = module_.find(symbol);
        if (f == nullptr) {
            good_ = false;
            return;
        }
        functions_[i] = reinterpret_cast<TranslatedFunc>(f);
    }
    auto find = [&](const char* name) {
        void* p = module_.find(name);
        if (p == nullptr) good_ = false;
        return p;
    };
    imported_funcs_ = static_cast<TranslatedFunc*>(find("imported_funcs"));
    reference_symbol_funcs_ = static_cast<TranslatedFunc*>(find("reference_symbol_funcs"));
    base_event_index_ = static_cast<std::uint32_t*>(find("base_event_index"));
    trigger_event_ = static_cast<void**>(find("tarvo_trigger_event"));
    get_function_ = static_cast<void**>(find("get_function"));
    cop0_status_write_ = static_cast<void**>(find("cop0_status_write"));
    cop0_status_read_ = static_cast<void**>(find("cop0_status_read"));
    switch_error_ = static_cast<void**>(find("switch_error"));
    do_break_ = static_cast<void**>(find("do_break"));
    reference_section_addresses_ = static_cast<std::int32_t**>(find("reference_section_addresses"));
    section_addresses_ = static_cast<std::int32_t*>(find("section_addresses"));
    if (!good_) return;
    // The tables the program fills must hold an entry for every import, reference and section
    // of the symbol file (as far as the library declares their sizes).
    std::size_t references = 0;
    for (const N64Tarvo::Section& section : context.sections)
        for (const N64Tarvo::Reloc& reloc : section.relocs)
            if (reloc.type == reloc_mips_26 && reloc.reference_symbol &&
                reloc.target_section != N64Tarvo::section_index_event &&
                reloc.target_section != N64Tarvo::section_index_import)
                ++references;
    auto holds = [&](const void* table, std::size_t count, std::size_t entry_size) {
        const std::size_t declared = module_.declared_size(table);
        return declared == 0 || declared / entry_size >= count;
    };
    if (!holds(imported_funcs_, context.imports.size(), sizeof(TranslatedFunc)) ||
        !holds(reference_symbol_funcs_, references, sizeof(TranslatedFunc)) ||
        !holds(section_addresses_, context.sections.size(), sizeof(std::int32_t))) {
        good_ = false;
        return;
    }
    *base_event_index_ = inputs.base_event_index;
    *trigger_event_ = reinterpret_cast<void*>(inputs.trigger_event);
    *get_function_ = reinterpret_cast<void*>(inputs.get_function);
    *cop0_status_write_ = reinterpret_cast<void*>(inputs.cop0_status_write);
    *cop0_status_read_ = reinterpret_cast<void*>(inputs.cop0_status_read);
    *switch_error_ = reinterpret_cast<void*>(inputs.switch_error);
    *do_break_ = reinterpret_cast<void*>(inputs.do_break);
    *reference_section_addresses_ = inputs.reference_section_addresses;
}

CodeModLoadError DynamicLibraryCodeHandle::populate_reference_symbols(const N64Tarvo::Context& context,
                                                                      std::string& error_param) {
    return link_reference_symbol_functions(context, reference_symbol_funcs_, error_param);
}

// ---- Translated at load ----

LiveTranslatorCodeHandle::LiveTranslatorCodeHandle(const N64Tarvo::Context& context, const ModCodeHandleInputs& inputs,
                                                   std::unordered_map<std::size_t, std::size_t> entry_hooks,
                                                   std::unordered_map<std::size_t, std::size_t> return_hooks,
                                                   std::vector<std::uint32_t> section_index_remap,
                                                   bool shared_sections)
    : base_event_index_(inputs.base_event_index) {
    if (!shared_sections) section_addresses_.assign(context.sections.size(), 0);
    N64Tarvo::LiveGeneratorInputs in;
    in.base_event_index = inputs.base_event_index;
    in.cop0_status_write = inputs.cop0_status_write;
    in.cop0_status_read = inputs.cop0_status_read;
    in.switch_error = inputs.switch_error;
    in.do_break = inputs.do_break;
    in.get_function = inputs.get_function;
    in.syscall_handler = nullptr;
    in.pause_self = &ostrel::idle_thread_loop;
    in.trigger_event = inputs.trigger_event;
    in.reference_section_addresses = inputs.reference_section_addresses;
    in.local_section_addresses = shared_sections ? inputs.reference_section_addresses : section_addresses_.data();
    in.run_hook = &run_hook;
    in.entry_hooks = std::move(entry_hooks);
    in.return_hooks = std::move(return_hooks);
    in.section_index_remap = std::move(section_index_remap);
    in.reference_section_count = section_address_count();
    // Shared sections index the runtime's table, which is no longer than its count.
    in.local_section_count = shared_sections ? in.reference_section_count : section_addresses_.size();

    N64Tarvo::LiveGenerator generator(context.functions.size(), in);
    N64Tarvo::StaticFunctions statics;
    std::ostringstream discard;
    bool all = true;
    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        if (!generator.translate_function(context, i, discard, statics, true)) {
            all = false;
            break;
        }
        discard.str({});
    }
    output_ = generator.finalize();
    good_ = all && output_.good;
}

CodeModLoadError LiveTranslatorCodeHandle::populate_reference_symbols(const N64Tarvo::Context&,
                                                                      std::string& error_param) {
    for (std::size_t i = 0; i < output_.num_patch_entries(); ++i) {
        const std::uint64_t key = output_.get_patch_entry(i);
        const auto section = static_cast<std::uint32_t>(key & 0xFFFF);
        const auto offset = static_cast<std::uint32_t>(key >> 32);
        const TranslatedFunc f = overlays::get_section_func_ptr(section, offset);
        if (f == nullptr) {
            error_param = reference_miss_text(section, offset);
            return CodeModLoadError::InvalidReferenceSymbol;
        }
        output_.set_patch_target(i, reinterpret_cast<const void*>(f));
    }
    return CodeModLoadError::Good;
}

}  // namespace tarvo::mods
