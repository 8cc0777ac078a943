/*
 * Checks where the program keeps its data, how asset and config paths are formed, and how file
 * dialog results reach their callbacks. The code under test depends on process-wide state: the
 * working directory, environment variables, the installed dialogs and the error callback. Small
 * guard objects change the first three for one scope and act again when destroyed, so they are
 * declared after the `TempDir` they point into and go before it. `ScriptedDialogs` stands in for
 * the user, and leaves the title and filters it was given in static members for the test to read.
 */
#include "tarvo/folders.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <optional>

#include "ostrel/error.hpp"
#include "temp_dir.hpp"

using namespace tarvo;
using tarvo::testing::TempDir;
using tarvo::testing::write_text;
namespace fs = std::filesystem;

namespace {

// Moves the whole process to `p` for one scope. The old directory is read in the initializer list,
// before the body changes it.
class WorkingDir {
public:
    explicit WorkingDir(const fs::path& p) : old_(fs::current_path()) { fs::current_path(p); }
    ~WorkingDir() { fs::current_path(old_); }

private:
    fs::path old_;
};

// Sets a variable for one scope, or removes it when `value` is nullptr. `setenv` copies the text,
// so a caller may pass the `c_str()` of a temporary path.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copied into a string before the change, because the pointer from `getenv` may not stay
        // valid after `setenv` or `unsetenv`.
        if (const char* v = std::getenv(name)) old_ = v;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        // A variable that was unset is removed again rather than left empty; the optional tells
        // the two apart.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard. The tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Dialogs that answer from a script instead of asking anyone.
class ScriptedDialogs final : public platform::FileDialogs {
public:
    explicit ScriptedDialogs(platform::DialogResult answer) : answer_(std::move(answer)) {}
    platform::DialogResult open_file(const std::string& title, const std::vector<platform::FileFilter>& f,
                                     const fs::path&) override {
        last_title = title;
        last_filters = f;
        return answer_;
    }
    platform::DialogResult open_files(const std::string& title, const std::vector<platform::FileFilter>& f,
                                      const fs::path&) override {
        last_title = title;
        last_filters = f;
        return answer_;
    }
    // Records nothing: `last_title` and `last_filters` still hold what an earlier file dialog left
    // there.
    platform::DialogResult pick_folder(const fs::path&) override { return answer_; }
    // Static because the object itself is handed over in a `unique_ptr` and the test keeps no
    // pointer to it. The values are not reset between tests, so they mean something only after the
    // test's own call.
    static inline std::string last_title;
    static inline std::vector<platform::FileFilter> last_filters;

private:
    platform::DialogResult answer_;
};

// Installs scripted dialogs for one scope. Unlike the guards above it remembers no predecessor and
// passes nullptr at the end, so an inner one would not give an outer one back.
class InjectedDialogs {
public:
    explicit InjectedDialogs(platform::DialogResult answer) {
        platform::set_file_dialogs(std::make_unique<ScriptedDialogs>(std::move(answer)));
    }
    ~InjectedDialogs() { platform::set_file_dialogs(nullptr); }
};

// A global, because `record_error` is passed as a plain function and cannot capture a local. A
// test clears it before use.
std::vector<std::string> g_reported;
void record_error(std::string_view text) { g_reported.emplace_back(text); }

}  // namespace

TEST(ProgramDataFolder, PortableFileOrFolderSelectsTheWorkingDirectory) {
    TempDir dir;
    WorkingDir wd(dir.path());
    EnvVar xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
    fs::create_directories(dir / "xdg" / "PondPanicTarvoed");

    EXPECT_EQ(get_program_data_folder("PondPanicTarvoed"), dir / "xdg" / "PondPanicTarvoed");
    // The marker's presence counts, not its content: an empty file is enough.
    write_text(dir / "portable.txt", "");
    // Compared with `current_path()` and not with `dir`, since the system may spell the same
    // folder differently if a link leads to it.
    EXPECT_EQ(get_program_data_folder("PondPanicTarvoed"), fs::current_path());
    fs::remove(dir / "portable.txt");
    fs::create_directory(dir / "portable.txt");
    EXPECT_EQ(get_program_data_folder("PondPanicTarvoed"), fs::current_path());
}

