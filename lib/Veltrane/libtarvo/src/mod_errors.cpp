/*
 * Turns the result codes of opening a mod, loading mods and loading mod code into English text for
 * messages. Each overload of error_to_string casts its enum to a number and passes it, with its
 * own text table and fallback prefix, to one shared lookup. The number is the table index, so a
 * table has to follow the numbering of its enum. A code outside the table still yields a text,
 * which then carries the number.
 */
#include "tarvo/mod_errors.hpp"

#include <array>
#include <string_view>

namespace tarvo::mods {

namespace {

// Position is meaning: code 0 gives "Good" and code 16 gives "Duplicate mod found". A text
// inserted in the middle shifts the messages after it. With the size written out, an extra text
// does not compile, while a missing one leaves an empty string at the end.
constexpr std::array<std::string_view, 21> kOpenTexts = {
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum tarvo version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
    "Invalid disable option dependency in mod.json",
    "Invalid hidden option dependency in mod.json",
    "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
};

constexpr std::array<std::string_view, 8> kLoadTexts = {
    "Good",
    "Invalid game",
    "Mod requires a newer version of this project",
    "Missing dependency",
    "Wrong dependency version",
    "Failed to load mod code",
    "ROM patch mod conflict",
    "Invalid ROM patch",
};

// Valid codes run from 0 to 23 here; 24 already takes the fallback in lookup.
constexpr std::array<std::string_view, 24> kCodeTexts = {
    "Good",
    "Code mod loading internal error",
    "Mod has a symbol file but no binary file",
    "Mod has a binary file but no symbol file",
    "Failed to parse mod symbol file",
    "Dependency is present in mod symbols but not in the manifest",
    "Failed to load offline mod library",
    "Failed to load mod library",
    "Failed to find native export",
    "Failed to translate mod",
    "Reference symbol does not exist",
    "Imported function not found",
    "Event for callback not found",
    "Function to be replaced does not exist",
    "Function hooks are currently unavailable in this project",
    "Function to be hooked does not exist",
    "Function is not hookable",
    "Failed to find replacement function",
    "Attempted to replace a function that's been patched by the base tarvo",
    "Conflicts with other mod",
    "Duplicate exports in mod",
    "Offline translated mod has a function hooked by another mod",
    "Mod DLL does not specify an API version",
    "Mod DLL has an unsupported API version",
};

// N is deduced from the table, so the range check follows a table that grows.
template <std::size_t N>
std::string lookup(const std::array<std::string_view, N>& texts, std::int32_t value, std::string_view unknown_prefix) {
    // The sign is tested before the cast, because -1 as a size_t would be a huge number.
    if (value >= 0 && static_cast<std::size_t>(value) < N) return std::string(texts[static_cast<std::size_t>(value)]);
    // With the open table, 21 gives "Unknown mod opening error: 21". No separator is added, so the
    // prefix has to end with its own.
    return std::string(unknown_prefix) + std::to_string(value);
}

}  // namespace

std::string error_to_string(ModOpenError error) {
    return lookup(kOpenTexts, static_cast<std::int32_t>(error), "Unknown mod opening error: ");
}

std::string error_to_string(ModLoadError error) {
    return lookup(kLoadTexts, static_cast<std::int32_t>(error), "Unknown mod loading error ");
}

std::string error_to_string(CodeModLoadError error) {
    return lookup(kCodeTexts, static_cast<std::int32_t>(error), "Unknown code mod loading error: ");
}

}  // namespace tarvo::mods
