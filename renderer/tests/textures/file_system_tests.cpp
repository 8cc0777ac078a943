/*
 * Exercises reading a texture pack through one interface, whether it lies in a zip archive or in a
 * folder. Each fixture test first writes its pack to a temporary folder, then opens it and asks
 * for listings, sizes, contents and canonical names. A refused path shows up as size 0, an empty
 * canonical name or a failed load, not as an exception. The last test needs no files, since it
 * checks path normalization on strings alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "mod_zip_writer.hpp"
#include "qx64/textures/file_system.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using tarvo::testing::ZipFile;
using tarvo::testing::to_bytes;

class PackFileSystems : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir); }
    // The stream is a temporary, so it is flushed and closed when the statement ends, and the file
    // is complete before a pack is opened on it.
    void writeFile(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A set makes the comparison independent of the order in which the file system yields its
    // entries; a name yielded twice would count once.
    std::set<std::string> listing(QX64::FileSystem& f) {
        std::set<std::string> names;
        for (auto it = f.begin(); !(it == f.end()); ++it) names.insert(*it);
        return names;
    }
    // Sizes the buffer with getSize, then loads into exactly that many bytes. Size 0 gives
    // "<failed>" without calling load, so files read this way must not be empty.
    std::string read(QX64::FileSystem& f, const std::string& path) {
        std::string out(f.getSize(path), '\0');
        if (out.empty() || !f.load(path, reinterpret_cast<std::uint8_t*>(out.data()), out.size())) return "<failed>";
        return out;
    }
    // The test's folder inside one of its own, whose parent holds what lies further up.
    tarvo::testing::TempFolder outer{"qx64-packs"};
    // Must stay declared after outer: members are initialised in declaration order, and this path
    // is built from it.
    fs::path dir = outer / "packs";
};

TEST_F(PackFileSystems, ZipNamesMethodsAndBasePath) {
    ZipFile method12{"pack/c.png", to_bytes("twelve"), 12, to_bytes("twelve")};
    // One entry per case: a backslash name, zstd data, a folder entry, a file outside the base
    // path and an unsupported method.
    tarvo::testing::write_zip(dir / "p.qxz", {{"pack\\a.png", to_bytes("AAAA"), 8},
                                              {"pack/z.png", to_bytes("zstd bytes"), 93},
                                              {"pack/sub/", {}, 0},
                                              {"other/b.png", to_bytes("B"), 0},
                                              method12});
    auto root = QX64::FileSystemZip::create(dir / "p.qxz", "");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->exists("pack/a.png")) << "backslash names are found under '/'";
    EXPECT_FALSE(root->exists("pack/c.png")) << "method 12 is invisible";
    // The exact set also shows that the folder entry "pack/sub/" is not listed as a file.
    EXPECT_EQ(listing(*root), (std::set<std::string>{"pack/a.png", "pack/z.png", "other/b.png"}));

    auto based = QX64::FileSystemZip::create(dir / "p.qxz", "pack");
    ASSERT_TRUE(based);
    // The base path is cut from the names, so "pack/a.png" becomes "a.png", and entries outside it
    // vanish.
    EXPECT_EQ(listing(*based), (std::set<std::string>{"a.png", "z.png"}));
    EXPECT_EQ(read(*based, "a.png"), "AAAA");
    EXPECT_EQ(read(*based, "z.png"), "zstd bytes") << "method 93 through zstd";
    EXPECT_FALSE(based->exists("other/b.png"));
    EXPECT_EQ(based->getSize("missing.png"), 0u);
    std::vector<std::uint8_t> small(3);
    EXPECT_FALSE(based->load("a.png", small.data(), small.size())) << "a buffer one byte short";
    EXPECT_EQ(based->makeCanonical("a.png"), "a.png");
    EXPECT_EQ(based->makeCanonical("../a.png"), "");
}

TEST_F(PackFileSystems, ZipEntriesMustHoldExactlyTheirDeclaredSize) {
    // The uncompressed size sits at byte 22 of a local header and byte 24 of a central record.
    // Both are set to 12, so the two agree with each other and disagree only with the ten bytes of
    // data.
    auto zip = tarvo::testing::build_zip({{"a.png", to_bytes("0123456789"), 8}, {"b.png", to_bytes("0123456789"), 8}});
    // a.png claims two bytes more than its data inflates to; b.png's local header is damaged.
    for (std::size_t at : {zip.local_offsets[0] + 22, zip.central_offsets[0] + 24}) tarvo::testing::set32(zip.bytes, at, 12);
    tarvo::testing::set32(zip.bytes, zip.local_offsets[1], 0x12345678);
    std::ofstream(dir / "bad.qxz", std::ios::binary)
        .write(reinterpret_cast<const char*>(zip.bytes.data()), static_cast<std::streamsize>(zip.bytes.size()));
    auto f = QX64::FileSystemZip::create(dir / "bad.qxz", "");
    // Opening still succeeds: the damage to a single entry surfaces when that entry is loaded.
    ASSERT_TRUE(f);
    // The size reported is the declared one, so read offers 12 bytes and load has to notice that
    // only 10 come out.
    EXPECT_EQ(f->getSize("a.png"), 12u);
    EXPECT_EQ(read(*f, "a.png"), "<failed>");
    EXPECT_EQ(read(*f, "b.png"), "<failed>") << "a corrupted local header signature";
}

TEST_F(PackFileSystems, NotAZip) {
    writeFile(dir / "plain.qxz", "not a zip at all");
    EXPECT_FALSE(QX64::FileSystemZip::create(dir / "plain.qxz", ""));
    EXPECT_FALSE(QX64::FileSystemZip::create(dir / "missing.qxz", ""));
}

TEST_F(PackFileSystems, FolderListingAndCanonicalPaths) {
    const fs::path pack = dir / "pack";
    writeFile(pack / "sub" / "name.png", "N");
    writeFile(pack / "b.png", "BB");
    // A folder without files must leave no trace in the listing.
    fs::create_directories(pack / "empty");
    QX64::FileSystemDirectory f(pack);
    EXPECT_EQ(listing(f), (std::set<std::string>{"sub/name.png", "b.png"}));
    EXPECT_EQ(read(f, "sub/name.png"), "N");
    EXPECT_EQ(f.getSize("b.png"), 2u);
    EXPECT_EQ(f.makeCanonical("sub/../b.png"), "b.png");
    // Folds to "c.png", a well-formed path, but no such file exists in the pack, so there is no
    // canonical name.
    EXPECT_EQ(f.makeCanonical("sub/../c.png"), "");
    EXPECT_FALSE(f.exists(""));
    EXPECT_TRUE(f.exists("sub/name.png"));
}

TEST_F(PackFileSystems, FolderRefusesPathsOutsideThePack) {
    const fs::path pack = dir / "pack";
    writeFile(pack / "in.png", "in");
    // Six bytes long, the same as the buffer used below, so a refused load cannot be put down to a
    // wrong buffer size.
    writeFile(dir / "secret.png", "secret");
    // The name lies inside the pack and has no parent step; it is the link's target that leads
    // outside.
    fs::create_symlink(dir / "secret.png", pack / "link.png");
    QX64::FileSystemDirectory f(pack);
    for (const std::string& path : {std::string("../secret.png"), (dir / "secret.png").string(), std::string("link.png"),
                                   std::string("..\\secret.png")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(f.getSize(path), 0u);
        EXPECT_FALSE(f.exists(path));
        EXPECT_EQ(f.makeCanonical(path), "");
        std::vector<std::uint8_t> buffer(6);
        EXPECT_FALSE(f.load(path, buffer.data(), buffer.size()));
    }
    // A harmless dot segment still works, so the refusals above are not a ban on dots.
    EXPECT_EQ(read(f, "./in.png"), "in");
}

// The pack the developer edits alone may read from a folder beside it, and from nowhere else.
TEST_F(PackFileSystems, AnEditedFolderAlsoReadsFoldersBesideIt) {
    const fs::path pack = dir / "pack";
    writeFile(pack / "in.png", "in");
    writeFile(dir / "sibling" / "b.png", "bb");
    writeFile(dir / "secret.png", "secret");
    // The parent of dir is the outer temporary folder, so this file lies two levels above the pack
    // and is still removed with the test's own files.
    writeFile(dir.parent_path() / "qx64-far.png", "far");
    fs::create_symlink(dir / "secret.png", dir / "sibling" / "link.png");
    QX64::FileSystemDirectory f(pack);
    EXPECT_EQ(f.getSize("../sibling/b.png"), 0u) << "not for packs that are not edited";
    // Set after construction, it changes the answer for the very path that gave size 0 a line
    // earlier.
    f.siblingFolders = true;
    EXPECT_EQ(read(f, "../sibling/b.png"), "bb");
    EXPECT_EQ(read(f, "..\\sibling\\b.png"), "bb");
    EXPECT_EQ(read(f, "in.png"), "in");
    const std::string far = "../../qx64-far.png";
    // In turn: a file beside the pack but in no folder, a path that climbs out again through the
    // sibling, one two levels up, a link leading out of the sibling, and a parent step that is not
    // at the start. The last would fold to the accepted "../sibling/b.png", yet is refused.
    for (const std::string& path : {std::string("../secret.png"), std::string("../sibling/../../secret.png"), far,
                                   std::string("../sibling/link.png"), std::string("sub/../../sibling/b.png")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(f.getSize(path), 0u);
        std::vector<std::uint8_t> buffer(6);
        EXPECT_FALSE(f.load(path, buffer.data(), buffer.size()));
    }
}

TEST(PackPaths, Normalization) {
    EXPECT_EQ(QX64::normalizePackPath("a/./b\\c.png"), "a/b/c.png");
    EXPECT_EQ(QX64::normalizePackPath("a/../b.png"), "b.png");
    // The depth goes 1, 0, then below the root, which makes the whole path invalid; the line above
    // stops at 0 and is kept.
    EXPECT_EQ(QX64::normalizePackPath("a/../../b.png"), "");
    EXPECT_EQ(QX64::normalizePackPath("/etc/passwd"), "");
    EXPECT_EQ(QX64::normalizePackPath("C:/x.png"), "");
    // The explicit length keeps the zero byte and the "b" in the string; built from the literal
    // alone it would be just "a".
    EXPECT_EQ(QX64::normalizePackPath(std::string("a\0b", 3)), "");
    // Nothing remains once the dot is dropped, so the result is the same empty string as for a
    // refused path.
    EXPECT_EQ(QX64::normalizePackPath("."), "");
}

}  // namespace
