#pragma once
// Shared by the fuzz targets: a scratch folder for inputs that readers take as files, and the
// split of one input into several parts.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::fuzz {

// A folder of this process's own, removed when it ends.
inline const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_dir(), ec);
        });
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

inline void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// Splits the input at every "\n----\n" (the marker itself is dropped), so that a corpus file
// can hold several files as text.
inline std::vector<std::span<const std::uint8_t>> split_parts(const std::uint8_t* data, std::size_t size) {
    static constexpr std::string_view marker = "\n----\n";
    std::vector<std::span<const std::uint8_t>> parts;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(marker, start);
        if (at == std::string_view::npos) break;
        parts.emplace_back(data + start, at - start);
        start = at + marker.size();
    }
    parts.emplace_back(data + start, size - start);
    return parts;
}

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tarvo::fuzz