TEST(ProgramDataFolder, HomeFallbackAndDanglingLink) {
    TempDir dir;
    WorkingDir wd(dir.path());
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    EnvVar home("HOME", "/home/drake");
    // The test does not make this folder: the function only works out the path.
    EXPECT_EQ(get_program_data_folder("PondPanicTarvoed"), fs::path("/home/drake/.local/share/PondPanicTarvoed"));
    // A link to nothing is no portable marker.
    fs::create_symlink(dir / "nowhere", dir / "portable.txt");
    EXPECT_EQ(get_program_data_folder("PondPanicTarvoed"), fs::path("/home/drake/.local/share/PondPanicTarvoed"));
}

// A link on the way to the data folder is what it leads to: one to a folder is used as that
// folder, one to nothing, to a loop or to a file is named in the error with what it leads to.
struct LinkCase {
    const char* name;
    // Makes the links in `dir` and gives the XDG_DATA_HOME they are met under.
    std::function<fs::path(const fs::path& dir)> set_up;
    // One of `made` and `error` must be set: the loop takes a null `made` as an expected failure
    // and then builds a string from `error`.
    const char* made;   // the folder made, below `dir`, or nullptr
    const char* error;  // the whole error, "@" standing for `dir`, or nullptr
};

TEST(ProgramDataFolder, LinksOnTheWayAreTakenForWhatTheyLeadTo) {
    const LinkCase cases[] = {
        {"a link to a folder",
         [](const fs::path& dir) {
             fs::create_directories(dir / "disk");
             // With this link `share/PondPanicTarvoed` comes to lie at `disk/PondPanicTarvoed`,
             // which is where the loop looks for it.
             fs::create_directory_symlink(dir / "disk", dir / "share");
             return dir / "share";
         },
         "disk/PondPanicTarvoed", nullptr},
        {"a link to a folder above the data home, folders below it missing",
         [](const fs::path& dir) {
             fs::create_directories(dir / "disk");
             // A relative target counts from the folder that holds the link, so `mnt/user/share`
             // means `disk/user/share`, and both missing levels have to be made there.
             fs::create_directory_symlink("disk", dir / "mnt");
             return dir / "mnt" / "user" / "share";
         },
         "disk/user/share/PondPanicTarvoed", nullptr},
        {"the data folder a link to a folder",
         [](const fs::path& dir) {
             fs::create_directories(dir / "share");
             fs::create_directories(dir / "saves");
             // Here the last part of the path is itself the link, so the data folder is `saves`
             // and no further name is added below it.
             fs::create_directory_symlink(dir / "saves", dir / "share" / "PondPanicTarvoed");
             return dir / "share";
         },
         "saves", nullptr},
        {"a link to nothing",
         [](const fs::path& dir) {
             fs::create_directory_symlink(dir / "unplugged" / "share", dir / "share");
             return dir / "share";
         },
         nullptr,
         "The program's data folder @/share/PondPanicTarvoed cannot be made: @/share is a link to @/unplugged/share, "
         "which does not exist. The settings, saves and mods are kept there, so the program cannot run without it."},
        // "share/.." is "disk", where share leads: the path is named as the system follows it.
        {"the data folder a relative link, in a linked folder, to a link to nothing",
         [](const fs::path& dir) {
             fs::create_directories(dir / "disk" / "share");
             fs::create_directory_symlink(dir / "disk" / "share", dir / "share");
             fs::create_directory_symlink("gone", dir / "disk" / "old-saves");
             // Made through `share`, so the link really lies in `disk/share`. From there
             // `../old-saves` is `disk/old-saves`, which leads on to `disk/gone`. Shortening
             // `@/share/../gone` as text would give `@/gone`, a different place.
             fs::create_directory_symlink("../old-saves", dir / "share" / "PondPanicTarvoed");
             return dir / "share";
         },
         nullptr,
         "The program's data folder @/share/PondPanicTarvoed is a link to @/share/../gone, which does not exist. "
         "The settings, saves and mods are kept there, so the program cannot run without it."},
        {"a link to a path through a file",
         [](const fs::path& dir) {
             write_text(dir / "notes", "a file, not a folder");
             // Nothing can exist below a file, so this is reported in the same words as a link to
             // nothing.
             fs::create_directory_symlink(dir / "notes" / "share", dir / "share");
             return dir / "share";
         },
         nullptr,
         "The program's data folder @/share/PondPanicTarvoed cannot be made: @/share is a link to @/notes/share, "
         "which does not exist. The settings, saves and mods are kept there, so the program cannot run without it."},
        {"a loop of links",
         [](const fs::path& dir) {
             // The two links lead to each other. The message names `here`, the link met on the
             // path, and not the `share` below it.
             fs::create_directory_symlink(dir / "there", dir / "here");
             fs::create_directory_symlink(dir / "here", dir / "there");
             return dir / "here" / "share";
         },
         nullptr,
         "The program's data folder @/here/share/PondPanicTarvoed cannot be made: @/here is a link in a loop of links, "
         "which leads to no folder. The settings, saves and mods are kept there, so the program cannot run without "
         "it."},
        {"a link to a file",
         [](const fs::path& dir) {
             write_text(dir / "notes", "a file, not a folder");
             fs::create_symlink(dir / "notes", dir / "share");
             return dir / "share";
         },
         nullptr,
         "The program's data folder @/share/PondPanicTarvoed cannot be made: @/share is a file, not a folder. The "
         "settings, saves and mods are kept there, so the program cannot run without it."},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WorkingDir wd(dir.path());
        // The links must exist before the variable is set, since `set_up` also gives its value.
        const fs::path data_home = c.set_up(dir.path());
        EnvVar xdg("XDG_DATA_HOME", data_home.c_str());
        std::string error;
        const fs::path folder = prepare_program_data_folder("PondPanicTarvoed", error);
        if (c.made) {
            EXPECT_EQ(error, "");
            // The path comes back as it was asked for, through the links, not resolved to where
            // they lead.
            EXPECT_EQ(folder, data_home / "PondPanicTarvoed");
            // `symlink_status` does not follow a link in the last place, so this holds only for a
            // real folder at the spot the links lead to.
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / c.made))) << dir / c.made << " was not made";
        } else {
            std::string expected = c.error;
            // Puts this run's temporary folder in for each "@", as its path is not known when the
            // table is written.
            for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at + 1))
                expected.replace(at, 1, dir.path().string());
            EXPECT_EQ(folder, fs::path());
            EXPECT_EQ(error, expected);
        }
    }
}

