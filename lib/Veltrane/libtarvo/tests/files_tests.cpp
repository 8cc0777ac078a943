#include "tarvo/files.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tarvo/testing/tied_child.hpp"
#include "full_disk.hpp"
#include "temp_dir.hpp"

using namespace tarvo;
using tarvo::testing::read_text;
using tarvo::testing::TempDir;
using tarvo::testing::write_text;
namespace fs = std::filesystem;

namespace {
// While set, flushing a folder fails as a disk that reports an I/O error would.
std::atomic<bool> g_folder_flush_fails{false};

// The names in `folder` that end in ".temp", sorted: what writes left behind.
std::vector<std::string> leftover_temporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".temp") == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

// Takes the place of the C library's fsync for the code under test in this program.
extern "C" int fsync(int fd) {
    struct stat st {};
    if (g_folder_flush_fails.load() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

TEST(BackupFiles, NamesAppendToTheWholeFileName) {
    EXPECT_EQ(backup_file_path("/a/general.json"), fs::path("/a/general.json.bak"));
}

TEST(PlainFileNames, OnlyNamesThatStayInTheirFolder) {
    const struct {
        std::string_view name;
        bool plain;
    } cases[] = {
        {"general.json", true}, {"mdpp", true},      {".hidden", true},   {"a..b", true},
        {"", false},            {".", false},        {"..", false},       {"../x", false},
        {"a/b", false},         {"a\\b", false},     {"/", false},        {std::string_view("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_plain_file_name(c.name), c.plain) << c.name;
}

TEST(BackupFiles, FirstSaveHasNoBackupSecondKeepsOne) {
    TempDir dir;
    const fs::path p = dir / "general.json";
    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"a", 1}}));
    EXPECT_FALSE(fs::exists(backup_file_path(p)));
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
    const std::string first = read_text(p);

    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"a", 2}}));
    EXPECT_EQ(read_text(backup_file_path(p)), first);
    EXPECT_EQ(read_text(p), "{\n    \"a\": 2\n}");
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
}

TEST(BackupFiles, DocumentTextFormat) {
    nlohmann::json doc = {{"zeta", true}, {"alpha", "Grüße"}, {"mid", 1.5}};
    EXPECT_EQ(json_file_text(doc), "{\n    \"alpha\": \"Grüße\",\n    \"mid\": 1.5,\n    \"zeta\": true\n}");
}

TEST(BackupFiles, InvalidUtf8ThrowsBeforeAnyFileIsTouched) {
    TempDir dir;
    const fs::path p = dir / "x.json";
    write_text(p, "{}");
    EXPECT_THROW(save_json_file(p, nlohmann::json{{"a", std::string("\xff\xfe")}}), nlohmann::json::type_error);
    EXPECT_EQ(read_text(p), "{}");
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
    EXPECT_FALSE(fs::exists(backup_file_path(p)));
}

TEST(BackupFiles, DamagedOrMissingMainFallsBackToBackup) {
    TempDir dir;
    const fs::path p = dir / "controls.json";
    write_text(backup_file_path(p), "{\"from\": \"backup\"}");
    // Numbers beyond a double are damage too, not an error that ends the program.
    const char* damaged[] = {"{", "", "not json", "// comment\n{}", "1e400", R"({"rumble_strength": 1e999})"};
    for (const char* text : damaged) {
        write_text(p, text);
        nlohmann::json doc;
        ASSERT_TRUE(read_json_file(p, doc)) << text;
        EXPECT_EQ(doc["from"], "backup") << text;
    }
    fs::remove(p);
    nlohmann::json doc;
    ASSERT_TRUE(read_json_file(p, doc));
    EXPECT_EQ(doc["from"], "backup");

    write_text(backup_file_path(p), "{");
    EXPECT_FALSE(read_json_file(p, doc));
}

TEST(BackupFiles, ReaderIgnoresWhatFollowsTheFirstValue) {
    TempDir dir;
    const fs::path p = dir / "a.json";
    write_text(p, "{\"k\": 1} trailing");
    nlohmann::json doc;
    ASSERT_TRUE(read_json_file(p, doc));
    EXPECT_EQ(doc["k"], 1);
}

