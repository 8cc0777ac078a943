#pragma once
// The texture replacement panel's rules that need no window: the hash as it is shown and copied,
// and the path under which a chosen image is recorded in the pack.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace QX64 {

// 16 lower-case hexadecimal digits, without "0x".
std::string textureHashDigits(std::uint64_t hash);

// The path of `chosenFile` relative to `packDirectory` (both made weakly canonical first), as
// UTF-8 with forward slashes; a file in a folder beside the pack's gets one leading "..". None
// when there is no relative path at all (another root), when it names the folder itself, the
// pack's parent folder directly, or climbs further than the pack's parent.
std::optional<std::string> replacementPathInPack(const std::filesystem::path& chosenFile,
                                                 const std::filesystem::path& packDirectory);

}  // namespace QX64
