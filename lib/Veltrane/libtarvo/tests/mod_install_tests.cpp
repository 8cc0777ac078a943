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

// The values are pasted in without JSON escaping, so an id or version holding a quote or backslash
// would break the document. The id also makes the display name, "fish" giving "fish Name". The
// extra text lands between the last fixed member and the closing brace, so it must start with a
// comma, as in ,"x":1.
std::string manifest_text(const std::string& id, const std::string& version = "1.0.0", const std::string& extra = {}) {
    return R"({"game_id":"pond","id":")" + id + R"(","display_name":")" + id + R"( Name","version":")" + version +
           R"(","authors":[],"minimum_tarvo_version":"0.1.0")" + extra + "}";
}

// The smallest archive that installs as a mod: one mod.json in the root and nothing else. The
// bytes are returned rather than written, so a test can drop them as a file or pack them inside
// another zip.
std::vector<std::uint8_t> mod_archive(const std::string& id, const std::string& version = "1.0.0") {
    return build_zip({{"mod.json", to_bytes(manifest_text(id, version))}}).bytes;
}

// The program data folder is the test's own folder; the process-wide mod context knows the
// game "pond", runs as version 0.1.17 and has no mod opened.
class InstallerTest : public ::testing::Test {
protected:
    // The guard is built from the temporary folder's path, which works because dir is declared
    // before it. Members are destroyed in reverse, so the guard goes before the folder it refers
    // to.
    InstallerTest() : folder_guard(dir.path()) {
        // The manifests above ask for at least 0.1.0, so 0.1.17 accepts them, while the case that
        // asks for 9.0.0 is refused with a message quoting this number.
        tarvo::set_project_version({0, 1, 17, ""});
        tarvo::mods::initialize_mods();
        tarvo::mods::register_mod_game("pond");
        // The context outlives a test, so mods opened by an earlier test in the same process are
        // closed before this one starts.
        tarvo::mods::close_mods();
    }
    // A destructor's body runs before the members are destroyed, so the mods are closed while the
    // temporary folder still exists.
    ~InstallerTest() override { tarvo::mods::close_mods(); }
    // The folder exists once the constructor has run: tests put files and links straight into it
    // without creating it.
    std::filesystem::path mods() const { return dir / "mods"; }
    tarvo::testing::TempDir dir;
    tarvo::testing::ConfigFolder folder_guard;
};

