#pragma once
// The standard error of a forked test child (fork_tied, a case run apart) kept in a file of the
// test's own temporary folder, for the parent's failure message: what a failing child says (a
// sanitizer's report, std::terminate's message, the program's own errors) would otherwise be
// lost or mixed into the suite's output, and gtest's CaptureStderr leaves its file in /tmp when
// the child ends with _Exit (the capture's end removes it, and _Exit skips that).
//
//   const tarvo::testing::ChildStderr err{folder.path()};  // before the fork
//   const pid_t pid = tarvo::testing::fork_tied();
//   if (pid == 0) {
//       err.redirect();
//       ...
//       std::_Exit(ok ? 0 : 1);
//   }
//   ...
//   EXPECT_TRUE(tarvo::testing::exited_with(status, 0))
//       << "the child " << tarvo::testing::wait_status_text(status) << err.says();

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarvo::testing {

// Whether a child's wait status is an exit with `code` (not a signal).
inline bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// How a child ended, from its wait status: "exited with status 3", "ended by signal 6 (Aborted)".
inline std::string wait_status_text(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* name = ::strsignal(WTERMSIG(status));
        return "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + (name != nullptr ? name : "unknown") + ")";
    }
    return "wait status " + std::to_string(status);
}

class ChildStderr {
public:
    // At most this much of what a child wrote goes into a message: the end of it, where a
    // report's cause and a program's last words stand.
    static constexpr std::size_t shown_bytes = 64 * 1024;

    // Makes the file "child-stderr-XXXXXX" in `folder` (the test's own temporary folder; the file
    // goes with it). Made before the fork: the child writes to it through the descriptor it
    // inherits, so a child that changes the folder's permissions or mounts over it still can.
    explicit ChildStderr(const std::filesystem::path& folder) {
        std::string pattern = (folder / "child-stderr-XXXXXX").string();
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) {
            const int error = errno;
            throw std::runtime_error("cannot make a file for a child's standard error in " + folder.string() + ": " +
                                     std::strerror(error));
        }
        path_ = pattern;
    }
    ~ChildStderr() { ::close(fd_); }
    ChildStderr(const ChildStderr&) = delete;
    ChildStderr& operator=(const ChildStderr&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // In the child, before anything it does: its standard error goes to the file. A child that
    // cannot do so ends at once with status 125.
    void redirect() const noexcept {
        if (::dup2(fd_, STDERR_FILENO) < 0) ::_exit(125);
    }

    // In the parent: what the child has written so far (all of it once it ended), its last
    // shown_bytes when it wrote more, said so in front.
    std::string text() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return "(its file cannot be read: " + std::string(std::strerror(errno)) + ")";
        const auto size = static_cast<std::size_t>(st.st_size);
        const std::size_t from = size > shown_bytes ? size - shown_bytes : 0;
        std::string out(size - from, '\0');
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return "(its file cannot be read: " + std::string(std::strerror(errno)) + ")";
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
        if (from > 0) out = "(its first " + std::to_string(from) + " bytes left out)\n" + out;
        return out;
    }

    // For a failure message: what the child wrote on its standard error, on lines of their own.
    std::string says() const {
        const std::string written = text();
        if (written.empty()) return "\nThe child wrote nothing on its standard error.";
        return "\nThe child's standard error:\n" + written + (written.back() == '\n' ? "" : "\n");
    }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace tarvo::testing
