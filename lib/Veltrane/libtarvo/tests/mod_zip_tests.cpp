// The zip reader: reading stored, deflated and zstd entries (also through Zip64 records),
// and refusing damaged archives with a specific message.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "mod_zip_writer.hpp"
#include "temp_dir.hpp"
#include "tarvo/testing/largest_allocation.hpp"
#include "tarvo/zip_reader.hpp"

namespace {

using tarvo::testing::build_zip;
using tarvo::testing::to_bytes;
using tarvo::testing::ZipFile;
using tarvo::testing::ZipLayout;
using tarvo::zip::ZipReader;

// The seed makes the bytes the same on each run, so a failure can be repeated. Values run from 0
// to 6.
std::vector<std::uint8_t> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng() % 7);  // compressible but not trivial
    return v;
}

class ZipReaderTest : public ::testing::Test {
protected:
    // Saves the bytes as a.zip in the fixture's folder and opens that file, so the test goes
    // through the file-reading path instead of ZipReader::open_bytes. Each call in a test
    // overwrites the same file, so finish with one reader before opening the next.
    std::unique_ptr<ZipReader> open_bytes(const std::vector<std::uint8_t>& bytes, std::string& error) {
        const auto path = dir / "a.zip";
        tarvo::testing::write_bytes(path, bytes);
        return ZipReader::open(path, error);
    }
    tarvo::testing::TempDir dir;
};

TEST_F(ZipReaderTest, ReadsEveryMethodPlainAndZip64) {
    // One entry for each supported method, plus two edge cases: an empty file that still goes
    // through deflate, and a folder, which is an entry with a trailing slash and no data. The
    // folder must stay at index 4, where the last check looks for it.
    const std::vector<ZipFile> files = {
        {"mod.json", to_bytes("{\"id\":\"x\"}"), 0},
        {"big/deflated.bin", noise(300000, 1), 8},
        {"zstd.bin", noise(200000, 2), 93},
        {"empty.txt", {}, 8},
        {"folder/", {}, 0},
    };
    for (bool in_memory : {false, true})
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(std::string(zip64 ? "zip64" : "plain") + (in_memory ? ", in memory" : ", from a file"));
        std::string error;
        // The plain archive ends in a 9-byte comment, so its end record is not the last 22 bytes
        // of the file and has to be searched for. The Zip64 one has no comment.
        const auto bytes = build_zip(files, zip64, zip64 ? "" : "a comment").bytes;
        auto reader = in_memory ? ZipReader::open_bytes(bytes, error) : open_bytes(bytes, error);
        ASSERT_TRUE(reader) << error;
        ASSERT_EQ(reader->entry_count(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(reader->entry(i).name, files[i].name);
            // Starts with leftover bytes to show that extract replaces the caller's content: if it
            // appended, the comparison below would fail even for empty.txt.
            std::vector<std::uint8_t> out{1, 2, 3};
            ASSERT_TRUE(reader->extract(i, out, error)) << files[i].name << ": " << error;
            EXPECT_EQ(out, files[i].data) << files[i].name;
        }
        EXPECT_TRUE(reader->entry(4).is_directory());
    }
}

// An archive already in memory (one extracted from a download) is read where it lies: opening
// it and reading one entry hold no copy of it.
TEST_F(ZipReaderTest, AnArchiveInMemoryIsReadWhereItLies) {
    // Stored, not compressed, so the archive is itself larger than 8 MiB and any copy of it would
    // far exceed the 256 KiB limit checked at the end.
    const auto big = noise(8u << 20, 4);
    const auto bytes = build_zip({{"big.bin", big, 0}, {"mod.json", to_bytes("{\"id\":\"x\"}"), 8}}).bytes;
    std::string error;
    // Reset only after the archive is built, or the 8 MiB buffers made while building it would be
    // counted against the reader.
    tarvo::testing::reset_largest_allocation();
    auto reader = ZipReader::open_bytes(bytes, error);
    ASSERT_TRUE(reader) << error;
    const auto index = reader->find("mod.json");
    ASSERT_TRUE(index);
    std::vector<std::uint8_t> manifest;
    ASSERT_TRUE(reader->extract(*index, manifest, error)) << error;
    EXPECT_EQ(manifest, to_bytes("{\"id\":\"x\"}"));
    // The end of the archive is searched in a buffer of 64 KiB and a comment's length.
    EXPECT_LT(tarvo::testing::largest_allocation(), std::size_t{256} << 10) << "the archive is " << bytes.size();
}