// A link whose target lies in a folder the user may not look into: named with the system's reason.
TEST(ProgramDataFolder, LinkIntoAFolderThatCannotBeLookedInto) {
    if (::getuid() == 0) GTEST_SKIP() << "for root no permission keeps a folder from being looked into";
    TempDir dir;
    WorkingDir wd(dir.path());
    fs::create_directories(dir / "private" / "share");
    fs::create_directory_symlink(dir / "private" / "share", dir / "share");
    // Without search permission on `private`, looking at the link's target fails with "Permission
    // denied" instead of "does not exist". The folders and the link are made first, while that
    // still works.
    fs::permissions(dir / "private", fs::perms::none);
    EnvVar xdg("XDG_DATA_HOME", (dir / "share").c_str());
    std::string error;
    const fs::path folder = prepare_program_data_folder("PondPanicTarvoed", error);
    // Given back before the checks, so the tree can be entered and deleted again however they turn
    // out.
    fs::permissions(dir / "private", fs::perms::owner_all);
    EXPECT_EQ(folder, fs::path());
    EXPECT_EQ(error, "The program's data folder " + (dir / "share" / "PondPanicTarvoed").string() +
                         " cannot be made: " + (dir / "share").string() + " is a link to " +
                         (dir / "private" / "share").string() +
                         ", which cannot be looked at (Permission denied). The settings, saves and mods are kept "
                         "there, so the program cannot run without it.");
}

TEST(AssetPaths, RelativeToTheWorkingDirectory) {
    EXPECT_EQ(get_asset_base_path(), fs::path());
    EXPECT_EQ(get_assets_path("tarvo.rcss"), fs::path("assets/tarvo.rcss"));
    // An empty name must not leave a trailing separator: `assets/` and `assets` compare as
    // different paths.
    EXPECT_EQ(get_assets_path(""), fs::path("assets"));
}

