/*
 * Drives TextureManager with a small console memory and a patterned TMEM, and checks which
 * textures it queues, how it hashes them and which dump files it writes. The fixture owns the
 * state, one tile and a RecordingCache that notes each call instead of uploading anything. A use
 * call goes from the manager either to queueTextureUpload, for a hash it doesn't know, or to
 * useTexture. Dump tests set the dump path first and fill in load records, since the records tell
 * the manager which console memory lies behind a tile. The dumped files are then read back from a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <xxhash.h>

#include "qx64/interpreter/state.hpp"
#include "qx64/textures/texture_manager.hpp"
#include "qx64/textures/tmem_hash.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using QX64::DrawCallTile;
using QX64::LoadOperation;
using QX64::TextureManager;

// What one queueTextureUpload call passed on; `bytes` is the byte count, or 0 when the call came
// without data.
struct Upload {
    std::uint64_t hash;
    std::size_t bytes;
    std::uint32_t tlut;
    bool decode;
};

// Stands in for the real upload queue. Calls are kept in the order they arrive, so a test can tell
// a first upload from a later use of the same hash.
class RecordingCache : public QX64::TextureUploadQueue {
public:
    void useTexture(std::uint64_t hash, std::uint64_t) override { used.push_back(hash); }
    void queueTextureUpload(std::uint64_t hash, std::uint64_t, const std::uint8_t* bytes, std::size_t count,
                            std::uint16_t, std::uint16_t, std::uint32_t tlut, const QX64::RDP::Tile&,
                            bool decode) override {
        uploads.push_back({hash, bytes != nullptr ? count : 0, tlut, decode});
    }
    std::vector<std::uint64_t> used;
    std::vector<Upload> uploads;
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads through stream buffer iterators, which don't skip whitespace, so the string's size is
    // the file's size. A file that can't be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

class TextureManagerTest : public testing::Test {
protected:
    static constexpr std::uint32_t Image = 0x4000;
    TextureManagerTest() : ram_(0x10000), state_(ram_.data(), ram_.size(), nullptr, nullptr) {
        // Patterned bytes let a dump be compared with its source. They are written through the
        // rdram helper, while the dump test compares against the raw storage of ram_.
        for (std::uint32_t i = 0; i < 0x1000; ++i) tarvo::rdram_write_u8(ram_.data(), tarvo::rdram_base_vram | (Image + i), static_cast<std::uint8_t>(i * 3));
        for (std::size_t i = 0; i < 4096; ++i) state_.rdp->tmem[i] = static_cast<std::uint8_t>(i ^ (i >> 4));
        tile_.valid = true;
        tile_.fmt = 0;
        tile_.siz = 2;
        // In 8-byte words: 4 words are 32 bytes, one row of 16 texels at 16 bits.
        tile_.line = 4;
        tile_.tmem = 0;
    }
    void startDumping() { state_.textureDumpPath = dir_.path(); }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to make the comparisons
        // with expected lists stable.
        std::sort(out.begin(), out.end());
        return out;
    }
    TextureManager& manager() { return *state_.textureManager; }
    // A load-tile record of 16 texels x 4 rows of a 16-texel 16-bit image at Image.
    void recordTileLoad(std::uint32_t word) {
        // Records are indexed by TMEM word, so the index has to match the tile's `tmem` for the
        // manager to find this one.
        LoadOperation& op = state_.rdp->tmemLoadRecords[word];
        op.type = LoadOperation::Tile;
        op.textureImage = {Image, 0, 2, 16};
        op.tile.siz = 2;
        op.tile.line = 4;
        op.tile.uls = 0;
        op.tile.ult = 0;
        // Coordinates are in quarter texels and name the last texel, not the one after it: 15 * 4
        // means texels 0 to 15, and 3 * 4 means rows 0 to 3.
        op.tile.lrs = 15 * 4;
        op.tile.lrt = 3 * 4;
    }

    // Must stay declared before state_: members are built in declaration order, and state_ is
    // given this vector's data pointer and size.
    std::vector<std::uint8_t> ram_;
    QX64::State state_;
    DrawCallTile tile_;
    RecordingCache cache_;
    tarvo::testing::TempFolder dir_{"qx64-dump"};  // the dump folder
};

TEST_F(TextureManagerTest, ATextureIsQueuedOnceUntilEvicted) {
    const std::uint64_t h = manager().useTMEM(state_, tile_, cache_, 1, 16, 4, 0);
    EXPECT_EQ(h, QX64::hashTMEM(state_.rdp->tmem.data(), TextureManager::tileOf(tile_), 16, 4, 0, 5));
    // The first call queued the texture and frames 2, 3 and 4 report a use each, hence one upload
    // and three uses below.
    for (int frame = 2; frame < 5; ++frame) EXPECT_EQ(manager().useTMEM(state_, tile_, cache_, frame, 16, 4, 0), h);
    ASSERT_EQ(cache_.uploads.size(), 1u);
    EXPECT_EQ(cache_.uploads[0].bytes, 4096u);
    EXPECT_TRUE(cache_.uploads[0].decode);
    EXPECT_EQ(cache_.used.size(), 3u);
    // After this the manager treats h as new and queues it again. 12345 was never queued, so an
    // unknown hash in the list must do no harm.
    manager().removeHashes({h, 12345});
    manager().useTMEM(state_, tile_, cache_, 6, 16, 4, 0);
    EXPECT_EQ(cache_.uploads.size(), 2u);

    // With just a hash there are no TMEM bytes to pass on: the first call queues an upload without
    // data and without decoding, the second is a plain use.
    manager().useHash(cache_, 7, 32, 32, 0xABCD);
    manager().useHash(cache_, 8, 32, 32, 0xABCD);
    ASSERT_EQ(cache_.uploads.size(), 3u);
    EXPECT_EQ(cache_.uploads[2].bytes, 0u);
    EXPECT_FALSE(cache_.uploads[2].decode);
    EXPECT_EQ(cache_.used.back(), 0xABCDu);
}

TEST_F(TextureManagerTest, RawRangesHashTheirBytesOffsetAndCount) {
    const std::uint8_t* tmem = state_.rdp->tmem.data();
    std::vector<std::uint8_t> stream(tmem + 2048, tmem + 2048 + 128);
    // The hashed stream ends with the offset and the count as 16-bit little-endian numbers: 2048
    // is 00 08 and 128 is 80 00.
    for (std::uint8_t b : {0x00, 0x08, 0x80, 0x00}) stream.push_back(b);
    EXPECT_EQ(TextureManager::rawTMEMHash(tmem, 2048, 128), XXH3_64bits(stream.data(), stream.size()));
    // With equal contents, the hashes compared next can differ only through the offset or the
    // count.
    state_.rdp->tmem.fill(0);  // same bytes everywhere
    EXPECT_NE(TextureManager::rawTMEMHash(tmem, 0, 128), TextureManager::rawTMEMHash(tmem, 128, 128));
    EXPECT_NE(TextureManager::rawTMEMHash(tmem, 0, 128), TextureManager::rawTMEMHash(tmem, 0, 256));
    const std::uint64_t h = manager().useRawTMEM(state_, tile_, cache_, 1, 0, 4096, 64, 32, 0x8000);
    ASSERT_EQ(cache_.uploads.size(), 1u);
    EXPECT_EQ(cache_.uploads[0].hash, h);
    EXPECT_EQ(cache_.uploads[0].tlut, 0u);  // raw textures are not decoded through a palette
    EXPECT_FALSE(cache_.uploads[0].decode);
}

TEST_F(TextureManagerTest, DumpWritesTheFilesOfAHashOncePerStart) {
    startDumping();
    recordTileLoad(0);
    const std::uint64_t h = manager().useTMEM(state_, tile_, cache_, 1, 16, 4, 0);
    const std::string base = TextureManager::dumpBaseName(h);
    // 16 characters for the hash and 3 for the version suffix.
    EXPECT_EQ(base.size(), 19u);
    EXPECT_EQ(base.substr(16), ".v5");
    EXPECT_EQ(files(), (std::vector<std::string>{base + ".rice.json", base + ".rice.rdram", base + ".tile.json",
                                                 base + ".tmem"}));
    EXPECT_EQ(slurp(dir_ / (base + ".tmem")).size(), 4096u);
    const std::string rdram = slurp(dir_ / (base + ".rice.rdram"));
    ASSERT_EQ(rdram.size(), 128u);  // 4 rows of 32 bytes
    EXPECT_EQ(0, std::memcmp(rdram.data(), ram_.data() + Image, 128));  // as the image holds them
    EXPECT_EQ(slurp(dir_ / (base + ".tile.json")),
              "{\n    \"height\": 4,\n    \"tile\": {\n        \"cms\": 0,\n        \"cmt\": 0,\n        \"fmt\": 0,\n"
              "        \"line\": 4,\n        \"lrs\": 0,\n        \"lrt\": 0,\n        \"masks\": 0,\n"
              "        \"maskt\": 0,\n        \"palette\": 0,\n        \"shifts\": 0,\n        \"shiftt\": 0,\n"
              "        \"siz\": 2,\n        \"tmem\": 0,\n        \"uls\": 0,\n        \"ult\": 0\n    },\n"
              "    \"tlut\": \"None\",\n    \"width\": 16\n}\n");
    const std::string rice = slurp(dir_ / (base + ".rice.json"));
    EXPECT_NE(rice.find("\"type\": \"Tile\""), std::string::npos);
    EXPECT_NE(rice.find("\"address\": 16384"), std::string::npos);

    // files() returns a finished list, so deleting does not disturb a directory walk in progress.
    for (const auto& f : files()) std::filesystem::remove(dir_ / f);
    manager().useTMEM(state_, tile_, cache_, 2, 16, 4, 0);
    EXPECT_TRUE(files().empty());
    // The texture has long been queued by now, so the files coming back show that dumping goes by
    // dumpedHashes and not by whether an upload is due.
    manager().dumpedHashes.clear();  // dumping started again
    manager().useTMEM(state_, tile_, cache_, 3, 16, 4, 0);
    EXPECT_EQ(files().size(), 4u);
}

TEST_F(TextureManagerTest, PaletteDumpsComeFromThePalettesLoadRecord) {
    startDumping();
    recordTileLoad(0);
    tile_.siz = 0;
    tile_.palette = 3;
    // The record at word 304 (palette 3 of a 4-bit tile) has an empty range.
    LoadOperation& palette = state_.rdp->tmemLoadRecords[304];
    palette.type = LoadOperation::TLUT;
    // The left edge lies right of the right edge, so there are no palette bytes to write: the list
    // below has the palette's json but no .rice.palette.rdram.
    palette.tile.uls = 4;
    palette.tile.lrs = 0;
    const std::uint64_t h = manager().useTMEM(state_, tile_, cache_, 1, 16, 4, 0x8000);
    const std::string base = TextureManager::dumpBaseName(h);
    EXPECT_EQ(files(), (std::vector<std::string>{base + ".rice.json", base + ".rice.palette.json", base + ".rice.rdram",
                                                 base + ".tile.json", base + ".tmem"}));
    EXPECT_NE(slurp(dir_ / (base + ".rice.palette.json")).find("\"type\": \"TLUT\""), std::string::npos);
    EXPECT_NE(slurp(dir_ / (base + ".tile.json")).find("\"tlut\": \"RGBA16\""), std::string::npos);

    // An 8-bit tile takes word 256 whatever its palette: 16 entries there.
    LoadOperation& full = state_.rdp->tmemLoadRecords[256];
    full.type = LoadOperation::TLUT;
    full.textureImage = {Image, 0, 2, 16};
    full.tile.lrs = 15 * 4;
    // The palette stays 3. If it still counted for an 8-bit tile, the empty record at word 304
    // would be picked and no palette bytes would be written.
    tile_.siz = 1;
    tile_.line = 5;  // another texture
    const std::uint64_t h8 = manager().useTMEM(state_, tile_, cache_, 2, 16, 4, 0xC000);
    EXPECT_EQ(slurp(dir_ / (TextureManager::dumpBaseName(h8) + ".rice.palette.rdram")).size(), 128u);
}

TEST_F(TextureManagerTest, TLUTRecordUnderTheTileDumpsItsSampledRows) {
    startDumping();
    LoadOperation& op = state_.rdp->tmemLoadRecords[0];
    op.type = LoadOperation::TLUT;
    // Four rows of 32 bytes are expected, so the dumped size follows the rows the tile samples and
    // not the 8-byte rows of the recorded image.
    op.textureImage = {Image, 0, 2, 4};  // 8 bytes a row, less than the tile's 32
    const std::uint64_t h = manager().useTMEM(state_, tile_, cache_, 1, 16, 4, 0);
    EXPECT_EQ(slurp(dir_ / (TextureManager::dumpBaseName(h) + ".rice.rdram")).size(), 4u * 32u);
}

TEST_F(TextureManagerTest, RawTexturesDumpOnlyWithASensibleSize) {
    startDumping();
    // A width of 0 and a width of 4097 are both refused. The byte counts differ from call to call,
    // which gives each call its own hash, so the once-per-hash rule can't be what keeps the folder
    // empty.
    manager().useRawTMEM(state_, tile_, cache_, 1, 0, 4096, 0, 32, 0);
    manager().useRawTMEM(state_, tile_, cache_, 1, 0, 2048, 4097, 32, 0);
    EXPECT_TRUE(files().empty());
    manager().useRawTMEM(state_, tile_, cache_, 1, 0, 1024, 32, 32, 0);
    EXPECT_FALSE(files().empty());
    for (const auto& f : files()) std::filesystem::remove(dir_ / f);
    manager().useTMEM(state_, tile_, cache_, 1, 0, 5000, 0);  // decoded tiles dump whatever their size
    EXPECT_FALSE(files().empty());
    // Without a dump folder nothing is written.
    state_.textureDumpPath.clear();
    // Forgets the earlier dumps, so that a remembered hash can't be the reason nothing is written.
    manager().dumpedHashes.clear();
    for (const auto& f : files()) std::filesystem::remove(dir_ / f);
    manager().useTMEM(state_, tile_, cache_, 1, 16, 4, 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(TextureManagerTest, RangesPastConsoleMemoryAreCut) {
    startDumping();
    recordTileLoad(0);
    // The tile wants 128 bytes but 40 remain before the end of memory: one full row of 32 and 8
    // bytes of the next.
    state_.rdp->tmemLoadRecords[0].textureImage.address = static_cast<std::uint32_t>(ram_.size()) - 40;
    const std::uint64_t h = manager().useTMEM(state_, tile_, cache_, 1, 16, 4, 0);
    EXPECT_EQ(slurp(dir_ / (TextureManager::dumpBaseName(h) + ".rice.rdram")).size(), 40u);
}

}  // namespace
