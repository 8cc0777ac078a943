#include "tarvo/platform/dialogs.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvo::platform {
namespace {

// zenity joins the paths of a multiple selection with this separator. A unit separator
// cannot be typed into a file name by ordinary means, unlike zenity's default "|".
constexpr char multiple_separator = '\x1f';

std::vector<char*> make_argv(std::vector<std::string>& storage) {
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Waits for a child, retrying on interruption. Returns the exit status, or -1 when it did not
// exit normally.
int wait_child(pid_t pid, std::string* error) {
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno == EINTR) continue;
        if (error) *error = std::string("waitpid failed: ") + std::strerror(errno);
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (error && WIFSIGNALED(status)) *error = "ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
}

class ZenityDialogs final : public FileDialogs {
public:
    explicit ZenityDialogs(std::filesystem::path program) : program_(std::move(program)) {}

    DialogResult open_file(const std::string& title, const std::vector<FileFilter>& filters,
                           const std::filesystem::path& default_path) override {
        return run(zenity_arguments(filters, default_path, false, false, title), false);
    }
    DialogResult open_files(const std::string& title, const std::vector<FileFilter>& filters,
                            const std::filesystem::path& default_path) override {
        return run(zenity_arguments(filters, default_path, true, false, title), true);
    }
    DialogResult pick_folder(const std::filesystem::path& default_path) override {
        return run(zenity_arguments({}, default_path, false, true), false);
    }

private:
    DialogResult run(const std::vector<std::string>& args, bool multiple) {
        return run_zenity_dialog(program_, args, multiple);
    }

    std::filesystem::path program_;
};

std::mutex g_dialogs_mutex;
std::unique_ptr<FileDialogs> g_dialogs;

}  // namespace

std::vector<std::string> zenity_arguments(const std::vector<FileFilter>& filters, const std::filesystem::path& default_path,
                                          bool multiple, bool directory, const std::string& title) {
    std::vector<std::string> args{"--file-selection"};
    if (!title.empty()) args.push_back("--title=" + title);
    if (directory) args.emplace_back("--directory");
    if (multiple) {
        args.emplace_back("--multiple");
        args.emplace_back(std::string("--separator=") + multiple_separator);
    }
    if (!default_path.empty()) {
        std::string p = default_path.string();
        // zenity opens inside a folder only when its name ends in a slash.
        std::error_code ec;
        if (std::filesystem::is_directory(default_path, ec) && p.back() != '/') p.push_back('/');
        args.push_back("--filename=" + p);
    }
    for (const FileFilter& f : filters) {
        std::string arg = "--file-filter=" + f.name + " |";
        for (const std::string& pattern : f.patterns) arg += " " + pattern;
        args.push_back(std::move(arg));
    }
    return args;
}

std::vector<std::filesystem::path> parse_zenity_output(const std::string& output, bool multiple) {
    std::string text = output;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::filesystem::path> paths;
    if (text.empty()) return paths;
    if (!multiple) {
        paths.emplace_back(text);
        return paths;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = text.find(multiple_separator, start);
        const std::string part = text.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (!part.empty()) paths.emplace_back(part);
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    return paths;
}

DialogResult run_zenity_dialog(const std::filesystem::path& program, const std::vector<std::string>& args,
                               bool multiple) {
    DialogResult result;
    if (program.empty()) {
        result.status = DialogStatus::Unavailable;
        result.error = "no dialog available: the \"zenity\" program was not found in PATH";
        return result;
    }
    ProcessResult p = run_program(program, args, true);
    if (!p.started) {
        result.status = DialogStatus::Unavailable;
        result.error = "no dialog available: " + p.error;
        return result;
    }
    if (p.exit_status == 0) {
        result.paths = parse_zenity_output(p.standard_output, multiple);
        if (result.paths.empty()) {
            result.status = DialogStatus::Failed;
            result.error = "zenity reported a choice but printed no path";
        } else {
            result.status = DialogStatus::Ok;
        }
    } else if (p.exit_status == 1) {
        result.status = DialogStatus::Cancelled;
    } else {
        result.status = DialogStatus::Failed;
        result.error = p.exit_status < 0 ? "zenity " + p.error : "zenity ended with status " + std::to_string(p.exit_status);
    }
    return result;
}

std::unique_ptr<FileDialogs> make_zenity_file_dialogs(std::optional<std::filesystem::path> program) {
    return std::make_unique<ZenityDialogs>(program ? *program : find_program_in_path("zenity"));
}

FileDialogs& file_dialogs() {
    std::lock_guard lock(g_dialogs_mutex);
    if (!g_dialogs) g_dialogs = make_zenity_file_dialogs();
    return *g_dialogs;
}

void set_file_dialogs(std::unique_ptr<FileDialogs> dialogs) {
    std::lock_guard lock(g_dialogs_mutex);
    g_dialogs = std::move(dialogs);
}

std::filesystem::path find_program_in_path(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path_env = std::getenv("PATH");
    const std::string path_list = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = path_list.find(':', start);
        const std::string dir = path_list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Only absolute folders: an empty or relative entry would run whatever program of that
        // name lies in the folder the program was started from.
        if (!dir.empty() && dir.front() == '/') {
            const std::filesystem::path candidate = std::filesystem::path(dir) / name;
            struct stat st{};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

ProcessResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args, bool capture_output) {
    ProcessResult result;
    std::vector<std::string> storage;
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv = make_argv(storage);

    int pipe_fds[2] = {-1, -1};
    if (capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        result.error = std::string("could not create a pipe: ") + std::strerror(errno);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (capture_output) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, storage[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (capture_output) ::close(pipe_fds[1]);
    if (rc != 0) {
        if (capture_output) ::close(pipe_fds[0]);
        result.error = "could not start " + storage[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;

    if (capture_output) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(pipe_fds[0], buf, sizeof(buf));
            if (n > 0) {
                result.standard_output.append(buf, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        ::close(pipe_fds[0]);
    }
    result.exit_status = wait_child(pid, &result.error);
    return result;
}

StartedProgram start_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
    StartedProgram result;
    std::vector<std::string> storage;
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv = make_argv(storage);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, storage[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = "could not start " + storage[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    result.pid = pid;
    return result;
}

bool program_ended(const StartedProgram& program, int* exit_status) {
    if (!program.started) return true;
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(program.pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // Reaped now, or no longer a child of ours (reaped elsewhere): either way it is gone.
    if (exit_status) *exit_status = r == program.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

void stop_program(const StartedProgram& program) {
    if (!program.started) return;
    if (program_ended(program, nullptr)) return;
    ::kill(program.pid, SIGTERM);
    wait_child(program.pid, nullptr);
}

bool open_folder_in_file_manager(const std::filesystem::path& folder, std::string* error) {
    const std::filesystem::path opener = find_program_in_path("xdg-open");
    if (opener.empty()) {
        if (error) *error = "could not start xdg-open: it was not found in PATH";
        return false;
    }
    const ProcessResult r = run_program(opener, {folder.string()}, false);
    if (!r.started) {
        if (error) *error = r.error;
        return false;
    }
    if (r.exit_status != 0) {
        if (error) *error = r.exit_status < 0 ? "xdg-open " + r.error : "xdg-open ended with status " + std::to_string(r.exit_status);
        return false;
    }
    return true;
}

std::filesystem::path local_app_data_folder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
        home = h;
    } else {
        struct passwd pw{};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) home = found->pw_dir;
    }
    if (home.empty()) return {};
    return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace tarvo::platform
