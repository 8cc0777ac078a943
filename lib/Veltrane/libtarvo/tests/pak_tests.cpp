/*
 * Drives the controller pak calls as a game would, with arguments and results in console RAM, and
 * checks the image file that they leave on the host. The fixture starts a game, drops pak state
 * kept from earlier tests and writes the name and extension that most calls share. Tests normally
 * call osPfsInitPak, then create, read, write or delete files, and compare free space in pages of
 * 256 bytes. Others place a prepared image on disk first, to see how it is shrunk, kept or set
 * aside, or make the host's writes fail.
 */
#include "tarvo/pak.hpp"

#include <gtest/gtest.h>

#include "full_disk.hpp"
#include "game_fixture.hpp"
#include "ostrel/error.hpp"
#include "tarvo/rdram.hpp"

using namespace tarvo;
using namespace tarvo::pak;
using namespace tarvo::testing;
namespace fs = std::filesystem;

namespace {

// Scratch places in console RAM, spaced so they do not overlap: the tests read the record at pfs
// up to offset 101, and the names begin at offset 256.
constexpr std::uint32_t pfs = 0x80500000u;
constexpr std::uint32_t name_addr = 0x80500100u;
constexpr std::uint32_t ext_addr = 0x80500120u;
constexpr std::uint32_t out_addr = 0x80500130u;
constexpr std::uint32_t out2_addr = 0x80500134u;
constexpr std::uint32_t free_addr = 0x80500138u;
constexpr std::uint32_t state_addr = 0x80500140u;
constexpr std::uint32_t buf_addr = 0x80600000u;
constexpr std::uint32_t company = 0x3431;  // "41"
constexpr std::uint32_t game = 0x4E4D4445;  // "NMDE"

// Builds the value byte by byte, so the result is the big-endian number the console sees whatever
// the host's byte order: bytes 00 00 01 00 give 256.
std::uint32_t be32(const std::uint8_t* rdram, std::uint32_t vram) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | rdram_read_u8(rdram, vram + i);
    return v;
}

// Global because the error callback is a plain function with nowhere to carry a pointer to the
// test. The text arrives as a view, so it is copied.
std::vector<std::string> g_errors;
void record_error(std::string_view text) { g_errors.emplace_back(text); }

// A multi-bank image with one file of `pages` pages placed in bank 1.
std::vector<std::uint8_t> make_two_bank_image(std::uint32_t file_pages_count) {
    // Page 0 holds the label and id blocks, pages 1 and 2 hold one page table per bank, and the
    // directory starts at page 5. No checksum is filled in, yet the tests expect the image to be
    // accepted.
    const std::uint32_t banks = 2;
    std::vector<std::uint8_t> b(banks * bank_size, 0);
    b[0] = 0x81;
    for (int i = 1; i < 32; ++i) b[i] = static_cast<std::uint8_t>(i);
    // The id block is stored four times, and each copy has the bank count at its byte 26.
    for (std::uint32_t at : {32u, 96u, 128u, 192u}) b[at + 26] = banks;
    auto set16 = [&](std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v >> 8);
        b[at + 1] = static_cast<std::uint8_t>(v);
    };
    for (std::uint32_t bank = 0; bank < banks; ++bank) {
        // The value 3 marks a free page. Bank 0 gives up its first 2 * 2 + 3 = 7 pages to the
        // system area, while bank 1 gives up just page 0.
        for (std::uint32_t page = bank == 0 ? 2 * banks + 3 : 1; page < 128; ++page) set16((1 + bank) * 256 + 2 * page, 3);
    }
    // Each table entry names the next page, with the bank in the high byte, and 1 ends the chain.
    // Three pages give 0x0101 -> 0x0102 -> 0x0103 -> 1. Page data starts at i * 16, so a test can
    // tell which page it is reading.
    for (std::uint32_t i = 0; i < file_pages_count; ++i) {
        const std::uint16_t page = static_cast<std::uint16_t>(0x0100 | (1 + i));
        set16(2 * 256 + 2 * (1 + i), i + 1 < file_pages_count ? page + 1 : 1);
        for (int k = 0; k < 256; ++k) b[(128 + 1 + i) * 256 + k] = static_cast<std::uint8_t>(i * 16 + k);
    }
    // The one directory entry: game code, company code, first page 0x0101, then the extension at
    // byte 12 and the name at byte 16, matching the values the fixture puts in console RAM.
    const std::size_t dir = (2 * banks + 1) * 256;
    b[dir + 0] = 0x4E; b[dir + 1] = 0x4D; b[dir + 2] = 0x44; b[dir + 3] = 0x45;
    b[dir + 4] = 0x34; b[dir + 5] = 0x31;
    set16(dir + 6, 0x0101);
    b[dir + 8] = 2;
    b[dir + 12] = 'A';
    std::memcpy(b.data() + dir + 16, "MARLOW SAVE\0\0\0\0\0", 16);
    return b;
}

