// The installer: staging dropped mod archives and the archives and native libraries packed
// in a plain zip, then finishing or cancelling the batch.

#include <gtest/gtest.h>

#include "mod_zip_writer.hpp"
#include "temp_dir.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/mod_install.hpp"
#include "tarvo/mod_manifest.hpp"
#include "tarvo/testing/largest_allocation.hpp"

namespace {

using tarvo::mods::InstallBatch;
using tarvo::mods::ModOpenError;
using tarvo::mods::ZipModFileHandle;
using tarvo::testing::build_zip;
using tarvo::testing::to_bytes;
using tarvo::testing::ZipFile;

std::string manifest_text(const std::string& id, const std::string& version = "1.0.0", const std::string& extra = {}) {
    return R"({"game_id":"pond","id":")" + id + R"(","display_name":")" + id + R"( Name","version":")" + version +
           R"(","authors":[],"minimum_tarvo_version":"0.1.0")" + extra + "}";
}

std::vector<std::uint8_t> mod_archive(const std::string& id, const std::string& version = "1.0.0") {
    return build_zip({{"mod.json", to_bytes(manifest_text(id, version))}}).bytes;
}

// The program data folder is the test's own folder; the process-wide mod context knows the
// game "pond", runs as version 0.1.17 and has no mod opened.
class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() : folder_guard(dir.path()) {
        tarvo::set_project_version({0, 1, 17, ""});
        tarvo::mods::initialize_mods();
        tarvo::mods::register_mod_game("pond");
        tarvo::mods::close_mods();
    }
    ~InstallerTest() override { tarvo::mods::close_mods(); }
    std::filesystem::path mods() const { return dir / "mods"; }
    tarvo::testing::TempDir dir;
    tarvo::testing::ConfigFolder folder_guard;
};

class StageFromZipTest : public InstallerTest {
protected:
    InstallBatch stage(const std::vector<ZipFile>& files) {
        const auto path = dir / "download.zip";
        tarvo::testing::write_zip(path, files);
        ModOpenError error;
        ZipModFileHandle handle(path, error);
        EXPECT_EQ(error, ModOpenError::Good);
        InstallBatch batch;
        tarvo::mods::stage_mods_from_zip(path, handle, batch, mods());
        return batch;
    }
    std::vector<std::string> folder_listing() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            names.push_back(e.path().lexically_relative(dir.path()).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(StageFromZipTest, LibrariesGoWithTheFirstModArchive) {
    const auto fish = mod_archive("fish", "2.1.0");
    const auto batch = stage({{"Fish.ntm", fish, 8}, {"Birds.ntm", mod_archive("birds"), 0}, {"fish_native.so", to_bytes("ELF"), 8},
                              {"readme.txt", to_bytes("hi")}, {"mod.json", to_bytes("{}")}});
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.staged.size(), 2u);
    EXPECT_EQ(batch.staged[0].mod_id, "fish");
    EXPECT_EQ(batch.staged[0].display_name, "fish Name");
    EXPECT_EQ(batch.staged[0].version, (tarvo::Version{2, 1, 0, ""}));
    EXPECT_EQ(batch.staged[0].target_path, mods() / "Fish.ntm");
    EXPECT_EQ(batch.staged[0].extra_files, std::vector<std::filesystem::path>{mods() / "fish_native.so"});
    EXPECT_FALSE(batch.staged[0].replaces_existing);
    EXPECT_TRUE(batch.staged[1].extra_files.empty());
    EXPECT_EQ(tarvo::testing::read_bytes(mods() / "Fish.ntm.new"), fish);
    EXPECT_EQ(tarvo::testing::read_text(mods() / "fish_native.so.new"), "ELF");
    EXPECT_FALSE(std::filesystem::exists(mods() / "readme.txt.new"));
}

TEST_F(StageFromZipTest, TexturePackWithoutModArchiveDropsLibraries) {
    const auto pack = build_zip({{"QX64.json", to_bytes("{}")}}).bytes;
    const auto batch = stage({{"Clouds.qxz", pack, 0}, {"lib.so", to_bytes("x")}});
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.staged.size(), 1u);
    EXPECT_EQ(batch.staged[0].mod_id, "Clouds");
    EXPECT_EQ(batch.staged[0].display_name, "Clouds");
    EXPECT_TRUE(tarvo::mods::is_unset_version(batch.staged[0].version));
    EXPECT_FALSE(std::filesystem::exists(mods() / "lib.so.new"));
}

TEST_F(StageFromZipTest, LibraryReplacingAFileMarksTheMod) {
    tarvo::testing::write_text(mods() / "lib.so", "old");
    const auto batch = stage({{"A.ntm", mod_archive("a")}, {"lib.so", to_bytes("new")}});
    ASSERT_EQ(batch.staged.size(), 1u);
    EXPECT_TRUE(batch.staged[0].replaces_existing);
    EXPECT_EQ(tarvo::testing::read_text(mods() / "lib.so"), "old");
}

