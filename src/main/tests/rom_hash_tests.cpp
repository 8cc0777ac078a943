// The hash command as a user runs it on their cartridge image, in each of the byte orders such
// images come in: what it prints must be the XXH3-64 of the big-endian image, and a build whose
// game entry carries that value must accept the file in the launcher.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "pondpanic/game.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

struct CommandRun {
    int status = -1;
    std::string out, err;
};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CommandRun run_hash(const fs::path& dir, const std::string& args) {
    const fs::path out = dir / "out.txt", err = dir / "err.txt";
    const std::string command =
        std::string("'") + PONDPANIC_ROM_HASH_PROGRAM + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    CommandRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
}

// A cartridge image in big-endian order: the header's mark, a name, and bytes that differ in
// every position of a word, so that a wrong byte order gives another hash.
std::vector<std::uint8_t> big_endian_image(std::size_t size, std::string_view name = "Marlow Drake Pond Pa") {
    std::vector<std::uint8_t> image(size, 0);
    image[0] = 0x80, image[1] = 0x37, image[2] = 0x12, image[3] = 0x40;
    std::copy(name.begin(), name.end(), image.begin() + 0x20);
    for (std::size_t i = 0x40; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
    return image;
}

enum class Order { Big, ByteSwapped, Little };

std::vector<std::uint8_t> in_order(std::vector<std::uint8_t> image, Order order) {
    for (std::size_t i = 0; i + 3 < image.size(); i += 4) {
        if (order == Order::ByteSwapped) {
            std::swap(image[i], image[i + 1]);
            std::swap(image[i + 2], image[i + 3]);
        } else if (order == Order::Little) {
            std::swap(image[i], image[i + 3]);
            std::swap(image[i + 1], image[i + 2]);
        }
    }
    return image;
}

class RomHashCommand : public ::testing::Test {
protected:
    void TearDown() override { tarvo::set_config_path({}); }
    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    const tarvo::testing::TempFolder folder{"pondpanic-rom-hash"};
    const fs::path dir = folder.path();
};

TEST_F(RomHashCommand, PrintsTheHashOfTheBigEndianImageThatTheLauncherAccepts) {
    const std::vector<std::uint8_t> image = big_endian_image(tarvo::rom_minimum_size + 0x40);
    char expected[32];
    std::snprintf(expected, sizeof expected, "0x%016" PRIX64 "\n", XXH3_64bits(image.data(), image.size()));
    struct Case {
        const char* file;
        Order order;
    };
    for (const Case c : {Case{"game.z64", Order::Big}, Case{"game.v64", Order::ByteSwapped},
                         Case{"game.n64", Order::Little}}) {
        SCOPED_TRACE(c.file);
        const fs::path file = write(c.file, in_order(image, c.order));
        const CommandRun r = run_hash(dir, "'" + file.string() + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);

        // A build configured with the printed value takes the file in "Load ROM".
        tarvo::set_config_path(dir / "data");
        fs::create_directories(dir / "data");
        tarvo::GameEntry entry;
        entry.game_id = "hash.test";
        entry.display_name = "Hash Test";
        entry.internal_name = "Marlow Drake Pond Pa";
        entry.rom_hash = std::strtoull(r.out.c_str(), nullptr, 16);
        tarvo::register_game(entry);
        EXPECT_EQ(tarvo::import_rom_file(file, entry.game_id), tarvo::RomValidationError::Good);
    }
}

// A file whose length is not a whole number of words is padded with zeros, as the launcher pads it.
TEST_F(RomHashCommand, AShortLastWordIsHashedPaddedWithZeros) {
    std::vector<std::uint8_t> image = big_endian_image(tarvo::rom_minimum_size + 8);
    image[image.size() - 2] = image[image.size() - 1] = 0;
    char expected[32];
    std::snprintf(expected, sizeof expected, "0x%016" PRIX64 "\n", XXH3_64bits(image.data(), image.size()));
    image.resize(image.size() - 2);
    const CommandRun r = run_hash(dir, "'" + write("short.z64", image).string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST_F(RomHashCommand, FilesThatAreNoImageAreNamed) {
    std::ofstream(dir / "notes.txt") << "These are my holiday notes, not a cartridge image.\n";
    write("short.z64", big_endian_image(0x2000));
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"", 2, "Usage: pondpanic_rom_hash <cartridge image>\n"},
        {"'" + (dir / "missing.z64").string() + "'", 1, (dir / "missing.z64").string() + ": Failed to open ROM file.\n"},
        {"'" + (dir / "notes.txt").string() + "'", 1, (dir / "notes.txt").string() + ": This is not a valid ROM file.\n"},
        {"'" + (dir / "short.z64").string() + "'", 1, (dir / "short.z64").string() + ": This is not a valid ROM file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandRun r = run_hash(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// An image of another game is refused as the program's launcher refuses it: no hash to build
// with (no build of this program could run it) and a failing status.
TEST_F(RomHashCommand, AnImageOfAnotherGameIsRefusedAsTheProgramRefusesIt) {
    const fs::path other = write("other.z64", big_endian_image(tarvo::rom_minimum_size + 0x40, "SOME OTHER GAME     "));
    const CommandRun r = run_hash(dir, "'" + other.string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, other.string() + ": This ROM is not the correct game.\n");

    // The program's own game entry says the same of the file.
    tarvo::set_config_path(dir / "data");
    fs::create_directories(dir / "data");
    const tarvo::GameEntry& entry = pondpanic::game_entries().front();
    tarvo::register_game(entry);
    EXPECT_EQ(tarvo::import_rom_file(other, entry.game_id), tarvo::RomValidationError::IncorrectRom);

    // An image of the game that this build does not accept names the hash to build with.
    const fs::path ours = write("ours.z64", big_endian_image(tarvo::rom_minimum_size + 0x40));
    const CommandRun o = run_hash(dir, "'" + ours.string() + "'");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out, "");
    EXPECT_NE(tarvo::import_rom_file(ours, entry.game_id), tarvo::RomValidationError::IncorrectRom);
}

}  // namespace