class Pak : public RunningGame {
protected:
    void SetUp() override {
        reset_paks();
        start(0, 0x1);
        // Written by hand so that a test can call the other functions without osPfsInitPak.
        ram.put_words(pfs + 8, {0});  // channel 0
        // The name field is 16 bytes: 11 characters padded with zeros.
        ram.put_bytes(name_addr, std::vector<std::uint8_t>{'M', 'A', 'R', 'L', 'O', 'W', ' ', 'S', 'A', 'V', 'E', 0, 0, 0, 0, 0});
        ram.put_bytes(ext_addr, {'A', 0, 0, 0});
    }
    void TearDown() override {
        reset_paks();
        RunningGame::TearDown();
    }
    // Name and extension are the same for each call, so a test must vary the game code to get a
    // second file; otherwise the answer is PFS_EXISTS.
    std::int32_t allocate(std::int32_t length, std::uint32_t game_code = game) {
        return osPfsAllocateFile(ram, pfs, company, game_code, name_addr, ext_addr, length, out_addr);
    }
    std::uint32_t free_bytes() {
        EXPECT_EQ(osPfsFreeBlocks(ram, pfs, free_addr), PFS_OK);
        return be32(ram, free_addr);
    }
    // The path is for port 0, which the log messages call port 1.
    fs::path file() const { return pak_file_path(0); }
};

}  // namespace

TEST_F(Pak, FreshPakAndItsRecord) {
    ASSERT_EQ(osPfsInitPak(ram, 0x80201000u, pfs, 0), PFS_OK);
    EXPECT_EQ(be32(ram, pfs + 0), 1u);
    EXPECT_EQ(be32(ram, pfs + 4), 0x80201000u);
    EXPECT_EQ(be32(ram, pfs + 8), 0u);
    EXPECT_EQ(rdram_read_u8(ram, pfs + 12 + 0), 0xFF);      // repaired marker
    EXPECT_EQ(be32(ram, pfs + 12 + 4), 0x52A92000u);        // random value of port 0
    EXPECT_EQ(rdram_read_u8(ram, pfs + 44), 0x81);          // label
    EXPECT_EQ(rdram_read_u8(ram, pfs + 44 + 31), 31);
    EXPECT_EQ(be32(ram, pfs + 76), 0u);
    EXPECT_EQ(be32(ram, pfs + 80), 16u);
    // Positions in the record count blocks of 32 bytes: 8 * 32 = 256 and 16 * 32 = 512 are the
    // page table and its copy, and 24 * 32 = 768 is the directory.
    EXPECT_EQ(be32(ram, pfs + 84), 8u);
    EXPECT_EQ(be32(ram, pfs + 88), 16u);
    EXPECT_EQ(be32(ram, pfs + 92), 24u);
    EXPECT_EQ(be32(ram, pfs + 96), 5u);
    EXPECT_EQ(rdram_read_u8(ram, pfs + 100), 1);
    EXPECT_EQ(rdram_read_u8(ram, pfs + 101), 0);

    // One bank has 128 pages and the first 5 are taken by the system area, which leaves 123.
    EXPECT_EQ(free_bytes(), 123u * 256);
    ASSERT_EQ(osPfsNumFiles(ram, pfs, out_addr, out2_addr), PFS_OK);
    EXPECT_EQ(be32(ram, out_addr), 16u);
    EXPECT_EQ(be32(ram, out2_addr), 0u);
    EXPECT_EQ(osPfsChecker(ram, pfs), PFS_OK);
    EXPECT_FALSE(fs::exists(file()));  // a fresh image is written only when changed
}

