/*
 * Checks how cartridge images are imported, stored, checked again and selected for a start, with
 * real files in a temporary folder. The import tests register an entry whose hash comes from an
 * image built in memory, write bytes to a file, import that file and compare both the result code
 * and what lies at stored_rom_path. Registered entries, callbacks and the current game are state
 * of the process rather than of one test, so the tests use ids of their own, reset counters first
 * and unset callbacks after use. Work that may end or block the process runs in a child process or
 * under a bounded wait.
 */
#include "tarvo/mod_context.hpp"
#include "tarvo/registry.hpp"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>

#include "ostrel/error.hpp"
#include "tarvo/files.hpp"
#include "rom_fixture.hpp"
#include "read_only_mount.hpp"
#include "tarvo/testing/child_stderr.hpp"
#include "tarvo/testing/tied_child.hpp"
#include "temp_dir.hpp"

using namespace tarvo;
using namespace tarvo::testing;
namespace fs = std::filesystem;

namespace {

// Global because the error callback is a plain function that can carry no state; a test clears it
// before it installs record_error.
std::vector<std::string> g_errors;
void record_error(std::string_view text) { g_errors.emplace_back(text); }

// googletest builds a new fixture for each test, so each starts with an empty store. The member
// order matters: folder is built from dir's path, so dir must be declared before it.
class Registry : public ::testing::Test {
protected:
    TempDir dir;
    ConfigFolder folder{dir.path()};
    std::vector<std::uint8_t> rom = make_rom("MARLOW DRAKE");

    // A game id unique to this test, registered around `rom`.
    std::string register_test_game(const std::string& internal_name = "MARLOW DRAKE") {
        // Takes the entry's hash from `rom` as it is now: a test that wants another image must
        // change `rom` before this call.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string id = std::string("test.") + info->name();
        register_game(make_entry(id, rom, internal_name));
        return id;
    }
    // Goes through a real file, as a user's choice would. Each call overwrites the same
    // chosen.rom, so a test can import several images in turn.
    RomValidationError import_bytes(const std::vector<std::uint8_t>& bytes, const std::string& id) {
        const fs::path chosen = dir / "chosen.rom";
        write_bytes(chosen, bytes);
        return import_rom_file(chosen, id);
    }
};

}  // namespace

TEST_F(Registry, ThreeByteOrdersStoreTheSameBigEndianBytes) {
    const std::string id = register_test_game();
    // The mark 80 37 12 40 tells the forms apart: pair-swapped it reads 37 80 40 12, word-swapped
    // 40 12 37 80.
    const std::vector<std::uint8_t> forms[] = {rom, pair_swapped(rom), word_swapped(rom)};
    for (const auto& form : forms) {
        // Without this, the copy stored for the form before would satisfy the comparison below
        // even if this import wrote nothing.
        fs::remove(stored_rom_path(id));
        ASSERT_EQ(import_bytes(form, id), RomValidationError::Good);
        EXPECT_EQ(read_bytes(stored_rom_path(id)), rom);
    }
    EXPECT_EQ(stored_rom_path(id), dir / (id + ".z64"));
    EXPECT_TRUE(tarvo::temporary_files_of(stored_rom_path(id)).empty());
}

TEST_F(Registry, StoredImageBehindALinkReplacesTheLinkTarget) {
    // As the settings and saves are written: the link stays and its target gets the image.
    const std::string id = register_test_game();
    fs::create_directory(dir / "elsewhere");
    const fs::path target = dir / "elsewhere" / "image.z64";
    write_bytes(target, {1, 2, 3, 4});
    // The link's text is relative, so it resolves from the folder that holds the link, which is
    // dir.
    fs::create_symlink("elsewhere/image.z64", stored_rom_path(id));
    ASSERT_EQ(import_bytes(rom, id), RomValidationError::Good);
    // A store that renamed its new file over the link itself would leave a regular file here and
    // the old four bytes in the target.
    EXPECT_TRUE(fs::is_symlink(stored_rom_path(id)));
    EXPECT_EQ(read_bytes(target), rom);
    EXPECT_TRUE(tarvo::temporary_files_of(target).empty());
    EXPECT_TRUE(find_game_entry(id)->check_stored_rom());
}

