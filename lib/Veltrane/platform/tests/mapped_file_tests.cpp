/*
 * Maps small files from a temporary folder, checks their bytes, and checks that a failed open
 * tells which step failed and why.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "tarvo/platform/mapped_file.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using tarvo::platform::MappedFile;

TEST(MappedFile, MapsAFileAndReportsFailures) {
    const tarvo::testing::TempFolder folder{"mapped-file"};
    const fs::path& dir = folder.path();
    std::ofstream(dir / "data.bin", std::ios::binary) << "mapped bytes";
    std::ofstream(dir / "empty.bin", std::ios::binary);

    MappedFile f;
    ASSERT_TRUE(f.open(dir / "data.bin"));
    EXPECT_EQ(f.size(), 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()), 12), "mapped bytes");
    f.close();
    EXPECT_FALSE(f.isOpen());

    // One object is reused throughout, so each failure must replace the step recorded before it:
    // Open for the missing file, then Map for the empty one, which does open.
    EXPECT_FALSE(f.open(dir / "missing.bin"));
    EXPECT_EQ(f.failedStep(), MappedFile::Step::Open);
    EXPECT_EQ(f.errorCode(), ENOENT);
    EXPECT_FALSE(f.open(dir / "empty.bin"));
    EXPECT_EQ(f.failedStep(), MappedFile::Step::Map) << "an empty file cannot be mapped";
    EXPECT_FALSE(f.open(dir));
    EXPECT_FALSE(f.isOpen());
}

}  // namespace
