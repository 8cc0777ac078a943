#include "tarvo/platform/dialogs.hpp"
#include "tarvo/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace tarvo::platform;
using tarvo::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// A stand-in for zenity: records its arguments one per line, prints `output`, exits with `status`.
fs::path write_fake_zenity(const fs::path& dir, const std::string& output, int status) {
    const fs::path script = dir / "zenity";
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "args.txt").string() << "'\n"
        << "printf '%s' '" << output << "'\n"
        << "exit " << status << "\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

std::vector<std::string> read_lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(ZenityArguments, FiltersMultipleAndFolder) {
    const std::vector<FileFilter> filters{{"Images", {"*.z64", "*.n64"}}, {"All", {"*"}}};
    EXPECT_EQ(zenity_arguments(filters, {}, false, false),
              (std::vector<std::string>{"--file-selection", "--file-filter=Images | *.z64 *.n64", "--file-filter=All | *"}));
    const auto multi = zenity_arguments({}, {}, true, false);
    ASSERT_EQ(multi.size(), 3u);
    EXPECT_EQ(multi[1], "--multiple");
    EXPECT_EQ(multi[2], "--separator=\x1f");
    EXPECT_EQ(zenity_arguments({}, {}, true, false, "Choose mods to install")[1], "--title=Choose mods to install");
    const TempFolder dir{"tarvo-dialogs"};
    EXPECT_EQ(zenity_arguments({}, dir.path(), false, true),
              (std::vector<std::string>{"--file-selection", "--directory", "--filename=" + dir.path().string() + "/"}));
}

TEST(ZenityOutput, SplitsAndStripsTrailingNewline) {
    EXPECT_EQ(parse_zenity_output("/a/b c.z64\n", false), (std::vector<fs::path>{"/a/b c.z64"}));
    EXPECT_EQ(parse_zenity_output("/a|b\n", false), (std::vector<fs::path>{"/a|b"}));
    EXPECT_EQ(parse_zenity_output("/x\x1f/y z\x1f/w\n", true), (std::vector<fs::path>{"/x", "/y z", "/w"}));
    EXPECT_TRUE(parse_zenity_output("\n", true).empty());
}

TEST(ZenityDialogs, ChoiceCancelAndFailure) {
    const TempFolder dir{"tarvo-dialogs"};
    {
        auto d = make_zenity_file_dialogs(write_fake_zenity(dir.path(), "/games/My Game.z64\n", 0));
        DialogResult r = d->open_file("Choose an image", {{"Images", {"*.z64"}}}, {});
        EXPECT_EQ(r.status, DialogStatus::Ok);
        EXPECT_EQ(r.paths, (std::vector<fs::path>{"/games/My Game.z64"}));
    }
    {
        auto d = make_zenity_file_dialogs(write_fake_zenity(dir.path(), "", 1));
        EXPECT_EQ(d->open_files("Choose files", {}, {}).status, DialogStatus::Cancelled);
    }
    {
        auto d = make_zenity_file_dialogs(write_fake_zenity(dir.path(), "", 5));
        DialogResult r = d->pick_folder({});
        EXPECT_EQ(r.status, DialogStatus::Failed);
        EXPECT_EQ(r.error, "zenity ended with status 5");
    }
}

TEST(ZenityDialogs, ArgumentsReachTheProgramUnchanged) {
    const TempFolder dir{"tarvo-dialogs"};
    const fs::path marker = dir.path() / "pwned";
    // Shell syntax inside a file name must arrive as plain text, never run.
    const std::string hostile = "x'; touch " + marker.string() + "; echo '$(touch " + marker.string() + ")";
    auto d = make_zenity_file_dialogs(write_fake_zenity(dir.path(), "/a\n", 0));
    d->open_file("Choose " + hostile, {{hostile, {"*.z64"}}}, {});
    EXPECT_FALSE(fs::exists(marker));
    const auto lines = read_lines(dir.path() / "args.txt");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "--title=Choose " + hostile);
    EXPECT_EQ(lines[2], "--file-filter=" + hostile + " | *.z64");
}

TEST(ZenityDialogs, MissingProgramIsUnavailable) {
    auto d = make_zenity_file_dialogs(fs::path{});
    DialogResult r = d->open_file("Choose", {}, {});
    EXPECT_EQ(r.status, DialogStatus::Unavailable);
    EXPECT_NE(r.error.find("no dialog available"), std::string::npos);

    auto gone = make_zenity_file_dialogs(fs::path("/nonexistent/zenity"));
    EXPECT_EQ(gone->open_files("Choose", {}, {}).status, DialogStatus::Unavailable);
}

