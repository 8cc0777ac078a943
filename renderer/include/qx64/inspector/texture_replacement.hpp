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
// UTF-8 with forward slashes. None when it cannot be expressed inside the pack: no relative path
// at all (another root), a path that leaves the folder ("..") or names the folder itself. The
// pack's database must only ever point at files inside the pack.
std::optional<std::string> replacementPathInPack(const std::filesystem::path& chosenFile,
                                                 const std::filesystem::path& packDirectory);

}  // namespace QX64
