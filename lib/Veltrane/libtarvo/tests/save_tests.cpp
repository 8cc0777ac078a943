#include "tarvo/save.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "full_disk.hpp"
#include "game_fixture.hpp"
#include "ostrel/error.hpp"
#include "tarvo/files.hpp"
#include "tarvo/rdram.hpp"

using namespace tarvo;
using namespace tarvo::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return v;
}

std::vector<std::string> g_errors;
void record_error(std::string_view text) { g_errors.emplace_back(text); }

using Saving = RunningGame;

}  // namespace

TEST(SaveTypes, SizesAndSram) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 0}, {1, 512}, {2, 2048}, {3, 32768},
                                                            {4, 131072}, {5, 131072}, {6, 0}, {0xFFFFFFFF, 0}};
    for (auto [type, size] : sizes) {
        EXPECT_EQ(save_size_for_type(type), size) << type;
        set_save_type(type);
        EXPECT_EQ(save_type_allows_sram(), type == 3 || type == 5) << type;
    }
    set_save_type(0);
}

TEST_F(Saving, PathIsUnderSavesNamedByTheGame) {
    start(3);
    EXPECT_EQ(get_save_file_path(), dir / "saves" / (game_id + ".bin"));
    EXPECT_TRUE(fs::is_directory(dir / "saves"));
    set_save_file_path("slot2", "profile");
    EXPECT_EQ(get_save_file_path(), dir / "saves" / "slot2" / "profile.bin");
    EXPECT_EQ(get_save_folder(), dir / "saves" / "slot2");
}

// The saving thread's quiet time on a clock that the test moves: what a burst is does not depend
// on how long the test's own steps take.
class SavingOnADrivenClock : public RunningGame {
protected:
    void SetUp() override { tarvo::testing::saving_clock().stop(); }
    void TearDown() override {
        RunningGame::TearDown();
        tarvo::testing::saving_clock().run();
    }
    // One SRAM write of `value` at `offset`, then the saving thread has taken it in.
    void write(std::uint32_t offset, std::uint8_t value) {
        ram.put_bytes(0x80400000u, {value});
        ASSERT_TRUE(save_write(ram, 0x80400000u, offset, 1));
        tarvo::testing::saving_clock().wait_until_idle();
    }
    // Moves the clock on once the thread has taken every notice before (so that the quiet time
    // counts from them), and returns once it has taken the move into account.
    void advance(std::chrono::microseconds by) {
        tarvo::testing::saving_clock().wait_until_idle();
        tarvo::testing::saving_clock().shift(by);
        tarvo::testing::saving_clock().wait_until_idle();
    }
};

// Every save type's buffer goes to disk through the saving thread and comes back at the next start.
TEST_F(SavingOnADrivenClock, EverySizeRoundTripsThroughTheFile) {
    for (std::uint32_t type : {1u, 2u, 3u, 4u}) {
        start(type);
        const std::uint32_t size = save_size_for_type(type);
        const auto data = pattern(size, static_cast<std::uint8_t>(type));
        ram.put_bytes(0x80400000u, data);
        ASSERT_TRUE(save_write(ram, 0x80400000u, 0, size));
        advance(10ms);
        const fs::path file = get_save_file_path();
        ASSERT_TRUE(fs::exists(file)) << type << ": the saving thread wrote nothing once the burst was over";
        join_saving_thread();
        EXPECT_EQ(read_bytes(file), data) << type;

        // The next run reads it back.
        ram.put_bytes(0x80400000u, std::vector<std::uint8_t>(size, 0));
        start_game(game_id);
        init_saving(ram);
        ASSERT_TRUE(save_read(ram, 0x80400000u, 0, size));
        std::vector<std::uint8_t> back(size);
        rdram_copy_out(ram, 0x80400000u, back.data(), size);
        EXPECT_EQ(back, data) << type;
        join_saving_thread();
    }
}

