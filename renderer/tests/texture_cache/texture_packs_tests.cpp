// Texture packs loaded into the texture cache without GPU workers: precedence, hash versions,
// the opening of locations, single-folder editing and saving, and the replacement pool.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../textures/png_encode.hpp"
#include "mod_zip_writer.hpp"
#include "qx64/app/ui_hooks.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "qx64/textures/tmem_hash.hpp"
#include "qx64/textures/utilities.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using QX64::ReplacementDatabase;
using QX64::ReplacementDirectory;
using QX64::TextureCache;
using QX64::TextureLookup;

// The tests tell images apart by width alone, so a pack is recognised on screen by the width given
// here.
std::vector<std::uint8_t> png(int width, int height) { return qx64test::plainPNG(width, height, 0x80); }

// A test writes packs below root, calls start() for a cache that already holds one texture under
// Hash, loads the packs and asks shownWidth() which image the slot shows. Tests that need the pack
// to be there before the texture build the cache themselves instead of calling start().
class TexturePacks : public testing::Test {
protected:
    // A made-up key, not a hash of the tmem bytes. Tests for packs of older hash versions compute
    // the real hash of those bytes with hashTMEM.
    static constexpr std::uint64_t Hash = 0x1122334455667788ull;

    void SetUp() override {
        tmem.assign(256, 0);
        // 7 and 256 share no factor, so the 256 bytes are all different: byte 37 is 259 mod 256 =
        // 3, for example.
        for (std::size_t i = 0; i < tmem.size(); ++i) tmem[i] = static_cast<std::uint8_t>(i * 7);
        // The same tile goes to queueTextureUpload and to hashTMEM. Both must see equal values, or
        // the hash a test writes into its pack would not be the one the cache computes.
        tile.siz = 2;
        tile.line = 2;
    }
    void TearDown() override {
        // Ends the cache while the folder it reads from still exists. The member order gives the
        // same result, as cache is declared last and root first.
        cache.reset();
    }
    void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before a test hands it to the cache.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    void write(const fs::path& path, const std::string& text) { write(path, std::vector<std::uint8_t>(text.begin(), text.end())); }
    // A folder pack replacing `hash` by a PNG of the given width.
    fs::path pack(const std::string& name, std::uint64_t hash, int width, const std::string& configuration = "",
                  const std::string& operation = "") {
        // A second call with the same name writes over the first pack's files, which the preload
        // test uses to load "pre" twice.
        const fs::path dir = root / name;
        // The image is 2 pixels high whatever the width; the pool test relies on that for its byte
        // count.
        write(dir / "img.png", png(width, 2));
        std::string db = "{";
        // The configuration is pasted in as raw JSON, so it must be a whole object. With
        // {"hashVersion": 2} the file begins {"configuration": {"hashVersion": 2}, "textures": [.
        // Left empty, the key is absent and the defaults apply.
        if (!configuration.empty()) db += "\"configuration\": " + configuration + ", ";
        // The path has no extension although the file is img.png. The hash goes under "qx64" even
        // for packs of an older hash version; the configuration's hashVersion says how to read it.
        db += "\"textures\": [{\"path\": \"img\", \"hashes\": {\"qx64\": \"" + ReplacementDatabase::hashToString(hash) + "\"}";
        if (!operation.empty()) db += ", \"operation\": \"" + operation + "\"";
        db += "}]}";
        write(dir / "qx64.json", db);
        return dir;
    }
    void start() {
        // When a test calls start() again, the new cache is built before the assignment destroys
        // the old one.
        cache = std::make_unique<TextureCache>(nullptr, nullptr, 1, nullptr);
        cache->queueTextureUpload(Hash, 1, tmem.data(), tmem.size(), 8, 16, 0, tile, true);
        // Without this wait a test could load its pack before the slot exists, and would then test
        // the other order of arrival.
        cache->waitForUploads();
    }
    // The width of the image the slot shows, 0 while it shows none; waits for the upload thread.
    std::uint32_t shownWidth(std::uint64_t hash = Hash, std::uint32_t expected = 0) {
        TextureLookup lookup;
        // Up to 2000 polls with a sleep of 1 ms between them, so a failing test gives up after
        // some seconds instead of hanging. A width other than a nonzero expected one is polled
        // past, since the slot may still show the previous pack's image. A caller that has to wait
        // must pass the width it expects; with 0 the first poll answers.
        for (int tries = 0; tries < 2000; ++tries) {
            cache->useTexture(hash, 2, lookup);
            const auto width = lookup.replaced ? static_cast<std::uint32_t>(lookup.dimensions[0]) : 0;
            if (width == expected || (expected == 0 && width != 0)) return width;
            QX64::sleepMilliseconds(1);
        }
        // Out of time: return what the slot shows now, so that the failed expectation prints the
        // actual width.
        cache->useTexture(hash, 2, lookup);
        return lookup.replaced ? static_cast<std::uint32_t>(lookup.dimensions[0]) : 0;
    }