TEST_F(Pak, FormattedImageChecksums) {
    const auto img = make_formatted_image(2);
    std::uint32_t sum = 0;
    // Adds the fourteen 16-bit words of the id block that come before its two checksums. The
    // second checksum is 0xFFF2 minus the first.
    for (int i = 32; i < 60; i += 2) sum += (img[i] << 8) | img[i + 1];
    sum &= 0xFFFF;
    EXPECT_EQ((img[60] << 8) | img[61], static_cast<int>(sum));
    EXPECT_EQ((img[62] << 8) | img[63], static_cast<int>(0xFFF2 - sum));
    // The low byte of the random value is the port number, so the value for port 0 ends in 00.
    EXPECT_EQ(img[36 + 3], 0x02);  // random value 0x52A92002
    for (int at : {96, 128, 192}) EXPECT_TRUE(std::equal(img.begin() + 32, img.begin() + 64, img.begin() + at));
    std::uint8_t inode_sum = 0;
    // Starts at byte 10 because entries take two bytes and the first five pages are the system
    // area. The sum wraps at 256.
    for (int i = 10; i < 256; ++i) inode_sum = static_cast<std::uint8_t>(inode_sum + img[256 + i]);
    EXPECT_EQ(img[256 + 1], inode_sum);
    EXPECT_TRUE(std::equal(img.begin() + 256, img.begin() + 512, img.begin() + 512));
}

// An init call takes the port as given, so 4 and -1 have no pak, whereas the channel stored in the
// record wraps round.
TEST_F(Pak, PortsWithoutAPak) {
    EXPECT_EQ(osPfsInitPak(ram, 0, pfs, 1), PFS_NO_PAK);
    EXPECT_EQ(osPfsInitPak(ram, 0, pfs, 4), PFS_NO_PAK);
    EXPECT_EQ(osPfsInitPak(ram, 0, pfs, -1), PFS_NO_PAK);
    ram.put_words(pfs + 8, {1});
    // Filled with ones beforehand, so the zeros checked below must have been written by the
    // failing call.
    ram.put_words(out_addr, {0xFFFFFFFFu, 0xFFFFFFFFu});
    EXPECT_EQ(osPfsNumFiles(ram, pfs, out_addr, out2_addr), PFS_NO_PAK);
    EXPECT_EQ(be32(ram, out_addr), 0u);
    EXPECT_EQ(be32(ram, out2_addr), 0u);
    EXPECT_EQ(osPfsChecker(ram, pfs), PFS_NO_PAK);
    EXPECT_EQ(allocate(10), PFS_NO_PAK);
    ram.put_words(pfs + 8, {4});  // channel 4 is port 0 again
    EXPECT_EQ(osPfsChecker(ram, pfs), PFS_OK);
    EXPECT_FALSE(fs::exists(pak_file_path(1)));
}