// The disk fills up while the temporary file is written: the good file and its backup stay.
TEST(BackupFiles, FailedWriteLeavesTheOldFileIntact) {
    if (!tarvo::testing::full_disk_available()) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const fs::path p = dir / "sound.json";
    write_text(p, "{\"old\": 1}");
    write_text(backup_file_path(p), "{\"older\": 1}");

    std::string error;
    const std::string big(1 << 16, 'x');
    tarvo::testing::fill_the_disk(true);
    EXPECT_FALSE(write_file_with_backup(p, [&](std::ostream& out) { out << big; }, std::ios::out, &error));
    tarvo::testing::fill_the_disk(false);
    EXPECT_NE(error.find("could not write"), std::string::npos) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(read_text(p), "{\"old\": 1}");
    EXPECT_EQ(read_text(backup_file_path(p)), "{\"older\": 1}");
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
}

TEST(BackupFiles, UnopenableTemporaryChangesNothing) {
    TempDir dir;
    const fs::path p = dir / "missing-folder" / "a.json";
    EXPECT_FALSE(save_json_file(p, nlohmann::json::object()));
    EXPECT_FALSE(fs::exists(p));
}

TEST(BackupFiles, FinalizeReplacesTheTargetOfALink) {
    TempDir dir;
    fs::create_directory(dir / "real");
    const fs::path target = dir / "real" / "general.json";
    const fs::path link = dir / "general.json";
    write_text(target, "{\"v\": 1}");
    fs::create_symlink("real/general.json", link);

    ASSERT_TRUE(save_json_file(link, nlohmann::json{{"v", 2}}));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_text(target), "{\n    \"v\": 2\n}");
    EXPECT_EQ(read_text(backup_file_path(link)), "{\"v\": 1}");
}

TEST(BackupFiles, BackupIsPutInPlaceWholeNotRewritten) {
    // A second name for the old backup shows whether a write ever changes that file in place:
    // a kill in the middle of such a copy would leave the backup half written.
    TempDir dir;
    const fs::path p = dir / "general.json";
    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"v", 1}}));
    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"v", 2}}));
    fs::create_hard_link(backup_file_path(p), dir / "old-backup");
    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"v", 3}}));
    EXPECT_EQ(read_text(dir / "old-backup"), "{\n    \"v\": 1\n}");
    EXPECT_EQ(read_text(backup_file_path(p)), "{\n    \"v\": 2\n}");
    EXPECT_EQ(read_text(p), "{\n    \"v\": 3\n}");
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
}

TEST(BackupFiles, BackupBehindALinkIsFollowed) {
    TempDir dir;
    fs::create_directory(dir / "real");
    const fs::path p = dir / "general.json";
    write_text(p, "{\"v\": 1}");
    write_text(dir / "real" / "general.json.bak", "{\"v\": 0}");
    fs::create_symlink("real/general.json.bak", backup_file_path(p));
    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"v", 2}}));
    EXPECT_TRUE(fs::is_symlink(backup_file_path(p)));
    EXPECT_EQ(read_text(dir / "real" / "general.json.bak"), "{\"v\": 1}");
}

TEST(BackupFiles, AFolderThatCannotBeFlushedAfterTheRenameStillReportsTheReplacement) {
    // The file is in place once renamed: the result says so, as callers act on it.
    TempDir dir;
    const fs::path p = dir / "general.json";
    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"v", 1}}));
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    std::string error;
    g_folder_flush_fails = true;
    ::testing::internal::CaptureStderr();
    const bool saved = save_json_file(p, nlohmann::json{{"v", 2}});
    const bool replaced = replace_file_with_bytes(dir / "game.z64", bytes, error);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    g_folder_flush_fails = false;
    EXPECT_TRUE(saved);
    EXPECT_TRUE(replaced) << error;
    EXPECT_EQ(read_text(p), "{\n    \"v\": 2\n}");
    EXPECT_EQ(read_text(backup_file_path(p)), "{\n    \"v\": 1\n}");
    EXPECT_EQ(tarvo::testing::read_bytes(dir / "game.z64"), bytes);
    EXPECT_NE(warnings.find("could not flush " + dir.path().string()), std::string::npos) << warnings;
}

