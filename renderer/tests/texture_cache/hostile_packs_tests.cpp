// Texture packs a player may download that were made to hurt: databases nested far too deep,
// archives whose directory claims far more than they hold, Zip64 claims of a terabyte, names
// that leave the pack. Each is loaded the way enabling a pack loads it and must be refused or
// loaded with a clear message, holding no more memory than its real contents.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../textures/png_encode.hpp"
#include "mod_zip_writer.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "tarvo/testing/largest_allocation.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using QX64::ReplacementDatabase;
using tarvo::testing::build_zip;
using tarvo::testing::to_bytes;
using tarvo::testing::ZipFile;
using tarvo::testing::ZipLayout;

constexpr std::uint64_t Hash = 0x1122334455667788ull;

ZipFile file(const std::string& name, std::vector<std::uint8_t> data) { return ZipFile{name, std::move(data), 8, {}}; }

QX64::ReplacementDirectory location(const fs::path& path) {
    QX64::ReplacementDirectory directory;
    directory.path = path;
    return directory;
}
constexpr std::size_t MemoryBound = 300u << 20;

std::string database(const std::string& path = "img", const std::string& operation = "preload") {
    return R"({"textures":[{"path":")" + path + R"(","hashes":{"qx64":")" + ReplacementDatabase::hashToString(Hash) +
           R"("},"operation":")" + operation + R"("}]})";
}

// The sound database with a "configuration" object of the given members.
std::string configured(const std::string& members) {
    return R"({"configuration":{)" + members + "}," + database().substr(1);
}

std::string nested(std::size_t depth, bool objects) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += objects ? "{\"textures\":" : "[";
    for (std::size_t i = 0; i < depth; ++i) text += objects ? "}" : "]";
    return text;
}