// Three writes 2 ms apart give one file write, 10 ms after the third; a write after that quiet
// time is a burst of its own.
TEST_F(SavingOnADrivenClock, ABurstGivesOneFileWrite) {
    start(3);
    const fs::path file = get_save_file_path();
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (i > 0) advance(2ms);
        write(i, static_cast<std::uint8_t>(i + 1));
    }
    advance(9ms);
    EXPECT_FALSE(fs::exists(file)) << "written before the quiet time after the last write passed";
    advance(1ms);
    ASSERT_TRUE(fs::exists(file));
    advance(1s);
    // One write made the file; a second would have turned the first into the backup.
    EXPECT_FALSE(fs::exists(backup_file_path(file)));
    const auto data = read_bytes(file);
    ASSERT_EQ(data.size(), 32768u);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 4), (std::vector<std::uint8_t>{1, 2, 3, 0}));

    write(3, 4);
    advance(10ms);
    ASSERT_TRUE(fs::exists(backup_file_path(file))) << "a write after the quiet time is a second burst";
    EXPECT_EQ(read_bytes(file)[3], 4);
    EXPECT_EQ(read_bytes(backup_file_path(file))[3], 0);
}

// 129 notices end a burst at once, the 129th included, however close together they come.
TEST_F(SavingOnADrivenClock, The129thNoticeEndsABurst) {
    start(3);
    const fs::path file = get_save_file_path();
    for (std::uint32_t i = 0; i < 128; ++i) write(i, static_cast<std::uint8_t>(i + 1));
    EXPECT_FALSE(fs::exists(file)) << "128 notices within the quiet time are one burst still being collected";
    write(128, 129);
    ASSERT_TRUE(fs::exists(file));
    const auto data = read_bytes(file);
    ASSERT_EQ(data.size(), 32768u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[128], 129);
    EXPECT_EQ(data[129], 0);
    // The next notice starts a new burst, collected for its quiet time.
    write(129, 130);
    EXPECT_FALSE(fs::exists(backup_file_path(file)));
    advance(10ms);
    EXPECT_TRUE(fs::exists(backup_file_path(file)));
    EXPECT_EQ(read_bytes(file)[129], 130);
}

TEST_F(Saving, ExitWhileCollectingStillWritesTheBurst) {
    start(5);
    ram.put_bytes(0x80400000u, {9, 8, 7});
    ASSERT_TRUE(save_write(ram, 0x80400000u, 100, 3));
    join_saving_thread();
    const auto data = read_bytes(get_save_file_path());
    ASSERT_EQ(data.size(), 131072u);
    EXPECT_EQ(data[100], 9);
    EXPECT_EQ(data[102], 7);
}

TEST_F(Saving, SaveTypeZeroKeepsNothing) {
    start(0);
    EXPECT_TRUE(fs::is_directory(dir / "saves"));
    EXPECT_TRUE(get_save_data().empty());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_write(ram, 0x80400000u, 0, 1));
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(write_save_file());
    join_saving_thread();
    EXPECT_FALSE(fs::exists(get_save_file_path()));
}

TEST_F(Saving, LongShortAndDamagedFiles) {
    fs::create_directories(dir / "saves");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path file = dir / "saves" / (std::string("test.") + info->test_suite_name() + "." + info->name() + ".bin");

    write_bytes(file, pattern(600, 1));  // longer than 512: read up to the size
    start(1);
    EXPECT_EQ(get_save_data(), pattern(512, 1));
    join_saving_thread();

    write_bytes(file, {5, 6});  // shorter: only the front changes
    start_game(game_id);
    init_saving(ram);
    auto expected = pattern(512, 1);
    expected[0] = 5;
    expected[1] = 6;
    EXPECT_EQ(get_save_data(), expected);
    join_saving_thread();

    // An emptied main file falls back to the backup.
    write_bytes(file, {});
    write_bytes(backup_file_path(file), pattern(512, 3));
    start_game(game_id);
    init_saving(ram);
    EXPECT_EQ(get_save_data(), pattern(512, 3));
    join_saving_thread();

    // Neither readable: zeroed.
    fs::remove(backup_file_path(file));
    start_game(game_id);
    init_saving(ram);
    EXPECT_EQ(get_save_data(), std::vector<std::uint8_t>(512, 0));
}

