#pragma once
// The controls file ("controls.json"): profiles with their bindings and the known controllers.

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarvoinput/profiles.hpp"

namespace tarvoinput {

inline constexpr int controls_file_version = 3;

// Writes every profile and known controller through a temporary file, keeping a backup.
bool save_controls(const std::filesystem::path& path);

// Creates the two built-in single-player profiles (indices 0 and 1 on the first call) and reads
// the file (or its backup). Damaged parts are skipped with a warning; every built-in profile
// that the file does not fill gets the default bindings. False when the file could not be read
// or lacks its profile or controller list.
bool load_controls(const std::filesystem::path& path);

// Reads the mappings object `object[member]` into a profile; false (and nothing changed) when
// `object` is not an object or has no such member. Inputs it does not hold get their defaults.
bool load_profile_mappings(const nlohmann::json& object, int profile, InputDevice device,
                           std::string_view member);

// The document that save_controls writes.
nlohmann::json controls_to_json();

}  // namespace tarvoinput