// Lengths round up to whole pages: 257 bytes take two, and the file state then reports 512. Free
// pages go 123, 122, 121, 119, 115.
TEST_F(Pak, CreatingFilesTakesWholePages) {
    ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK);
    struct Case {
        std::int32_t length;
        std::uint32_t pages;
    } cases[] = {{1, 1}, {256, 1}, {257, 2}, {1024, 4}};
    std::uint32_t free_pages = 123;
    std::uint32_t game_code = game;
    for (const auto& c : cases) {
        ASSERT_EQ(allocate(c.length, game_code), PFS_OK) << c.length;
        free_pages -= c.pages;
        EXPECT_EQ(free_bytes(), free_pages * 256) << c.length;
        const std::uint32_t number = be32(ram, out_addr);
        ASSERT_EQ(osPfsFileState(ram, pfs, static_cast<std::int32_t>(number), state_addr), PFS_OK);
        EXPECT_EQ(be32(ram, state_addr), c.pages * 256);
        EXPECT_EQ(be32(ram, state_addr + 4), game_code);
        EXPECT_EQ(rdram_read_u8(ram, state_addr + 14), 'M');
        ++game_code;
    }
    // A change writes the whole image, 128 * 256 bytes, not just the pages it touched.
    EXPECT_EQ(read_bytes(file()).size(), 32768u);
    ASSERT_EQ(osPfsNumFiles(ram, pfs, out_addr, out2_addr), PFS_OK);
    EXPECT_EQ(be32(ram, out2_addr), 4u);
}

TEST_F(Pak, AllocationErrors) {
    ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK);
    // Only the low 16 bits of the company code count, and in 0x10000 they are zero.
    EXPECT_EQ(osPfsAllocateFile(ram, pfs, 0x10000, game, name_addr, ext_addr, 10, out_addr), PFS_INVALID);  // company 0
    EXPECT_EQ(allocate(10, 0), PFS_INVALID);
    EXPECT_EQ(allocate(0), PFS_INVALID);
    EXPECT_EQ(allocate(-5), PFS_INVALID);
    EXPECT_EQ(allocate(124 * 256), PFS_DATA_FULL);
    // Rounding this length up to a page must not overflow a signed 32-bit number and come out as a
    // small or negative size.
    EXPECT_EQ(allocate(0x7FFFFFFF), PFS_DATA_FULL);
    ASSERT_EQ(allocate(10), PFS_OK);
    EXPECT_EQ(allocate(10), PFS_EXISTS);
    // Fifteen more files fill the sixteen directory entries while plenty of pages are still free.
    for (std::uint32_t i = 1; i < 16; ++i) ASSERT_EQ(allocate(1, game + i), PFS_OK) << i;
    EXPECT_EQ(allocate(1, game + 16), PFS_DIR_FULL);
    // The name address lies outside console RAM. The directory is full by now, so the answer also
    // shows that the address is checked before the room.
    EXPECT_EQ(osPfsAllocateFile(ram, pfs, company, game + 99, 0x00000010u, ext_addr, 10, out_addr), PFS_INVALID);
}