TEST(MovedFiles, AcrossFileSystemsTheTargetIsReplacedWholeNotRewritten) {
    TempDir dir;
    struct stat here {}, there {};
    if (::stat("/dev/shm", &there) != 0 || ::stat(dir.path().c_str(), &here) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second file system beside the temporary folder";
    }
    TempDir elsewhere{fs::path("/dev/shm")};
    const fs::path from = dir / "mod.qxz.new";
    const fs::path to = elsewhere / "mod.qxz";
    write_text(from, "new");
    write_text(to, "old");
    // A second name for the old target shows whether the move wrote into it.
    fs::create_hard_link(to, elsewhere / "old-target");
    std::string error;
    ASSERT_TRUE(move_file_replacing(from, to, error)) << error;
    EXPECT_EQ(read_text(to), "new");
    EXPECT_EQ(read_text(elsewhere / "old-target"), "old");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_TRUE(leftover_temporaries(elsewhere.path()).empty());

    EXPECT_FALSE(move_file_replacing(dir / "missing", to, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_text(to), "new");
}

TEST(ReplacedFiles, BytesReplaceTheTargetAndNoTemporaryStays) {
    TempDir dir;
    const fs::path p = dir / "game.z64";
    write_text(p, "old");
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 0, 255};
    std::string error;
    ASSERT_TRUE(replace_file_with_bytes(p, bytes, error)) << error;
    EXPECT_EQ(tarvo::testing::read_bytes(p), bytes);
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
    EXPECT_FALSE(fs::exists(backup_file_path(p)));
}

TEST(ReplacedFiles, FailuresLeaveTheTargetAndSayWhatFailed) {
    TempDir dir;
    const fs::path p = dir / "game.z64";
    write_text(p, "old");
    const std::vector<std::uint8_t> bytes(1 << 16, 7);
    std::string error;
    EXPECT_FALSE(replace_file_with_bytes(dir / "missing-folder" / "game.z64", bytes, error));
    EXPECT_EQ(error.rfind("could not open " + (dir / "missing-folder" / "game.z64.").string(), 0), 0u) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_EQ(read_text(p), "old");

    if (!tarvo::testing::full_disk_available()) GTEST_SKIP() << "no /dev/full";
    tarvo::testing::fill_the_disk(true);
    EXPECT_FALSE(replace_file_with_bytes(p, bytes, error));
    tarvo::testing::fill_the_disk(false);
    EXPECT_EQ(error.rfind("could not write " + p.string() + ".", 0), 0u) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
    EXPECT_EQ(read_text(p), "old");
}

TEST(BackupFiles, InputFallsBackOnlyWhenMainCannotOpen) {
    TempDir dir;
    const fs::path p = dir / "f.bin";
    write_text(backup_file_path(p), "B");
    {
        std::ifstream in = open_input_file_with_backup(p, std::ios::binary);
        ASSERT_TRUE(in.is_open());
        EXPECT_EQ(in.get(), 'B');
    }
    write_text(p, "M");
    std::ifstream in = open_input_file_with_backup(p, std::ios::binary);
    EXPECT_EQ(in.get(), 'M');
}

namespace {

// Counts the reports of kept damaged files while it lives.
class DamagedFileLog {
public:
    DamagedFileLog() {
        set_damaged_file_handler([this](const fs::path& file, const fs::path& kept) { reports.push_back({file, kept}); });
    }
    ~DamagedFileLog() { set_damaged_file_handler({}); }
    std::vector<std::pair<fs::path, fs::path>> reports;
};

}  // namespace