struct Refused {
    const char* what;
    std::vector<ZipFile> files;
    std::vector<std::string> errors;
};

TEST_F(StageFromZipTest, RefusedEntriesLeaveNothingBehind) {
    const std::string src = "download.zip";
    const auto broken = build_zip({{"mod.json", to_bytes("{\"id\":")}}).bytes;
    const auto no_pack = build_zip({{"sub/qx64.json", to_bytes("{}")}}).bytes;
    const std::vector<Refused> cases = {
        {"only a library", {{"lib.so", to_bytes("x")}, {"a.txt", {}}}, {"No mods found in " + src + "."}},
        {"missing sub-folder", {{"packs/Clouds.qxz", mod_archive("c")}, {"packs/lib.so", to_bytes("x")}},
         {"Unable to write to mod directory.", "Failed to install " + src + " to mod directory."}},
        {"escaping names", {{"../evil.ntm", mod_archive("e")}, {"/tmp/abs.ntm", mod_archive("f")},
                            {"a\\..\\b.ntm", mod_archive("g")}, {"../evil.so", to_bytes("x")}},
         {"No mods found in " + src + "."}},
        {"broken manifest", {{"Bad.ntm", broken}},
         {"Invalid mod (Bad.ntm) in " + src + ": Failed to parse mod's mod.json."}},
        {"inner archive not a zip", {{"Text.ntm", to_bytes("not a zip")}}, {"Invalid mod (Text.ntm) in " + src + "."}},
        {"pack without root qx64.json", {{"P.qxz", no_pack}}, {"Invalid mod (P.qxz) in " + src + "."}},
        {"ntm holding only qx64.json", {{"P.ntm", build_zip({{"qx64.json", {}}}).bytes}},
         {"Invalid mod (P.ntm) in " + src + "."}},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        const auto batch = stage(c.files);
        EXPECT_EQ(batch.errors, c.errors);
        EXPECT_TRUE(batch.staged.empty());
        EXPECT_EQ(folder_listing(), (std::vector<std::string>{"download.zip", "mod_config", "mods"}));
    }
}

TEST_F(StageFromZipTest, DamagedEntryIsReportedAndRemoved) {
    auto z = build_zip({{"A.ntm", mod_archive("a"), 8}});
    tarvo::testing::set32(z.bytes, z.central_offsets[0] + 16, 0x12345678);  // checksum
    const auto path = dir / "download.zip";
    tarvo::testing::write_bytes(path, z.bytes);
    ModOpenError error;
    ZipModFileHandle handle(path, error);
    ASSERT_EQ(error, ModOpenError::Good);
    InstallBatch batch;
    tarvo::mods::stage_mods_from_zip(path, handle, batch, mods());
    EXPECT_EQ(batch.errors, std::vector<std::string>{"Failed to install download.zip to mod directory."});
    EXPECT_FALSE(std::filesystem::exists(mods() / "A.ntm.new"));
}

TEST_F(StageFromZipTest, NeverWritesThroughSymbolicLinks) {
    const auto outside = dir / "outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, mods() / "linked");
    tarvo::testing::write_text(outside / "victim", "keep");
    std::filesystem::create_symlink(outside / "victim", mods() / "A.ntm.new");
    const auto batch = stage({{"linked/B.ntm", mod_archive("b")}, {"A.ntm", mod_archive("a")}});
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.staged.size(), 1u);
    EXPECT_EQ(batch.staged[0].mod_id, "a");
    EXPECT_FALSE(std::filesystem::exists(outside / "B.ntm.new"));
    EXPECT_EQ(tarvo::testing::read_text(outside / "victim"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(mods() / "A.ntm.new"));
}

TEST(WriteZipEntryChunk, PlacesChunksAndReportsFailure) {
    tarvo::testing::TempDir dir;
    {
        std::ofstream out(dir / "f", std::ios::binary);
        EXPECT_EQ(tarvo::mods::write_zip_entry_chunk(out, 3, "def", 3), 3u);
        EXPECT_EQ(tarvo::mods::write_zip_entry_chunk(out, 0, "abc", 3), 3u);
    }
    EXPECT_EQ(tarvo::testing::read_text(dir / "f"), "abcdef");
    std::ofstream closed;
    EXPECT_EQ(tarvo::mods::write_zip_entry_chunk(closed, 0, "x", 1), 0u);
}

}  // namespace

