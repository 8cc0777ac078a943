// The frame dump's records and file: reduction of captured images, the run of delta frames
// between full ones, the time window and a folder that can't be written; and the present
// thread's arithmetic (pacing, fitting the picture into the window).
#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qx64/app/frame_dump_capture.hpp"
#include "qx64/app/present_queue.hpp"
#include "qx64/interpreter/frame_dump.hpp"

namespace {

using QX64::FrameDump;
using QX64::FrameDumpCapture;

// Assembles four bytes, lowest first, so 01 02 00 00 reads as 513 on a host of either byte order.
// The top byte is widened to unsigned before its shift, because as a promoted int a value of 0x80
// or more would reach the sign bit.
std::uint32_t u32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// One record of frames.bin as decoded by readFrames: the header fields, then the payload at three
// bytes per pixel. When `delta` is set, `pixels` holds differences to the record before, not
// colours.
struct WrittenFrame {
    std::string magic;
    std::uint32_t width = 0, height = 0, frameIndex = 0, frameCount = 0, dropped = 0;
    std::uint64_t presentId = 0;
    bool delta = false;
    std::vector<std::uint8_t> pixels;  // decompressed payload
};

// Walks the file record by record: a 48-byte header whose field at offset 40 gives the compressed
// size, then that many bytes of zstd data. A missing or empty file gives an empty list with no
// failure, so tests must check the number of frames themselves.
std::vector<WrittenFrame> readFrames(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<WrittenFrame> frames;
    std::size_t at = 0;
    while (at + 48 <= bytes.size()) {
        const std::uint8_t* h = bytes.data() + at;
        WrittenFrame f;
        f.magic.assign(reinterpret_cast<const char*>(h), 4);
        f.width = u32(h + 4);
        f.height = u32(h + 8);
        f.frameIndex = u32(h + 12);
        f.frameCount = u32(h + 16);
        f.dropped = u32(h + 20);
        f.presentId = u32(h + 24) | std::uint64_t(u32(h + 28)) << 32;
        const std::uint32_t size = u32(h + 40);
        f.delta = u32(h + 44) == 1;
        // A record cut short ends the walk before the decompressor could read past the buffer.
        // `at` stays at that record's start, so the check after the loop reports it.
        if (at + 48 + size > bytes.size()) break;
        // The buffer is exactly the size the header promises: a larger payload makes zstd return
        // an error, and a smaller one fails the size comparison below.
        f.pixels.resize(std::size_t(f.width) * f.height * 3);
        const std::size_t got = ZSTD_decompress(f.pixels.data(), f.pixels.size(), h + 48, size);
        EXPECT_FALSE(ZSTD_isError(got));
        EXPECT_EQ(got, f.pixels.size());
        frames.push_back(std::move(f));
        at += 48 + size;
    }
    EXPECT_EQ(at, bytes.size()) << "trailing bytes in frames.bin";
    return frames;
}

class FrameDumpTest : public ::testing::Test {
protected:
    // Prepares the settings without opening the dump, so a test can still change them before it
    // calls openDump(). The dump's folder does not exist at that point, just its parent.
    void SetUp() override {
        // One folder per test of the build's output folder: each test runs in a process of its own.
        folder = std::filesystem::path(TARVO_TEST_OUTPUT_DIR) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A run that ended before TearDown may have left its folder behind; its records must not
        // be there when this run counts its own.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder.parent_path());
        settings.path = folder.string();
        // These cases are about the records, not about the machine's free disk space.
        settings.minFreeBytes = 0;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void openDump() {
        dump = FrameDump::open(settings);
        ASSERT_NE(dump, nullptr);
        capture = std::make_unique<FrameDumpCapture>(*dump);
    }
    // Call this after the last buildRecord: the file is read whole, once, after the wait for the
    // dump's writing.
    std::vector<WrittenFrame> written() {
        dump->waitUntilWritten();
        return readFrames(folder / "frames.bin");
    }
    // An RGBA8 image whose pixels all hold `value` plus their position.
    static std::vector<std::uint8_t> image(std::uint32_t w, std::uint32_t h, std::uint32_t pitch, std::uint8_t value) {
        // Bytes between the end of a row's pixels and the pitch stay zero, so padding taken for
        // pixels would show in the result. Sums wrap at 256: value 250 at x 3, y 2, channel 2 is
        // stored as 1.
        std::vector<std::uint8_t> data(std::size_t(pitch) * h, 0);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) data[y * pitch + x * 4 + c] = std::uint8_t(value + x + y + c);
        return data;
    }