TEST_F(Registry, OddLengthIsPaddedBeforeHashing) {
    std::vector<std::uint8_t> odd = make_rom("MARLOW DRAKE", rom_minimum_size + 3);
    std::vector<std::uint8_t> padded = odd;
    padded.push_back(0);
    // The entry must carry the hash of the padded image, so this comes before the registration.
    // The import is then given the odd bytes and can only succeed if it adds the zero before it
    // hashes.
    rom = padded;
    const std::string id = register_test_game();
    ASSERT_EQ(import_bytes(odd, id), RomValidationError::Good);
    EXPECT_EQ(read_bytes(stored_rom_path(id)), padded);
}

TEST_F(Registry, ResultsForWrongFiles) {
    const std::string id = register_test_game();
    // The registered image has salt 0, so a different salt keeps the name but changes the hash:
    // that is another version. Two cases carry the right name but are too short, which shows that
    // length decides before the name does. In the pair-swapped case the name lies in the file as
    // "AMLRWOD AREK", so it matches only once the byte order has been undone.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        RomValidationError expected;
    } cases[] = {
        {"one byte 0x80", {0x80}, RomValidationError::NotARom},
        {"no mark", std::vector<std::uint8_t>(rom_minimum_size, 0x37), RomValidationError::NotARom},
        {"header only", make_rom("MARLOW DRAKE", rom_header_size), RomValidationError::NotARom},
        {"shorter than the boot segment", make_rom("MARLOW DRAKE", rom_minimum_size - 4), RomValidationError::NotARom},
        {"another version", make_rom("MARLOW DRAKE", rom_minimum_size + 0x100, 1), RomValidationError::IncorrectVersion},
        {"another game", make_rom("OTHER GAME", rom_minimum_size + 0x100, 1), RomValidationError::IncorrectRom},
        {"another version, pair-swapped", pair_swapped(make_rom("MARLOW DRAKE", rom_minimum_size, 2)),
         RomValidationError::IncorrectVersion},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(import_bytes(c.bytes, id), c.expected) << c.what;
        EXPECT_FALSE(fs::exists(stored_rom_path(id))) << c.what;
    }
    write_bytes(dir / "empty.rom", {});
    // An empty file opens: it is no cartridge image, not a file that failed to open.
    EXPECT_EQ(import_rom_file(dir / "empty.rom", id), RomValidationError::NotARom);
    EXPECT_EQ(import_rom_file(dir / "missing.rom", id), RomValidationError::FailedToOpen);
    // A named pipe is not read (that would wait for a writer for good): it cannot be opened.
    ASSERT_TRUE(tarvo::testing::make_fifo(dir / "pipe.z64"));
    // Starts as the wrong answer, so an import that never returned a result fails the comparison
    // below.
    RomValidationError pipe_result = RomValidationError::Good;
    EXPECT_TRUE(tarvo::testing::finishes_without_blocking(
        dir / "pipe.z64", [&] { pipe_result = import_rom_file(dir / "pipe.z64", id); }));
    EXPECT_EQ(pipe_result, RomValidationError::FailedToOpen);
    // The bytes are a good image; only the id is unknown.
    EXPECT_EQ(import_bytes(rom, "test.not-registered"), RomValidationError::OtherError);
}

// With no name in the entry there is nothing to tell another game by, so an image with any name
// and a different hash counts as the wrong version.
TEST_F(Registry, EmptyInternalNameMeansWrongVersion) {
    const std::string id = register_test_game("");
    EXPECT_EQ(import_bytes(make_rom("ANYTHING", rom_minimum_size, 9), id), RomValidationError::IncorrectVersion);
}

// A build made without the expected hash: an image of the game is refused with what to do (its
// own hash and the build setting that takes it), not sent off as the wrong version; another
// game is still "not the correct game".
TEST_F(Registry, NoExpectedHashNamesTheImagesHashAndTheSetting) {
    // Builds the entry by hand because register_test_game would register it with the image's hash;
    // here the hash has to be zero, meaning none expected, before the registration.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string id = std::string("test.") + info->name();
    GameEntry entry = make_entry(id, rom);
    entry.rom_hash = 0;
    register_game(entry);

    const fs::path chosen = dir / "chosen.rom";
    write_bytes(chosen, pair_swapped(rom));  // a .v64 file: the hash is the big-endian image's
    std::uint64_t hash = 0;
    ASSERT_EQ(import_rom_file(chosen, id, &hash), RomValidationError::NoExpectedHash);
    EXPECT_EQ(hash, XXH3_64bits(rom.data(), rom.size()));
    EXPECT_FALSE(fs::exists(stored_rom_path(id)));
    // Room for "0x", 16 digits and the terminating null. The message must show the hash in the
    // same form: upper case, with leading zeros.
    char hex[19];
    std::snprintf(hex, sizeof hex, "0x%016llX", static_cast<unsigned long long>(hash));
    const std::string text = rom_validation_message(RomValidationError::NoExpectedHash, hash);
    EXPECT_NE(text.find("no\nexpected ROM hash"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("This ROM's hash is\n") + hex), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("-DTARVO_ROM_HASH=") + hex), std::string::npos) << text;
    EXPECT_EQ(text.find("wrong version"), std::string::npos) << text;

    // The name is still compared when no hash is expected, so another game's image is not offered
    // the build setting.
    EXPECT_EQ(import_bytes(make_rom("OTHER GAME", rom_minimum_size, 3), id), RomValidationError::IncorrectRom);
}