TEST(ConfigPath, StoredAndReturned) {
    // The config path is shared by the whole program, so the old one is put back for other tests.
    const fs::path old = get_config_path();
    set_config_path("/data/PondPanicTarvoed");
    EXPECT_EQ(get_config_path(), fs::path("/data/PondPanicTarvoed"));
    set_config_path(old);
}

TEST(FileDialogs, OneFileChosenWithFilters) {
    InjectedDialogs d({platform::DialogStatus::Ok, {"/roms/game.z64"}, {}});
    // Counted so that a callback that never runs, or runs twice, fails the test. The lambda's own
    // checks would not notice the first.
    int calls = 0;
    open_file_dialog(
        [&](bool ok, const fs::path& p) {
            ++calls;
            EXPECT_TRUE(ok);
            EXPECT_EQ(p, fs::path("/roms/game.z64"));
        },
        "Choose the ROM", {{"Cartridge images", {"*.z64"}}});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ScriptedDialogs::last_title, "Choose the ROM");
    // ASSERT, because the next line indexes the first filter.
    ASSERT_EQ(ScriptedDialogs::last_filters.size(), 1u);
    EXPECT_EQ(ScriptedDialogs::last_filters[0].patterns[0], "*.z64");
}

TEST(FileDialogs, MultipleSelectionKeepsTheDialogsOrder) {
    // The order c, a, b is neither ascending nor descending, so sorting the paths either way would
    // show.
    InjectedDialogs d({platform::DialogStatus::Ok, {"/m/c.ntm", "/m/a.ntm", "/m/b.ntm"}, {}});
    std::vector<fs::path> got;
    bool success = false;
    open_file_dialog_multiple(
        [&](bool ok, const std::vector<fs::path>& paths) {
            success = ok;
            got = paths;
        },
        "Choose mods");
    EXPECT_EQ(ScriptedDialogs::last_title, "Choose mods");
    EXPECT_TRUE(success);
    EXPECT_EQ(got, (std::vector<fs::path>{"/m/c.ntm", "/m/a.ntm", "/m/b.ntm"}));
}

TEST(FileDialogs, CancelAndFailureGiveFalseAndNothing) {
    for (auto status : {platform::DialogStatus::Cancelled, platform::DialogStatus::Failed}) {
        InjectedDialogs d({status, {}, "boom"});
        int calls = 0;
        open_file_dialog_multiple(
            [&](bool ok, const std::vector<fs::path>& paths) {
                ++calls;
                EXPECT_FALSE(ok);
                EXPECT_TRUE(paths.empty());
            },
            "Choose mods");
        pick_folder_dialog([&](bool ok, const fs::path& p) {
            ++calls;
            EXPECT_FALSE(ok);
            EXPECT_TRUE(p.empty());
        });
        // One call from each of the two dialogs: the callback is told of a cancel or failure too,
        // not left waiting.
        EXPECT_EQ(calls, 2);
    }
}

TEST(FileDialogs, NoDialogProgramIsReportedToTheUser) {
    InjectedDialogs d({platform::DialogStatus::Unavailable, {}, "no dialog available: zenity missing"});
    g_reported.clear();
    ostrel::set_error_callback(record_error);
    // Starts as true, so the test passes only if the callback really runs and gives false.
    bool result = true;
    open_file_dialog([&](bool ok, const fs::path&) { result = ok; }, "Choose the ROM");
    // Taken out before the checks, because the ASSERT below may leave the test early.
    ostrel::set_error_callback(nullptr);
    EXPECT_FALSE(result);
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_NE(g_reported[0].find("No file dialog is available"), std::string::npos);
    // The dialog's own explanation must be part of the message, not just the general sentence.
    EXPECT_NE(g_reported[0].find("zenity"), std::string::npos);
}

TEST(FileDialogs, EmptyCallbackThrows) {
    InjectedDialogs d({platform::DialogStatus::Cancelled, {}, {}});
    // nullptr becomes an empty `std::function`, which throws when called. The test requires that
    // exception to reach the caller, even when the dialog was only cancelled.
    EXPECT_THROW(open_file_dialog(nullptr, "Choose the ROM"), std::bad_function_call);
}