    std::filesystem::path folder;
    FrameDump::Settings settings;
    // Declared before `capture`, which is built on it: members are destroyed in reverse order, so
    // the capture goes first.
    std::unique_ptr<FrameDump> dump;
    std::unique_ptr<FrameDumpCapture> capture;
};

TEST_F(FrameDumpTest, ThirtyOneEqualFramesGiveAFullFrameTwentyNineDeltasAndAFullFrame) {
    openDump();
    const auto data = image(16, 8, 64, 7);
    for (std::uint64_t id = 1; id <= 31; ++id) capture->buildRecord(id, 0, 1, data.data(), 16, 8, 64, false);
    const auto frames = written();
    ASSERT_EQ(frames.size(), 31u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].magic, "QXFZ");
        EXPECT_EQ(frames[i].presentId, i + 1);
        // Index 0 is full, 1 to 29 are deltas and 30 is full again, so a reader starting at any
        // record finds a full frame at most 29 records back.
        EXPECT_EQ(frames[i].delta, i != 0 && i != 30) << "frame " << i;
    }
    // A delta of an equal frame is all zero; the full frames carry the pixels.
    EXPECT_EQ(frames[5].pixels, std::vector<std::uint8_t>(16 * 8 * 3, 0));
    EXPECT_EQ(frames[30].pixels, frames[0].pixels);
    // Red of the pixel at x 3, y 2: byte 105 of the payload, with the value 12.
    EXPECT_EQ(frames[0].pixels[3 * (2 * 16 + 3)], std::uint8_t(7 + 3 + 2));
}

TEST_F(FrameDumpTest, ADeltaIsTheBytewiseDifferenceAndAResolutionChangeForcesAFullFrame) {
    openDump();
    // `a` and `b` differ in their values alone, while `c` has half the width, so its bytes have no
    // counterparts in the frame before it.
    const auto a = image(8, 4, 32, 250), b = image(8, 4, 32, 3), c = image(4, 4, 16, 3);
    capture->buildRecord(1, 0, 1, a.data(), 8, 4, 32, false);
    capture->buildRecord(2, 0, 1, b.data(), 8, 4, 32, false);
    capture->buildRecord(3, 0, 1, c.data(), 4, 4, 16, false);
    const auto frames = written();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[0].delta);
    EXPECT_TRUE(frames[1].delta);
    // 3 - 250 is stored as 9; a reader gets the pixel back by adding with the same wrap, 250 + 9 =
    // 259, which is 3.
    EXPECT_EQ(frames[1].pixels[0], std::uint8_t(3 - 250));  // modulo 256
    EXPECT_FALSE(frames[2].delta);
    EXPECT_EQ(frames[2].width, 4u);
}

TEST_F(FrameDumpTest, WideImagesAreReducedByABoxMean) {
    openDump();
    struct Case {
        std::uint32_t width, height, outWidth, outHeight;
    };
    // A width of 640 is kept and 641 is already halved. The odd last column has no partner and
    // drops out: 320 boxes cover 640 columns.
    const Case cases[] = {{1280, 960, 640, 480}, {640, 480, 640, 480}, {641, 10, 320, 5}};
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        // Rounds the row up to a multiple of 256 bytes. The 641-pixel row needs 2564 bytes and
        // gets 2816, so that case also has padding to skip; the other two fit exactly.
        const std::uint32_t pitch = (c.width * 4 + 255) / 256 * 256;
        std::vector<std::uint8_t> data(std::size_t(pitch) * c.height);
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width; ++x) {
                std::uint8_t* p = &data[y * pitch + x * 4];
                p[0] = std::uint8_t(x % 2 == 0 ? 10 : 20);  // a 2x2 box averages to 15
                p[1] = std::uint8_t(y % 2 == 0 ? 100 : 103);
                p[2] = 200;
                p[3] = 255;
            }
        // One capture takes the three images in turn, so the second, 640 x 480 as it stands, meets
        // a reduced first frame of the same size and becomes a delta.
        capture->buildRecord(++id, 0, 1, data.data(), c.width, c.height, pitch, false);
    }
    const auto frames = written();
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].width, cases[i].outWidth) << i;
        EXPECT_EQ(frames[i].height, cases[i].outHeight) << i;
    }
    EXPECT_EQ(frames[0].pixels[0], 15);
    EXPECT_EQ(frames[0].pixels[1], 101);  // (100 + 100 + 103 + 103) / 4, rounded down
    EXPECT_EQ(frames[0].pixels[2], 200);
    // No reduction: pixel 1 as it is (stored as a delta to the first frame, of equal size).
    ASSERT_TRUE(frames[1].delta);
    // Pixel 1 is 15 in the reduced first frame and 20 in the second, so the delta holds 5 and the
    // sum gives the pixel back.
    EXPECT_EQ(std::uint8_t(frames[0].pixels[3] + frames[1].pixels[3]), 20);
}