namespace {

class InstallTest : public InstallerTest {
protected:
    InstallTest() { std::filesystem::create_directories(dir / "drop"); }
    std::filesystem::path drop(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto p = dir / "drop" / name;
        tarvo::testing::write_bytes(p, bytes);
        return p;
    }
};

TEST_F(InstallTest, StageThenFinishReplacesTheOldFile) {
    tarvo::testing::write_text(mods() / "Fish.ntm", "old");
    const auto fish = mod_archive("fish");
    const auto pack = build_zip({{"qx64.json", to_bytes("{}")}}).bytes;
    InstallBatch batch;
    batch.errors.push_back("stale");
    tarvo::mods::start_mod_installation({drop("Fish.ntm", fish), drop("Clouds.qxz", pack)}, batch, mods());
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.staged.size(), 2u);
    EXPECT_TRUE(batch.staged[0].replaces_existing);
    EXPECT_EQ(batch.staged[1].mod_id, "Clouds");
    EXPECT_EQ(batch.staged[1].version, (tarvo::Version{0, 0, 0, ""}));
    EXPECT_EQ(tarvo::testing::read_text(mods() / "Fish.ntm"), "old") << "nothing changes before finishing";

    std::vector<std::string> errors{"stale"};
    tarvo::mods::finish_mod_installation(batch, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(tarvo::testing::read_bytes(mods() / "Fish.ntm"), fish);
    EXPECT_EQ(tarvo::testing::read_bytes(mods() / "Clouds.qxz"), pack);
    for (const char* leftover : {"Fish.ntm.new", "Fish.ntm.old", "Clouds.qxz.new"})
        EXPECT_FALSE(std::filesystem::exists(mods() / leftover)) << leftover;
}

TEST_F(InstallTest, CancelDeletesOnlyStagedFiles) {
    tarvo::testing::write_text(mods() / "lib.so", "old lib");
    InstallBatch batch;
    tarvo::mods::start_mod_installation(
        {drop("pack.zip", build_zip({{"A.ntm", mod_archive("a")}, {"lib.so", to_bytes("x")}}).bytes)}, batch, mods());
    ASSERT_EQ(batch.staged.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(mods() / "lib.so.new"));
    std::vector<std::string> errors;
    tarvo::mods::cancel_mod_installation(batch, errors);
    EXPECT_FALSE(std::filesystem::exists(mods() / "A.ntm.new"));
    EXPECT_FALSE(std::filesystem::exists(mods() / "lib.so.new"));
    EXPECT_EQ(tarvo::testing::read_text(mods() / "lib.so"), "old lib");
}

TEST_F(InstallTest, DroppedFilesRefused) {
    const auto fish = mod_archive("fish");
    const auto broken_with_pack = build_zip({{"mod.json", to_bytes("[")}, {"qx64.json", {}}}).bytes;
    struct Case {
        const char* what;
        std::vector<std::filesystem::path> paths;
        std::vector<std::string> errors;
        std::size_t staged;
    };
    const std::vector<Case> cases = {
        {"unpacked files with a library", {drop("Fish.ntm", fish), drop("native.so", {})},
         {"The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP file(s) directly."},
         0},
        {"folder", {dir / "drop"}, {"drop is not a valid zip or mod."}, 0},
        {"not a zip", {drop("x.ntm", to_bytes("text"))}, {"x.ntm is not a valid zip or mod."}, 0},
        {"capital extension takes the zip route", {drop("Fish.NTM", fish)}, {"No mods found in Fish.NTM."}, 0},
        {"broken manifest beside qx64.json", {drop("B.ntm", broken_with_pack)},
         {(dir / "drop" / "B.ntm").string() + " is not a mod: Failed to parse mod's mod.json."}, 0},
        {"same name twice", {drop("Fish.ntm", fish), dir / "drop" / "Fish.ntm"},
         {"Unable to install Fish.ntm to mod directory."}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallBatch batch;
        tarvo::mods::start_mod_installation(c.paths, batch, mods());
        EXPECT_EQ(batch.errors, c.errors);
        EXPECT_EQ(batch.staged.size(), c.staged);
        std::vector<std::string> errors;
        tarvo::mods::cancel_mod_installation(batch, errors);
        EXPECT_TRUE(std::filesystem::is_empty(mods()));
    }
}

TEST_F(InstallTest, LeftoverStagedFileOfANonModIsDeleted) {
    tarvo::testing::write_text(mods() / "N.ntm.new", "leftover");
    InstallBatch batch;
    tarvo::mods::start_mod_installation({drop("N.ntm", build_zip({{"x", {}}}).bytes)}, batch, mods());
    EXPECT_EQ(batch.errors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(mods() / "N.ntm.new"));
}

TEST_F(InstallTest, VanishedStagedFilePutsTheOldOneBack) {
    tarvo::testing::write_text(mods() / "Fish.ntm", "old");
    InstallBatch batch;
    tarvo::mods::start_mod_installation({drop("Fish.ntm", mod_archive("fish"))}, batch, mods());
    ASSERT_EQ(batch.staged.size(), 1u);
    std::filesystem::remove(mods() / "Fish.ntm.new");
    std::vector<std::string> errors;
    tarvo::mods::finish_mod_installation(batch, errors);
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to rename Fish.ntm."});
    EXPECT_EQ(tarvo::testing::read_text(mods() / "Fish.ntm"), "old");
    EXPECT_FALSE(std::filesystem::exists(mods() / "Fish.ntm.old"));
}

}  // namespace
