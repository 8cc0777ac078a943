#include "tarvo/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "ostrel/error.hpp"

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

namespace {

// Puts a file's data on the disk, so that a rename after it never shows a file whose contents
// were lost with the power.
bool sync_file(const fs::path& p, std::string& error) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "could not open " + p.string() + " to flush it: " + std::strerror(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    if (!ok) error = "could not flush " + p.string() + ": " + std::strerror(e);
    return ok;
}

// Puts a folder's entries on the disk, so that a rename in it is kept.
bool sync_folder(const fs::path& folder, std::string& error) {
    const fs::path p = folder.empty() ? fs::path(".") : folder;
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "could not open " + p.string() + " to flush it: " + std::strerror(errno);
        return false;
    }
    // A file system that cannot flush a folder says so with EINVAL: its renames are as safe as it makes them.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int e = errno;
    ::close(fd);
    if (!ok) error = "could not flush " + p.string() + ": " + std::strerror(e);
    return ok;
}

}  // namespace

bool move_file_replacing(const fs::path& from, const fs::path& to, std::string& error) {
    if (!sync_file(from, error)) return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec == std::errc::cross_device_link) {
        // `to` lies on another file system: the file is copied beside it and that copy renamed
        // over it, so `to` is never seen half written.
        const fs::path beside = temp_file_path(to);
        std::error_code ignored;
        fs::remove(beside, ignored);  // a leftover, even a link, is never written through
        ec.clear();
        if (!fs::copy_file(from, beside, fs::copy_options::overwrite_existing, ec)) {
            error = "could not copy " + from.string() + " to " + beside.string() + ": " + ec.message();
            fs::remove(beside, ignored);
            return false;
        }
        if (!sync_file(beside, error)) {
            fs::remove(beside, ignored);
            return false;
        }
        fs::rename(beside, to, ec);
        if (ec) {
            fs::remove(beside, ignored);
        } else {
            fs::remove(from, ignored);
        }
    }
    if (ec) {
        error = "could not replace " + to.string() + " with " + from.string() + ": " + ec.message();
        return false;
    }
    return true;
}

namespace {

// The folder flush comes after a file was put in place: when it fails the file is replaced all
// the same (only a power cut could still undo the rename), so it is told and not failed.
void sync_folder_after_rename(const fs::path& folder) {
    std::string error;
    if (!sync_folder(folder, error)) std::fprintf(stderr, "[WARN] %s; the file was replaced\n", error.c_str());
}

bool finalize_with_backup(const fs::path& path, std::string& error) {
    std::error_code ec;
    const fs::path real = resolve_symlinks(path);
    const fs::path temp = temp_file_path(path);
    const fs::path backup = resolve_symlinks(backup_file_path(path));
    const fs::file_status real_status = fs::status(real, ec);
    const bool had_file = fs::exists(real_status);
    // A folder, a named pipe or a device in the file's place is never read for the backup (a
    // pipe's open could block for good) nor replaced.
    if (had_file && !fs::is_regular_file(real_status)) {
        error = real.string() + " is not a regular file";
        return false;
    }
    if (had_file) {
        // The old contents become the backup the way the file itself is replaced: copied beside
        // it and renamed over it, so that a kill never leaves a backup half copied.
        const fs::path backup_temp = temp_file_path(backup);
        std::error_code ignored;
        fs::remove(backup_temp, ignored);  // a leftover, even a link, is never written through
        if (!fs::copy_file(real, backup_temp, fs::copy_options::overwrite_existing, ec)) {
            error = "could not keep " + real.string() + " as " + backup.string() + ": " + ec.message();
            fs::remove(backup_temp, ignored);
            return false;
        }
        if (!move_file_replacing(backup_temp, backup, error)) {
            fs::remove(backup_temp, ignored);
            return false;
        }
    }
    if (!move_file_replacing(temp, real, error)) return false;
    sync_folder_after_rename(real.parent_path());
    if (had_file && backup.parent_path() != real.parent_path()) sync_folder_after_rename(backup.parent_path());
    return true;
}

}  // namespace

bool finalize_output_file_with_backup(const fs::path& path) {
    std::string error;
    return finalize_with_backup(path, error);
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
    // The system's reason for a stream that failed, as its last call left it.
    auto reason = [](int e) { return e != 0 ? std::string(": ") + std::strerror(e) : std::string(); };
    errno = 0;
    std::ofstream out = open_output_file_with_backup(path, mode);
    if (!out.is_open()) {
        if (error) *error = "could not open " + temp.string() + " for writing" + reason(errno);
        return false;
    }
    errno = 0;
    writer(out);
    out.flush();
    if (!out.good()) return fail("could not write " + temp.string() + reason(errno));
    errno = 0;
    out.close();
    if (out.fail()) return fail("could not finish writing " + temp.string() + reason(errno));
    std::string what;
    if (!finalize_with_backup(path, what)) return fail(what);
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
    std::string what;
    if (!sync_file(temp, what)) return fail(what);
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) return fail("could not replace " + target.string() + ": " + ec.message());
    sync_folder_after_rename(target.parent_path());
    return true;
}

bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string json_file_text(const nlohmann::json& document) {
    return document.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
}

bool read_json(std::istream& stream, nlohmann::json& out, std::string* error, std::string_view source) {
    if (!stream.good()) {
        if (error) *error = "cannot be read";
        return false;
    }
    // Not only parse errors: a number beyond a double, a nesting past the limit and the like
    // are damage of the file just the same.
    std::string why;
    if (!parse_json_stream(stream, out, why, source)) {
        if (error) *error = std::move(why);
        return false;
    }
    return true;
}

bool is_regular_file_path(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

std::ifstream open_regular_input_file(const fs::path& path, std::ios::openmode mode) {
    std::ifstream in;
    // A named pipe or a device would block the open or the read: only regular files are read.
    if (is_regular_file_path(path)) in.open(path, mode | std::ios::in);
    return in;
}

namespace {

std::mutex g_damaged_mutex;
DamagedFileHandler g_damaged_handler;

std::optional<std::vector<char>> read_all_bytes(const fs::path& path) {
    std::ifstream in = open_regular_input_file(path, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

void set_damaged_file_handler(DamagedFileHandler handler) {
    std::lock_guard lock(g_damaged_mutex);
    g_damaged_handler = std::move(handler);
}

std::optional<fs::path> keep_damaged_file(const fs::path& path) {
    const auto bytes = read_all_bytes(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    std::error_code ec;
    fs::path target;
    for (int n = 0; n < 100; ++n) {
        fs::path candidate = path;
        candidate += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        if (!fs::exists(fs::symlink_status(candidate, ec))) {
            target = std::move(candidate);
            break;
        }
        // The same text kept before: it was reported then.
        if (read_all_bytes(candidate) == bytes) return std::nullopt;
    }
    if (target.empty()) {
        std::fprintf(stderr, "[WARN] File %s is damaged and could not be kept: too many kept copies\n",
                     path.string().c_str());
        return std::nullopt;
    }
    if (!fs::copy_file(path, target, fs::copy_options::none, ec)) {
        std::fprintf(stderr, "[WARN] File %s is damaged and could not be kept (%s)\n", path.string().c_str(),
                     ec.message().c_str());
        return std::nullopt;
    }
    std::fprintf(stderr, "[WARN] File %s is damaged; its text is kept as %s\n", path.string().c_str(),
                 target.string().c_str());
    DamagedFileHandler handler;
    {
        std::lock_guard lock(g_damaged_mutex);
        handler = g_damaged_handler;
    }
    if (handler) handler(path, target);
    return target;
}

bool read_json_file(const fs::path& path, nlohmann::json& out) {
    {
        std::ifstream in = open_regular_input_file(path);
        std::string error;
        if (read_json(in, out, &error, path.string())) return true;
        // It opened but did not read: keep its text before a save replaces it.
        if (in.is_open()) {
            std::fprintf(stderr, "[WARN] File %s does not read as JSON: %s\n", path.string().c_str(), error.c_str());
            keep_damaged_file(path);
        }
    }
    const fs::path backup_path = backup_file_path(path);
    std::ifstream backup = open_regular_input_file(backup_path);
    return read_json(backup, out, nullptr, backup_path.string());
}

namespace {

// Settings files whose last save failed and was told to the player.
std::mutex g_failing_settings_mutex;
std::set<fs::path> g_failing_settings;

}  // namespace

bool save_settings_file(const fs::path& path, const std::string& text) {
    std::string error;
    const bool ok = write_file_with_backup(path, [&](std::ostream& out) { out << text; }, std::ios::out, &error);
    bool first_failure = false;
    {
        std::lock_guard lock(g_failing_settings_mutex);
        if (ok) {
            g_failing_settings.erase(path);
        } else {
            first_failure = g_failing_settings.insert(path).second;
        }
    }
    if (first_failure) {
        ostrel::report_error("The settings could not be saved to " + path.string() + " (" + error +
                             "). The changed settings last only until the program ends.");
    } else if (!ok) {
        std::fprintf(stderr, "[WARN] Settings still not saved to %s: %s\n", path.string().c_str(), error.c_str());
    }
    return ok;
}

bool save_json_file(const fs::path& path, const nlohmann::json& document) {
    return save_settings_file(path, json_file_text(document));
}

}  // namespace tarvo
