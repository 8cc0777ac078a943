#pragma once
// Reading and writing a JSON settings file with a backup (".bak") and a temporary file (".temp").
// Same contract as the runtime's tarvo::read_json_file / tarvo::save_json_file, which replace
// these once the runtime's configuration files are in place.

#include <filesystem>

#include <nlohmann/json.hpp>

namespace tarvoinput::detail {

// Parses the file, falling back to its backup; true when one of the two parsed.
bool read_json_file(const std::filesystem::path& path, nlohmann::json& value);
// Writes value (indent 4) to the temporary file, copies the old file to the backup, copies the
// temporary file over the path and removes it; true when the path now holds the new text.
bool save_json_file(const std::filesystem::path& path, const nlohmann::json& value);

}  // namespace tarvoinput::detail