// Tests that call the zip route directly, with an archive already opened, instead of going through
// the start of an installation as InstallTest does.
class StageFromZipTest : public InstallerTest {
protected:
    // Writes the entries as download.zip, which is the name the expected messages quote, then
    // opens and stages it. The batch is neither finished nor cancelled, so the caller sees the
    // mods folder exactly as staging left it.
    InstallBatch stage(const std::vector<ZipFile>& files) {
        const auto path = dir / "download.zip";
        tarvo::testing::write_zip(path, files);
        ModOpenError error;
        ZipModFileHandle handle(path, error);
        // This has to be an EXPECT: a fatal assertion returns without a value, which a function
        // returning a batch cannot do.
        EXPECT_EQ(error, ModOpenError::Good);
        InstallBatch batch;
        tarvo::mods::stage_mods_from_zip(path, handle, batch, mods());
        return batch;
    }
    std::vector<std::string> folder_listing() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            names.push_back(e.path().lexically_relative(dir.path()).string());
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The library comes after Birds.ntm in the archive and still goes to Fish.ntm, so the first mod
// archive owns it, not the nearest one before it. The readme and the loose mod.json are passed
// over without a message.
TEST_F(StageFromZipTest, LibrariesGoWithTheFirstModArchive) {
    const auto fish = mod_archive("fish", "2.1.0");
    const auto batch = stage({{"Fish.ntm", fish, 8}, {"Birds.ntm", mod_archive("birds"), 0}, {"fish_native.so", to_bytes("ELF"), 8},
                              {"readme.txt", to_bytes("hi")}, {"mod.json", to_bytes("{}")}});
    EXPECT_TRUE(batch.errors.empty());
    ASSERT_EQ(batch.staged.size(), 2u);
    EXPECT_EQ(batch.staged[0].mod_id, "fish");
    EXPECT_EQ(batch.staged[0].display_name, "fish Name");
    EXPECT_EQ(batch.staged[0].version, (tarvo::Version{2, 1, 0, ""}));
    // The record holds the final name, while the bytes wait beside it under the same name plus
    // ".new" until the batch is finished.
    EXPECT_EQ(batch.staged[0].target_path, mods() / "Fish.ntm");
    EXPECT_EQ(batch.staged[0].extra_files, std::vector<std::filesystem::path>{mods() / "fish_native.so"});
    EXPECT_FALSE(batch.staged[0].replaces_existing);
    EXPECT_TRUE(batch.staged[1].extra_files.empty());
    EXPECT_EQ(tarvo::testing::read_bytes(mods() / "Fish.ntm.new"), fish);
    EXPECT_EQ(tarvo::testing::read_text(mods() / "fish_native.so.new"), "ELF");
    EXPECT_FALSE(std::filesystem::exists(mods() / "readme.txt.new"));
}

// A texture pack has no manifest, so its id and display name come from the file's stem and its
// version stays unset. The marker file is found although its name is in capitals. A library needs
// a mod archive to belong to, and a pack is none, so lib.so is left out without a message.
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

// A.ntm itself is new here. The flag is set because of its library alone, so it covers the extra
// files as well as the mod's own target, and the old library keeps its content while the new one
// is only staged.
TEST_F(StageFromZipTest, LibraryReplacingAFileMarksTheMod) {
    tarvo::testing::write_text(mods() / "lib.so", "old");
    const auto batch = stage({{"A.ntm", mod_archive("a")}, {"lib.so", to_bytes("new")}});
    ASSERT_EQ(batch.staged.size(), 1u);
    EXPECT_TRUE(batch.staged[0].replaces_existing);
    EXPECT_EQ(tarvo::testing::read_text(mods() / "lib.so"), "old");
}

// One archive that must stage nothing. The messages are compared whole and in order, so a case
// also fails on an extra message.
struct Refused {
    const char* what;
    std::vector<ZipFile> files;
    std::vector<std::string> errors;
};

TEST_F(StageFromZipTest, RefusedEntriesLeaveNothingBehind) {
    const std::string src = "download.zip";
    // The manifest is the six bytes {"id": and then ends. The parser's message gives the end as
    // byte 6, counted from zero, and column 7, counted from one.
    const auto broken = build_zip({{"mod.json", to_bytes("{\"id\":")}}).bytes;
    const auto no_pack = build_zip({{"sub/qx64.json", to_bytes("{}")}}).bytes;
    // One string of nearly 1 MiB (a manifest's limit), never closed, ending in a byte that is no
    // UTF-8: the message quotes its first and last bytes, escaped.
    const auto long_string =
        build_zip({{"mod.json", to_bytes("{\"id\":\"" + std::string((1u << 20) - 100, 'x') + "\xff")}}).bytes;
    // For the long string, 7 bytes come before the x's and there are 1048576 - 100 = 1048476 of
    // them, so the bad byte is at offset 7 + 1048476 = 1048483 and column 1048484. The quoted text
    // is shortened to its first 32 bytes, the quote mark and 31 x's, and its last 16, 15 x's and
    // the bad byte.
    const std::vector<Refused> cases = {
        {"only a library", {{"lib.so", to_bytes("x")}, {"a.txt", {}}}, {"No mods found in " + src + "."}},
        {"missing sub-folder", {{"packs/Clouds.qxz", mod_archive("c")}, {"packs/lib.so", to_bytes("x")}},
         {"Unable to write to mod directory.", "Failed to install " + src + " to mod directory."}},
        {"escaping names", {{"../evil.ntm", mod_archive("e")}, {"/tmp/abs.ntm", mod_archive("f")},
                            {"a\\..\\b.ntm", mod_archive("g")}, {"../evil.so", to_bytes("x")}},
         {"No mods found in " + src + "."}},
        {"broken manifest", {{"Bad.ntm", broken}},
         {"Invalid mod (Bad.ntm) in " + src +
          ": Failed to parse mod's mod.json (parse error at byte 6, line 1, column 7: syntax error while parsing "
          "value - unexpected end of input; expected '[', '{', or a literal)."}},
        {"an unterminated string of nearly 1 MiB", {{"Long.ntm", long_string}},
         {"Invalid mod (Long.ntm) in " + src +
          ": Failed to parse mod's mod.json (parse error at byte 1048483, line 1, column 1048484: syntax error while "
          "parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"" + std::string(31, 'x') + "..." +
          std::string(15, 'x') + "\\xFF')."}},
        {"inner archive not a zip", {{"Text.ntm", to_bytes("not a zip")}}, {"Invalid mod (Text.ntm) in " + src + "."}},
        {"pack without root qx64.json", {{"P.qxz", no_pack}}, {"Invalid mod (P.qxz) in " + src + "."}},
        {"ntm holding only qx64.json", {{"P.ntm", build_zip({{"qx64.json", {}}}).bytes}},
         {"Invalid mod (P.ntm) in " + src + "."}},
    };
    // The cases share one folder that is not emptied in between, so a file left by one case makes
    // the listing of the following ones fail too. The trace names the case in a failure message.
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        const auto batch = stage(c.files);
        EXPECT_EQ(batch.errors, c.errors);
        EXPECT_TRUE(batch.staged.empty());
        // The listing starts at the temporary folder, not at the mods folder, so a file written
        // through "../" would show up beside download.zip.
        EXPECT_EQ(folder_listing(), (std::vector<std::string>{"download.zip", "mod_config", "mods"}));
    }
}