// A damaged file's text survives the saves that follow: it is kept once under a name of its
// own, and the same damage met again is not reported again.
TEST(DamagedFiles, TextIsKeptWhereNoSaveOverwritesItAndReportedOnce) {
    TempDir dir;
    DamagedFileLog log;
    const fs::path p = dir / "controls.json";
    const fs::path bad = dir / "controls.json.bad";
    write_text(p, "{\"profiles\": [1, 2,");
    nlohmann::json doc;
    EXPECT_FALSE(read_json_file(p, doc));
    ASSERT_EQ(log.reports.size(), 1u);
    EXPECT_EQ(log.reports[0].first, p);
    EXPECT_EQ(log.reports[0].second, bad);
    EXPECT_EQ(read_text(bad), "{\"profiles\": [1, 2,");

    EXPECT_FALSE(read_json_file(p, doc));
    EXPECT_EQ(log.reports.size(), 1u);

    // The ordinary saves rotate the backup; the kept text stays.
    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"a", 1}}));
    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"a", 2}}));
    EXPECT_EQ(read_text(bad), "{\"profiles\": [1, 2,");

    // Other damage later gets a name of its own.
    write_text(p, "1e400");
    ASSERT_TRUE(read_json_file(p, doc));  // the backup holds {"a": 1}
    ASSERT_EQ(log.reports.size(), 2u);
    EXPECT_EQ(log.reports[1].second, dir / "controls.json.bad.1");
    EXPECT_EQ(read_text(dir / "controls.json.bad.1"), "1e400");
    EXPECT_EQ(read_text(bad), "{\"profiles\": [1, 2,");
}

TEST(DamagedFiles, NothingIsKeptOfGoodEmptyOrMissingFiles) {
    TempDir dir;
    DamagedFileLog log;
    const fs::path p = dir / "mods.json";
    nlohmann::json doc;
    EXPECT_FALSE(read_json_file(p, doc));
    write_text(p, "");
    EXPECT_FALSE(read_json_file(p, doc));
    write_text(p, "{}");
    EXPECT_TRUE(read_json_file(p, doc));
    EXPECT_TRUE(log.reports.empty());
    EXPECT_FALSE(fs::exists(dir / "mods.json.bad"));
}

// A named pipe where a settings file belongs is not opened (the open would wait for a writer):
// it reads like a missing file and the backup is used.
TEST(BackupFiles, NamedPipeIsNotRead) {
    TempDir dir;
    const fs::path p = dir / "controls.json";
    ASSERT_TRUE(tarvo::testing::make_fifo(p));
    write_text(backup_file_path(p), "{\"from\": \"backup\"}");
    nlohmann::json doc;
    bool read = false;
    EXPECT_TRUE(tarvo::testing::finishes_without_blocking(p, [&] { read = read_json_file(p, doc); }));
    EXPECT_TRUE(read);
    EXPECT_EQ(doc["from"], "backup");
}

namespace {

// Runs `body` in a copy of this process and answers its exit status; a copy that has not ended
// within a minute (a write that blocked for good) is killed and answers -1.
int run_apart(const std::function<int()>& body) {
    const pid_t pid = tarvo::testing::fork_tied();
    if (pid == 0) {
        const int status = body();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    if (pid < 0) return -3;
    tarvo::testing::TiedChild child(pid);
    if (!child.wait_until(std::chrono::steady_clock::now() + std::chrono::minutes(1))) return -1;
    return WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -2;
}

std::string settings_text(int v) { return "{\n    \"v\": " + std::to_string(v) + "\n}"; }

}  // namespace

// Something left at the name "<file>.temp", the fixed temporary name of earlier writers: a named
// pipe must not block a save, a link must not be written through. Each writer saves twice.
TEST(SettingsWrites, LeftoversAtTheOldTemporaryNameAreNeitherOpenedNorWrittenThrough) {
    struct Leftover {
        const char* name;
        bool (*make)(const fs::path& at, const fs::path& elsewhere);
        fs::file_type type;
    } leftovers[] = {
        {"named pipe", [](const fs::path& at, const fs::path&) { return tarvo::testing::make_fifo(at); },
         fs::file_type::fifo},
        {"link to a file elsewhere",
         [](const fs::path& at, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere, at);
             return true;
         },
         fs::file_type::symlink},
    };
    struct Writer {
        const char* name;
        const char* file;
        bool (*write)(const fs::path& file, int v);
        std::string (*text)(int v);
    } writers[] = {
        {"settings save", "graphics.json",
         [](const fs::path& file, int v) { return save_json_file(file, nlohmann::json{{"v", v}}); }, settings_text},
        {"bytes replaced", "game.z64",
         [](const fs::path& file, int v) {
             const std::string text = "image " + std::to_string(v);
             std::string error;
             return replace_file_with_bytes(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                            error);
         },
         [](int v) { return "image " + std::to_string(v); }},
    };
    for (const Leftover& leftover : leftovers) {
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(leftover.name) + ", " + writer.name);
            TempDir dir;
            const fs::path file = dir / writer.file;
            const fs::path elsewhere = dir / "elsewhere.txt";
            write_text(file, writer.text(1));
            write_text(elsewhere, "not settings");
            fs::path at = file;
            at += ".temp";
            ASSERT_TRUE(leftover.make(at, elsewhere));
            const int status = run_apart([&] { return writer.write(file, 2) && writer.write(file, 3) ? 0 : 1; });
            EXPECT_EQ(status, 0) << (status == -1 ? "a save blocked" : "a save failed");
            EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
            EXPECT_EQ(read_text(file), writer.text(3));
            EXPECT_EQ(read_text(elsewhere), "not settings");
            EXPECT_EQ(fs::symlink_status(at).type(), leftover.type);
        }
    }
}