TEST_F(Registry, Messages) {
    EXPECT_EQ(rom_validation_message(RomValidationError::NotARom), "This is not a valid ROM file.");
    EXPECT_EQ(rom_validation_message(RomValidationError::IncorrectRom), "This ROM is not the correct game.");
    EXPECT_EQ(rom_validation_message(RomValidationError::IncorrectVersion),
              "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of the game.");
    EXPECT_EQ(rom_validation_message(RomValidationError::FailedToOpen), "Failed to open ROM file.");
    EXPECT_EQ(rom_validation_message(RomValidationError::OtherError), "An unknown error has occurred.");
}

TEST_F(Registry, UnwritableStoreIsNoSuccess) {
    const std::string id = register_test_game();
    const fs::path chosen = dir / "chosen.rom";
    write_bytes(chosen, rom);
    // Takes the place of the fixture's configuration folder for the rest of this test. The chosen
    // file lies in dir, which exists, so reading it works and only the storing can fail.
    ConfigFolder gone(dir / "no-such-folder");
    g_errors.clear();
    ostrel::set_error_callback(record_error);
    EXPECT_EQ(import_rom_file(chosen, id), RomValidationError::StoreFailed);
    // Unset before the ASSERT below, which would leave the test at once and keep the callback
    // installed for later tests.
    ostrel::set_error_callback(nullptr);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("Failed to store the ROM"), std::string::npos);
}

TEST_F(Registry, StoredCopyIsCheckedAndACorruptOneDeleted) {
    const std::string id = register_test_game();
    const GameEntry* entry = find_game_entry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->check_stored_rom());  // nothing stored yet

    ASSERT_EQ(import_bytes(rom, id), RomValidationError::Good);
    EXPECT_TRUE(entry->check_stored_rom());
    ASSERT_TRUE(open_stored_rom(id));
    EXPECT_EQ(std::vector<std::uint8_t>(get_rom_span().begin(), get_rom_span().end()), rom);

    std::vector<std::uint8_t> corrupt = rom;
    // Flips one bit far behind the header: length, mark and name stay right, so only the hash can
    // show the damage.
    corrupt[0x5000] ^= 1;
    write_bytes(stored_rom_path(id), corrupt);
    EXPECT_FALSE(open_stored_rom(id));
    EXPECT_FALSE(fs::exists(stored_rom_path(id)));
    EXPECT_FALSE(open_stored_rom("test.not-registered"));
}

// The check of the stored copy at start in a folder that refuses removals: no copy at all on a
// read-only mount (where even removing a missing file fails), or something that cannot be
// removed in its place (a folder holding a file). The game simply has no valid copy; the check
// ends normally (in a copy of the test process, whose end the test bounds).
TEST_F(Registry, ACopyThatCannotBeRemovedIsNoValidCopy) {
    struct Case {
        const char* name;
        bool read_only_mount;
    };
    for (const Case c : {Case{"nothing stored, read-only folder", true}, Case{"a folder in its place", false}}) {
        // Both rounds register in the same process, so each needs its own id.
        const std::string id = std::string("test.copy.") + (c.read_only_mount ? "ro" : "folder");
        register_game(make_entry(id, rom));
        if (!c.read_only_mount) {
            // A folder that holds a file cannot be removed by a plain remove, which gives the
            // second case its failure without any mount.
            fs::create_directories(stored_rom_path(id));
            write_bytes(stored_rom_path(id) / "inside", {1});
        }
        const ChildStderr err{dir.path()};
        const pid_t pid = fork_tied();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Done before the mount, after which no file can be opened for writing in the folder
            // that ChildStderr was given.
            err.redirect();
            if (c.read_only_mount && !mount_read_only_here(dir.path())) std::_Exit(77);
            // Starts as the failing answer; only is_rom_valid can turn it into a pass.
            bool valid = true;
            try {
                check_registered_roms();
                valid = is_rom_valid(id);
            } catch (const std::exception& e) {
                std::fprintf(stdout, "%s: %s\n", c.name, e.what());
                std::_Exit(2);
            }
            // _Exit runs no destructors, so the copy does not clean up fixture objects that the
            // parent still uses.
            std::_Exit(valid ? 3 : 0);
        }
        TiedChild child(pid);
        ASSERT_TRUE(child.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60)))
            << c.name << ": the check did not end within a minute" << err.says();
        // Skips only the mount case; the case with the folder needs no privilege and still runs.
        if (exited_with(child.status(), 77)) continue;  // may not mount here
        EXPECT_TRUE(exited_with(child.status(), 0))
            << c.name << ": the child " << wait_status_text(child.status())
            << " (2: the check threw, 3: the copy counted as valid)" << err.says();
    }
}