    tarvo::testing::TempFolder root{"qx64-texture-packs"};
    std::vector<std::uint8_t> tmem;
    QX64::RDP::Tile tile;
    std::unique_ptr<TextureCache> cache;
};

TEST_F(TexturePacks, TheLaterPackWinsUnlessItsHashVersionIsUnknown) {
    start();
    const fs::path first = pack("first", Hash, 16);
    // Both packs replace the same hash, so the order in this list alone decides: 32 comes from the
    // second one.
    ASSERT_TRUE(cache->loadReplacementDirectories({{first}, {pack("second", Hash, 32)}}));
    EXPECT_EQ(shownWidth(Hash, 32), 32u);
    testing::internal::CaptureStderr();
    // The refused database does not fail the load. It drops out, and the pack before it wins with
    // width 16.
    ASSERT_TRUE(cache->loadReplacementDirectories({{first}, {pack("newer", Hash, 48, R"({"hashVersion": 6})")}}));
    const std::string said = testing::internal::GetCapturedStderr();
    // The slot may still show the 32 wide image of the first load, hence the wait for exactly 16.
    EXPECT_EQ(shownWidth(Hash, 16), 16u) << "a database of hash version 6 is ignored";
    EXPECT_NE(said.find("QX64: texture pack " + (root / "newer").string() +
                        ": qx64.json refused: hash version 6 is newer than this program reads (at most 5)\n"),
              std::string::npos)
        << said;
    // Two locations were loaded, and editing needs a single folder.
    EXPECT_FALSE(cache->replacementSingleDirectoryMode());
}

TEST_F(TexturePacks, TexturesLoadedAfterThePackAreMatchedAsTheyArrive) {
    // No start() here: the cache must hold no texture when the packs are loaded.
    cache = std::make_unique<TextureCache>(nullptr, nullptr, 1, nullptr);
    // hashTMEM is given no length, so the 256 bytes are placed at the front of a buffer the size
    // of the whole 4096-byte TMEM, with zeros behind them.
    std::vector<std::uint8_t> full(4096, 0);
    std::copy(tmem.begin(), tmem.end(), full.begin());
    // The last argument is the hash version and must agree with the hashVersion of the pack that
    // carries the result.
    const std::uint64_t v3 = QX64::hashTMEM(full.data(), tile, 8, 16, 0, 3);
    ASSERT_TRUE(cache->loadReplacementDirectories({{pack("old", v3, 24, R"({"hashVersion": 3})")},
                                                   {pack("new", 0x4242, 36)}}));
    cache->queueTextureUpload(Hash, 1, tmem.data(), tmem.size(), 8, 16, 0, tile, true);
    // This texture has the same bytes and tile as the one above, so its version 3 hash is also the
    // one in "old". The test still wants 36, the image of the later pack.
    cache->queueTextureUpload(0x4242, 1, tmem.data(), tmem.size(), 8, 16, 0, tile, true);
    cache->waitForUploads();
    EXPECT_EQ(shownWidth(Hash, 24), 24u);
    EXPECT_EQ(shownWidth(0x4242, 36), 36u);
}