TEST_F(Saving, OnlyAWholeBackupIsTaken) {
    fs::create_directories(dir / "saves");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path file = dir / "saves" / (std::string("test.") + info->test_suite_name() + "." + info->name() + ".bin");
    // The main file unusable (emptied), the backup cut off at each length short of the save data,
    // then whole, then longer.
    struct Case {
        std::size_t backup_size;
        bool taken;
    };
    const Case cases[] = {{1, false}, {4, false}, {511, false}, {512, true}, {600, true}};
    start(1, 0, false);
    for (const Case& c : cases) {
        write_bytes(file, {});
        write_bytes(backup_file_path(file), pattern(c.backup_size, 9));
        start_game(game_id);
        init_saving(ram);
        const std::vector<std::uint8_t> expected = c.taken ? pattern(512, 9) : std::vector<std::uint8_t>(512, 0);
        EXPECT_EQ(get_save_data(), expected) << c.backup_size << "-byte backup";
        join_saving_thread();
    }
}

TEST_F(Saving, FailedWriteIsReportedAndKeepsTheGoodFile) {
    if (!tarvo::testing::full_disk_available()) GTEST_SKIP() << "no /dev/full";
    start(2);
    const fs::path file = get_save_file_path();
    write_bytes(file, pattern(2048, 4));
    g_errors.clear();
    ostrel::set_error_callback(record_error);
    ::testing::internal::CaptureStderr();
    tarvo::testing::fill_the_disk(true);
    EXPECT_FALSE(write_save_file());
    tarvo::testing::fill_the_disk(false);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("No space left on device"), std::string::npos) << warnings;
    EXPECT_TRUE(tarvo::temporary_files_of(file).empty());
    ostrel::set_error_callback(nullptr);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].rfind("Failed to write to the save file.", 0), 0u);
    EXPECT_EQ(read_bytes(file), pattern(2048, 4));
}

TEST_F(Saving, ChangeOfFileWaitsForAnnouncedWrites) {
    start(3);
    const fs::path first = get_save_file_path();
    ram.put_bytes(0x80400000u, {0xAB});
    ASSERT_TRUE(save_write(ram, 0x80400000u, 0, 1));
    change_save_file("other", "slot");
    // What was announced before the change is on disk in the first file.
    ASSERT_TRUE(fs::exists(first));
    EXPECT_EQ(read_bytes(first)[0], 0xAB);
    EXPECT_EQ(get_save_file_path(), dir / "saves" / "other" / "slot.bin");
    EXPECT_EQ(get_save_data()[0], 0);  // the new, missing file reads as zeros
    ram.put_bytes(0x80400000u, {0xCD});
    ASSERT_TRUE(save_write(ram, 0x80400000u, 0, 1));
    join_saving_thread();
    EXPECT_EQ(read_bytes(dir / "saves" / "other" / "slot.bin")[0], 0xCD);
    EXPECT_EQ(read_bytes(first)[0], 0xAB);
}

TEST_F(Saving, SecondStartWhileRunningIsRefused) {
    start(3);
    EXPECT_THROW(init_saving(ram), std::logic_error);
}

// Save file names come from mods: none may lead outside the save folder.
TEST_F(Saving, NamesThatLeaveTheSaveFolderAreRefused) {
    start(3);
    const fs::path before = get_save_file_path();
    const std::pair<const char*, const char*> refused[] = {
        {"", "../escape"}, {"..", "x"}, {"a/../..", "x"}, {"/etc", "x"}, {"a//b", "x"}, {"", ""},
        {"", "a/b"},       {"", ".."},  {"sub\\..", "x"}, {"a/", "x"},
    };
    ::testing::internal::CaptureStderr();
    for (const auto& [sub, name] : refused) {
        EXPECT_FALSE(set_save_file_path(sub, name)) << sub << " " << name;
        EXPECT_FALSE(change_save_file(sub, name)) << sub << " " << name;
        EXPECT_EQ(get_save_file_path(), before);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[WARN] Save file"), std::string::npos);
    EXPECT_FALSE(set_save_file_path("", std::string("a\0b", 3)));
    EXPECT_TRUE(set_save_file_path("mods/drake.fastswim", "slot.1"));
    EXPECT_EQ(get_save_file_path(), dir / "saves" / "mods" / "drake.fastswim" / "slot.1.bin");
}
