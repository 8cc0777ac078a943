// The settings files: a Config of every option type loaded from its file (the general tab's
// layout, or a mod's when the first byte is odd), with the backup as the second part of the
// input (split at "\n----\n"), then saved again.

#include <cstdint>
#include <filesystem>

#include "fuzz_support.hpp"
#include "tarvo/config.hpp"
#include "tarvo/files.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/version.hpp"

namespace {

void add_options(tarvo::config::Config& c) {
    static const std::vector<tarvo::config::ConfigOptionEnumOption> choices{
        {0, "Off", "Off"}, {1, "On", "On"}, {7, "Auto", "Auto"}};
    c.add_enum_option("rumble", "Rumble", "", choices, 1);
    c.add_number_option("rate", "Rate", "", 0, 500, 1, 0, false, 60);
    c.add_number_option("gamma", "Gamma", "", 0, 5, 0.01, 2, false, 1.25);
    c.add_percent_number_option("rumble_strength", "Rumble Strength", "", 80);
    c.add_string_option("name", "Name", "", "drake");
    c.add_bool_option("fast", "Fast", "", false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const bool ready = [] {
        tarvo::set_config_path(tarvo::fuzz::scratch_dir());
        tarvo::set_project_version({0, 1, 17, ""});
        fs::create_directories(tarvo::fuzz::scratch_dir() / "mod_config");
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const bool mod_layout = data[0] & 1;
    const auto parts = tarvo::fuzz::split_parts(data + 1, size - 1);

    tarvo::config::Config c = mod_layout ? tarvo::config::make_mod_config() : tarvo::config::Config("General", "general");
    if (mod_layout) {
        c.set_mod_id("fuzz.mod");
        c.set_mod_version("1.0.0");
    }
    add_options(c);
    const fs::path file = c.get_config_storage_path();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
        if (entry.path().filename().string().starts_with(file.filename().string())) fs::remove(entry.path(), ec);
    }
    tarvo::fuzz::write_file(file, parts[0]);
    if (parts.size() > 1) tarvo::fuzz::write_file(tarvo::backup_file_path(file), parts[1]);
    // Strings read from the file may not be valid UTF-8; writing such a document is refused
    // with the library's type error, by design.
    try {
        (void)c.load();
        (void)c.save();
    } catch (const nlohmann::json::type_error&) {
    }
    nlohmann::json doc;
    (void)tarvo::read_json_file(file, doc);
    return 0;
}
