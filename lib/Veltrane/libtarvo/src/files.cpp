#include "tarvo/files.hpp"

#include <cerrno>
#include <system_error>

namespace tarvo {
namespace fs = std::filesystem;

fs::path resolve_symlinks(fs::path p) {
    for (int i = 0; i < 40; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

fs::path backup_file_path(const fs::path& path) {
    fs::path p = path;
    p += ".bak";
    return p;
}

fs::path temp_file_path(const fs::path& path) {
    fs::path p = path;
    p += ".temp";
    return p;
}

std::ifstream open_input_backup_file(const fs::path& path, std::ios::openmode mode) {
    return std::ifstream(backup_file_path(path), mode | std::ios::in);
}

std::ifstream open_input_file_with_backup(const fs::path& path, std::ios::openmode mode) {
    std::ifstream in(path, mode | std::ios::in);
    if (in.is_open()) return in;
    return open_input_backup_file(path, mode);
}

std::ofstream open_output_file_with_backup(const fs::path& path, std::ios::openmode mode) {
    return std::ofstream(temp_file_path(path), mode | std::ios::out | std::ios::trunc);
}

bool finalize_output_file_with_backup(const fs::path& path) {
    std::error_code ec;
    const fs::path real = resolve_symlinks(path);
    if (fs::exists(fs::status(real, ec))) {
        if (!fs::copy_file(real, backup_file_path(path), fs::copy_options::overwrite_existing, ec)) return false;
    }
    const fs::path temp = temp_file_path(path);
    fs::rename(temp, real, ec);
    if (ec == std::errc::cross_device_link) {
        // The link target lies on another file system: copy instead of renaming.
        ec.clear();
        if (!fs::copy_file(temp, real, fs::copy_options::overwrite_existing, ec)) return false;
        fs::remove(temp, ec);
        return true;
    }
    return !ec;
}

bool write_file_with_backup(const fs::path& path, const std::function<void(std::ostream&)>& writer,
                            std::ios::openmode mode, std::string* error) {
    const fs::path temp = temp_file_path(path);
    auto fail = [&](const std::string& what) {
        std::error_code ec;
        fs::remove(temp, ec);
        if (error) *error = what;
        return false;
    };
    std::ofstream out = open_output_file_with_backup(path, mode);
    if (!out.is_open()) {
        if (error) *error = "could not open " + temp.string() + " for writing";
        return false;
    }
    writer(out);
    out.flush();
    if (!out.good()) return fail("could not write " + temp.string());
    out.close();
    if (out.fail()) return fail("could not finish writing " + temp.string());
    if (!finalize_output_file_with_backup(path)) {
        if (error) *error = "could not replace " + path.string() + " with " + temp.string();
        return false;
    }
    return true;
}

bool replace_file_with_bytes(const fs::path& target, const fs::path& temp, std::span<const std::uint8_t> bytes,
                             std::string& error) {
    auto fail = [&](std::string what) {
        std::error_code ec;
        fs::remove(temp, ec);
        error = std::move(what);
        return false;
    };
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            error = "could not open " + temp.string() + " for writing";
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (out.fail()) return fail("could not write " + temp.string());
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) return fail("could not replace " + target.string() + ": " + ec.message());
    return true;
}

bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string json_file_text(const nlohmann::json& document) {
    return document.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
}

bool read_json(std::istream& stream, nlohmann::json& out) {
    if (!stream.good()) return false;
    try {
        nlohmann::json value;
        stream >> value;
        out = std::move(value);
    } catch (const nlohmann::json::exception&) {
        // Not only parse errors: a number beyond a double (out_of_range) and the like are
        // damage of the file just the same.
        return false;
    }
    return true;
}

bool read_json_file(const fs::path& path, nlohmann::json& out) {
    {
        std::ifstream in(path);
        if (read_json(in, out)) return true;
    }
    std::ifstream backup = open_input_backup_file(path);
    return read_json(backup, out);
}

bool save_json_file(const fs::path& path, const nlohmann::json& document) {
    const std::string text = json_file_text(document);
    return write_file_with_backup(path, [&](std::ostream& out) { out << text; });
}

}  // namespace tarvo