TEST(RunProgram, CapturesOutputAndStatus) {
    ProcessResult r = run_program("/bin/sh", {"-c", "printf hello; exit 3"}, true);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.standard_output, "hello");
    EXPECT_FALSE(run_program("/nonexistent/program", {}, false).started);
}

TEST(FindProgram, SearchesPathOnly) {
    EXPECT_FALSE(find_program_in_path("sh").empty());
    EXPECT_TRUE(find_program_in_path("/bin/sh").empty());
    EXPECT_TRUE(find_program_in_path("no-such-program-here").empty());
}

TEST(FindProgram, SkipsEmptyAndRelativePathEntries) {
    const TempFolder dir{"tarvo-dialogs"};
    const fs::path tool = dir.path() / "tarvo-fake-tool";
    std::ofstream(tool) << "#!/bin/sh\n";
    fs::permissions(tool, fs::perms::owner_all);
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path());
    EnvGuard path("PATH");
    for (const char* entries : {"", ":", ".", "./", "::/nonexistent", "tarvo-dialogs-none:."}) {
        ::setenv("PATH", entries, 1);
        EXPECT_TRUE(find_program_in_path("tarvo-fake-tool").empty()) << '"' << entries << '"';
    }
    ::setenv("PATH", ("/nonexistent::" + dir.path().string()).c_str(), 1);
    EXPECT_EQ(find_program_in_path("tarvo-fake-tool"), tool);
    fs::current_path(old_cwd);
}

