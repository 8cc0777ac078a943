// A mod's "mod.json": the manifest fields and the options it adds to the mod's settings.

#include <cstdint>
#include <string>

#include "tarvo/config.hpp"
#include "tarvo/mod_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvo::mods::ParsedManifest manifest;
    tarvo::config::Config config = tarvo::config::make_mod_config();
    std::string detail;
    const auto result = tarvo::mods::parse_mod_json(manifest, {data, size}, detail, &config);
    if (result == tarvo::mods::ModOpenError::Good) {
        // What the settings page and the saving thread then do with the options.
        (void)config.to_json();
        for (const auto& option : config.get_config_schema().options) (void)config.get_option_value(option.id);
    }
    return 0;
}
