// The mods folder scan and the settling that follows it. The input's parts (split at
// "\n----\n") are: "mods.json", then one ".ntm" archive, then the "mod.json" of one loose mod
// folder each.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/version.hpp"

namespace {

tarvo::mods::ModContext& context() {
    static tarvo::mods::ModContext* c = [] {
        tarvo::set_project_version({0, 1, 17, ""});
        const auto dir = tarvo::fuzz::scratch_dir();
        std::filesystem::create_directories(dir / "mod_config");
        // Never destroyed: its saving thread would outlive the atexit removal of the folder.
        auto* made = new tarvo::mods::ModContext(std::chrono::milliseconds(3600 * 1000));
        made->register_game("pond");
        made->set_mods_json_path(dir / "mods.json");
        made->set_mod_config_directory(dir / "mod_config");
        return made;
    }();
    return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& ctx = context();
    const auto dir = tarvo::fuzz::scratch_dir();
    const auto mods = dir / "mods";
    std::error_code ec;
    std::filesystem::remove_all(mods, ec);
    std::filesystem::create_directories(mods);

    const auto parts = tarvo::fuzz::split_parts(data, size);
    tarvo::fuzz::write_file(dir / "mods.json", parts[0]);
    if (parts.size() > 1) tarvo::fuzz::write_file(mods / "archive.ntm", parts[1]);
    for (std::size_t i = 2; i < parts.size() && i < 10; ++i) {
        const auto folder = mods / ("loose" + std::to_string(i));
        std::filesystem::create_directories(folder);
        tarvo::fuzz::write_file(folder / "mod.json", parts[i]);
    }

    (void)ctx.scan_mods_folder(mods);
    ctx.check_dependencies_after_scan();
    for (const auto& details : ctx.get_all_mod_details("pond")) {
        (void)ctx.is_mod_enabled(details.mod_id);
        (void)ctx.get_mod_order_index(details.mod_id);
    }
    return 0;
}