TEST_F(FrameDumpTest, SixteenBitImagesAverageTheHighBytes) {
    openDump();
    std::vector<std::uint8_t> data(256 * 1, 0);
    const std::uint16_t channels[4] = {0x1234, 0xAB00, 0x00FF, 0xFFFF};
    std::memcpy(data.data(), channels, sizeof channels);
    // Index 2 and count 3 differ so that swapped header fields would be noticed. The last argument
    // marks the channels as 16 bits wide.
    capture->buildRecord(1, 2, 3, data.data(), 1, 1, 256, true);
    const auto frames = written();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frameIndex, 2u);
    EXPECT_EQ(frames[0].frameCount, 3u);
    // 0x00FF gives 0x00: the low byte is dropped, not rounded up. The fourth channel, 0xFFFF, has
    // no place in the payload.
    EXPECT_EQ(frames[0].pixels, (std::vector<std::uint8_t>{0x12, 0xAB, 0x00}));
}

TEST_F(FrameDumpTest, FramesOutsideTheTimeWindowAreNotWritten) {
    // Must be set before openDump(), which passes the settings on. The record built straight
    // afterwards then falls before the window begins.
    settings.rangeBegin = 1000.0;
    openDump();
    const auto data = image(4, 4, 16, 1);
    capture->buildRecord(1, 0, 1, data.data(), 4, 4, 16, false);
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(dump->started.load()) << "the first attempt still opens the window's clock";
}

TEST_F(FrameDumpTest, AFolderThatCannotBeWrittenDisablesTheDump) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "file") << "x";
    // A path through a regular file can't be created whatever the user's rights, so the case also
    // holds when the tests run as root, whom permission bits would not stop.
    settings.path = (folder / "file" / "dump").string();  // a folder below a file
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(FrameDump::open(settings), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Compares the whole of stderr, so the message must come exactly once and with nothing beside
    // it.
    EXPECT_EQ(err, "QX64_FRAME_DUMP: can't write to " + settings.path + "\n");
}

TEST(FrameDumpSettings, TheFreeSpaceLimitComesInWholeGigabytesFromTheEnvironment) {
    struct Case {
        const char* value;  // null: not set
        std::uint64_t minFreeBytes;
    } cases[] = {{nullptr, FrameDump::MinFreeBytes}, {"0", 0},
                 {"3", 3ull << 30},                 {"", FrameDump::MinFreeBytes},
                 {"2x", FrameDump::MinFreeBytes},   {"-1", FrameDump::MinFreeBytes}};
    // "0" is a real value and sets the limit to 0, while an empty, negative or partly numeric text
    // falls back to the default. "3" becomes 3 x 2^30 bytes.
    for (const Case& c : cases) {
        if (c.value != nullptr) setenv("QX64_FRAME_DUMP_MIN_FREE_GB", c.value, 1);
        else unsetenv("QX64_FRAME_DUMP_MIN_FREE_GB");
        EXPECT_EQ(FrameDump::readSettings().minFreeBytes, c.minFreeBytes) << (c.value ? c.value : "(not set)");
    }
    // The environment belongs to the whole process, so a value left here would reach later tests
    // that read the settings.
    unsetenv("QX64_FRAME_DUMP_MIN_FREE_GB");
}

