#include "tarvo/platform/dialogs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace tarvo::platform;
namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tarvo-dialogs-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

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
    TempDir dir;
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
    TempDir dir;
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
    TempDir dir;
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
    TempDir dir;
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
