#include "n64tarvo/context.hpp"

#include <utility>

namespace N64Tarvo {

Context& Context::operator=(Context&& o) noexcept {
    if (this == &o) return *this;
    reference_sections = std::move(o.reference_sections);
    reference_symbols = std::move(o.reference_symbols);
    treat_reference_sections_as_relocatable = o.treat_reference_sections_as_relocatable;
    sections = std::move(o.sections);
    functions = std::move(o.functions);
    functions_by_vram = std::move(o.functions_by_vram);
    target_section_remap = std::move(o.target_section_remap);
    rom = std::move(o.rom);
    skip_reference_addend_check = o.skip_reference_addend_check;
    always_lookup_calls = o.always_lookup_calls;
    dependency_index_by_name = std::move(o.dependency_index_by_name);
    imports = std::move(o.imports);
    dependency_events = std::move(o.dependency_events);
    dependency_event_index_by_name = std::move(o.dependency_event_index_by_name);
    replacements = std::move(o.replacements);
    exports = std::move(o.exports);
    callbacks = std::move(o.callbacks);
    events = std::move(o.events);
    hooks = std::move(o.hooks);
    // Leave the source empty with its settings at their initial values.
    o.reference_sections.clear();
    o.reference_symbols.clear();
    o.treat_reference_sections_as_relocatable = false;
    o.sections.clear();
    o.functions.clear();
    o.functions_by_vram.clear();
    o.target_section_remap.clear();
    o.rom.clear();
    o.skip_reference_addend_check = true;
    o.always_lookup_calls = false;
    o.dependency_index_by_name.clear();
    o.imports.clear();
    o.dependency_events.clear();
    o.dependency_event_index_by_name.clear();
    o.replacements.clear();
    o.exports.clear();
    o.callbacks.clear();
    o.events.clear();
    o.hooks.clear();
    return *this;
}

bool Context::add_dependency(const std::string& name) {
    if (dependency_index_by_name.contains(name)) return false;
    const std::size_t index = dependency_index_by_name.size();
    dependency_index_by_name.emplace(name, index);
    dependency_event_index_by_name.emplace_back();
    return true;
}

void Context::add_import(std::string name, std::size_t dependency_index) {
    ImportSymbol s;
    s.name = std::move(name);
    s.dependency_index = dependency_index;
    imports.push_back(std::move(s));
}

bool Context::add_dependency_event(const std::string& name, std::size_t dependency_index, std::size_t& out_index) {
    if (dependency_index >= dependency_index_by_name.size()) return false;
    auto& by_name = dependency_event_index_by_name[dependency_index];
    if (auto it = by_name.find(name); it != by_name.end()) {
        out_index = it->second;
        return true;
    }
    out_index = dependency_events.size();
    dependency_events.push_back({dependency_index, name});
    by_name.emplace(name, out_index);
    return true;
}

bool Context::add_callback(std::size_t dependency_event_index, std::size_t function_index) {
    callbacks.push_back({function_index, dependency_event_index});
    return true;
}

void Context::add_event(std::string name) {
    EventSymbol e;
    e.name = std::move(name);
    events.push_back(std::move(e));
}

}  // namespace N64Tarvo