// The archive is built and opened by hand because stage() takes entries, and the damage has to be
// done to the finished bytes.
TEST_F(StageFromZipTest, DamagedEntryIsReportedAndRemoved) {
    auto z = build_zip({{"A.ntm", mod_archive("a"), 8}});
    // In a central directory header the CRC-32 stands 16 bytes after the signature's start. The
    // archive still opens with the wrong value, so the mismatch comes to light only when the entry
    // is unpacked.
    tarvo::testing::set32(z.bytes, z.central_offsets[0] + 16, 0x12345678);  // checksum
    const auto path = dir / "download.zip";
    tarvo::testing::write_bytes(path, z.bytes);
    ModOpenError error;
    ZipModFileHandle handle(path, error);
    ASSERT_EQ(error, ModOpenError::Good);
    InstallBatch batch;
    tarvo::mods::stage_mods_from_zip(path, handle, batch, mods());
    EXPECT_EQ(batch.errors, std::vector<std::string>{"Failed to install download.zip to mod directory."});
    // By the time the checksum can be compared, data may already be on the disk, so the staged
    // file has to be removed along with reporting the error.
    EXPECT_FALSE(std::filesystem::exists(mods() / "A.ntm.new"));
}

// Two links are set up: a linked folder inside the mods folder, and a link standing exactly where
// A.ntm would be staged. The entry below the linked folder is passed over without a message. The
// link at the staged name is replaced by a real file, so the file it pointed to keeps its text.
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
    // is_symlink looks at the name itself without following it, which tells a replaced link from
    // one that was written through.
    EXPECT_FALSE(std::filesystem::is_symlink(mods() / "A.ntm.new"));
}

// The second argument is the offset in the file and the result is the number of bytes written. The
// later chunk goes first, so "abcdef" comes out only if the function seeks instead of appending. A
// result smaller than the chunk means failure, as with the stream that was never opened, which
// gives 0.
TEST(WriteZipEntryChunk, PlacesChunksAndReportsFailure) {
    tarvo::testing::TempDir dir;
    {
        std::ofstream out(dir / "f", std::ios::binary);
        EXPECT_EQ(tarvo::mods::write_zip_entry_chunk(out, 3, "def", 3), 3u);
        EXPECT_EQ(tarvo::mods::write_zip_entry_chunk(out, 0, "abc", 3), 3u);
    }
    // The stream went out of scope just before, which flushes and closes it, so the whole file can
    // be read here.
    EXPECT_EQ(tarvo::testing::read_text(dir / "f"), "abcdef");
    std::ofstream closed;
    EXPECT_EQ(tarvo::mods::write_zip_entry_chunk(closed, 0, "x", 1), 0u);
}

}  // namespace