TEST_F(ZipReaderTest, StreamsInOrderedChunks) {
    const auto data = noise(200000, 3);
    std::string error;
    auto reader = open_bytes(build_zip({{"d", data, 8}}).bytes, error);
    ASSERT_TRUE(reader);
    std::vector<std::uint8_t> out;
    std::size_t chunks = 0;
    // The offset passed with each chunk must equal the number of bytes received so far, which
    // rules out gaps, overlaps and reordering. Returning true asks for the next chunk.
    ASSERT_TRUE(reader->extract_to(0, [&](std::uint64_t offset, std::span<const std::uint8_t> c) {
        EXPECT_EQ(offset, out.size());
        out.insert(out.end(), c.begin(), c.end());
        ++chunks;
        return true;
    }, error));
    EXPECT_EQ(out, data);
    EXPECT_GT(chunks, 1u);
    // A callback that returns false stops the extraction, and this is reported as a failed write,
    // not as a damaged archive.
    EXPECT_FALSE(reader->extract_to(0, [](std::uint64_t, std::span<const std::uint8_t>) { return false; }, error));
    EXPECT_EQ(error, "write failed");
}

TEST_F(ZipReaderTest, FindsExactOrIgnoringCase) {
    std::string error;
    // The names are chosen so that a near miss has something to hit: "a/mod.json" comes before
    // "mod.json", so matching on the last path part would give 1 instead of 2.
    auto reader = open_bytes(build_zip({{"Qx64.JSON", {}, 0}, {"a/mod.json", {}, 0}, {"mod.json", {}, 0}}).bytes, error);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->find("qx64.json"));
    EXPECT_EQ(reader->find("qx64.json", true), 0u);
    EXPECT_EQ(reader->find("mod.json"), 2u);
    EXPECT_FALSE(reader->find("Mod.json"));
}

TEST_F(ZipReaderTest, RefusesMissingFileAsFileError) {
    std::string error;
    bool file_error = false;
    EXPECT_FALSE(ZipReader::open(dir / "none.zip", error, &file_error));
    EXPECT_TRUE(file_error);
    // A directory exists but cannot be read as an archive, so it is refused as well.
    EXPECT_FALSE(ZipReader::open(dir.path(), error, &file_error));
    EXPECT_TRUE(file_error);
}

// Damage applied to a valid two-entry archive, and the message the open refuses it with.
struct OpenDamage {
    // Label for SCOPED_TRACE, so a failure names its case.
    const char* what;
    // Edits the archive in place, finding its target through the offsets that build_zip recorded
    // in the layout.
    std::function<void(ZipLayout&)> damage;
    // Compared as a whole string, so rewording a message in the reader means changing it here too.
    // In RefusesDamagedEntries it comes from extract, since those archives still open.
    const char* message;
};

