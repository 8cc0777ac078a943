// With a frame-dump folder in the environment, every drawn frame's game picture (not what is
// drawn over it) is copied from the GPU, reduced and written there. Alone in its program: the
// folder is the process's.
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "qx64/interpreter/frame_dump.hpp"
#include "present_screen_fixture.hpp"

namespace {

using presentscreentest::PresentOnScreen;

TEST_F(PresentOnScreen, TheFrameDumpHoldsThePresentedPicture) {
    QX64::FrameDump* dump = QX64::FrameDump::instance();
    ASSERT_NE(dump, nullptr) << "QX64_FRAME_DUMP is not set for this test";
    showFramebuffer(std::uint16_t((31u << 11) | (8u << 6) | 1u));
    presentUntil(320, 240, {255, 66, 0});
    // Each capture turns the copy of the frame before it into a record.
    for (int i = 0; i < 3; ++i) {
        console.vi[1] ^= 0x280;
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->lastPresentId);
    }
    app->presentQueue->sync();
    dump->waitUntilWritten();

    std::ifstream in(std::filesystem::path(dump->settings.path) / "frames.bin", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 48u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 4), "QXFZ");
    std::uint32_t width = 0, height = 0, delta = 1;
    std::memcpy(&width, &bytes[4], 4);
    std::memcpy(&height, &bytes[8], 4);
    std::memcpy(&delta, &bytes[44], 4);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    EXPECT_EQ(delta, 0u) << "the first record is a full frame";
    std::uint32_t size = 0;
    std::memcpy(&size, &bytes[40], 4);
    ASSERT_LE(48u + size, bytes.size());
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3);
    ASSERT_EQ(ZSTD_decompress(pixels.data(), pixels.size(), &bytes[48], size), pixels.size());
    EXPECT_NEAR(pixels[0], 255, 1);
    EXPECT_NEAR(pixels[1], 66, 1);
    EXPECT_NEAR(pixels[2], 0, 1);
}

}  // namespace