namespace {

// Tests of a whole installation. Files are dropped from a folder of their own beside the mods
// folder, so what the installer copies is not mixed up with where it came from.
class InstallTest : public InstallerTest {
protected:
    InstallTest() { std::filesystem::create_directories(dir / "drop"); }
    // Writes the file at once and returns its path, so a call can stand inside a list of paths.
    // Dropping a second file under the same name replaces the first.
    std::filesystem::path drop(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto p = dir / "drop" / name;
        tarvo::testing::write_bytes(p, bytes);
        return p;
    }
    // A batch with errors is cancelled and leaves the mods folder empty; one without is finished
    // with no error. True when it was finished.
    bool finish_or_cancel(InstallBatch& batch) {
        std::vector<std::string> errors;
        // The messages decide, not the staged mods: a batch with one staged mod and one refused
        // file is cancelled as a whole.
        if (!batch.errors.empty()) {
            tarvo::mods::cancel_mod_installation(batch, errors);
            // This holds only for tests whose mods folder was empty before staging, since
            // cancelling removes staged files and nothing that was there before.
            EXPECT_TRUE(std::filesystem::is_empty(mods()));
            return false;
        }
        tarvo::mods::finish_mod_installation(batch, errors);
        EXPECT_TRUE(errors.empty());
        return true;
    }
};

// Follows a replacement through both steps: staging leaves the old file in place, and finishing
// swaps in the new one and clears the ".new" and ".old" names.
TEST_F(InstallTest, StageThenFinishReplacesTheOldFile) {
    tarvo::testing::write_text(mods() / "Fish.ntm", "old");
    const auto fish = mod_archive("fish");
    const auto pack = build_zip({{"qx64.json", to_bytes("{}")}}).bytes;
    InstallBatch batch;
    // A batch may be used again, so starting must drop messages from before. The error list given
    // to finishing is filled with "stale" for the same reason.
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

// lib.so exists both as an installed file and as a staged one. Cancelling goes by the staged
// names, including those of the extra files, so the installed library stays as it was.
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

// A file dropped directly is judged by its extension, compared with its case: Fish.NTM is not
// taken for a mod but for a zip that should hold some, and none are found inside. A marker file
// for a texture pack does not rescue an archive whose mod.json is broken.
TEST_F(InstallTest, DroppedFilesRefused) {
    const auto fish = mod_archive("fish");
    const auto broken_with_pack = build_zip({{"mod.json", to_bytes("[")}, {"qx64.json", {}}}).bytes;
    // The count of staged mods is kept beside the messages because a refused file need not undo an
    // accepted one: the same file given twice yields one staged mod and one message.
    struct Case {
        const char* what;
        std::vector<std::filesystem::path> paths;
        std::vector<std::string> errors;
        std::size_t staged;
    };
    // The drop calls run while the table is built, before the first case is tried, so entries
    // using the same file name must also use the same bytes, as the ones named Fish.ntm do.
    const std::vector<Case> cases = {
        {"unpacked files with a library", {drop("Fish.ntm", fish), drop("native.so", {})},
         {"The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP file(s) directly."},
         0},
        {"folder", {dir / "drop"}, {"drop is not a valid zip or mod."}, 0},
        {"not a zip", {drop("x.ntm", to_bytes("text"))}, {"x.ntm is not a valid zip or mod."}, 0},
        {"capital extension takes the zip route", {drop("Fish.NTM", fish)}, {"No mods found in Fish.NTM."}, 0},
        {"broken manifest beside qx64.json", {drop("B.ntm", broken_with_pack)},
         {(dir / "drop" / "B.ntm").string() +
          " is not a mod: Failed to parse mod's mod.json (parse error at byte 1, line 1, column 2: syntax error while "
          "parsing value - unexpected end of input; expected '[', '{', or a literal)."},
         0},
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
        // Cancelling also removes the mod staged by the last case, so the next one starts with an
        // empty mods folder.
        tarvo::mods::cancel_mod_installation(batch, errors);
        EXPECT_TRUE(std::filesystem::is_empty(mods()));
    }
}

// The archive is a valid zip with neither a manifest nor a pack marker. Its staged name is already
// taken by an old file, and refusing the archive must clear that name rather than leave the old
// file to look staged.
TEST_F(InstallTest, LeftoverStagedFileOfANonModIsDeleted) {
    tarvo::testing::write_text(mods() / "N.ntm.new", "leftover");
    InstallBatch batch;
    tarvo::mods::start_mod_installation({drop("N.ntm", build_zip({{"x", {}}}).bytes)}, batch, mods());
    EXPECT_EQ(batch.errors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(mods() / "N.ntm.new"));
}

// Removing the staged file between the two steps makes the rename fail at a point where the
// installed file may already have been moved aside. Finishing has to report it and restore the old
// file under its own name, leaving no ".old" copy.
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

namespace {

using tarvo::mods::StagingLimits;

// A zip whose entry `name` claims `declared` bytes in its Zip64 record (and holds a few).
std::vector<std::uint8_t> zip64_claiming(const std::string& name, std::uint64_t declared) {
    auto z = build_zip({{name, to_bytes("tiny"), 8}}, true);
    // A central directory header has 46 fixed bytes, then the name, then the extra field. The
    // Zip64 block there starts with 4 bytes of id and length, followed by the 8-byte uncompressed
    // size.
    const std::size_t usize = z.central_offsets[0] + 46 + name.size() + 4;
    // The 64-bit size is stored with its low half first. For 1 TiB, which is 1 << 40, the low half
    // is 0 and the high half is 256.
    tarvo::testing::set32(z.bytes, usize, static_cast<std::uint32_t>(declared));
    tarvo::testing::set32(z.bytes, usize + 4, static_cast<std::uint32_t>(declared >> 32));
    return z.bytes;
}

// The text is stored as given, valid or not, and always as the first entry. The other entries are
// taken by value so that the manifest can be put in front of them.
std::vector<std::uint8_t> manifest_archive(const std::string& text, std::vector<ZipFile> more = {}) {
    more.insert(more.begin(), {"mod.json", to_bytes(text)});
    return build_zip(more).bytes;
}

// Every archive case of an installation, end to end: what is dropped, the messages the player
// is shown, the mods staged, and then the mods folder: an installation with a message is
// cancelled and leaves nothing behind; one without is finished, and the scan lists exactly the
// mods it staged, with no failure. No case takes a buffer of more than 1 MiB.
TEST_F(InstallTest, ArchiveCases) {
    // One installation with what it must report and stage. The order of the dropped files matters,
    // because the earlier of two files with one id or name is the one kept.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> dropped;
        std::vector<std::string> errors;  // "@" stands for the drop folder's path and '/'
        std::vector<std::string> staged;
        StagingLimits limits = {};
    };
    // This text stops in the middle of the second option. Each use must add the condition and then
    // close the option, the list and the schema with }]}; manifest_text adds the last brace.
    const std::string options = R"(,"config_schema":{"options":[{"id":"q","name":"Quality","type":"Enum",)"
                                R"("options":["Low","High"]},{"id":"d","name":"Detail","type":"Bool",)";
    const std::vector<std::uint8_t> zeros(2u << 20);
    // The document is valid JSON followed by 2 MiB of spaces, so nothing but its size can be the
    // reason to refuse it.
    const std::string big_manifest = manifest_text("big") + std::string(2u << 20, ' ');
    StagingLimits small;
    // Lowers the limit from the 64 MB that the Zip64 case reports to 1 MB, so an entry of 2 MiB is
    // enough to exceed it.
    small.min_budget = 1u << 20;
    StagingLimits full_disk;
    // Reports 10 bytes more than 64 MiB whatever the real disk has. Even a tiny mod archive is
    // refused then, so staging keeps a reserve instead of filling the disk to the last byte.
    full_disk.free_space = [](const std::filesystem::path&) { return std::optional<std::uint64_t>((64u << 20) + 10); };

    // A name repeated inside one zip refuses the whole zip and stages nothing from it. The same
    // name in two separate drops refuses just the later one, so there the first mod stays staged
    // until the batch is cancelled.
    const std::vector<Case> cases = {
        {"a mod, a texture pack and a zip with a library",
         {{"Fish.ntm", mod_archive("fish")}, {"Clouds.qxz", build_zip({{"qx64.json", to_bytes("{}")}}).bytes},
          {"birds.zip", build_zip({{"Birds.ntm", mod_archive("birds")}, {"birds.so", to_bytes("ELF")}}).bytes}},
         {}, {"fish", "Clouds", "birds"}},
        {"settings that parse", {{"Opt.ntm", manifest_archive(manifest_text("opt", "1.0.0", options + R"("hidden_from":{"id":"q","matches":["low"]}}]})"))}},
         {}, {"opt"}},
        {"settings the scan refuses: an Enum's matches given as one value",
         {{"Opt.ntm", manifest_archive(manifest_text("opt", "1.0.0", options + R"("hidden_from":{"id":"q","matches":"Low"}}]})"))}},
         {"@Opt.ntm is not a mod: Invalid hidden option dependency in mod.json (hidden_from)."}, {}},
        {"settings the scan refuses, inside a zip",
         {{"d.zip", build_zip({{"Opt.ntm", manifest_archive(manifest_text("opt", "1.0.0", options + R"("disabled_from":{"id":"nope","matches":true}}]})"))}}).bytes}},
         {"Invalid mod (Opt.ntm) in d.zip: Invalid disable option dependency in mod.json (disabled_from)."}, {}},
        {"a mod for another game",
         {{"Other.ntm", manifest_archive(R"({"game_id":"zelda","id":"other","display_name":"O","version":"1.0.0","authors":[],"minimum_tarvo_version":"0.1.0"})")}},
         {"@Other.ntm is not a mod: Mod is for a different game (zelda)."}, {}},
        {"a mod for a newer program", {{"New.ntm", manifest_archive(R"({"game_id":"pond","id":"new","display_name":"N","version":"1.0.0","authors":[],"minimum_tarvo_version":"9.0.0"})")}},
         {"Ignoring New.ntm for installation. Mod requires a newer version of this project (9.0.0, this is 0.1.17)."}, {}},
        {"an id holding a folder", {{"Slash.ntm", mod_archive("a/b")}},
         {"@Slash.ntm is not a mod: Mod's mod.json has an invalid schema (id)."}, {}},
        {"an id leaving the folder", {{"d.zip", build_zip({{"Up.ntm", mod_archive("../x")}}).bytes}},
         {"Invalid mod (Up.ntm) in d.zip: Mod's mod.json has an invalid schema (id)."}, {}},
        {"a native library outside the mod's folder",
         {{"Lib.ntm", manifest_archive(manifest_text("lib", "1.0.0", R"(,"native_libraries":{"../x":["f"]})"))}},
         {"@Lib.ntm is not a mod: Mod's mod.json has an invalid schema (../x)."}, {}},
        {"two files with one id", {{"Fish.ntm", mod_archive("fish")}, {"Fish2.ntm", mod_archive("fish", "2.0.0")}},
         {"Ignoring Fish2.ntm for installation. Duplicate mod found (fish is also in Fish.ntm)."}, {"fish"}},
        {"a manifest larger than a manifest can need", {{"Big.ntm", manifest_archive(big_manifest)}},
         {"@Big.ntm is not a mod: Error reading mod file(s) (mod.json: entry too large: " +
          std::to_string(big_manifest.size()) + " bytes, at most 1048576 allowed)."}, {}},
        {"the same, inside a zip", {{"d.zip", build_zip({{"Big.ntm", manifest_archive(big_manifest)}}).bytes}},
         {"Invalid mod (Big.ntm) in d.zip: Error reading mod file(s) (mod.json: entry too large: " +
          std::to_string(big_manifest.size()) + " bytes, at most 1048576 allowed)."}, {}},
        {"a zip that unpacks far beyond its size: what it staged goes again",
         {{"d.zip", build_zip({{"A.ntm", mod_archive("a")}, {"a.so", to_bytes("x")}, {"Bomb.ntm", zeros}}).bytes}},
         {"d.zip unpacks to more than 1 MB, more than a mod download can need."}, {}, small},
        {"a Zip64 entry claiming 1 TiB", {{"d.zip", zip64_claiming("Huge.ntm", 1ull << 40)}},
         {"d.zip unpacks to more than 64 MB, more than a mod download can need."}, {}},
        {"no room left on the disk", {{"d.zip", build_zip({{"A.ntm", mod_archive("a")}}).bytes}},
         {"Not enough free space in the mods folder to install d.zip."}, {}, full_disk},
        {"no room left, dropped directly", {{"A.ntm", mod_archive("a")}},
         {"Not enough free space in the mods folder to install A.ntm."}, {}, full_disk},
        {"one archive twice in a zip", {{"d.zip", build_zip({{"A.ntm", mod_archive("a")}, {"A.ntm", mod_archive("b")}}).bytes}},
         {"d.zip holds A.ntm more than once."}, {}},
        {"one library twice in a zip",
         {{"d.zip", build_zip({{"A.ntm", mod_archive("a")}, {"a.so", to_bytes("1")}, {"a.so", to_bytes("2")}}).bytes}},
         {"d.zip holds a.so more than once."}, {}},
        {"one archive in two zips",
         {{"one.zip", build_zip({{"A.ntm", mod_archive("a")}}).bytes}, {"two.zip", build_zip({{"A.ntm", mod_archive("a")}}).bytes}},
         {"Unable to install A.ntm to mod directory."}, {"a"}},
        {"one archive dropped and in a zip",
         {{"A.ntm", mod_archive("a")}, {"two.zip", build_zip({{"A.ntm", mod_archive("a")}}).bytes}},
         {"Unable to install A.ntm to mod directory."}, {"a"}},
        // A pack's id is its file's stem: "." and ".." name no mod.
        {"a texture pack named ..qxz", {{"..qxz", build_zip({{"qx64.json", to_bytes("{}")}}).bytes}},
         {"@..qxz is not a mod: Mod's mod.json has an invalid schema (id)."}, {}},
        {"a texture pack named ...qxz", {{"...qxz", build_zip({{"qx64.json", to_bytes("{}")}}).bytes}},
         {"@...qxz is not a mod: Mod's mod.json has an invalid schema (id)."}, {}},
        {"a texture pack named ..qxz, inside a zip",
         {{"d.zip", build_zip({{"..qxz", build_zip({{"qx64.json", to_bytes("{}")}}).bytes}}).bytes}},
         {"Invalid mod (..qxz) in d.zip: Mod's mod.json has an invalid schema (id)."}, {}},
        {"a manifest nested 100000 arrays deep",
         {{"Deep.ntm", manifest_archive(manifest_text("deep", "1.0.0", R"(,"x":)" + std::string(100000, '[') +
                                                                           std::string(100000, ']')))}},
         {"@Deep.ntm is not a mod: Failed to parse mod's mod.json (mod.json nests arrays and objects deeper than 256 "
          "levels)."},
         {}},
    };
    const std::string drop_folder = (dir / "drop").string() + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are made anew for each case, since the comparison of files further down
        // counts everything found in the mods folder.
        std::filesystem::remove_all(mods());
        std::filesystem::create_directories(mods());
        std::filesystem::remove_all(dir / "drop");
        std::filesystem::create_directories(dir / "drop");
        std::vector<std::filesystem::path> paths;
        for (const auto& [name, bytes] : c.dropped) paths.push_back(drop(name, bytes));
        std::vector<std::string> expected_errors;
        // The message is copied because the marker at its front is replaced. Files dropped
        // directly are reported with their full path, which is known only at run time, while files
        // inside a zip are reported by name.
        for (std::string e : c.errors) {
            if (e.front() == '@') e = drop_folder + e.substr(1);
            expected_errors.push_back(e);
        }

        InstallBatch batch;
        // The reset stands right before the installation so that the test's own buffers, some of
        // them above 2 MiB, are not counted.
        tarvo::testing::reset_largest_allocation();
        tarvo::mods::start_mod_installation(paths, batch, mods(), c.limits);
        EXPECT_LE(tarvo::testing::largest_allocation(), 1u << 20);
        EXPECT_EQ(batch.errors, expected_errors);
        std::vector<std::string> staged;
        for (const auto& s : batch.staged) staged.push_back(s.mod_id);
        EXPECT_EQ(staged, c.staged);

        // Every file in the mods folder is a staged file of a record: nothing is half-staged
        // or left by a refused entry.
        std::vector<std::filesystem::path> files, expected_files;
        // The iterator yields folders too, so an empty folder left behind would also be a
        // difference.
        for (const auto& e : std::filesystem::recursive_directory_iterator(mods())) files.push_back(e.path());
        for (const auto& s : batch.staged) {
            expected_files.push_back(tarvo::mods::staged_path(s.target_path));
            for (const auto& extra : s.extra_files) expected_files.push_back(tarvo::mods::staged_path(extra));
        }
        std::sort(files.begin(), files.end());
        std::sort(expected_files.begin(), expected_files.end());
        EXPECT_EQ(files, expected_files);

        if (!finish_or_cancel(batch)) continue;
        // A context of its own knows nothing from earlier cases, so what it lists comes from this
        // scan of the folder.
        tarvo::mods::ModContext context(std::chrono::hours(1));
        context.register_game("pond");
        // The content type comes first because the container type for "qxz" is registered with its
        // handle. Without these two steps the scan would not know the pack Clouds.qxz.
        const auto pack = context.register_content_type({"qx64.json", true, nullptr, nullptr, nullptr});
        context.register_container_type("qxz", {pack}, false);
        context.set_mod_config_directory(dir / "mod_config");
        EXPECT_TRUE(context.scan_mods_folder(mods()).empty());
        // Keeps those staged ids that the scan knows, in their order, so a mod that was installed
        // but not found makes the list shorter than expected.
        std::vector<std::string> listed;
        for (const auto& s : c.staged)
            if (context.get_mod_details(s)) listed.push_back(s);
        EXPECT_EQ(listed, c.staged);
    }
}

// A file mod dropped over a folder mod of the same name replaces the folder whole, and a
// mod under another file name with an id already installed is refused: either would leave
// two copies of one mod in the folder.
TEST_F(InstallTest, InstalledModsAreReplacedOrKeptWhole) {
    std::filesystem::create_directories(mods() / "Fish.ntm" / "assets");
    tarvo::testing::write_text(mods() / "Fish.ntm" / "mod.json", manifest_text("fish"));
    tarvo::testing::write_text(mods() / "Fish.ntm" / "assets" / "a.png", "png");
    // A folder cannot be renamed onto one that is not empty, so finishing must clear this remnant
    // before it can move the installed folder aside.
    std::filesystem::create_directories(mods() / "Fish.ntm.old" / "left");  // from an earlier run
    tarvo::testing::write_bytes(mods() / "Old.ntm", mod_archive("birds"));
    // Establishes that both mods count as installed, one as a folder and one under a file name
    // that differs from the one dropped later.
    tarvo::mods::scan_mods();
    ASSERT_TRUE(tarvo::mods::get_mod_details("fish"));
    ASSERT_TRUE(tarvo::mods::get_mod_details("birds"));

    InstallBatch batch;
    const auto fish = mod_archive("fish", "2.0.0");
    tarvo::mods::start_mod_installation({drop("Fish.ntm", fish), drop("Birds.ntm", mod_archive("birds"))}, batch, mods());
    EXPECT_EQ(batch.errors, std::vector<std::string>{
                                "Ignoring Birds.ntm for installation. Duplicate mod found (birds is installed as Old.ntm)."});
    // The refused file has been checked, and the test goes on with the one mod that was staged.
    batch.errors.clear();
    ASSERT_EQ(batch.staged.size(), 1u);
    EXPECT_TRUE(batch.staged[0].replaces_existing);

    // The scanned mods are closed before finishing, so none is in use while its folder is being
    // replaced. The second scan below then reads the new state from the disk.
    tarvo::mods::close_mods();
    std::vector<std::string> errors;
    tarvo::mods::finish_mod_installation(batch, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(tarvo::testing::read_bytes(mods() / "Fish.ntm"), fish);
    EXPECT_FALSE(std::filesystem::exists(mods() / "Fish.ntm.old"));
    tarvo::mods::scan_mods();
    EXPECT_EQ(tarvo::mods::get_mod_path("fish"), mods() / "Fish.ntm");
    EXPECT_EQ(tarvo::mods::get_mod_details("fish")->version, (tarvo::Version{2, 0, 0, ""}));
    // The two are the new fish and the untouched birds; a remnant of the old folder mod would have
    // made a third or a conflict.
    EXPECT_EQ(tarvo::mods::get_all_mod_details("pond").size(), 2u);
}

}  // namespace

namespace {

std::string numbered(const char* prefix, std::size_t i, const char* suffix) {
    return prefix + std::to_string(i) + suffix;
}

// The choices "c0" .. "c<n-1>", and an Enum option offering them.
std::string enum_manifest(const std::string& id, std::size_t n, const std::string& last = {}) {
    std::string choices;
    // The comma goes before every choice but the first, so n = 2 gives "c0","c1". The extra last
    // choice brings its own comma and therefore needs n to be at least 1.
    for (std::size_t i = 0; i < n; ++i) choices += (i ? ",\"" : "\"") + numbered("c", i, "\"");
    if (!last.empty()) choices += ",\"" + last + "\"";
    return manifest_text(id, "1.0.0",
                         R"(,"config_schema":{"options":[{"id":"o","name":"O","type":"Enum","options":[)" + choices +
                             "]}]}");
}

// Downloads of a hundred thousand entries or choices: the staging of each, and the scan of what
// it installed, look at every entry or choice once (the benchmarks under bench/ time them).
TEST_F(InstallTest, HundredThousandEntriesAndChoices) {
    // With this count the choices take 488890 digits plus a letter, two quotes and a comma each,
    // less one comma: 888889 bytes. That keeps the manifest below its limit of 1048576, so it is
    // the choices that are tested and not the size.
    constexpr std::size_t n = 100000;
    // Only the number of messages and the last one are kept, since one case produces 100000 of
    // them.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> dropped;
        std::size_t error_count;
        std::string last_error;
        std::vector<std::string> staged;
    };
    // Zip64 archives: a plain directory counts at most 65535 entries.
    std::vector<ZipFile> pictures{{"A.ntm", mod_archive("a"), 8, {}}};
    std::vector<ZipFile> empties, same;
    for (std::size_t i = 0; i < n; ++i) {
        pictures.push_back({numbered("p", i, ".png"), {}, 0, {}});
        empties.push_back({numbered("e", i, ".ntm"), {}, 0, {}});
        same.push_back({"x.ntm", {}, 0, {}});
    }
    // The empty archives give one message each, the last for e99999.ntm. The entries sharing one
    // name give two in all, so a repeated name is reported once and not for each further entry.
    // "C0" clashes with "c0" because choices are compared without regard to case.
    const std::vector<Case> cases = {
        {"a mod beside 100000 pictures", {{"d.zip", build_zip(pictures, true).bytes}}, 0, "", {"a"}},
        {"100000 empty mod archives", {{"d.zip", build_zip(empties, true).bytes}}, n, "Invalid mod (e99999.ntm) in d.zip.", {}},
        {"100000 entries of one name", {{"d.zip", build_zip(same, true).bytes}}, 2, "d.zip holds x.ntm more than once.", {}},
        {"an Enum of 100000 choices", {{"Many.ntm", manifest_archive(enum_manifest("many", n))}}, 0, "", {"many"}},
        {"an Enum of 100000 choices and the first again in capitals",
         {{"Many.ntm", manifest_archive(enum_manifest("many", n, "C0"))}}, 1,
         (dir / "drop" / "Many.ntm").string() +
             " is not a mod: Duplicate enum strings found in mod.json (enum strings are case insensitive) (options).",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This test scans with the process-wide context, so the mods of the case before must be
        // closed before their files are deleted.
        tarvo::mods::close_mods();
        std::filesystem::remove_all(mods());
        std::filesystem::create_directories(mods());
        std::vector<std::filesystem::path> paths;
        for (const auto& [name, bytes] : c.dropped) paths.push_back(drop(name, bytes));

        InstallBatch batch;
        tarvo::mods::start_mod_installation(paths, batch, mods());
        // A fatal check, because back() below must not be called on an empty list.
        ASSERT_EQ(batch.errors.size(), c.error_count);
        if (c.error_count > 0) {
            EXPECT_EQ(batch.errors.back(), c.last_error);
        }
        std::vector<std::string> staged;
        for (const auto& s : batch.staged) staged.push_back(s.mod_id);
        EXPECT_EQ(staged, c.staged);

        if (!finish_or_cancel(batch)) continue;
        tarvo::mods::scan_mods();
        for (const auto& id : c.staged) EXPECT_TRUE(tarvo::mods::get_mod_details(id)) << id;
    }
}

// A pack named "..qxz" left in the mods folder is reported by the scan, not opened as the mod ".".
TEST_F(InstallTest, ScanRefusesAPackWhoseStemIsNoId) {
    // The stem is what stands before the last dot, so "..qxz" has the stem "." and the extension
    // ".qxz". As an id, "." would name the folder itself.
    tarvo::testing::write_bytes(mods() / "..qxz", build_zip({{"qx64.json", to_bytes("{}"), 8, {}}}).bytes);
    // A proper pack beside the refused one shows that the scan carries on after a failure.
    tarvo::testing::write_bytes(mods() / "Clouds.qxz", build_zip({{"qx64.json", to_bytes("{}"), 8, {}}}).bytes);
    tarvo::mods::ModContext context(std::chrono::hours(1));
    context.register_game("pond");
    const auto pack = context.register_content_type({"qx64.json", true, nullptr, nullptr, nullptr});
    context.register_container_type("qxz", {pack}, false);
    context.set_mod_config_directory(dir / "mod_config");
    const auto failures = context.scan_mods_folder(mods());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_path.filename(), "..qxz");
    EXPECT_EQ(failures[0].error, ModOpenError::InvalidManifestSchema);
    EXPECT_EQ(failures[0].error_param, "id");
    EXPECT_TRUE(context.get_mod_details("Clouds"));
    // The refused pack must not be listed under its stem either, beyond being reported as a
    // failure.
    EXPECT_FALSE(context.get_mod_details("."));
}

}  // namespace
