#include "tarvo/folders.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include "ostrel/error.hpp"

namespace tarvo {
namespace fs = std::filesystem;

namespace {

std::mutex g_config_path_mutex;
fs::path g_config_path;

// The errors that mean "there is no such file" when asking for the status of a path.
bool is_not_found(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
           ec == std::errc::filename_too_long || ec == std::errc::invalid_argument;
}

// Turns a dialog result into the callback's (success, paths) and tells the user when no
// dialog could be shown at all.
bool dialog_succeeded(const platform::DialogResult& r) {
    switch (r.status) {
        case platform::DialogStatus::Ok:
            return true;
        case platform::DialogStatus::Cancelled:
            return false;
        case platform::DialogStatus::Unavailable:
            ostrel::report_error("No file dialog is available (" + r.error +
                                 "). Install the \"zenity\" package to choose files.");
            return false;
        case platform::DialogStatus::Failed:
            std::fprintf(stderr, "[WARN] File dialog failed: %s\n", r.error.c_str());
            return false;
    }
    return false;
}

}  // namespace

bool is_portable_installation() {
    std::error_code ec;
    const fs::file_status st = fs::status("portable.txt", ec);
    if (!ec && fs::exists(st)) return true;
    if (ec && !is_not_found(ec)) throw fs::filesystem_error("exists", fs::path("portable.txt"), ec);
    return false;
}

fs::path get_program_data_folder(std::string_view program_id) {
    if (is_portable_installation()) return fs::current_path();
    const fs::path base = platform::local_app_data_folder();
    if (base.empty()) return {};
    return base / fs::path(std::u8string(program_id.begin(), program_id.end()));
}

namespace {

std::string data_folder_problem(const fs::path& folder, const std::string& what) {
    return "The program's data folder " + folder.string() + " " + what +
           ". The settings, saves and mods are kept there, so the program cannot run without it.";
}

// The path a link leads to in the end, through links to links: the first on the way that is no
// link (or that cannot be looked at), as the system resolves it (a relative target from the
// link's own folder).
fs::path end_of_links(const fs::path& link) {
    fs::path at = link;
    for (int hops = 0; hops < 40; ++hops) {  // the system's own limit
        std::error_code ec;
        const fs::file_status own = fs::symlink_status(at, ec);
        if (ec || !fs::is_symlink(own)) break;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) break;
        at = target.is_absolute() ? target : at.parent_path() / target;
        // Kept as it is through "..": a folder before it may itself be a link.
        if (std::find(at.begin(), at.end(), "..") == at.end()) at = at.lexically_normal();
    }
    return at;
}

// What stands where `folder` or one of the folders it lies in must be: that path and what it is,
// in words that follow the path ("is a file, not a folder"). A link is taken for what it leads
// to. Nothing (an empty path) when the nearest of them that exists is a folder.
struct InTheWay {
    fs::path at;
    std::string what;
};
InTheWay in_the_way(const fs::path& folder) {
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code ec;
        const fs::file_status st = fs::status(at, ec);
        if (!ec && fs::exists(st)) {
            if (fs::is_directory(st)) return {};
            return {at, "is a file, not a folder"};
        }
        // A link that leads to nothing is named itself: it is what the user is to mend (the paths
        // below it cannot be looked at, and were passed over).
        std::error_code own_ec;
        const fs::file_status own = fs::symlink_status(at, own_ec);
        if (!own_ec && fs::is_symlink(own)) {
            if (ec == std::errc::too_many_symbolic_link_levels)
                return {at, "is a link in a loop of links, which leads to no folder"};
            const std::string to = "is a link to " + end_of_links(at).string();
            if (is_not_found(ec)) return {at, to + ", which does not exist"};
            return {at, to + ", which cannot be looked at (" + ec.message() + ")"};
        }
        if (at == at.root_path() || at == at.parent_path()) break;
    }
    return {};
}