TEST(PresentPacing, NoPresentBeforeOnePeriodOfTheTargetRateWhenFasterThanTheGame) {
    struct Case {
        std::uint64_t last;
        std::uint32_t presentRate, gameRate;
        std::uint64_t deadline;
    };
    // Times are in nanoseconds. One period of 60 Hz is 1'000'000'000 / 60 = 16'666'666, rounded
    // down, and is added to the last present. A deadline of 0 means that there is no wait.
    const Case cases[] = {
        {1'000'000'000, 60, 20, 1'016'666'666},  // 60 Hz output of a 20 Hz game
        {1'000'000'000, 60, 30, 1'016'666'666},
        {1'000'000'000, 20, 20, 0},  // the game's own pace: no wait
        {1'000'000'000, 20, 30, 0},
        {1'000'000'000, 0, 20, 0},   // no target rate
        {0, 60, 20, 0},              // nothing presented yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(QX64::presentPacingDeadline(c.last, c.presentRate, c.gameRate), c.deadline)
            << c.presentRate << " Hz over " << c.gameRate << " Hz";
}

TEST(VIRenderer, ThePictureIsFittedIntoTheWindowAndCentred) {
    struct Case {
        std::uint32_t w, h;
        float aspect;
        QX64::VIRenderer::Viewport expected;
    };
    // The picture takes the largest size of its aspect that fits, and the rest is split evenly: at
    // 1280 x 720, 4:3 gives 960 x 720 and leaves 320, so 160 on either side.
    const Case cases[] = {
        {640, 480, 4.0f / 3.0f, {0, 0, 640, 480}},
        {1280, 720, 4.0f / 3.0f, {160, 0, 960, 720}},  // pillarboxed
        {640, 720, 4.0f / 3.0f, {0, 120, 640, 480}},   // letterboxed
        {1280, 720, 16.0f / 9.0f, {0, 0, 1280, 720}},  // a wide frame fills a wide window
        {0, 720, 4.0f / 3.0f, {0, 0, 0, 720}},         // no size: nothing to fit
    };
    for (const Case& c : cases) {
        const QX64::VIRenderer::Viewport v = QX64::VIRenderer::fitViewport(c.w, c.h, c.aspect);
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.height, c.expected.height) << c.w << "x" << c.h;
    }
}

TEST(VIRenderer, TheVIRangesPlaceThePictureOnTheTelevisionPicture) {
    struct Case {
        const char* name;
        std::uint32_t hStart, hEnd, vStart, vEnd, vSync;
        QX64::VIRenderer::Viewport expected;
    };
    const QX64::VIRenderer::Viewport screen{0, 0, 640, 480};
    const Case cases[] = {
        {"standard NTSC ranges fill it", 108, 748, 37, 511, 525, {0, 0, 640, 480}},
        {"started 64 pixels late: a border on the left", 172, 748, 37, 511, 525, {64, 0, 576, 480}},
        {"half the lines, from the middle down", 108, 748, 274, 511, 525, {0, 240, 640, 240}},
        {"standard PAL ranges fill it", 128, 768, 95, 569, 625, {0, 0, 640, 480}},
        {"beyond the standard ranges: clamped", 50, 900, 10, 600, 525, {0, 0, 640, 480}},
        {"no ranges: all of it", 0, 0, 0, 0, 525, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        QX64::VI vi;
        // Both registers hold the start in the upper 16 bits and the end in the lower 16.
        vi.hRegion = (c.hStart << 16) | c.hEnd;
        vi.vRegion = (c.vStart << 16) | c.vEnd;
        vi.vSync = c.vSync;
        const QX64::VIRenderer::Viewport v = QX64::VIRenderer::placeInPicture(vi, screen);
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(v.width, c.expected.width) << c.name;
        EXPECT_FLOAT_EQ(v.height, c.expected.height) << c.name;
    }
    // Inside a pillarboxed picture the placement follows its origin.
    QX64::VI late;
    // The start at 428 is 320 past 108, half of the 640 units. Half of the 960-wide picture is
    // 480, added to its origin at 160.
    late.hRegion = (428u << 16) | 748u;
    late.vRegion = (37u << 16) | 511u;
    late.vSync = 525;
    const QX64::VIRenderer::Viewport v = QX64::VIRenderer::placeInPicture(late, {160, 0, 960, 720});
    EXPECT_FLOAT_EQ(v.x, 160 + 480);
    EXPECT_FLOAT_EQ(v.width, 480);
}

}  // namespace
