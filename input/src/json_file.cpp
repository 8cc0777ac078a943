/*
 * Loads and stores JSON settings so that an interrupted save leaves a readable copy behind. A save
 * completes the new text beside the target before it touches the old files, and a load turns to
 * the backup when the main file is missing or malformed.
 */
#include "json_file.hpp"

#include <fstream>
#include <iomanip>
#include <system_error>

namespace tarvoinput::detail {
namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path p = path;
    // Appends to the file name without a separator: "a.json" becomes "a.json.bak".
    p += suffix;
    return p;
}

bool read_json(const std::filesystem::path& path, nlohmann::json& value) {
    std::ifstream in(path);
    if (!in.good()) return false;
    try {
        in >> value;
    } catch (const nlohmann::json::parse_error&) {
        return false;
    }
    return true;
}

}  // namespace

bool read_json_file(const std::filesystem::path& path, nlohmann::json& value) {
    if (read_json(path, value)) return true;
    return read_json(with_suffix(path, ".bak"), value);
}

bool save_json_file(const std::filesystem::path& path, const nlohmann::json& value) {
    const std::filesystem::path temp = with_suffix(path, ".temp");
    {
        std::ofstream out(temp, std::ios::out | std::ios::trunc);
        if (!out.is_open()) return false;
        out << std::setw(4) << value;
        // Closing flushes the stream, so the test below also catches write errors that surface
        // only then.
        out.close();
        if (out.fail()) return false;
    }
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::filesystem::copy_file(path, with_suffix(path, ".bak"), std::filesystem::copy_options::overwrite_existing,
                                   ec);
        if (ec) return false;
    }
    std::filesystem::copy_file(temp, path, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    // A failed removal is ignored, because the path already holds the new text.
    std::filesystem::remove(temp, ec);
    return true;
}

}  // namespace tarvoinput::detail