// Whether a file can be made in `folder`: one is made and removed. The system's reason otherwise.
bool folder_takes_files(const fs::path& folder, std::string& reason) {
    const fs::path probe = folder / (".write-test-" + std::to_string(::getpid()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(probe.c_str()) == 0)  // left by an earlier process of this id
        fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace

fs::path prepare_program_data_folder(std::string_view program_id, std::string& error) {
    error.clear();
    fs::path folder;
    try {
        if (is_portable_installation()) folder = fs::current_path();
    } catch (const fs::filesystem_error& e) {
        error = "The program's data folder cannot be found: " + e.path1().string() + " cannot be looked at (" +
                e.code().message() + ").";
        return {};
    }
    std::error_code ec;
    if (folder.empty()) {
        fs::path home;
        const fs::path base = platform::local_app_data_folder(&home);
        if (base.empty()) {
            error = "The program's data folder cannot be found: no home folder is known (HOME is not set) and "
                    "XDG_DATA_HOME names no folder.";
            return {};
        }
        folder = base / fs::path(std::u8string(program_id.begin(), program_id.end()));
        // The folders below the home are the program's to make; the home itself is not.
        if (!home.empty() && !fs::is_directory(home, ec)) {
            error = data_folder_problem(folder, "cannot be made: the home folder " + home.string() + " does not exist");
            return {};
        }
    }
    fs::create_directories(folder, ec);
    if (ec) {
        // The user is to move the file or mend the link that is in the way, so it is the one named.
        const InTheWay obstacle = in_the_way(folder);
        if (obstacle.at == folder)
            error = data_folder_problem(folder, obstacle.what);
        else if (!obstacle.at.empty())
            error = data_folder_problem(folder, "cannot be made: " + obstacle.at.string() + " " + obstacle.what);
        else
            error = data_folder_problem(folder, "cannot be made (" + ec.message() + ")");
        return {};
    }
    if (!fs::is_directory(folder, ec)) {
        error = data_folder_problem(folder, "is not a folder");
        return {};
    }
    if (std::string reason; !folder_takes_files(folder, reason)) {
        error = data_folder_problem(folder, "cannot be written to (" + reason + ")");
        return {};
    }
    return folder;
}

void set_config_path(const fs::path& path) {
    std::lock_guard lock(g_config_path_mutex);
    g_config_path = path;
    // What helper programs (dialogs, the folder opener) write goes there, not to the terminal.
    platform::set_child_output_log(path.empty() ? fs::path() : path / child_programs_log_name);
}

fs::path get_config_path() {
    std::lock_guard lock(g_config_path_mutex);
    return g_config_path;
}

fs::path get_asset_base_path() { return {}; }

fs::path get_assets_path(std::string_view name) {
    fs::path p = get_asset_base_path() / "assets";
    if (!name.empty()) p /= fs::path(std::string(name));
    return p;
}

void open_file_dialog(const FileDialogCallback& callback, const std::string& title,
                      const std::vector<platform::FileFilter>& filters, const fs::path& default_path) {
    if (!callback) throw std::bad_function_call();
    const platform::DialogResult r = platform::file_dialogs().open_file(title, filters, default_path);
    if (dialog_succeeded(r) && !r.paths.empty()) {
        callback(true, r.paths.front());
    } else {
        callback(false, fs::path{});
    }
}

void open_file_dialog_multiple(const MultipleFileDialogCallback& callback, const std::string& title,
                               const std::vector<platform::FileFilter>& filters, const fs::path& default_path) {
    if (!callback) throw std::bad_function_call();
    const platform::DialogResult r = platform::file_dialogs().open_files(title, filters, default_path);
    if (dialog_succeeded(r)) {
        callback(true, r.paths);
    } else {
        callback(false, {});
    }
}

void pick_folder_dialog(const FileDialogCallback& callback, const fs::path& default_path) {
    if (!callback) throw std::bad_function_call();
    const platform::DialogResult r = platform::file_dialogs().pick_folder(default_path);
    if (dialog_succeeded(r) && !r.paths.empty()) {
        callback(true, r.paths.front());
    } else {
        callback(false, fs::path{});
    }
}

bool open_folder(const fs::path& folder) {
    std::string error;
    if (platform::open_folder_in_file_manager(folder, &error)) return true;
    std::fprintf(stderr, "[WARN] Could not open folder %s: %s\n", folder.string().c_str(), error.c_str());
    return false;
}

}  // namespace tarvo
