#pragma once
// Code handles of mods: one interface over code built into the program, code in a native
// library shipped with the mod, and code translated from the mod's MIPS code at load time.
// Linking (mod_load.cpp) installs imports, resolves references to the game's functions, gives
// section addresses and fetches the native function of each mod function through it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "n64tarvo/context.hpp"
#include "n64tarvo/live_generator.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/platform/dynamic_library.hpp"

namespace tarvo::mods {

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool good() = 0;
    virtual std::int32_t get_api_version() = 0;
    virtual void set_imported_function(std::size_t import_index, TranslatedFunc func) = 0;
    virtual CodeModLoadError populate_reference_symbols(const N64Tarvo::Context& context, std::string& error_param) = 0;
    virtual std::uint32_t get_base_event_index() = 0;
    virtual void set_local_section_address(std::size_t section_index, std::int32_t address) = 0;
    virtual TranslatedFunc get_function(std::size_t function_index) = 0;
};

// The runtime entries that loading hands to native-library and translated code.
struct ModCodeHandleInputs {
    std::uint32_t base_event_index = 0;
    void (*trigger_event)(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t event_index) = nullptr;
    TranslatedFunc (*get_function)(std::uint32_t vram) = nullptr;
    void (*cop0_status_write)(cpu_context* ctx, std::uint32_t value) = nullptr;
    std::uint64_t (*cop0_status_read)(cpu_context* ctx) = nullptr;
    void (*switch_error)(const char* func, std::uint32_t vram, std::uint32_t jtbl) = nullptr;
    void (*do_break)(std::uint32_t vram) = nullptr;
    std::int32_t* reference_section_addresses = nullptr;
};

// The inputs loading uses for mod code: the runtime's lookup, error reports and section table.
ModCodeHandleInputs runtime_code_inputs(std::uint32_t base_event_index);

// A native library loaded for a mod, with the API version it declares ("tarvo_api_version";
// -1 when it declares none).
class NativeLibraryModule {
public:
    explicit NativeLibraryModule(const std::filesystem::path& path);
    bool loaded() const { return library_.is_open(); }
    std::int32_t api_version() const { return api_version_; }
    void* find(const std::string& name) const { return library_.find_symbol(name.c_str()); }
    std::size_t declared_size(const void* symbol) const { return library_.symbol_size(symbol); }
    const std::string& load_error() const { return load_error_; }

private:
    platform::SharedLibrary library_;
    std::int32_t api_version_ = -1;
    std::string load_error_;
};

// Code built into the program for one mod.
struct BuiltInModCode {
    std::uint64_t key = 0;
    std::size_t num_funcs = 0;
    TranslatedFunc* functions = nullptr;
    TranslatedFunc* imported_funcs = nullptr;
    TranslatedFunc* reference_symbol_funcs = nullptr;
    std::uint32_t* base_event_index = nullptr;
    std::int32_t** reference_section_addresses = nullptr;
    std::int32_t* section_addresses = nullptr;
};

class PrecompiledCodeHandle final : public ModCodeHandle {
public:
    PrecompiledCodeHandle(const BuiltInModCode& code, const N64Tarvo::Context& context);
    bool good() override { return good_; }
    std::int32_t get_api_version() override { return 1; }
    void set_imported_function(std::size_t i, TranslatedFunc f) override { code_->imported_funcs[i] = f; }
    CodeModLoadError populate_reference_symbols(const N64Tarvo::Context& context, std::string& error_param) override;
    std::uint32_t get_base_event_index() override { return *code_->base_event_index; }
    void set_local_section_address(std::size_t i, std::int32_t a) override { code_->section_addresses[i] = a; }
    TranslatedFunc get_function(std::size_t i) override { return code_->functions[i]; }

private:
    const BuiltInModCode* code_;
    bool good_;
};

class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& path, const N64Tarvo::Context& context,
                             const ModCodeHandleInputs& inputs);
    bool good() override { return good_; }
    std::int32_t get_api_version() override { return module_.api_version(); }
    void set_imported_function(std::size_t i, TranslatedFunc f) override { imported_funcs_[i] = f; }
    CodeModLoadError populate_reference_symbols(const N64Tarvo::Context& context, std::string& error_param) override;
    std::uint32_t get_base_event_index() override { return *base_event_index_; }
    void set_local_section_address(std::size_t i, std::int32_t a) override { section_addresses_[i] = a; }
    TranslatedFunc get_function(std::size_t i) override { return functions_.at(i); }

private:
    bool good_ = true;
    NativeLibraryModule module_;
    std::vector<TranslatedFunc> functions_;
    TranslatedFunc* imported_funcs_ = nullptr;
    TranslatedFunc* reference_symbol_funcs_ = nullptr;
    std::uint32_t* base_event_index_ = nullptr;
    void** trigger_event_ = nullptr;
    void** get_function_ = nullptr;
    void** cop0_status_write_ = nullptr;
    void** cop0_status_read_ = nullptr;
    void** switch_error_ = nullptr;
    void** do_break_ = nullptr;
    std::int32_t** reference_section_addresses_ = nullptr;
    std::int32_t* section_addresses_ = nullptr;
};

class LiveTranslatorCodeHandle final : public ModCodeHandle {
public:
    LiveTranslatorCodeHandle(const N64Tarvo::Context& context, const ModCodeHandleInputs& inputs,
                             std::unordered_map<std::size_t, std::size_t> entry_hooks,
                             std::unordered_map<std::size_t, std::size_t> return_hooks,
                             std::vector<std::uint32_t> section_index_remap, bool shared_sections);
    bool good() override { return good_; }
    std::int32_t get_api_version() override { return 1; }
    void set_imported_function(std::size_t i, TranslatedFunc f) override {
        output_.set_import_target(i, reinterpret_cast<const void*>(f));
    }
    CodeModLoadError populate_reference_symbols(const N64Tarvo::Context& context, std::string& error_param) override;
    std::uint32_t get_base_event_index() override { return base_event_index_; }
    void set_local_section_address(std::size_t i, std::int32_t a) override { section_addresses_.at(i) = a; }
    TranslatedFunc get_function(std::size_t i) override { return output_.functions.at(i); }

private:
    std::uint32_t base_event_index_;
    N64Tarvo::LiveGeneratorOutput output_;
    bool good_ = false;
    std::vector<std::int32_t> section_addresses_;
};

// Fills `targets` with the game functions that the code's 26-bit jumps to reference symbols
// name, in relocation order.
CodeModLoadError link_reference_symbol_functions(const N64Tarvo::Context& context, TranslatedFunc* targets,
                                                 std::string& error_param);

// Status register entries for mod code.
void cop0_status_write(cpu_context* ctx, std::uint32_t value);
std::uint64_t cop0_status_read(cpu_context* ctx);

// Everything a mod's code consists of once loaded.
struct ModCode {
    N64Tarvo::Context translation_context;
    std::unique_ptr<ModCodeHandle> code_handle;
    std::vector<std::unique_ptr<NativeLibraryModule>> native_libraries;
    std::unordered_map<std::string, TranslatedFunc> native_exports;
};

// The packed argument: low 32 bits the importing mod's index, high 32 bits the import's index.
[[noreturn]] void unmet_dependency_handler(std::uint8_t* rdram, cpu_context* ctx, std::uint64_t packed);

// Makes the game start load mods through the mod context (under the global mod lock).
void install_mod_loader();

}  // namespace tarvo::mods