// Here the texture is in the cache first and the pack follows, the reverse of the test above.
TEST_F(TexturePacks, AnOlderHashPackIsMatchedByRehashingAndShownOnTheSlot) {
    start();
    std::vector<std::uint8_t> full(4096, 0);
    std::copy(tmem.begin(), tmem.end(), full.begin());
    const std::uint64_t v2 = QX64::hashTMEM(full.data(), tile, 8, 16, 0, 2);
    // If the two were equal, a plain comparison of hashes would find the image and the rehashing
    // would go untested.
    ASSERT_NE(v2, Hash);
    ASSERT_TRUE(cache->loadReplacementDirectory({pack("old", v2, 24, R"({"hashVersion": 2})")}));
    EXPECT_EQ(shownWidth(Hash, 24), 24u) << "the match carries the slot's own hash";
    // hasReplacement goes by the hashes written in the pack, so it knows v2 and not the slot's
    // Hash, although the slot shows the image.
    EXPECT_FALSE(cache->hasReplacement(Hash));
    EXPECT_TRUE(cache->hasReplacement(v2));
}

TEST_F(TexturePacks, ATextureWithoutTMEMBytesIsMatchedByItsOwnHash) {
    cache = std::make_unique<TextureCache>(nullptr, nullptr, 1, nullptr);
    // With a null pointer and size 0 there is nothing to rehash. The slot's own hash is then
    // compared with the pack's, even though the pack declares version 2.
    cache->queueTextureUpload(Hash, 1, nullptr, 0, 8, 16, 0, tile, false);
    cache->waitForUploads();
    ASSERT_TRUE(cache->loadReplacementDirectory({pack("old", Hash, 40, R"({"hashVersion": 2})")}));
    EXPECT_EQ(shownWidth(Hash, 40), 40u);
}

