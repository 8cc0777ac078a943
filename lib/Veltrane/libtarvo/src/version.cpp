/*
 * Parses and prints three-part version numbers with an optional suffix, and keeps one project
 * version behind a mutex.
 */
#include "tarvo/version.hpp"

#include <mutex>

namespace tarvo {
namespace {

// One or more decimal digits, nothing else, value at most 65535.
bool parse_component(std::string_view text, std::int32_t& out) {
    if (text.empty()) return false;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so the next step reaches at most 65535 * 10 + 9 = 655359 and
        // cannot overflow.
        if (value > 65535) return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

std::mutex g_version_mutex;
Version g_project_version;

}  // namespace

// A parsed suffix keeps its leading '-' or '+', so no separator is added here.
std::string Version::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + suffix;
}

bool Version::from_string(std::string_view text, Version& out) {
    if (text.empty()) return false;
    const std::size_t first = text.find('.');
    if (first == std::string_view::npos || first + 1 == text.size()) return false;
    const std::size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos || second + 1 == text.size()) return false;

    Version v;
    if (!parse_component(text.substr(0, first), v.major)) return false;
    if (!parse_component(text.substr(first + 1, second - first - 1), v.minor)) return false;

    std::size_t end = second + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (!parse_component(text.substr(second + 1, end - second - 1), v.patch)) return false;
    if (end < text.size()) {
        if (text[end] != '-' && text[end] != '+') return false;
        v.suffix = std::string(text.substr(end));
    }
    // Written only after every part has parsed, so a failed call leaves `out` unchanged.
    out = std::move(v);
    return true;
}

void set_project_version(const Version& version) {
    std::lock_guard lock(g_version_mutex);
    g_project_version = version;
}

Version get_project_version() {
    std::lock_guard lock(g_version_mutex);
    // The copy is made before the lock is released.
    return g_project_version;
}

}  // namespace tarvo