TEST_F(Pak, FindReadWriteAndDelete) {
    ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK);
    // Takes page 5 and directory entry 0, so the next file gets pages 6 to 8 and number 1 rather
    // than the defaults.
    ASSERT_EQ(allocate(1, game + 1), PFS_OK);
    ASSERT_EQ(allocate(600), PFS_OK);  // three pages, file number 1
    ram.put_words(out_addr, {0});
    // The extra high bits in the company code must be ignored.
    ASSERT_EQ(osPfsFindFile(ram, pfs, company | 0xABCD0000u, game, name_addr, ext_addr, out_addr), PFS_OK);
    EXPECT_EQ(be32(ram, out_addr), 1u);

    std::vector<std::uint8_t> data(512);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    ram.put_bytes(buf_addr, data);
    // The fifth argument is 1 to write and 0 to read. From byte 224, 512 bytes cross three pages:
    // 32 in the first, 256 in the second and 224 in the third.
    ASSERT_EQ(osPfsReadWriteFile(ram, pfs, 1, 1, 224, 512, buf_addr), PFS_OK);
    // A second, cleared buffer, so the comparison cannot pass on bytes left by the write.
    ram.put_bytes(buf_addr + 0x1000, std::vector<std::uint8_t>(512, 0));
    ASSERT_EQ(osPfsReadWriteFile(ram, pfs, 1, 0, 224, 512, buf_addr + 0x1000), PFS_OK);
    std::vector<std::uint8_t> back(512);
    rdram_copy_out(ram, buf_addr + 0x1000, back.data(), back.size());
    EXPECT_EQ(back, data);
    // File byte 224 is in its first page (the file's pages follow the one-page file): page 6.
    const auto on_disk = read_bytes(file());
    EXPECT_EQ(on_disk[6 * 256 + 224], data[0]);
    EXPECT_EQ(on_disk[7 * 256 + 0], data[32]);

    // Offset and size must be multiples of 32, not negative, and stay inside the file: 512 + 288 =
    // 800 is past its 768 bytes. File 2 is an unused entry, and 16 is past the directory.
    struct Bad {
        std::int32_t file_no, offset, size;
    } bad[] = {{1, 16, 32}, {1, 0, 16}, {1, -32, 32}, {1, 0, -32}, {1, 512, 288}, {2, 0, 32}, {16, 0, 32}, {-1, 0, 32}};
    for (const auto& b : bad) {
        EXPECT_EQ(osPfsReadWriteFile(ram, pfs, b.file_no, 0, b.offset, b.size, buf_addr), PFS_INVALID)
            << b.file_no << " " << b.offset << " " << b.size;
    }
    EXPECT_EQ(osPfsReadWriteFile(ram, pfs, 1, 0, 0, 32, 0x10u), PFS_INVALID);  // buffer outside console RAM

    const std::uint32_t before = free_bytes();
    ASSERT_EQ(osPfsDeleteFile(ram, pfs, company, game, name_addr, ext_addr), PFS_OK);
    EXPECT_EQ(free_bytes(), before + 3 * 256);
    EXPECT_EQ(osPfsFindFile(ram, pfs, company, game, name_addr, ext_addr, out_addr), PFS_INVALID);
    EXPECT_EQ(osPfsDeleteFile(ram, pfs, company, game, name_addr, ext_addr), PFS_INVALID);
    EXPECT_EQ(osPfsFileState(ram, pfs, 1, state_addr), PFS_INVALID);
}

TEST_F(Pak, ImageSurvivesANewRun) {
    ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK);
    ASSERT_EQ(allocate(64), PFS_OK);
    ram.put_bytes(buf_addr, std::vector<std::uint8_t>(64, 0x77));
    ASSERT_EQ(osPfsReadWriteFile(ram, pfs, 0, 1, 0, 64, buf_addr), PFS_OK);
    // Drops the pak held in memory, so the next osPfsInitPak has to read the file, as a new run
    // would.
    reset_paks();
    ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK);
    ram.put_bytes(buf_addr, std::vector<std::uint8_t>(64, 0));
    ASSERT_EQ(osPfsReadWriteFile(ram, pfs, 0, 0, 0, 64, buf_addr), PFS_OK);
    EXPECT_EQ(rdram_read_u8(ram, buf_addr + 63), 0x77);
}

// The three pages move from bank 1 into bank 0, which leaves 123 - 3 = 120 free. Reading at offset
// 256 then shows that the chain was renumbered correctly and the data moved with it.
TEST_F(Pak, TwoBanksShrinkToOneWhenTheFilesFit) {
    write_bytes(file(), make_two_bank_image(3));
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[pak] port 1: 2 banks -> 1\n");
    EXPECT_EQ(read_bytes(file()).size(), 32768u);
    EXPECT_EQ(rdram_read_u8(ram, pfs + 100), 1);
    EXPECT_EQ(free_bytes(), 120u * 256);
    ram.put_words(out_addr, {0xFF});
    ASSERT_EQ(osPfsFindFile(ram, pfs, company, game, name_addr, ext_addr, out_addr), PFS_OK);
    ASSERT_EQ(be32(ram, out_addr), 0u);
    ASSERT_EQ(osPfsReadWriteFile(ram, pfs, 0, 0, 256, 32, buf_addr), PFS_OK);
    EXPECT_EQ(rdram_read_u8(ram, buf_addr), 16);  // second page, first byte
}