TEST(LocalAppData, XdgThenHome) {
    EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    ::setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(local_app_data_folder(), fs::path("/data/xdg"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(local_app_data_folder(), fs::path("/home/someone/.local/share"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(local_app_data_folder(), fs::path("/home/someone/.local/share"));
}

TEST(OpenFolder, ReportsMissingOpener) {
    EnvGuard path("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    std::string error;
    EXPECT_FALSE(open_folder_in_file_manager("/tmp", &error));
    EXPECT_NE(error.find("xdg-open"), std::string::npos);
}

// --- The dialog's size ------------------------------------------------------------------------

// A dialog fits the usable part of the screen, with room left for its frame and for the
// program's window beside it; on a large screen it keeps a dialog's size.
TEST(DialogSize, FitsTheScreen) {
    struct Case {
        int screen_w, screen_h, w, h;
    };
    const Case cases[] = {
        {1280, 720, 960, 540},     // the size whose dialog (1096x822) covered the screen
        {1920, 1080, 1024, 768},   // a large screen: no larger than this
        {3840, 2160, 1024, 768},
        {800, 600, 600, 450},
        {1024, 768 - 40, 768, 546},  // a panel takes 40 lines
    };
    for (const Case& c : cases) {
        const DialogSize s = dialog_size_for_screen(c.screen_w, c.screen_h);
        EXPECT_EQ(s.width, c.w) << c.screen_w << "x" << c.screen_h;
        EXPECT_EQ(s.height, c.h) << c.screen_w << "x" << c.screen_h;
        EXPECT_LE(s.width + 64, c.screen_w) << "no room for its frame";
        EXPECT_LE(s.height + 64, c.screen_h) << "no room for its frame";
    }
}

// The size reaches zenity as its own arguments once the screen is known; before, zenity picks.
TEST(DialogSize, ReachesZenityForEachKindOfDialog) {
    const TempFolder dir{"tarvo-dialogs"};
    auto d = make_zenity_file_dialogs(write_fake_zenity(dir.path(), "/a\n", 0));
    auto size_arguments = [&] {
        std::vector<std::string> out;
        for (const std::string& a : read_lines(dir.path() / "args.txt"))
            if (a.rfind("--width", 0) == 0 || a.rfind("--height", 0) == 0) out.push_back(a);
        return out;
    };
    d->open_file("Choose", {}, {});
    EXPECT_EQ(size_arguments(), std::vector<std::string>{}) << "no screen known yet";
    set_dialog_screen_area(1280, 720);
    const std::vector<std::string> fitting{"--width=960", "--height=540"};
    d->open_file("Choose", {}, {});
    EXPECT_EQ(size_arguments(), fitting) << "open_file";
    d->open_files("Choose", {}, {});
    EXPECT_EQ(size_arguments(), fitting) << "open_files";
    d->pick_folder({});
    EXPECT_EQ(size_arguments(), fitting) << "pick_folder";
    set_dialog_screen_area(0, 0);
}

// --- What helper programs write ----------------------------------------------------------------

// Standard error of this process, caught in a file while it lives.
class CaughtStandardError {
public:
    explicit CaughtStandardError(const fs::path& file) : saved_(::dup(2)) {
        std::fflush(stderr);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CaughtStandardError() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }

private:
    int saved_;
};

// The log of helper programs' output for as long as it lives.
class ChildLog {
public:
    explicit ChildLog(fs::path path) : path_(std::move(path)) { set_child_output_log(path_); }
    ~ChildLog() { set_child_output_log({}); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A helper program's noise (its standard error, and its standard output where that is not its
// answer) goes to the log, after a line naming it, and not to the terminal; a failure is told in
// one line that names the program and the log.
TEST(ChildOutput, GoesToTheLogAndAFailureNamesIt) {
    const TempFolder dir{"tarvo-dialogs"};
    const fs::path noise = dir.path() / "noise.sh";
    // Writes noise on both streams; the answer (for a dialog) is its last line on standard output.
    std::ofstream(noise) << "#!/bin/sh\n"
                            "echo 'dbus-launch: warning one' >&2\n"
                            "echo '(zenity:1): dconf-WARNING **: failed to commit changes' >&2\n"
                            "echo 'output that is no answer'\n"
                            "exit \"$1\"\n";
    fs::permissions(noise, fs::perms::owner_all);
    struct Case {
        const char* name;
        bool capture;  // its standard output is read (its answer)
        int status;
    };
    const Case cases[] = {{"quiet success", false, 0}, {"answer read", true, 0}, {"failure", false, 3}};
    for (const Case& c : cases) {
        const ChildLog log(dir.path() / "child-programs.log");
        fs::remove(log.path());
        const fs::path terminal = dir.path() / "terminal.txt";
        ProcessResult r;
        {
            const CaughtStandardError caught(terminal);
            r = run_program(noise, {std::to_string(c.status)}, c.capture);
        }
        EXPECT_EQ(r.exit_status, c.status) << c.name;
        EXPECT_EQ(read_all(terminal), "") << c.name << ": the terminal got the program's noise";
        const std::string logged = read_all(log.path());
        EXPECT_NE(logged.find("dbus-launch: warning one\n"), std::string::npos) << c.name << ": " << logged;
        EXPECT_NE(logged.find("dconf-WARNING"), std::string::npos) << c.name << ": " << logged;
        // Named before what it wrote.
        const std::size_t named = logged.find(noise.string() + " " + std::to_string(c.status) + "\n");
        EXPECT_NE(named, std::string::npos) << c.name << ": " << logged;
        EXPECT_LT(named, logged.find("dbus-launch")) << c.name;
        EXPECT_EQ(logged.find("output that is no answer") != std::string::npos, !c.capture) << c.name << ": " << logged;
        if (c.capture) {
            EXPECT_EQ(r.standard_output, "output that is no answer\n") << c.name;
        }
    }
}

// Each run adds to the log; a log grown past its limit is begun afresh.
TEST(ChildOutput, TheLogIsAddedToAndKeptSmall) {
    const TempFolder dir{"tarvo-dialogs"};
    const ChildLog log(dir.path() / "child-programs.log");
    std::ofstream(log.path()) << "earlier run\n";
    run_program("/bin/sh", {"-c", "echo second >&2"}, false);
    EXPECT_EQ(read_all(log.path()).rfind("earlier run\n", 0), 0u) << read_all(log.path());
    EXPECT_NE(read_all(log.path()).find("second\n"), std::string::npos);
    fs::resize_file(log.path(), child_output_log_limit + 1);
    run_program("/bin/sh", {"-c", "echo third >&2"}, false);
    EXPECT_LT(fs::file_size(log.path()), 1000u);
    EXPECT_NE(read_all(log.path()).find("third\n"), std::string::npos);
}

// What a helper program starts and leaves writing (as xdg-open leaves the file manager it starts)
// is bounded in the log however long it writes: the log never passes its limit, and keeps the
// latest lines.
TEST(ChildOutput, AWriterThatOutlivesItsProgramIsBounded) {
    const TempFolder dir{"tarvo-dialogs"};
    const ChildLog log(dir.path() / "child-programs.log");
    const fs::path done = dir.path() / "done";
    ASSERT_EQ(::mkfifo(done.c_str(), 0600), 0);
    // Opened for writing too, so that it never reads as hung up.
    const int done_fd = ::open(done.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(done_fd, 0);
    // The program ends at once; what it started writes three times the log's limit in lines of
    // 1 KiB, then a last line, then says it is done.
    const std::uintmax_t lines = 3 * child_output_log_limit / 1024;
    const std::string script = "( i=0; while [ $i -lt " + std::to_string(lines) +
                               " ]; do printf '%1023d\\n' $i >&2; i=$((i+1)); done; echo 'the last line' >&2; echo done > '" +
                               done.string() + "' ) & exit 0";
    const ProcessResult r = run_program("/bin/sh", {"-c", script}, false);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exit_status, 0);
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (said.find("done\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ASSERT_GT(left.count(), 0) << "the writer left behind did not finish";
        pollfd p{done_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[16];
        const ssize_t n = ::read(done_fd, buf, sizeof buf);
        if (n > 0) said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(done_fd);
    EXPECT_LE(fs::file_size(log.path()), child_output_log_limit) << "the writer left behind grew the log past its limit";
    // Once a later program has ended, all that was written before is in the log.
    run_program("/bin/true", {}, false);
    EXPECT_LE(fs::file_size(log.path()), child_output_log_limit);
    const std::string logged = read_all(log.path());
    EXPECT_NE(logged.find("the last line\n"), std::string::npos) << "the latest line is not kept";
}

// A log that cannot be written is said once; the programs' output then reaches the terminal.
TEST(ChildOutput, ALogThatCannotBeOpenedIsSaidOnce) {
    const TempFolder dir{"tarvo-dialogs"};
    const ChildLog log(dir.path() / "no-such-folder" / "child-programs.log");
    const fs::path terminal = dir.path() / "terminal.txt";
    {
        const CaughtStandardError caught(terminal);
        run_program("/bin/sh", {"-c", "echo first >&2"}, false);
        run_program("/bin/sh", {"-c", "echo second >&2"}, false);
    }
    const std::string said = read_all(terminal);
    const std::string warning = "[WARN] The log of helper programs' output, " + log.path().string() + ", cannot be opened";
    EXPECT_EQ(said.find(warning), said.rfind(warning)) << said;
    EXPECT_NE(said.find(warning), std::string::npos) << said;
    EXPECT_NE(said.find("first\n"), std::string::npos) << said;
    EXPECT_NE(said.find("second\n"), std::string::npos) << said;
}

// The dialog's and the folder opener's failures name the program and the log; the dialog's
// answer is still read from its standard output, its noise kept out of it.
TEST(ChildOutput, DialogAndFolderOpenerFailuresNameTheLog) {
    const TempFolder dir{"tarvo-dialogs"};
    const ChildLog log(dir.path() / "child-programs.log");
    const fs::path zenity = dir.path() / "zenity";
    std::ofstream(zenity) << "#!/bin/sh\necho 'Gtk-WARNING: cannot open display' >&2\necho /chosen/file\nexit \"$STATUS\"\n";
    fs::permissions(zenity, fs::perms::owner_all);
    const fs::path opener = dir.path() / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n";
    fs::permissions(opener, fs::perms::owner_all);
    EnvGuard path("PATH"), status("STATUS");
    ::setenv("PATH", dir.path().c_str(), 1);
    const fs::path terminal = dir.path() / "terminal.txt";
    DialogResult chosen, failed;
    std::string folder_error;
    {
        const CaughtStandardError caught(terminal);
        ::setenv("STATUS", "0", 1);
        chosen = make_zenity_file_dialogs(zenity)->open_file("Choose", {}, {});
        ::setenv("STATUS", "2", 1);
        failed = make_zenity_file_dialogs(zenity)->open_file("Choose", {}, {});
        EXPECT_FALSE(open_folder_in_file_manager(dir.path(), &folder_error));
    }
    EXPECT_EQ(read_all(terminal), "");
    EXPECT_EQ(chosen.status, DialogStatus::Ok);
    EXPECT_EQ(chosen.paths, (std::vector<fs::path>{"/chosen/file"}));
    EXPECT_EQ(failed.status, DialogStatus::Failed);
    EXPECT_EQ(failed.error, "zenity ended with status 2 (its output is in " + log.path().string() + ")");
    EXPECT_EQ(folder_error, "xdg-open ended with status 3 (its output is in " + log.path().string() + ")");
    const std::string logged = read_all(log.path());
    EXPECT_NE(logged.find("Gtk-WARNING"), std::string::npos) << logged;
    EXPECT_NE(logged.find("xdg-open: no method available"), std::string::npos) << logged;
}
