#pragma once
// A mod's manifest, "mod.json": its identity, versions, dependencies, native libraries and
// the options it adds to its configuration.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvo/config.hpp"
#include "tarvo/mod_errors.hpp"
#include "tarvo/mod_files.hpp"
#include "tarvo/version.hpp"

namespace tarvo::mods {

// The version that no manifest has set: -1.-1.-1 with no suffix.
inline Version unset_version() { return Version{-1, -1, -1, {}}; }
// True for -1.-1.-1 with an empty suffix.
inline bool is_unset_version(const Version& v) {
    return v.major == -1 && v.minor == -1 && v.patch == -1 && v.suffix.empty();
}

struct Dependency {
    std::string mod_id;
    Version version;
    bool optional = false;
};

struct NativeLibraryEntry {
    std::string name;
    std::vector<std::string> exports;
};

struct ParsedManifest {
    std::filesystem::path path;
    std::vector<std::string> game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    // Required dependencies first (file order), then the optional ones.
    std::vector<Dependency> dependencies;
    // Mod id to its first position in `dependencies`.
    std::unordered_map<std::string, std::size_t> dependencies_by_id;
    Version minimum_tarvo_version = unset_version();
    Version version = unset_version();
    bool enabled_by_default = false;
    bool custom_gamemode = false;
    std::vector<NativeLibraryEntry> native_libraries;  // sorted by library name
    std::unique_ptr<ModFileHandle> file_handle;
};

// "*", ".", or an ASCII letter or '_' followed by letters, digits or '_'.
bool is_valid_mod_id(std::string_view id);

// True for an id that can name the mod's own files (its settings file, its thumbnail): one
// plain file name, never "." or "..", with no separator or NUL. Manifests and texture packs,
// whose id is their file's stem, are both held to it.
bool is_usable_mod_id(std::string_view id);

// "mod_id" or "mod_id:version". False for an invalid id or version; `out` is then unspecified.
bool parse_dependency_string(std::string_view text, Dependency& out);

// True with `out` replaced when `value` is an array of strings only; false otherwise, with
// `out` emptied when `value` was an array.
bool get_json_string_array(const nlohmann::json& value, std::vector<std::string>& out);

// Parses the bytes of "mod.json" into `manifest` and, when `config` is given, adds the
// declared options and their dependencies to it. Returns Good or the first failure, with
// `detail` naming the field, value or key concerned. Never throws on bad input.
ModOpenError parse_mod_json(ParsedManifest& manifest, std::span<const std::uint8_t> bytes, std::string& detail,
                            config::Config* config);

}  // namespace tarvo::mods