TEST_F(TexturePacks, PreloadedImagesAreLoadedWhileThePackLoads) {
    start();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
    cache->setReplacementProgress([&](std::uint32_t loaded, std::uint32_t total) { progress.emplace_back(loaded, total); });
    ASSERT_TRUE(cache->loadReplacementDirectory({pack("pre", Hash, 20, "", "preload")}));
    // Checked before the slot is looked at, so the read cannot have been caused by showing the
    // texture.
    EXPECT_EQ(cache->streamLoadCount(), 1u) << "read while the pack loaded";
    ASSERT_FALSE(progress.empty());
    // The first report comes before an image is loaded and already carries the total; the last one
    // has loaded equal to total.
    EXPECT_EQ(progress.front(), (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
    EXPECT_EQ(progress.back(), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
    // The hook is a lambda without captures, which cannot reach an ordinary local variable, hence
    // the static.
    static std::uint32_t hookTotal = 0;
    QX64::setUITexturePackProgressHook([](std::uint32_t, std::uint32_t total) { hookTotal = total; });
    ASSERT_TRUE(cache->loadReplacementDirectory({pack("pre", Hash, 20, "", "preload")}));
    // The hook belongs to the process and not to this cache, so it has to be taken out again or
    // packs loaded by later tests would call it too.
    QX64::setUITexturePackProgressHook(nullptr);
    EXPECT_EQ(hookTotal, 1u) << "the UI's hook hears it too";
    EXPECT_EQ(shownWidth(Hash, 20), 20u);
}

// How each operation's image reaches a texture the game loads after the pack: a Stall image is
// loaded by the upload thread within the texture's own batch, a Preload image was loaded while the
// pack loaded, and only a Stream image comes later, from a stream thread.
TEST_F(TexturePacks, EachOperationLoadsItsImageAtItsOwnTime) {
    struct Case {
        const char* operation;
        bool preloadChosenAfterLoading;  // the folder's default operation set to Preload afterwards
        bool shownWithTheTexture;        // replaced as soon as the upload is done (a streamed image
                                         // may or may not have arrived by then: not checked)
        std::uint64_t streamLoads;       // files read by the stream threads in all
    };
    const Case cases[] = {
        {"stall", false, true, 0},
        {"preload", false, true, 1},
        {"", true, true, 0},  // a Preload image not preloaded: loaded within the batch
        {"stream", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + (c.preloadChosenAfterLoading ? " (preload chosen later)" : ""));
        // A new cache for each case, so that streamLoadCount starts from zero.
        cache = std::make_unique<TextureCache>(nullptr, nullptr, 1, nullptr);
        // For the empty operation pack() writes no "operation" key, which leaves the entry to the
        // default that the next line may change.
        ASSERT_TRUE(cache->loadReplacementDirectory({pack("op", Hash, 20, "", c.operation)}));
        // The preloading was done, or not, during the call above. Choosing Preload now reads
        // nothing by itself; the image is loaded with the texture's batch, which is why this case
        // expects 0 stream loads.
        if (c.preloadChosenAfterLoading) cache->setReplacementDefaultOperation(QX64::ReplacementOperation::Preload);
        cache->queueTextureUpload(Hash, 1, tmem.data(), tmem.size(), 8, 16, 0, tile, true);
        cache->waitForUploads();
        TextureLookup lookup;
        ASSERT_TRUE(cache->useTexture(Hash, 2, lookup));
        if (c.shownWithTheTexture) { EXPECT_TRUE(lookup.replaced); }
        EXPECT_EQ(shownWidth(Hash, 20), 20u);
        // The count is final once the stream threads have finished; read earlier, it could miss a
        // load still under way.
        cache->waitForStreamThreads(false);
        EXPECT_EQ(cache->streamLoadCount(), c.streamLoads);
        fs::remove_all(root / "op");
    }
}

// A Stall or Preload image that is missing or no picture shows nothing and is not handed to the
// stream threads either; the slot keeps the game's texture.
TEST_F(TexturePacks, AStallImageThatCannotBeLoadedShowsNothing) {
    for (const char* operation : {"stall", "preload"}) {
        SCOPED_TRACE(operation);
        start();
        const fs::path dir = pack("broken", Hash, 20, "", operation);
        // Replaces the good PNG that pack() wrote, so the database still points at a file that
        // exists but cannot be decoded.
        write(dir / "img.png", std::string("not a png"));
        ASSERT_TRUE(cache->loadReplacementDirectory({dir}));
        cache->queueTextureUpload(0x5151, 1, tmem.data(), tmem.size(), 8, 16, 0, tile, true);
        cache->waitForUploads();  // a later batch: the first one has been handled too
        // Had the image been passed on to a stream thread after all, that load would be finished
        // here and show up in the count below.
        cache->waitForStreamThreads(false);
        TextureLookup lookup;
        ASSERT_TRUE(cache->useTexture(Hash, 2, lookup));
        EXPECT_FALSE(lookup.replaced);
        // A preload counts the read even though decoding fails afterwards. A stall image is loaded
        // by the upload thread, which this counter leaves out.
        const std::uint64_t preloadReads = std::string(operation) == "preload" ? 1 : 0;
        EXPECT_EQ(cache->streamLoadCount(), preloadReads) << "only the pack's own preload reads a file";
        fs::remove_all(dir);
    }
}

// A pack whose preloaded images are partly refused, as a folder and as an archive: the summary
// counts the images that loaded, and each refused one has a line naming the pack, the file and
// why.
TEST_F(TexturePacks, PreloadCountsWhatLoadedAndEachRefusalNamesPackFileAndReason) {
    struct File {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* refusal;  // the rest of "QX64: texture pack <pack>: <name>", or null when it loads
        std::uint32_t width;  // of the image a texture of its hash shows
    };
    // Good and refused files alternate, so the test also shows that a refusal does not stop the
    // files after it: b.png must load although empty.png before it was refused.
    const std::vector<File> files = {
        {"a.png", png(16, 2), nullptr, 16},
        {"empty.png", {}, " not read: empty file\n", 0},
        {"b.png", png(24, 2), nullptr, 24},
        {"text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}, " not loaded: neither a PNG nor a DDS file\n", 0},
    };
    std::string db = "{\"textures\": [";
    // One entry per file, with the extension cut off and the index added to 0x7000: b.png, at
    // index 2, becomes path "b" with hash 0x7002.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].name;
        db += std::string(i == 0 ? "" : ", ") + "{\"path\": \"" + name.substr(0, name.size() - 4) +
              "\", \"operation\": \"preload\", \"hashes\": {\"qx64\": \"" +
              ReplacementDatabase::hashToString(0x7000 + i) + "\"}}";
    }
    db += "]}";
    const fs::path folder = root / "folder";
    write(folder / "qx64.json", db);
    // The archive gets the same database and the same bytes as the folder, so both locations must
    // give the same messages and widths.
    std::vector<tarvo::testing::ZipFile> entries = {{"qx64.json", tarvo::testing::to_bytes(db)}};
    for (const File& f : files) {
        write(folder / f.name, f.bytes);
        entries.push_back({f.name, f.bytes});
    }
    tarvo::testing::write_zip(root / "archive.qxz", entries);

    for (const fs::path& location : {folder, root / "archive.qxz"}) {
        SCOPED_TRACE(location.filename().string());
        start();
        testing::internal::CaptureStderr();
        // The third field is the name the messages use for the pack. Packs loaded without one are
        // named by their path, as in the hash version test.
        ASSERT_TRUE(cache->loadReplacementDirectory({location, "", "Mixed Pack"}));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("QX64: texture packs loaded: 1 packs, 2 images preloaded, 2 refused,"), std::string::npos)
            << said;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const File& f = files[i];
            SCOPED_TRACE(f.name);
            // A file that loaded must not be named at all, so for it the search is for this prefix
            // alone and must find nothing.
            const std::string named = "QX64: texture pack Mixed Pack: " + std::string(f.name);
            if (f.refusal != nullptr)
                EXPECT_NE(said.find(named + f.refusal), std::string::npos) << said;
            else
                EXPECT_EQ(said.find(named), std::string::npos) << said;
            // The game's texture of that hash shows the image that loaded, or stays its own.
            cache->queueTextureUpload(0x7000 + i, 1, tmem.data(), tmem.size(), 8, 16, 0, tile, true);
            cache->waitForUploads();
            // Refused files have width 0 in the table, meaning that the slot shows no replacement.
            EXPECT_EQ(shownWidth(0x7000 + i, f.width), f.width);
        }
        // Ends this cache before the next location is opened; start() alone would build the new
        // one while the old one still lives.
        cache.reset();
    }
}

TEST_F(TexturePacks, LocationsThatCannotBeOpened) {
    start();
    const fs::path good = pack("good", Hash, 16);
    testing::internal::CaptureStderr();
    // One missing location fails the whole call. The good pack, though listed first, is not used
    // either, as the width of 0 below shows.
    EXPECT_FALSE(cache->loadReplacementDirectories({{good}, {root / "missing"}}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to identify what type of filesystem the path is.\n"),
              std::string::npos);
    EXPECT_EQ(shownWidth(Hash, 0), 0u) << "no pack textures are loaded";
    // This path exists but holds no archive, so it gets past the check of the path's type and
    // fails at opening, with a different message.
    write(root / "bad.qxz", std::string("no zip"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->loadReplacementDirectory({root / "bad.qxz"}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to load file system as a pack for replacements.\n"),
              std::string::npos);
}

TEST_F(TexturePacks, ZipPacksAndBrokenDatabases) {
    start();
    // Backslashes are escaped twice in the database, once for C++ and once for JSON, and once in
    // the entry name. Both end up as t\img, so a pack whose paths and entry names use backslashes
    // has to be found.
    tarvo::testing::write_zip(root / "pack.qxz",
                              {{"qx64.json", tarvo::testing::to_bytes("{\"textures\": [{\"path\": \"t\\\\img\", \"hashes\": {\"qx64\": \"" +
                                                                      ReplacementDatabase::hashToString(Hash) + "\"}}]}")},
                               {"t\\img.png", png(12, 2), 8}});
    ASSERT_TRUE(cache->loadReplacementDirectory({root / "pack.qxz"}));
    EXPECT_EQ(shownWidth(Hash, 12), 12u);
    EXPECT_FALSE(cache->replacementSingleDirectoryMode()) << "an archive is not editable";

    const fs::path broken = root / "broken";
    // The parse error is reported on stderr, but the call still succeeds, unlike the missing
    // location and the bad archive above.
    write(broken / "qx64.json", std::string("{not json"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cache->loadReplacementDirectory({broken})) << "a pack with a broken database still loads";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("JSON parsing error: "), std::string::npos);
}

TEST_F(TexturePacks, EditingAndSavingASingleFolder) {
    start();
    // The pack's entry is for 0x99, so Hash has no replacement until addReplacement gives it one.
    // new.png lies in the folder without an entry in the database.
    const fs::path dir = pack("edit", 0x99, 16);
    write(dir / "new.png", png(28, 2));
    ASSERT_TRUE(cache->loadReplacementDirectory({dir}));
    // Adding and saving depend on this mode; the end of the test shows both refused without it.
    ASSERT_TRUE(cache->replacementSingleDirectoryMode());
    cache->setReplacementShift(0x1234, QX64::ReplacementShift::None);
    EXPECT_EQ(cache->replacementDatabase().textures.size(), 1u) << "no entry for the hash: nothing changes";

    // Uploads still queued are drained first, without holding up the upload thread.
    for (std::uint64_t h = 0x7000; h < 0x7040; ++h) cache->queueTextureUpload(h, 1, tmem.data(), tmem.size(), 8, 16, 0, tile, true);
    // The file is given with its extension, while the new database entry, appended after the
    // existing one, stores the path as "new".
    ASSERT_TRUE(cache->addReplacement(Hash, "new.png", QX64::ReplacementShift::None));
    EXPECT_EQ(shownWidth(Hash, 28), 28u);
    const auto db = cache->replacementDatabase();
    ASSERT_EQ(db.textures.size(), 2u);
    EXPECT_EQ(db.textures[1].path, "new");
    EXPECT_EQ(db.textures[1].hashes.qx64, ReplacementDatabase::hashToString(Hash));

    ASSERT_TRUE(cache->saveReplacementDatabase());
    // Saved twice on purpose. After one save qx64.json.old would be the file pack() wrote, with
    // one texture; finding two in it shows that the second save moved the first one aside.
    ASSERT_TRUE(cache->saveReplacementDatabase());
    EXPECT_TRUE(fs::exists(dir / "qx64.json.old"));
    EXPECT_FALSE(fs::exists(dir / "qx64.json.new"));
    std::ifstream saved(dir / "qx64.json");
    const auto json = nlohmann::json::parse(saved);
    EXPECT_EQ(json["textures"].size(), 2u);
    std::ifstream old(dir / "qx64.json.old");
    EXPECT_EQ(nlohmann::json::parse(old)["textures"].size(), 2u) << "the previous save";

    // With a second folder loaded there is no single one to write to, so adding and saving both
    // return false.
    ASSERT_TRUE(cache->loadReplacementDirectories({{dir}, {pack("other", 0x98, 8)}}));
    EXPECT_FALSE(cache->addReplacement(Hash, "new.png", QX64::ReplacementShift::None));
    EXPECT_FALSE(cache->saveReplacementDatabase());
}

// A file added to the edited folder that cannot be read is named short and escaped: its name
// neither writes to the terminal nor forges a line of its own.
TEST_F(TexturePacks, AnAddedFileThatCannotBeReadIsNamedShortAndEscaped) {
    start();
    const fs::path dir = pack("edit", 0x99, 16);
    ASSERT_TRUE(cache->loadReplacementDirectory({dir}));
    ASSERT_TRUE(cache->replacementSingleDirectoryMode());
    // The first name holds an escape character and a line break, which must come out as the text
    // \x1B and \x0A. The second is 4996 + 4 = 5000 characters long and is cut to its first 32,
    // three dots and its last 16, which are twelve letters and ".png".
    const struct {
        std::string file, named;
    } cases[] = {
        {"\x1b[2J\nQX64: forged.png", "\\x1B[2J\\x0AQX64: forged.png"},
        {std::string(4996, 'a') + ".png", std::string(32, 'a') + "..." + std::string(12, 'a') + ".png"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cache->addReplacement(Hash, c.file, QX64::ReplacementShift::None));
        // The whole output is compared, so a second line or a raw control character would fail the
        // test.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "QX64: texture pack " + dir.string() + ": " + c.named + " not read: no such file\n");
    }
    // The failed additions leave no entry behind.
    EXPECT_EQ(cache->replacementDatabase().textures.size(), 1u);
}

TEST_F(TexturePacks, DefaultsAndUnusedEntriesOfTheEditedFolder) {
    start();
    const fs::path dir = pack("defaults", Hash, 16);
    // Replaces the database pack() wrote. The second entry has a hash but no path, which makes it
    // the unused one.
    write(dir / "qx64.json", "{\"textures\": [{\"path\": \"img\", \"hashes\": {\"qx64\": \"" +
                                 ReplacementDatabase::hashToString(Hash) + "\"}}, {\"hashes\": {\"qx64\": \"77\"}}]}");
    ASSERT_TRUE(cache->loadReplacementDirectory({dir}));
    ASSERT_EQ(shownWidth(Hash, 16), 16u);
    TextureLookup lookup;
    cache->useTexture(Hash, 2, lookup);
    EXPECT_TRUE(lookup.halfShift) << "the default shift of configuration version 3 is half";
    cache->setReplacementDefaultShift(QX64::ReplacementShift::None);
    // The new shift reaches the slot some time after the call returns, so the lookup is repeated
    // until it changes or the tries run out.
    for (int tries = 0; tries < 2000 && lookup.halfShift; ++tries) {
        QX64::sleepMilliseconds(1);
        cache->useTexture(Hash, 2, lookup);
    }
    EXPECT_FALSE(lookup.halfShift);
    // The default is None by now, so a half shift can come from the entry alone.
    cache->setReplacementShift(Hash, QX64::ReplacementShift::Half);
    for (int tries = 0; tries < 2000 && !lookup.halfShift; ++tries) {
        QX64::sleepMilliseconds(1);
        cache->useTexture(Hash, 2, lookup);
    }
    EXPECT_TRUE(lookup.halfShift) << "the entry's own shift wins over the default";
    EXPECT_EQ(cache->replacementDatabase().textures.size(), 2u);
    cache->removeUnusedEntriesFromDatabase();
    EXPECT_EQ(cache->replacementDatabase().textures.size(), 1u) << "the entry without path or file is dropped";
}

TEST_F(TexturePacks, AReleasedPooledImageIsEvictedOnceThePoolIsOverItsLimit) {
    start();
    // Set before loading, so the pool is over its limit from the first image on.
    cache->setReplacementPoolMaxSize(1);
    ASSERT_TRUE(cache->loadReplacementDirectory({pack("pool", Hash, 64)}));
    ASSERT_EQ(shownWidth(Hash, 64), 64u) << "in use: it stays whatever the limit";
    std::uint64_t used, cached, limit;
    cache->getReplacementPoolStats(used, cached, limit);
    // The image is 64 pixels wide at four bytes each, 256 bytes a row, and has two rows. Used
    // equals cached because the slot still holds the one image in the pool.
    EXPECT_EQ(used, 2u * 256);
    EXPECT_EQ(cached, 2u * 256);
    EXPECT_EQ(limit, 1u);
    // The slot is evicted: its use ends, and the next batch trims the pool.
    std::vector<std::uint64_t> evicted;
    EXPECT_TRUE(cache->evictTextures(1000, evicted));
    // Evicting the slot releases the image but does not trim the pool. This upload exists to give
    // the upload thread another batch.
    cache->queueTextureUpload(0x5555, 1000, tmem.data(), tmem.size(), 8, 16, 0, tile, true);
    cache->waitForUploads();
    // The image is asked for by pack index and file name until it is gone, as the trimming may
    // finish after waitForUploads returns.
    for (int tries = 0; tries < 2000 && cache->loadedReplacement(0, "img.png") != nullptr; ++tries) {
        QX64::sleepMilliseconds(1);
    }
    EXPECT_EQ(cache->loadedReplacement(0, "img.png"), nullptr);
    cache->getReplacementPoolStats(used, cached, limit);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(cached, 0u);
}

TEST_F(TexturePacks, ClearingDropsEveryReplacement) {
    start();
    ASSERT_TRUE(cache->loadReplacementDirectory({pack("a", Hash, 16)}));
    ASSERT_EQ(shownWidth(Hash, 16), 16u);
    cache->clearReplacements();
    TextureLookup lookup;
    // No polling here: the first lookup after clearing must already show the game's own texture.
    cache->useTexture(Hash, 3, lookup);
    EXPECT_FALSE(lookup.replaced);
    EXPECT_EQ(cache->loadedReplacement(0, "img.png"), nullptr);
    EXPECT_TRUE(cache->replacementDirectories().empty());
}

}  // namespace
