#include "qx64/inspector/texture_replacement.hpp"

#include <cstdio>
#include <system_error>

namespace QX64 {

std::string textureHashDigits(std::uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::optional<std::string> replacementPathInPack(const std::filesystem::path& chosenFile,
                                                 const std::filesystem::path& packDirectory) {
    if (chosenFile.empty() || packDirectory.empty()) return std::nullopt;
    std::error_code error;
    const std::filesystem::path file = std::filesystem::weakly_canonical(chosenFile, error);
    if (error) return std::nullopt;
    const std::filesystem::path directory = std::filesystem::weakly_canonical(packDirectory, error);
    if (error) return std::nullopt;
    const std::filesystem::path relative = file.lexically_relative(directory);
    if (relative.empty() || relative.is_absolute() || relative == ".") return std::nullopt;
    for (const std::filesystem::path& part : relative) {
        if (part == "..") return std::nullopt;
    }
    const std::u8string text = relative.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace QX64