TEST_F(ZipReaderTest, RefusesDamagedDirectories) {
    using tarvo::testing::set16;
    using tarvo::testing::set32;
    // The numbers added to an offset are field positions. In the end record: 4 disk number, 8 and
    // 10 entry counts, 12 directory size, 16 directory offset, 20 comment length. In a central
    // header: 8 flags, 10 method, 16 checksum, 20 compressed size, 24 uncompressed size, 28 name
    // length, 42 local header offset, 46 first byte of the name.
    const std::vector<OpenDamage> cases = {
        {"empty file", [](ZipLayout& z) { z.bytes.clear(); }, "file too small for an end of central directory record"},
        {"no end record", [](ZipLayout& z) { set32(z.bytes, z.eocd_offset, 0); }, "no end of central directory record"},
        {"comment length past end", [](ZipLayout& z) { set16(z.bytes, z.eocd_offset + 20, 5); },
         "no end of central directory record"},
        {"directory offset past end", [](ZipLayout& z) { set32(z.bytes, z.eocd_offset + 16, 0x7FFFFFF0); },
         "central directory lies outside the file"},
        {"directory size past end record", [](ZipLayout& z) { set32(z.bytes, z.eocd_offset + 12, 0x10000); },
         "central directory lies outside the file"},
        {"count too large for directory", [](ZipLayout& z) {
             // Both counts change together, so they still agree and the size check is what refuses
             // them. A central header takes at least 46 bytes, so 60000 of them need 2760000,
             // while this directory has 46 + 9 + 46 + 10 = 111.
             set16(z.bytes, z.eocd_offset + 8, 60000);
             set16(z.bytes, z.eocd_offset + 10, 60000);
         }, "entry count does not fit the central directory"},
        {"multi-disk", [](ZipLayout& z) { set16(z.bytes, z.eocd_offset + 4, 1); }, "multi-disk archives are not supported"},
        {"zip64 marker without locator", [](ZipLayout& z) { set32(z.bytes, z.eocd_offset + 12, 0xFFFFFFFFu); },
         "Zip64 values without a Zip64 locator"},
        {"bad central signature", [](ZipLayout& z) { set32(z.bytes, z.central_offsets[1], 0x12345678); },
         "bad central directory header 1"},
        {"name runs past directory", [](ZipLayout& z) { set16(z.bytes, z.central_offsets[1] + 28, 0xFFF0); },
         "central directory header 1 runs past the directory"},
        {"local offset past directory", [](ZipLayout& z) { set32(z.bytes, z.central_offsets[0] + 42, 0x00FFFFFF); },
         "entry 0 lies outside the file"},
        {"compressed size past directory", [](ZipLayout& z) { set32(z.bytes, z.central_offsets[0] + 20, 0x00FFFFFF); },
         "entry 0 lies outside the file"},
        {"zip64 size marker without extra", [](ZipLayout& z) { set32(z.bytes, z.central_offsets[0] + 24, 0xFFFFFFFFu); },
         "entry 0: Zip64 marker without Zip64 extra field"},
        {"NUL in name", [](ZipLayout& z) { z.bytes.at(z.central_offsets[0] + 46) = 0; }, "entry name holds a NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the damage changes the layout itself and must not
        // carry over into the next one.
        ZipLayout z = build_zip({{"first.txt", to_bytes("hello hello hello"), 8}, {"second.txt", to_bytes("x"), 0}});
        c.damage(z);
        std::string error;
        EXPECT_FALSE(open_bytes(z.bytes, error));
        EXPECT_EQ(error, c.message);
    }
}

// Counting back from the classic end record, 76 is the signature of the Zip64 end record, and 12
// is the low half of the offset stored in the 20-byte locator, 8 bytes into it. The third case
// shrinks the extra field's length from 24 to 8, leaving room for one of the three values that the
// header's markers call for.
TEST_F(ZipReaderTest, RefusesDamagedZip64Records) {
    using tarvo::testing::set32;
    // The Zip64 end record sits 56 + 20 bytes before the classic end record.
    const std::vector<OpenDamage> cases = {
        {"bad zip64 signature", [](ZipLayout& z) { set32(z.bytes, z.eocd_offset - 76, 0); },
         "bad Zip64 end of central directory record"},
        {"zip64 offset past locator", [](ZipLayout& z) { set32(z.bytes, z.eocd_offset - 12, 0x7FFFFFFF); },
         "bad Zip64 end of central directory record"},
        {"zip64 extra too short", [](ZipLayout& z) { tarvo::testing::set16(z.bytes, z.central_offsets[0] + 46 + 5 + 2, 8); },
         "entry 0: Zip64 extra field is too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The name has to stay five characters long: the extra field case finds the length field
        // at 46 + 5 + 2, which is the header, the name and the field's id.
        ZipLayout z = build_zip({{"a.txt", to_bytes("aaaa"), 8}}, true);
        c.damage(z);
        std::string error;
        EXPECT_FALSE(open_bytes(z.bytes, error));
        EXPECT_EQ(error, c.message);
    }
}

// Damage to entry data that the directory accepts; extraction refuses it.
TEST_F(ZipReaderTest, RefusesDamagedEntries) {
    using tarvo::testing::set16;
    using tarvo::testing::set32;
    // 5004 bytes in all, so the declared sizes 100 and 9000 used below fall on either side of the
    // real one.
    const auto text = to_bytes(std::string(5000, 'q') + "tail");
    // Method, flags, checksum and sizes are changed in the central header alone, and the local
    // header keeps its good values, so these cases expect extraction to go by the directory. The
    // last size, 0xFFFFFFF0, is the largest claim here that is not the Zip64 marker 0xFFFFFFFF, so
    // it is taken literally and meets the default limit of 1 GiB.
    const std::vector<OpenDamage> cases = {
        {"bad local signature", [](ZipLayout& z) { set32(z.bytes, z.local_offsets[0], 0); }, "bad local header"},
        {"local extra past directory", [](ZipLayout& z) { set16(z.bytes, z.local_offsets[0] + 28, 0xFFFF); },
         "entry data lies outside the file"},
        {"unknown method", [](ZipLayout& z) { set16(z.bytes, z.central_offsets[0] + 10, 14); },
         "unsupported compression method 14"},
        {"encrypted", [](ZipLayout& z) { set16(z.bytes, z.central_offsets[0] + 8, 1); },
         "encrypted entries are not supported"},
        {"checksum", [](ZipLayout& z) { set32(z.bytes, z.central_offsets[0] + 16, 0xDEADBEEF); }, "checksum mismatch"},
        {"declared size too small", [](ZipLayout& z) { set32(z.bytes, z.central_offsets[0] + 24, 100); },
         "entry holds more data than its declared size"},
        {"declared size too large", [](ZipLayout& z) { set32(z.bytes, z.central_offsets[0] + 24, 9000); },
         "entry holds less data than its declared size"},
        {"deflate stream garbage", [](ZipLayout& z) {
             // The first compressed byte: 30 bytes of local header, then the 9 of "first.txt",
             // with no extra field in a plain archive. Bits that are all ones select deflate's
             // reserved block type 3, so inflating fails at the first block.
             const std::size_t data = z.local_offsets[0] + 30 + 9;
             for (std::size_t i = 0; i < 8; ++i) z.bytes[data + i] = 0xFF;
         }, "deflate data is damaged"},
        {"deflate stream cut short", [](ZipLayout& z) { set32(z.bytes, z.central_offsets[0] + 20, 3); },
         "compressed data ends early"},
        {"declared too large for memory", [](ZipLayout& z) { set32(z.bytes, z.central_offsets[0] + 24, 0xFFFFFFF0u); },
         "entry too large: 4294967280 bytes, at most 1073741824 allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipLayout z = build_zip({{"first.txt", text, 8}, {"second.txt", to_bytes("x"), 0}});
        c.damage(z);
        std::string error;
        auto reader = open_bytes(z.bytes, error);
        // Opening has to succeed here; a refusal at this point would mean that the damage was
        // caught by the directory checks and not by extraction.
        ASSERT_TRUE(reader) << error;
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(reader->extract(0, out, error));
        EXPECT_EQ(error, c.message);
        // A failed extract leaves no partial data behind, even when some of the entry had been
        // decoded before the fault showed, as with a wrong checksum.
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(reader->extract(1, out, error)) << "the other entry stays readable";
    }
}

TEST_F(ZipReaderTest, RefusesDamagedZstdAndStoredEntries) {
    std::string error;
    ZipLayout z = build_zip({{"z", noise(1000, 4), 93}, {"s", to_bytes("stored"), 0}});
    // 30 bytes of header and the one-byte name lead to the data, and one more to the second byte
    // of the frame's four-byte magic number, so the data is no longer recognised as zstd.
    z.bytes[z.local_offsets[0] + 30 + 1 + 1] ^= 0xFF;  // inside the zstd frame header
    // The compressed size becomes 3 while the uncompressed size stays 6. A stored entry is not
    // compressed, so the two have to be equal.
    tarvo::testing::set32(z.bytes, z.central_offsets[1] + 20, 3);  // stored sizes differ
    auto reader = open_bytes(z.bytes, error);
    ASSERT_TRUE(reader) << error;
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(reader->extract(0, out, error));
    EXPECT_EQ(error, "zstd data is damaged");
    EXPECT_FALSE(reader->extract(1, out, error));
    EXPECT_EQ(error, "stored entry sizes differ");
    // The archive has entries 0 and 1, so 2 is the first index out of range; it gives an error and
    // is not undefined behaviour.
    EXPECT_FALSE(reader->extract(2, out, error));
    EXPECT_EQ(error, "no such entry");
}

TEST(SafeEntryPath, KeepsEveryTargetInsideTheFolder) {
    const std::filesystem::path root = "/m";
    struct Case {
        const char* name;
        const char* expected;  // null: refused
    };
    // Names are judged as written, not by where they would resolve: "a/.." and "a\..\b" would stay
    // under the root and are refused all the same. Empty parts ("a//b", "dir/"), "." and ".."
    // parts, backslashes and drive prefixes are refused on all platforms. Dots inside a longer
    // part are fine, as "a..b.ntm" shows.
    const Case cases[] = {
        {"a.ntm", "/m/a.ntm"},
        {"packs/Clouds.qxz", "/m/packs/Clouds.qxz"},
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"../a.ntm", nullptr},
        {"a/../../b", nullptr},
        {"a/..", nullptr},
        {"./a", nullptr},
        {"a\\..\\b", nullptr},
        {"C:evil", nullptr},
        {"C:/evil", nullptr},
        {"a//b", nullptr},
        {"dir/", nullptr},
        {"..", nullptr},
        {"a..b.ntm", "/m/a..b.ntm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = tarvo::zip::safe_entry_path(root, c.name);
        if (c.expected) {
            // Asserted, not expected, because the next line dereferences the result.
            ASSERT_TRUE(p);
            EXPECT_EQ(*p, std::filesystem::path(c.expected));
        } else {
            EXPECT_FALSE(p);
        }
    }
}

}  // namespace

namespace {

// Raw deflate data written code by code with the fixed Huffman codes.
class FixedHuffmanWriter {
public:
    FixedHuffmanWriter() { put_bits(0b011, 3); }  // last block, fixed codes (LSB first: 1, then 01)
    void literal(std::uint8_t b) {
        // Fixed codes for literals come in two ranges: 0 to 143 take 8 bits starting at 0x30, and
        // 144 to 255 take 9 bits starting at 0x190. So 'a' (97) is written as 0x91 in 8 bits, and
        // 200 as 0x190 + 56 = 0x1C8 in 9.
        if (b < 144) put_code(0x30u + b, 8);
        else put_code(0x190u + (b - 144u), 9);
        out_bytes.push_back(b);
    }
    // A copy of `length` (3 to 10) bytes from the previous byte.
    void repeat_last(unsigned length) {
        // Length symbols 257 to 264 stand for 3 to 10 bytes and have no extra bits, hence the
        // range allowed. The 7-bit code of such a symbol is the symbol minus 256, and put_code
        // gets this by sending just the low 7 bits: for length 3, 257 goes out as 0000001.
        put_code(257 + (length - 3), 7);
        put_code(0, 5);  // distance 1
        // At least one literal must have been written first; there is no previous byte to copy
        // otherwise, and back() on an empty vector is undefined.
        const std::uint8_t last = out_bytes.back();
        out_bytes.insert(out_bytes.end(), length, last);
    }
    // Call once, after the last literal or copy. The last partial byte is padded with zero bits,
    // which an inflater ignores after the end-of-block code.
    std::vector<std::uint8_t> finish() {
        put_code(0, 7);  // end of block
        if (bit_count) bytes.push_back(static_cast<std::uint8_t>(acc));
        return bytes;
    }
    // Counts the 3 header bits and the bits still waiting in acc, so a test can tell exactly where
    // in the stream it stands.
    std::uint64_t bits() const { return 8 * bytes.size() + bit_count; }
    std::vector<std::uint8_t> out_bytes;  // what inflating gives

private:
    // For header fields, which deflate stores least significant bit first, the opposite of
    // put_code.
    void put_bits(std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) put_bit((v >> i) & 1);
    }
    void put_code(std::uint32_t code, int n) {  // Huffman codes go most significant bit first
        for (int i = n - 1; i >= 0; --i) put_bit((code >> i) & 1);
    }
    // Bytes fill from the lowest bit up. Between calls bit_count stays within 0 to 7 and acc holds
    // just those pending bits, which finish relies on.
    void put_bit(std::uint32_t b) {
        acc |= b << bit_count;
        if (++bit_count == 8) {
            bytes.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
            bit_count = 0;
        }
    }
    std::vector<std::uint8_t> bytes;
    std::uint32_t acc = 0;
    int bit_count = 0;
};

// An entry whose first 64 KiB of deflate data decode to exactly 64 KiB: the header's 3 bits, nine
// 9-bit literals and one 12-bit copy of 3 bytes bring the 8-bit literals that follow to a byte
// boundary, so one inflate call uses up its input chunk just as it fills its output.
TEST_F(ZipReaderTest, ReadsDeflateWhoseChunkEndsAsTheOutputFills) {
    FixedHuffmanWriter w;
    // 200 needs a 9-bit code. The sum is 3 + 9 * 9 + 12 = 96 bits, or 12 bytes, and the output so
    // far is 9 + 3 = 12 bytes as well. From there each 8-bit 'a' adds one byte to both sides, so
    // they reach 64 KiB together.
    for (int i = 0; i < 9; ++i) w.literal(200);
    w.repeat_last(3);
    while (w.out_bytes.size() < 64 * 1024) w.literal('a');
    // Guards the premise of the test: if the two sides did not line up here, the extraction below
    // could pass without meeting the case at all.
    ASSERT_EQ(w.bits(), 8u * 64 * 1024);
    // More data after the boundary, so a reader that stops when the first chunk is used up would
    // come out 1000 bytes short.
    for (int i = 0; i < 1000; ++i) w.literal('b');
    ZipFile f{"chunk.bin", w.out_bytes, 8};
    // Supplied ready-made, so build_zip writes this exact bit layout instead of letting zlib
    // choose its own codes; the checksum and size still come from the plain data.
    f.compressed = w.finish();

    std::string error;
    auto reader = open_bytes(build_zip({f}).bytes, error);
    ASSERT_TRUE(reader) << error;
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(reader->extract(0, out, error)) << error;
    EXPECT_EQ(out, f.data);
    // The same entry again through the streaming call, which has to get over the same boundary.
    std::vector<std::uint8_t> streamed;
    ASSERT_TRUE(reader->extract_to(0, [&](std::uint64_t, std::span<const std::uint8_t> c) {
        streamed.insert(streamed.end(), c.begin(), c.end());
        return true;
    }, error)) << error;
    EXPECT_EQ(streamed, f.data);
}

// A declared size is a claim: a 126-byte archive whose entry says 1 GiB is refused without
// reserving anything near that.
TEST_F(ZipReaderTest, DeclaredSizeDoesNotSizeTheBuffer) {
    ZipLayout z = build_zip({{"big.bin", to_bytes("hello, world"), 8}});
    // 30 + 7 for the local header and name, 14 of deflate data, 46 + 7 for the central header and
    // 22 for the end record.
    ASSERT_EQ(z.bytes.size(), 126u);
    // Local and central headers get the same claim, so they agree with each other. 1 GiB is
    // exactly the default limit, so the size check lets it through and the refusal must come from
    // the data running out after 12 bytes.
    tarvo::testing::set32(z.bytes, z.local_offsets[0] + 22, 1u << 30);
    tarvo::testing::set32(z.bytes, z.central_offsets[0] + 24, 1u << 30);
    std::string error;
    auto reader = open_bytes(z.bytes, error);
    ASSERT_TRUE(reader) << error;
    ASSERT_EQ(reader->entry(0).uncompressed_size, 1u << 30);
    std::vector<std::uint8_t> out;
    tarvo::testing::reset_largest_allocation();
    EXPECT_FALSE(reader->extract(0, out, error));
    EXPECT_LT(tarvo::testing::largest_allocation(), 4u << 20);
    EXPECT_EQ(error, "entry holds less data than its declared size");
    EXPECT_TRUE(out.empty());
}

// A whole-entry read is capped by its caller and fills one buffer of the entry's size: the data
// is never copied into a larger one as it arrives.
TEST_F(ZipReaderTest, WholeEntryReadIsCappedAndNeverRegrows) {
    for (const std::uint16_t method : {std::uint16_t{0}, std::uint16_t{8}, std::uint16_t{93}}) {
        SCOPED_TRACE(method);
        // The method number doubles as the seed.
        const auto data = noise(3u << 20, method);
        std::string error;
        auto reader = open_bytes(build_zip({{"big.bin", data, method}}).bytes, error);
        ASSERT_TRUE(reader) << error;
        std::vector<std::uint8_t> out;
        tarvo::testing::reset_largest_allocation();
        // One byte under the entry's size, which together with the exact limit used further down
        // pins the cap as inclusive.
        EXPECT_FALSE(reader->extract(0, out, error, (3u << 20) - 1));
        EXPECT_EQ(error, "entry too large: 3145728 bytes, at most 3145727 allowed");
        EXPECT_LT(tarvo::testing::largest_allocation(), 1024u) << "refused before anything is read";
        // Starts the measurement again for the successful read. The largest allocation must then
        // equal the entry's size: a buffer that grew by doubling would overshoot it, for instance
        // to 4 MiB for these 3 MiB.
        tarvo::testing::reset_largest_allocation();
        ASSERT_TRUE(reader->extract(0, out, error, 3u << 20)) << error;
        EXPECT_EQ(out, data);
        EXPECT_EQ(tarvo::testing::largest_allocation(), data.size());
    }
}

// Every single-byte change of a small archive is either refused or read within bounds; the
// reader never crashes and never hands out more than an entry's declared size.
TEST(ZipReaderFuzz, EveryByteFlipIsHandled) {
    tarvo::testing::TempDir dir;
    for (bool zip64 : {false, true}) {
        // One small entry for each method, so flips land in deflate, stored and zstd data as well
        // as in the headers; the Zip64 round adds its own records and extra fields.
        const auto base = build_zip({{"a.txt", to_bytes("alpha alpha alpha"), 8},
                                     {"b.bin", to_bytes("stored"), 0},
                                     {"c.zst", to_bytes("zstd zstd zstd zstd"), 93}},
                                    zip64)
                              .bytes;
        for (std::size_t i = 0; i < base.size(); ++i) {
            // The three masks change a byte in different ways: all bits, the top bit alone, which
            // makes a big jump in a size or offset, and the lowest bit alone, which is off by one.
            // A 0x08 becomes 0xF7, 0x88 and 0x09.
            for (std::uint8_t flip : {std::uint8_t{0xFF}, std::uint8_t{0x80}, std::uint8_t{0x01}}) {
                auto bytes = base;
                bytes[i] ^= flip;
                tarvo::testing::write_bytes(dir / "f.zip", bytes);
                std::string error;
                auto reader = ZipReader::open(dir / "f.zip", error);
                if (!reader) {
                    // A refusal must say why. An archive that still opens is fine too, since a
                    // flip can land in a field that does not matter to the reader.
                    EXPECT_FALSE(error.empty());
                    continue;
                }
                for (std::size_t e = 0; e < reader->entry_count(); ++e) {
                    std::vector<std::uint8_t> out;
                    // Either result is accepted, but a success has to deliver exactly the declared
                    // size. The flip may have changed that size, so it is taken from the reader
                    // and not from the original data.
                    if (reader->extract(e, out, error)) {
                        EXPECT_EQ(out.size(), reader->entry(e).uncompressed_size);
                    }
                }
            }
        }
    }
}

}  // namespace
