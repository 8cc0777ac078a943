/*
 * Returns a gtest result instead of asserting, so the caller picks EXPECT or ASSERT, and leaves
 * the drawn image on disk when too many pixels differ.
 */
#pragma once
// Compares a drawn image with a stored golden image (TARVO_UPDATE_GOLDEN=1 rewrites it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tarvoui/engine/image.hpp"

namespace uitest {

// A channel may differ by `tolerance`; at most `max_bad` pixels may exceed it.
inline ::testing::AssertionResult matches_golden(const tarvoui::engine::Image& img, const std::string& name, int tolerance = 12,
                                          int max_bad = 200) {
  const std::string path = std::string(TARVOUI_GOLDEN_DIR) + "/" + name + ".png";
  // Only the exact value "1" rewrites; that run passes without comparing anything.
  if (const char* up = std::getenv("TARVO_UPDATE_GOLDEN"); up != nullptr && std::string(up) == "1") {
    tarvoui::engine::write_png(img, path);
    return ::testing::AssertionSuccess();
  }
  tarvoui::engine::Image golden;
  try {
    golden = tarvoui::engine::decode_png(tarvoui::engine::read_file_bytes(path));
  } catch (const tarvoui::engine::ImageError& e) {
    return ::testing::AssertionFailure() << "no golden image " << path << ": " << e.what();
  }
  // Must come before the loop, which uses offsets from img to index golden.pixels as well.
  if (golden.width != img.width || golden.height != img.height) {
    return ::testing::AssertionFailure() << "size differs from the golden image";
  }
  int bad = 0;
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    int d = 0;
    // A pixel is judged by its worst channel, alpha included: with tolerance 12, differences of 3,
    // 0, 13, 0 give d = 13 and count as one bad pixel.
    for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(img.pixels[i + k]) - int(golden.pixels[i + k])));
    if (d > tolerance) ++bad;
  }
  // With the defaults, 200 bad pixels still pass and 201 fail.
  if (bad > max_bad) {
    std::filesystem::create_directories(TARVO_TEST_OUTPUT_DIR);
    const std::string out = (std::filesystem::path(TARVO_TEST_OUTPUT_DIR) / (name + ".actual.png")).string();
    tarvoui::engine::write_png(img, out);
    return ::testing::AssertionFailure() << bad << " pixels differ; the image drawn is " << out;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace uitest
