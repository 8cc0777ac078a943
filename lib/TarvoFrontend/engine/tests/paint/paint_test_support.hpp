#pragma once
// Helpers shared by the painting tests: golden-image comparison, test font paths and pixel reads.
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/image.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace paint_test {

inline std::string font_path(const char* file) { return std::string(TARVO_TEST_FONT_DIR) + "/" + file; }

// One pixel of the renderer's target, as ints for readable comparisons.
struct Px {
    int r, g, b, a;
};
inline Px px(const tarvoui::engine::CpuRenderer& r, int x, int y) {
    const std::uint8_t* p = r.target().at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Compares an image with tests/paint/golden/<name>.png. A channel may differ by up to
// `tolerance`, and up to `max_bad` pixels may exceed that. With TARVO_UPDATE_GOLDEN=1 set the
// golden is (re)written instead. A failing image is saved in the build's test output folder.
inline ::testing::AssertionResult matches_golden(const tarvoui::engine::Image& img, const std::string& name,
                                                 int tolerance = 8, int max_bad = 4) {
    using namespace tarvoui::engine;
    const std::string path = std::string(TARVO_PAINT_GOLDEN_DIR) + "/" + name + ".png";
    if (const char* up = std::getenv("TARVO_UPDATE_GOLDEN"); up && std::string(up) == "1") {
        write_png(img, path);
        return ::testing::AssertionSuccess() << "golden written";
    }
    Image golden;
    try {
        golden = decode_png(read_file_bytes(path));
    } catch (const ImageError& e) {
        return ::testing::AssertionFailure() << "no golden " << path << " (" << e.what()
                                             << "); run with TARVO_UPDATE_GOLDEN=1 to make it";
    }
    if (golden.width != img.width || golden.height != img.height) {
        return ::testing::AssertionFailure() << "size " << img.width << "x" << img.height << " differs from golden "
                                             << golden.width << "x" << golden.height;
    }
    int bad = 0, worst = 0;
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(img.pixels[i + k]) - int(golden.pixels[i + k])));
        worst = std::max(worst, d);
        if (d > tolerance) ++bad;
    }
    if (bad > max_bad) {
        std::filesystem::create_directories(TARVO_TEST_OUTPUT_DIR);
        const std::string out = (std::filesystem::path(TARVO_TEST_OUTPUT_DIR) / (name + ".actual.png")).string();
        write_png(img, out);
        return ::testing::AssertionFailure() << bad << " pixels differ from " << path << " (worst " << worst
                                             << "); actual image written to " << out;
    }
    return ::testing::AssertionSuccess();
}

} // namespace paint_test