std::string repeated(const std::string& part, std::size_t times) {
    std::string text;
    text.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

// An entry's claimed size rewritten in the archive's directory and its local header (in the
// Zip64 fields when the archive has them).
void claim(ZipLayout& zip, std::size_t entry, const std::string& name, std::uint64_t size, bool zip64) {
    if (!zip64) {
        tarvo::testing::set32(zip.bytes, zip.local_offsets[entry] + 22, static_cast<std::uint32_t>(size));
        tarvo::testing::set32(zip.bytes, zip.central_offsets[entry] + 24, static_cast<std::uint32_t>(size));
        return;
    }
    for (int i = 0; i < 8; ++i) {
        const auto byte = static_cast<std::uint8_t>(size >> (8 * i));
        zip.bytes.at(zip.local_offsets[entry] + 30 + name.size() + 4 + i) = byte;
        zip.bytes.at(zip.central_offsets[entry] + 46 + name.size() + 4 + i) = byte;
    }
}

struct Lie {
    std::size_t entry;       // index in the pack's files
    std::uint64_t claimed;   // the size its directory claims
};

struct Case {
    const char* what;
    std::vector<ZipFile> files;
    std::vector<Lie> lies;
    bool zip64;
    bool loads;                     // loadReplacementDirectories' result
    bool replaces;                  // the pack answers for Hash afterwards
    std::vector<std::string> said;  // parts of what the load prints; "@" stands for the pack's path
    // What a pack holds, not what it claims: a few megabytes at the most, unless its real
    // contents are large.
    std::size_t heldAtMost = 16u << 20;
};

class HostilePacks : public testing::Test {
protected:
    tarvo::testing::TempFolder root{"qx64-hostile-packs"};
};

TEST_F(HostilePacks, EachIsRefusedOrLoadedWithAClearMessageInBoundedMemory) {
    const std::vector<std::uint8_t> image = qx64test::plainPNG(16, 2, 0x80);
    const auto db = [](const std::string& text) { return file("qx64.json", to_bytes(text)); };
    const ZipFile img = file("img.png", image);
    // A low-mip cache is read whole before its entries are looked at; its contents do not matter.
    const ZipFile lowMip = file("qx64-low-mip-cache.bin", std::vector<std::uint8_t>(600, 0));
    const std::string tooLarge = "entry too large: ";

    const std::vector<Case> cases = {
        {"a sound pack", {db(database()), img}, {}, false, true, true, {"1 replacements, 1 to preload"}},
        {"a sound pack of hash version 5", {db(configured(R"("configurationVersion":3,"hashVersion":5)")), img}, {},
         false, true, true, {"1 replacements, 1 to preload"}},
        // Versions no field holds: refused with the value and the reason, never converted.
        {"a hash version of 1.5e35", {db(configured(R"("hashVersion":1.5e35)")), img}, {}, false, true, false,
         {"JSON parsing error: qx64.json of @: [json.exception.out_of_range.406] \"hashVersion\": number 1.5e+35 is "
          "too large for its field (at most 4294967295)\n",
          "0 replacements"}},
        {"a configuration version of 4.8e77", {db(configured(R"("configurationVersion":4.8e77)")), img}, {}, false,
         true, false,
         {"JSON parsing error: qx64.json of @: [json.exception.out_of_range.406] \"configurationVersion\": number "
          "4.8e+77 is too large for its field (at most 4294967295)\n"}},
        {"a hash version of 1e20", {db(configured(R"("hashVersion":1e20)")), img}, {}, false, true, false,
         {"\"hashVersion\": number 1e+20 is too large for its field (at most 4294967295)\n"}},
        {"a configuration version past 2^64", {db(configured(R"("configurationVersion":18446744073709551617)")), img},
         {}, false, true, false,
         {"\"configurationVersion\": number 1.8446744073709552e+19 is too large for its field (at most 4294967295)\n"}},
        {"a hash version past 2^32", {db(configured(R"("hashVersion":4294967296)")), img}, {}, false, true, false,
         {"\"hashVersion\": number 4294967296 is too large for its field (at most 4294967295)\n"}},
        // The top of each field is a value the field holds: read as it is written.
        {"a configuration version at the top of its field",
         {db(configured(R"("configurationVersion":4294967295,"hashVersion":5)")), img}, {}, false, true, true,
         {"1 replacements, 1 to preload"}},
        {"a configuration version past 2^32", {db(configured(R"("configurationVersion":4294967296)")), img}, {},
         false, true, false,
         {"JSON parsing error: qx64.json of @: [json.exception.out_of_range.406] \"configurationVersion\": number "
          "4294967296 is too large for its field (at most 4294967295)\n"}},
        {"a hash version at the top of its field", {db(configured(R"("hashVersion":4294967295)")), img}, {}, false,
         true, false,
         {"texture pack @: qx64.json refused: hash version 4294967295 is newer than this program reads (at most "
          "5)\n"}},
        {"a negative hash version", {db(configured(R"("hashVersion":-1)")), img}, {}, false, true, false,
         {"[json.exception.type_error.302] \"hashVersion\": type must be an unsigned number, but is number -1, which "
          "is negative\n"}},
        {"a hash version of 2.5", {db(configured(R"("hashVersion":2.5)")), img}, {}, false, true, false,
         {"\"hashVersion\": type must be an unsigned number, but is number 2.5, which is not an integer\n"}},
        {"a hash version of -1e300", {db(configured(R"("hashVersion":-1e300)")), img}, {}, false, true, false,
         {"\"hashVersion\": type must be an unsigned number, but is number -1e+300, which is negative\n"}},
        {"a hash version newer than the program's", {db(configured(R"("hashVersion":9)")), img}, {}, false, true,
         false, {"texture pack @: qx64.json refused: hash version 9 is newer than this program reads (at most 5)\n"}},
        // A NUL byte is no end of the text: the database is refused at it.
        {"a database followed by a NUL byte and more", {db(database() + std::string(1, '\0') + "{}"), img}, {}, false,
         true, false,
         {"JSON parsing error: parse error at byte " + std::to_string(database().size()) + ", line 1, column " +
          std::to_string(database().size() + 1) + ": syntax error while parsing value - unexpected NUL byte; " +
          "expected end of input\n"}},
        {"a database nested 100000 arrays deep", {db(nested(100000, false)), img}, {}, false, true, false,
         {"JSON parsing error: qx64.json of @ nests arrays and objects deeper than 256 levels"}},
        {"a database nested 100000 objects deep", {db(nested(100000, true)), img}, {}, false, true, false,
         {"JSON parsing error: qx64.json of @ nests arrays and objects deeper than 256 levels"}},
        {"a database nested 5000 deep", {db(nested(5000, false)), img}, {}, false, true, false,
         {"nests arrays and objects deeper than 256 levels"}},
        // Real data, but far more memory once built than its text: refused at the reader's
        // memory limit.
        {"a database of 9 MB of empty objects", {db("[" + repeated("{},", 3u << 20) + "{}]"), img}, {}, false, true,
         false, {"JSON parsing error: qx64.json of @ would take more than 128 MiB of memory"}, MemoryBound},
        {"a database claiming 1.5 GB", {db(database()), img}, {{0, 1500000000}}, false, true, false,
         {"qx64.json not read: " + tooLarge + "1500000000 bytes, at most 67108864 allowed"}},
        {"a database claiming 60 MB, under its limit", {db(database()), img}, {{0, 60u << 20}}, false, true, false,
         {"qx64.json not read: "}},
        {"a database claiming less than it holds", {db(database()), img}, {{0, 8}}, false, true, false,
         {"qx64.json not read: entry holds more data than its declared size"}},
        {"a low-mip cache claiming 1 GB", {db(database()), img, lowMip}, {{2, 1u << 30}}, false, true, true,
         {"qx64-low-mip-cache.bin not read: " + tooLarge + "1073741824 bytes, at most 268435456 allowed"}},
        {"a low-mip cache claiming 200 MB, under its limit", {db(database()), img, lowMip}, {{2, 200u << 20}}, false,
         true, true, {"qx64-low-mip-cache.bin not read: "}},
        {"an image claiming 1 GB", {db(database()), img}, {{1, 1u << 30}}, false, true, true,
         {"texture pack @: img.png not read: " + tooLarge + "1073741824 bytes, at most 402653184 allowed"}},
        {"an image claiming 300 MB, under its limit", {db(database()), img}, {{1, 300u << 20}}, false, true, true,
         {"texture pack @: img.png not read: "}},
        {"a Zip64 database claiming 1 TiB", {db(database()), img}, {{0, 1ull << 40}}, true, true, false,
         {"qx64.json not read: " + tooLarge + "1099511627776 bytes"}},
        {"a Zip64 low-mip cache claiming 1 TiB", {db(database()), img, lowMip}, {{2, 1ull << 40}}, true, true, true,
         {"qx64-low-mip-cache.bin not read: " + tooLarge + "1099511627776 bytes"}},
        {"a Zip64 image claiming 1 TiB", {db(database()), img}, {{1, 1ull << 40}}, true, true, true,
         {"texture pack @: img.png not read: " + tooLarge + "1099511627776 bytes"}},
        {"a Zip64 pack claiming 2^64 - 1 bytes for every file", {db(database()), img}, {{0, ~0ull}, {1, ~0ull}}, true,
         true, false, {"qx64.json not read: " + tooLarge}},
        // Entries whose names leave the pack are no files of it, and a database path that
        // climbs out is no path into it.
        {"names that leave the pack",
         {db(database("../img")), file("../img.png", image), file("/img.png", image), file("a/../../img.png", image),
          file("C:img.png", image)},
         {}, false, true, false, {"0 replacements"}},
        {"a database path that is absolute", {db(database("/etc/img")), img}, {}, false, true, false,
         {"0 replacements"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipLayout zip = build_zip(c.files, c.zip64);
        for (const Lie& lie : c.lies) claim(zip, lie.entry, c.files[lie.entry].name, lie.claimed, c.zip64);
        const fs::path path = root / "pack.qxz";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(zip.bytes.data()), static_cast<std::streamsize>(zip.bytes.size()));

        QX64::TextureCache cache(nullptr, nullptr, 1, nullptr);
        testing::internal::CaptureStderr();
        tarvo::testing::reset_heap_peak();
        const bool loaded = cache.loadReplacementDirectories({location(path)});
        const std::size_t peak = tarvo::testing::heap_peak();
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(loaded, c.loads) << said;
        EXPECT_EQ(cache.hasReplacement(Hash), c.replaces) << said;
        for (std::string part : c.said) {
            if (const auto at = part.find('@'); at != std::string::npos) part.replace(at, 1, path.string());
            EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        }
        for (const char b : said) EXPECT_TRUE(b == '\n' || b < 0 || b >= 0x20) << "a raw control byte\n" << said;
        EXPECT_LT(peak, MemoryBound) << said;
        EXPECT_LT(peak, c.heldAtMost) << said;
    }
}

// A pack that is no archive at all, or whose directory claims more entries than it has, is not
// opened, and the load says so.
TEST_F(HostilePacks, ArchivesThatCannotBeOpenedFailTheLoad) {
    ZipLayout counted = build_zip({file("qx64.json", to_bytes(database()))});
    tarvo::testing::set16(counted.bytes, counted.eocd_offset + 8, 0xFFFE);
    tarvo::testing::set16(counted.bytes, counted.eocd_offset + 10, 0xFFFE);
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> packs = {
        {"not a zip", to_bytes("this is no archive")},
        {"a directory claiming 65534 entries", counted.bytes},
    };
    for (const auto& [what, bytes] : packs) {
        SCOPED_TRACE(what);
        const fs::path path = root / "pack.qxz";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        QX64::TextureCache cache(nullptr, nullptr, 1, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cache.loadReplacementDirectories({location(path)}));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Failed to load file system as a pack for replacements."), std::string::npos) << said;
    }
}

}  // namespace