// 124 pages are one more than a single bank can offer, so the image keeps both banks and its first
// file page stays 2 * 2 + 3 = 7.
TEST_F(Pak, TwoBanksStayWhenTheFilesDoNotFit) {
    write_bytes(file(), make_two_bank_image(124));
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[pak] port 1: its files don't fit in 1 bank, keeping 2\n");
    EXPECT_EQ(rdram_read_u8(ram, pfs + 100), 2);
    EXPECT_EQ(be32(ram, pfs + 96), 7u);
    EXPECT_EQ(read_bytes(file()).size(), 65536u);
}

// Neither image can be used: 40000 is not a whole number of 32768-byte banks, and the other's bank
// count disagrees with its size. The game gets a fresh pak, and the old bytes are copied aside.
TEST_F(Pak, DamagedFilesAreKeptAsBad) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"40000 bytes", std::vector<std::uint8_t>(40000, 1)},
                 {"bank count 3 in a 2-bank file", [] {
                      auto b = make_two_bank_image(1);
                      b[58] = 3;
                      return b;
                  }()}};
    for (const auto& c : cases) {
        reset_paks();
        // Copies left by the previous case would push the new one to another name, and the check
        // below reads plain .bad.
        for (const char* suffix : {".bad", ".bad.1"}) {
            fs::path p = file();
            p += suffix;
            std::error_code ec;
            fs::remove(p, ec);
        }
        write_bytes(file(), c.bytes);
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK) << c.what;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[WARN] Controller pak file"), std::string::npos) << c.what;
        EXPECT_EQ(free_bytes(), 123u * 256) << c.what;
        fs::path bad = file();
        bad += ".bad";
        EXPECT_EQ(read_bytes(bad), c.bytes) << c.what;
        EXPECT_EQ(read_bytes(file()), c.bytes) << c.what;  // overwritten only when the game changes the pak
    }
}

// The link points to a file that does not exist yet. Saving must create that target; replacing the
// link itself with a regular file would cut the user's redirection.
TEST_F(Pak, WritesGoThroughASymbolicLink) {
    fs::create_directories(dir / "elsewhere");
    const fs::path target = dir / "elsewhere" / "my.mpk";
    fs::create_symlink(target, file());
    ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK);
    ASSERT_EQ(allocate(32), PFS_OK);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(read_bytes(target).size(), 32768u);
    EXPECT_TRUE(tarvo::temporary_files_of(target).empty());
}

// The game is told PFS_OK even when the host cannot save. The user hears of it through the error
// callback, once per run of failures, while no partial or temporary file may remain.
TEST_F(Pak, FailedWriteReachesTheUserOnce) {
    if (!tarvo::testing::full_disk_available()) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(osPfsInitPak(ram, 0, pfs, 0), PFS_OK);
    g_errors.clear();
    ostrel::set_error_callback(record_error);
    ::testing::internal::CaptureStderr();
    tarvo::testing::fill_the_disk(true);
    EXPECT_EQ(allocate(32), PFS_OK);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(allocate(32, game + 1), PFS_OK);
    tarvo::testing::fill_the_disk(false);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[pak] could not write " + file().string() + "."), std::string::npos) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    ASSERT_EQ(g_errors.size(), 1u);  // told once while the failures last
    // rfind with position 0 tests for a prefix, so the rest of the message may vary.
    EXPECT_EQ(g_errors[0].rfind("Failed to write to the controller pak file", 0), 0u);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(tarvo::temporary_files_of(file()).empty());

    // The next good write ends the run of failures; a later failure is told again.
    EXPECT_EQ(allocate(32, game + 2), PFS_OK);
    EXPECT_EQ(read_bytes(file()).size(), 32768u);
    ::testing::internal::CaptureStderr();
    tarvo::testing::fill_the_disk(true);
    EXPECT_EQ(allocate(32, game + 3), PFS_OK);
    tarvo::testing::fill_the_disk(false);
    ::testing::internal::GetCapturedStderr();
    // The callback serves the whole process, so it is removed before other tests can add to
    // g_errors.
    ostrel::set_error_callback(nullptr);
    // One message for each of the two runs of failures, although three writes failed.
    EXPECT_EQ(g_errors.size(), 2u);
}
