#include "tarvo/files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "temp_dir.hpp"

using namespace tarvo;
using tarvo::testing::read_text;
using tarvo::testing::TempDir;
using tarvo::testing::write_text;
namespace fs = std::filesystem;

namespace {
// While set, flushing a folder fails as a disk that reports an I/O error would.
std::atomic<bool> g_folder_flush_fails{false};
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
    EXPECT_EQ(temp_file_path("/a/mdpp.bin"), fs::path("/a/mdpp.bin.temp"));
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
    EXPECT_FALSE(fs::exists(temp_file_path(p)));
    const std::string first = read_text(p);

    ASSERT_TRUE(save_json_file(p, nlohmann::json{{"a", 2}}));
    EXPECT_EQ(read_text(backup_file_path(p)), first);
    EXPECT_EQ(read_text(p), "{\n    \"a\": 2\n}");
    EXPECT_FALSE(fs::exists(temp_file_path(p)));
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
    EXPECT_FALSE(fs::exists(temp_file_path(p)));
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
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const fs::path p = dir / "sound.json";
    write_text(p, "{\"old\": 1}");
    write_text(backup_file_path(p), "{\"older\": 1}");
    fs::create_symlink("/dev/full", temp_file_path(p));

    std::string error;
    const std::string big(1 << 16, 'x');
    EXPECT_FALSE(write_file_with_backup(p, [&](std::ostream& out) { out << big; }, std::ios::out, &error));
    EXPECT_NE(error.find("could not"), std::string::npos);
    EXPECT_EQ(read_text(p), "{\"old\": 1}");
    EXPECT_EQ(read_text(backup_file_path(p)), "{\"older\": 1}");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_file_path(p))));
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
    EXPECT_FALSE(fs::exists(temp_file_path(backup_file_path(p))));
    EXPECT_FALSE(fs::exists(temp_file_path(p)));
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
    const bool replaced = replace_file_with_bytes(dir / "game.z64", dir / "game.z64.tmp", bytes, error);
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
    EXPECT_FALSE(fs::exists(temp_file_path(to)));

    EXPECT_FALSE(move_file_replacing(dir / "missing", to, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_text(to), "new");
}

TEST(ReplacedFiles, BytesReplaceTheTargetAndNoTemporaryStays) {
    TempDir dir;
    const fs::path p = dir / "game.z64";
    const fs::path temp = dir / "game.z64.tmp";
    write_text(p, "old");
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 0, 255};
    std::string error;
    ASSERT_TRUE(replace_file_with_bytes(p, temp, bytes, error)) << error;
    EXPECT_EQ(tarvo::testing::read_bytes(p), bytes);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(backup_file_path(p)));
}

TEST(ReplacedFiles, FailuresLeaveTheTargetAndSayWhatFailed) {
    TempDir dir;
    const fs::path p = dir / "game.z64";
    write_text(p, "old");
    const std::vector<std::uint8_t> bytes(1 << 16, 7);
    std::string error;
    EXPECT_FALSE(replace_file_with_bytes(p, dir / "missing-folder" / "game.z64.tmp", bytes, error));
    EXPECT_EQ(error.rfind("could not open ", 0), 0u) << error;
    EXPECT_EQ(read_text(p), "old");

    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const fs::path temp = dir / "game.z64.tmp";
    fs::create_symlink("/dev/full", temp);
    EXPECT_FALSE(replace_file_with_bytes(p, temp, bytes, error));
    EXPECT_EQ(error, "could not write " + temp.string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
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