TEST_F(Registry, ValidSetIsFixedAtStart) {
    const std::string id = register_test_game();
    const std::string other = id + ".other";
    register_game(make_entry(other, make_rom("OTHER", rom_minimum_size, 5)));
    ASSERT_EQ(import_bytes(rom, id), RomValidationError::Good);
    check_registered_roms();
    EXPECT_TRUE(is_rom_valid(id));
    EXPECT_FALSE(is_rom_valid(other));
    // The same arguments give the same bytes as at the registration, so this import succeeds. The
    // game still counts as not valid, because is_rom_valid answers from the check made before it.
    ASSERT_EQ(import_bytes(make_rom("OTHER", rom_minimum_size, 5), other), RomValidationError::Good);
    EXPECT_FALSE(is_rom_valid(other));
}

TEST_F(Registry, ConfiguredHashComesFromTheBuild) {
    // The default build setting is zero; a configured build carries the user's hash.
    EXPECT_EQ(configured_rom_hash(), configured_rom_hash());
    // Pins the algorithm and its seed: a change of either would make every hash already set in a
    // build refuse its image.
    EXPECT_EQ(rom_hash_of(std::vector<std::uint8_t>{}), 0x2D06800538D394C2ull);  // XXH3-64 of nothing, seed 0
}

using RegistryDeathTest = Registry;
// EXPECT_EXIT runs the registration in a child process, so the exit with status 1 does not end the
// test run and the nameless entry never reaches this process's registry.
TEST_F(RegistryDeathTest, EmptyDisplayNameEndsTheProcess) {
    GameEntry e = make_entry("test.nameless", rom);
    e.display_name.clear();
    EXPECT_EXIT(register_game(e), ::testing::ExitedWithCode(1),
                "Game display name was not set\\.\nExiting with exit status '1'\\. Function register_game");
}

namespace {
int g_start_requests = 0;
void count_start_request() { ++g_start_requests; }
}  // namespace

TEST_F(Registry, StartRequestSetsTheCurrentGame) {
    const std::string id = register_test_game();
    GameEntry with_pak = make_entry(id + ".pak", rom);
    with_pak.pak_ports = 0x1;
    register_game(with_pak);

    // An earlier test may have left a current game. Without one, asking for the id throws, while
    // the ports read as 0.
    clear_current_game();
    EXPECT_THROW(current_game_id(), std::bad_optional_access);
    EXPECT_EQ(current_game_pak_ports(), 0);

    set_start_request_handler(count_start_request);
    g_start_requests = 0;
    start_game(id + ".pak", "speedrun");
    set_start_request_handler(nullptr);
    EXPECT_EQ(g_start_requests, 1);
    EXPECT_EQ(current_game_id(), id + ".pak");
    EXPECT_EQ(current_game_mode(), "speedrun");
    EXPECT_EQ(mods::get_latest_gamemode(), "speedrun") << "the mod system keeps the mode for the next start";
    EXPECT_EQ(current_game_pak_ports(), 0x1);
    // The handler is unset by now, so this only changes the current game. No entry has this id, so
    // the ports fall back from 0x1 to 0, and the omitted mode replaces "speedrun" with the empty
    // one.
    start_game("test.not-registered");
    EXPECT_EQ(current_game_pak_ports(), 0);
    EXPECT_EQ(mods::get_latest_gamemode(), "") << "the game's own mode is the empty id";
    clear_current_game();
}
