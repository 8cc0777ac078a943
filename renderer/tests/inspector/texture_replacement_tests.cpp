// Where a chosen replacement image is recorded in the pack, and how its hash is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qx64/inspector/texture_replacement.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using QX64::replacementPathInPack;

// Checks the two texts a replacement record is made of: the texture hash as 16 lowercase hex
// digits, padded with zeros, and the image's path relative to the pack. The path cases run against
// a real temporary folder tree, because existing and missing files must both resolve.
TEST(TextureReplacement, HashDigits) {
    EXPECT_EQ(QX64::textureHashDigits(0x00000000DEADBEEFull), "00000000deadbeef");
    EXPECT_EQ(QX64::textureHashDigits(0xFEDCBA9876543210ull), "fedcba9876543210");
}

TEST(TextureReplacement, FilesInsideThePackOrBesideItAreRecorded) {
    namespace fs = std::filesystem;
    const tarvo::testing::TempFolder folder{"qx64-replacement-path"};
    const fs::path root = folder.path();
    fs::create_directories(root / "pack" / "sub");
    fs::create_directories(root / "sibling");
    const fs::path pack = root / "pack";
    // The temporary stream closes at the end of the statement, so the file is on disk before any
    // case runs.
    std::ofstream(pack / "sub" / "a.png") << "x";
    std::ofstream(root / "sibling" / "b.png") << "x";

    struct Case {
        const char* name;
        fs::path file;
        std::optional<std::string> recorded;
    };
    // Paths are compared after resolving "..", and are recorded with forward slashes. One step up
    // is allowed only into another folder: "../sibling/b.png" is recorded, while "../c.png" gives
    // nullopt.
    const Case cases[] = {
        {"in the pack's sub-folder", pack / "sub" / "a.png", "sub/a.png"},
        {"a file not made yet", pack / "new.dds", "new.dds"},
        {"through a detour that stays inside", pack / "sub" / ".." / "sub" / "a.png", "sub/a.png"},
        {"in a sibling folder", root / "sibling" / "b.png", "../sibling/b.png"},
        {"in a sibling folder, reached through the pack", pack / ".." / "sibling" / "b.png", "../sibling/b.png"},
        {"the pack folder itself", pack, std::nullopt},
        {"in the pack's parent folder itself", root / "c.png", std::nullopt},
        {"further up than the pack's parent", root.parent_path() / "d.png", std::nullopt},
        {"a relative path elsewhere", fs::path("elsewhere.png"), std::nullopt},
        {"nothing chosen", fs::path(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(replacementPathInPack(c.file, pack), c.recorded) << c.name;
}

}  // namespace
