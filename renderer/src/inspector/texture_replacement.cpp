/*
 * Formats texture hashes and expresses a chosen file as a path relative to a texture pack. A path
 * that can't be resolved or lies outside the permitted folders gives no value.
 */
#include "qx64/inspector/texture_replacement.hpp"

#include <cstdio>
#include <system_error>

namespace QX64 {

std::string textureHashDigits(std::uint64_t hash) {
    // Sixteen digits and the terminator; short hashes are zero-padded, so 0x1a ends in 1a after
    // fourteen zeros.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::optional<std::string> replacementPathInPack(const std::filesystem::path& chosenFile,
                                                 const std::filesystem::path& packDirectory) {
    if (chosenFile.empty() || packDirectory.empty()) return std::nullopt;
    std::error_code error;
    // Resolves links and dots before the purely textual comparison below; the file itself need not
    // exist.
    const std::filesystem::path file = std::filesystem::weakly_canonical(chosenFile, error);
    if (error) return std::nullopt;
    const std::filesystem::path directory = std::filesystem::weakly_canonical(packDirectory, error);
    if (error) return std::nullopt;
    const std::filesystem::path relative = file.lexically_relative(directory);
    if (relative.empty() || relative.is_absolute() || relative == ".") return std::nullopt;
    // Inside the pack, or in a folder beside it (one leading ".." then a folder): nothing
    // further up, nor the pack's parent folder itself.
    std::size_t index = 0, parents = 0, parts = 0;
    for (const std::filesystem::path& part : relative) {
        ++parts;
        if (part == "..") {
            if (index != 0) return std::nullopt;
            ++parents;
        }
        ++index;
    }
    // For a pack at mods/a, ../b/t.png has three parts and passes, while ../t.png has two and is
    // refused.
    if (parents > 1 || (parents == 1 && parts < 3)) return std::nullopt;
    const std::u8string text = relative.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace QX64