// Two copies of the program save one settings file at once: neither is told of a failure, and
// the file and its backup each hold one whole version.
TEST(SettingsWrites, TwoCopiesSavingAtOnceBothSucceedAndLeaveWholeVersions) {
    TempDir dir;
    const fs::path file = dir / "general.json";
    constexpr int kSaves = 200;
    const std::string pad(8 * 1024, 'p');
    auto version = [&](int writer, int n) { return nlohmann::json{{"writer", writer}, {"n", n}, {"pad", pad}}; };
    ASSERT_TRUE(save_json_file(file, version(0, 0)));
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<tarvo::testing::TiedChild> copies;
    for (int writer = 1; writer <= 2; ++writer) {
        const pid_t pid = tarvo::testing::fork_tied();
        if (pid == 0) {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 0) std::_Exit(101);  // both start when the pipe closes
            int failed = 0;
            for (int n = 1; n <= kSaves; ++n) failed += save_json_file(file, version(writer, n)) ? 0 : 1;
            std::fflush(nullptr);
            std::_Exit(std::min(failed, 100));
        }
        ASSERT_GT(pid, 0);
        copies.emplace_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (auto& copy : copies) {
        ASSERT_TRUE(copy.wait_until(std::chrono::steady_clock::now() + std::chrono::minutes(2)));
        EXPECT_TRUE(WIFEXITED(copy.status())) << copy.status();
        EXPECT_EQ(WEXITSTATUS(copy.status()), 0) << "saves that failed in one copy";
    }
    for (const fs::path& p : {file, backup_file_path(file)}) {
        const nlohmann::json doc = nlohmann::json::parse(read_text(p), nullptr, false);
        ASSERT_TRUE(doc.is_object()) << p << " is not whole";
        const int writer = doc.value("writer", -1), n = doc.value("n", -1);
        EXPECT_TRUE(writer >= 0 && writer <= 2 && n >= 0 && n <= kSaves && doc == version(writer, n)) << p;
    }
    const nlohmann::json last = nlohmann::json::parse(read_text(file));
    EXPECT_EQ(last["n"], kSaves) << "the file holds the last save of one of the copies";
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
}

