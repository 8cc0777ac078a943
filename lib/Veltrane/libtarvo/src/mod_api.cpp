#include "tarvo/mod_api.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "tarvo/heap.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/save.hpp"

namespace tarvo::mods {
namespace {

constexpr int a0 = 4, a1 = 5, a2 = 6, v0 = 2;

std::uint32_t arg_address(const cpu_context* ctx, int reg) { return static_cast<std::uint32_t>(ctx->r[reg]); }

config::ConfigValueVariant config_value(const std::uint8_t* rdram, const cpu_context* ctx, std::uint64_t mod_index) {
    const std::string option = read_console_string(rdram, arg_address(ctx, a0));
    return get_mod_config_value(mod_index, option);
}

// A new heap block holding the string and its terminating 0; 0 when the heap has no room.
std::int64_t write_console_string(std::uint8_t* rdram, const std::string& text) {
    const std::size_t n = text.size();
    const std::size_t size = (n & ~std::size_t{15}) + 16;
    if (size > std::numeric_limits<std::uint32_t>::max()) return 0;
    void* block = heap_alloc_ptr(rdram, static_cast<std::uint32_t>(size));
    if (block == nullptr) return 0;
    const auto vram = static_cast<std::uint32_t>(rdram_base_vram + (static_cast<std::uint8_t*>(block) - rdram));
    for (std::size_t i = 0; i < n; ++i)
        rdram_write_u8(rdram, vram + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
    rdram_write_u8(rdram, vram + static_cast<std::uint32_t>(n), 0);
    return static_cast<std::int32_t>(vram);
}

std::int64_t write_console_path(std::uint8_t* rdram, const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return 0;
    const std::u8string utf8 = absolute.u8string();
    return write_console_string(rdram, std::string(utf8.begin(), utf8.end()));
}

void get_config_u32(std::uint8_t* rdram, cpu_context* ctx, std::uint64_t mod_index) {
    const auto value = config_value(rdram, ctx, mod_index);
    std::int64_t result = 0;
    if (const auto* e = std::get_if<std::uint32_t>(&value)) {
        result = static_cast<std::int32_t>(*e);
    } else if (const auto* d = std::get_if<double>(&value)) {
        // Out of range or not a number: the nearest end of the range, NaN as 0.
        const double t = std::trunc(*d);
        if (std::isnan(t))
            result = 0;
        else if (t >= 2147483647.0)
            result = std::numeric_limits<std::int32_t>::max();
        else if (t <= -2147483648.0)
            result = std::numeric_limits<std::int32_t>::min();
        else
            result = static_cast<std::int32_t>(t);
    } else if (const auto* b = std::get_if<bool>(&value)) {
        result = *b ? 1 : 0;
    }
    ctx->r[v0] = result;
}

void get_config_double(std::uint8_t* rdram, cpu_context* ctx, std::uint64_t mod_index) {
    const auto value = config_value(rdram, ctx, mod_index);
    double result = 0.0;
    if (const auto* e = std::get_if<std::uint32_t>(&value))
        result = static_cast<double>(*e);
    else if (const auto* d = std::get_if<double>(&value))
        result = *d;
    else if (const auto* b = std::get_if<bool>(&value))
        result = *b ? 1.0 : 0.0;
    ctx->f[0].f64 = result;
}

void get_config_string(std::uint8_t* rdram, cpu_context* ctx, std::uint64_t mod_index) {
    const auto value = config_value(rdram, ctx, mod_index);
    const auto* s = std::get_if<std::string>(&value);
    ctx->r[v0] = s != nullptr ? write_console_string(rdram, *s) : 0;
}

// Writes a whole aligned word; an address outside the committed console RAM or not aligned
// is skipped, since the address comes from mod code.
void write_word_if_valid(std::uint8_t* rdram, std::uint32_t vram, std::uint32_t value) {
    if (vram < rdram_base_vram || (vram & 3) != 0 || rdram_offset(vram) + 4 > rdram_committed_size) return;
    rdram_write_u32(rdram, vram, value);
}

void get_mod_version_export(std::uint8_t* rdram, cpu_context* ctx, std::uint64_t mod_index) {
    const Version version = get_mod_version(mod_index);
    write_word_if_valid(rdram, arg_address(ctx, a0), static_cast<std::uint32_t>(version.major));
    write_word_if_valid(rdram, arg_address(ctx, a1), static_cast<std::uint32_t>(version.minor));
    write_word_if_valid(rdram, arg_address(ctx, a2), static_cast<std::uint32_t>(version.patch));
}

void change_save_file_export(std::uint8_t* rdram, cpu_context* ctx, std::uint64_t mod_index) {
    const std::string name = read_console_string(rdram, arg_address(ctx, a0));
    const std::string mod_id = get_mod_id(mod_index);
    // Names that would leave the save folder are refused (and reported) by the save code.
    change_save_file(mod_id, name);
}

void get_save_file_path_export(std::uint8_t* rdram, cpu_context* ctx) {
    ctx->r[v0] = write_console_path(rdram, get_save_file_path());
}

void get_mod_folder_path_export(std::uint8_t* rdram, cpu_context* ctx) {
    ctx->r[v0] = write_console_path(rdram, get_mods_directory());
}

void get_mod_file_path_export(std::uint8_t* rdram, cpu_context* ctx, std::uint64_t mod_index) {
    ctx->r[v0] = write_console_path(rdram, get_mod_path_by_index(mod_index));
}

void is_dependency_met_export(std::uint8_t* rdram, cpu_context* ctx, std::uint64_t mod_index) {
    const std::string id = read_console_string(rdram, arg_address(ctx, a0));
    ctx->r[v0] = get_dependency_status(mod_index, id);
}

}  // namespace

std::string read_console_string(const std::uint8_t* rdram, std::uint32_t vram) {
    std::string out;
    for (std::uint32_t a = vram;; ++a) {
        if (rdram_offset(a) >= rdram_committed_size) break;
        const std::uint8_t c = rdram_read_u8(rdram, a);
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

void register_config_exports() {
    register_base_export_ex("tarvo_get_config_u32", &get_config_u32);
    register_base_export_ex("tarvo_get_config_double", &get_config_double);
    register_base_export_ex("tarvo_get_config_string", &get_config_string);
    register_base_export("tarvo_free_config_string", &free_mod_block);
    register_base_export_ex("tarvo_get_mod_version", &get_mod_version_export);
    register_base_export_ex("tarvo_change_save_file", &change_save_file_export);
    register_base_export("tarvo_get_save_file_path", &get_save_file_path_export);
    register_base_export("tarvo_get_mod_folder_path", &get_mod_folder_path_export);
    register_base_export_ex("tarvo_get_mod_file_path", &get_mod_file_path_export);
    register_base_export_ex("tarvo_is_dependency_met", &is_dependency_met_export);
}

}  // namespace tarvo::mods