// Only a regular file is replaced by the backup: a named pipe, a device, or a link to one at
// "<file>.bak" fails the save, is left as it is, and the settings file keeps its text.
TEST(SettingsWrites, ABackupThatIsNotARegularFileIsNeverReplaced) {
    struct Case {
        const char* name;
        bool (*make)(const fs::path& bak, const fs::path& folder);
    } cases[] = {
        {"named pipe", [](const fs::path& bak, const fs::path&) { return tarvo::testing::make_fifo(bak); }},
        {"link to a named pipe",
         [](const fs::path& bak, const fs::path& folder) {
             if (!tarvo::testing::make_fifo(folder / "pipe")) return false;
             fs::create_symlink("pipe", bak);
             return true;
         }},
        // The numbers of /dev/null; only where device nodes can be made (as root).
        {"device node", [](const fs::path& bak, const fs::path&) { return ::mknod(bak.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "general.json";
        const fs::path bak = backup_file_path(file);
        write_text(file, settings_text(1));
        if (!c.make(bak, dir.path())) {
            std::printf("%s: cannot be made here, not checked\n", c.name);
            continue;
        }
        const fs::file_type at_bak = fs::symlink_status(bak).type();
        const fs::file_type behind = fs::status(bak).type();
        const int status = run_apart([&] {
            std::string error;
            const bool saved = write_file_with_backup(file, [](std::ostream& out) { out << settings_text(2); },
                                                      std::ios::out, &error);
            std::printf("%s\n", error.c_str());
            return !saved && error.find("is not a regular file") != std::string::npos ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << "the save did not fail as refused";
        EXPECT_EQ(fs::symlink_status(bak).type(), at_bak);
        EXPECT_EQ(fs::status(bak).type(), behind);
        EXPECT_EQ(read_text(file), settings_text(1));
        EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
    }
}

// A settings file name of 250 bytes: its backup's name (254) still fits the limit of 255, and so
// do the temporary names of every save.
TEST(SettingsWrites, ANameNearTheLengthLimitSavesEveryTime) {
    TempDir dir;
    const fs::path file = dir / (std::string(245, 'n') + ".json");
    for (int v = 1; v <= 3; ++v) {
        std::string error;
        EXPECT_TRUE(write_file_with_backup(file, [&](std::ostream& out) { out << settings_text(v); }, std::ios::out,
                                           &error))
            << "save " << v << ": " << error;
    }
    EXPECT_EQ(read_text(file), settings_text(3));
    EXPECT_EQ(read_text(backup_file_path(file)), settings_text(2));
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
}

// A writer killed with its temporary file written and in place: the file still reads as the last
// finished save (the temporary is never taken for it), a live writer's temporary is left alone by
// another save, and the dead writer's goes at the next save.
TEST(SettingsWrites, AKilledWritersTemporaryIsNeverReadAndGoesAtTheNextSave) {
    TempDir dir;
    const fs::path file = dir / "general.json";
    ASSERT_TRUE(save_json_file(file, nlohmann::json{{"v", 1}}));
    int stopped[2];
    ASSERT_EQ(::pipe(stopped), 0);
    const pid_t pid = tarvo::testing::fork_tied();
    if (pid == 0) {
        ::close(stopped[0]);
        tarvo::testing::set_write_stage_hook([&](tarvo::testing::WriteStage stage, const fs::path&, int) {
            if (stage != tarvo::testing::WriteStage::TemporaryWritten) return;
            if (::write(stopped[1], "s", 1) != 1) std::_Exit(102);
            for (;;) ::pause();
        });
        save_json_file(file, nlohmann::json{{"v", 2}});
        std::_Exit(103);
    }
    ASSERT_GT(pid, 0);
    tarvo::testing::TiedChild writer(pid);
    ::close(stopped[1]);
    char c = 0;
    ASSERT_EQ(::read(stopped[0], &c, 1), 1) << "the writer did not reach its written temporary";
    ::close(stopped[0]);
    const std::vector<std::string> its_temporary = leftover_temporaries(dir.path());
    ASSERT_EQ(its_temporary.size(), 1u);
    EXPECT_EQ(read_text(dir / its_temporary[0]), settings_text(2));

    // The writer lives: its temporary stays.
    ASSERT_TRUE(save_json_file(file, nlohmann::json{{"v", 3}}));
    EXPECT_EQ(leftover_temporaries(dir.path()), its_temporary);

    ::kill(pid, SIGKILL);
    writer.wait();
    EXPECT_TRUE(WIFSIGNALED(writer.status()));
    nlohmann::json doc;
    ASSERT_TRUE(read_json_file(file, doc));
    EXPECT_EQ(doc, (nlohmann::json{{"v", 3}}));
    EXPECT_EQ(leftover_temporaries(dir.path()), its_temporary) << "only a write removes leftovers";

    ASSERT_TRUE(save_json_file(file, nlohmann::json{{"v", 4}}));
    EXPECT_TRUE(leftover_temporaries(dir.path()).empty());
    EXPECT_EQ(read_text(file), settings_text(4));
    EXPECT_EQ(read_text(backup_file_path(file)), settings_text(3));
}
