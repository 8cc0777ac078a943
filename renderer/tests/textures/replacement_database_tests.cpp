/*
 * Checks the texture replacement database from its JSON form to the files it finds on disk. Many
 * tests build a database with parse() and then look at its fields, at the JSON it writes back, or
 * at the operation its wildcard filters choose. The path tests fill a small pack in a temporary
 * folder and resolve a database against it, so the files must exist before resolve() is called.
 * Note the two rules for a repeated hash: the index keeps the later entry, path resolution the
 * first one whose file is found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qx64/textures/file_system.hpp"
#include "qx64/textures/replacement_database.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using nlohmann::json;
using QX64::ReplacementDatabase;
using QX64::ReplacementOperation;
using QX64::ReplacementShift;
namespace fs = std::filesystem;

ReplacementDatabase parse(const char* text) { return ReplacementDatabase::fromJSON(json::parse(text)); }

TEST(ReplacementDatabaseJSON, ConfigurationDefaults) {
    // Without a "configuration" key the database has the values for new packs. An empty
    // configuration object, next, is read as an older one instead, with hash version 1 and no
    // shift.
    auto db = parse(R"({})");
    EXPECT_EQ(db.configuration.hashVersion, 5u);
    EXPECT_EQ(db.configuration.defaultShift, ReplacementShift::Half);
    db = parse(R"({"configuration": {}})");
    EXPECT_EQ(db.configuration.hashVersion, 1u) << "no version keys: hash version 1";
    EXPECT_EQ(db.configuration.defaultShift, ReplacementShift::None);
    EXPECT_EQ(db.configuration.defaultOperation, ReplacementOperation::Stream);
    EXPECT_EQ(db.configuration.configurationVersion, 3u);
    EXPECT_EQ(db.toJSON()["configuration"]["configurationVersion"], 3) << "written back as version 3";
    EXPECT_EQ(db.toJSON()["configuration"]["hashVersion"], 1);
    // Naming version 3 is enough to get the half shift; with the key left out, the same object
    // gave none.
    db = parse(R"({"configuration": {"configurationVersion": 3}})");
    EXPECT_EQ(db.configuration.defaultShift, ReplacementShift::Half);
}

// The top value of each version field is read as written: a configuration version of 2^32 - 1 is
// one of 3 or more (the default shift is "half"), and the hash version is kept and written back.
TEST(ReplacementDatabaseJSON, VersionsAtTheTopOfTheirFields) {
    // The versions have to be compared as unsigned numbers. As a signed 32-bit value 4294967295
    // would be -1, which is below 3, and the default shift would be none.
    const auto db = parse(R"({"configuration": {"configurationVersion": 4294967295, "hashVersion": 4294967295}})");
    EXPECT_EQ(db.configuration.defaultShift, ReplacementShift::Half);
    EXPECT_EQ(db.configuration.hashVersion, 4294967295u);
    EXPECT_EQ(db.toJSON()["configuration"]["hashVersion"], 4294967295u);
}

TEST(ReplacementDatabaseJSON, EntriesKeywordsAndFilters) {
    // This is a raw string, so the wildcard's two backslashes reach the JSON parser, which makes
    // one of them; reading then turns that one into a slash. The first entry uses the older key
    // "qx64v1", which lands in the same field as "qx64".
    const auto db = parse(R"({
        "textures": [
            {"path": "a", "hashes": {"qx64v1": "00000000000000aa"}},
            {"path": "b", "hashes": {"qx64": "00000000000000bb"}, "operation": "bogus", "shift": 7},
            {"path": "c", "hashes": {"qx64": "00000000000000aa"}, "operation": "stall", "shift": "half"}
        ],
        "operationFilters": [{"wildcard": "ui\\*", "operation": "preload"}],
        "shiftFilters": [{"wildcard": "x"}],
        "extraFiles": ["readme.txt"]
    })");
    ASSERT_EQ(db.textures.size(), 3u);
    EXPECT_EQ(db.textures[0].hashes.qx64, "00000000000000aa");
    EXPECT_EQ(db.textures[0].operation, ReplacementOperation::Auto);
    EXPECT_EQ(db.textures[1].operation, ReplacementOperation::Preload) << "a word outside the table";
    EXPECT_EQ(db.textures[1].shift, ReplacementShift::None) << "a number where a keyword goes";
    EXPECT_EQ(db.hashIndex.at(0xaa), 2u) << "of two entries with one hash the second is indexed";
    EXPECT_EQ(db.operationFilters[0].wildcard, "ui/*");
    // A shift filter that names no shift gets the half shift.
    EXPECT_EQ(db.shiftFilters[0].shift, ReplacementShift::Half);

    const json written = db.toJSON();
    // Entry 0 named neither an operation nor a shift, and the written form leaves both out instead
    // of spelling out defaults.
    EXPECT_FALSE(written["textures"][0].contains("operation"));
    EXPECT_FALSE(written["textures"][0].contains("shift"));
    EXPECT_EQ(written["textures"][0]["hashes"], (json{{"qx64", "00000000000000aa"}, {"rice", ""}}));
    EXPECT_EQ(written["textures"][2]["operation"], "stall");
    EXPECT_EQ(written["operationFilters"][0]["wildcard"], "ui/*");
    EXPECT_EQ(written["extraFiles"], json::array({"readme.txt"}));
    // What was written is already in normal form, so reading and writing it once more must change
    // nothing.
    const auto again = ReplacementDatabase::fromJSON(written);
    EXPECT_EQ(again.toJSON(), written);
}

TEST(ReplacementDatabaseJSON, WrongTypesAreErrors) {
    // Each text is well-formed JSON, so the exception comes from fromJSON and not from the parser.
    // The version numbers cover a string, values far above 32 bits, 2^64 and a negative number.
    for (const char* text : {R"([])", R"({"textures": {}})", R"({"textures": [1]})", R"({"textures": [{"path": 1}]})",
                             R"({"configuration": {"hashVersion": "5"}})", R"({"configuration": 3})",
                             R"({"textures": [{"path": null}]})", R"({"configuration": {"hashVersion": 1.5e35}})",
                             R"({"configuration": {"configurationVersion": 4.8e77}})",
                             R"({"configuration": {"hashVersion": 18446744073709551616}})",
                             R"({"configuration": {"hashVersion": -1}})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), json::exception);
    }
}

TEST(ReplacementDatabaseEntries, AddAndGet) {
    ReplacementDatabase db;
    db.addReplacement({"one", {"10", ""}});
    // Same hash as "one", so this replaces that entry instead of adding a second.
    db.addReplacement({"two", {"10", ""}});
    EXPECT_EQ(db.textures.size(), 1u);
    EXPECT_EQ(db.getReplacement(0x10).path, "two");
    // An unknown hash gives an entry with an empty hash; nothing is thrown.
    EXPECT_EQ(db.getReplacement(0x11).hashes.qx64, "");
    EXPECT_EQ(ReplacementDatabase::hashToString(0xabc), "0000000000000abc");
    // Leading spaces and the 0x prefix are passed over, and reading stops at the first character
    // that is no hex digit, here the z. Text without any digit gives 0, not an error.
    EXPECT_EQ(ReplacementDatabase::stringToHash("  0x1Fzz"), 0x1Fu);
    EXPECT_EQ(ReplacementDatabase::stringToHash("zz"), 0u);
}

TEST(Wildcards, Matching) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // A star also crosses slashes, a question mark takes exactly one character, and case counts.
    // For "a*c" against "abcbc" the star has to grow past the first c, because stopping there
    // would leave "bc" unmatched.
    const Case cases[] = {
        {"*", "", true},         {"*", "any/path.png", true}, {"", "", true},          {"", "a", false},
        {"?", "a", true},        {"?", "ab", false},          {"?", "", false},        {"textures/*.png", "textures/a/b.png", true},
        {"a*", "a*b", false},     {"a*b", "a*", false},        {"a*c", "abcbc", true},  {"A*", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        EXPECT_EQ(QX64::matchWildcard(c.pattern, c.text), c.match);
    }
}

TEST(Wildcards, FiltersResolveOperations) {
    // ui/x.png fits both filters and gets "preload", so the later filter wins. Filters decide only
    // for Auto: an entry that asks for Stream keeps it although "*" fits its path.
    auto db = parse(R"({"operationFilters": [{"wildcard": "*", "operation": "stall"},
                                             {"wildcard": "ui/*", "operation": "preload"}]})");
    EXPECT_EQ(db.resolveOperation("ui/x.png", ReplacementOperation::Auto), ReplacementOperation::Preload);
    EXPECT_EQ(db.resolveOperation("bg/x.png", ReplacementOperation::Auto), ReplacementOperation::Stall);
    EXPECT_EQ(db.resolveOperation("bg/x.png", ReplacementOperation::Stream), ReplacementOperation::Stream);
    db.operationFilters.clear();
    EXPECT_EQ(db.resolveOperation("ui/x.png", ReplacementOperation::Auto), ReplacementOperation::Stream);
}

class PathResolution : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(root / "pack"); }
    void file(const std::string& path) {
        const fs::path p = root / "pack" / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // The preload set is a member so that tests can inspect it after the call, and it is cleared
    // first so that a second call does not show the paths of the first. The 2 is the pack index
    // that each resolved path must carry.
    QX64::ReplacementResolvedPaths resolve(const ReplacementDatabase& db) {
        QX64::FileSystemDirectory f(root / "pack");
        QX64::ReplacementResolvedPaths paths;
        preload.clear();
        db.resolvePaths(f, 2, paths, preload);
        return paths;
    }
    tarvo::testing::TempFolder root{"qx64-resolve"};
    QX64::ReplacementPathSet preload;
};

TEST_F(PathResolution, EntriesWithPaths) {
    file("a/b.dds");
    file("a/b.png");
    file("c.png");
    file("d.png");
    file("e.png");
    fs::create_directories(root / "outside");
    // The file outside the pack really exists, so hash 5 stays unresolved because of its path and
    // not for want of a file.
    std::ofstream(root / "outside" / "c.png") << "x";
    // Three entries share hash 4: "missing" has no file, "d" is found and takes the hash, and "e"
    // is found too late.
    auto db = parse(R"({"textures": [
        {"path": "a/b.PNG", "hashes": {"qx64": "1"}},
        {"path": "a\\b", "hashes": {"qx64": "2"}, "operation": "preload"},
        {"path": "c", "hashes": {"qx64": "3"}},
        {"path": "missing", "hashes": {"qx64": "4"}},
        {"path": "d", "hashes": {"qx64": "4"}},
        {"path": "e", "hashes": {"qx64": "4"}},
        {"path": "../outside/c", "hashes": {"qx64": "5"}},
        {"path": "/etc/hostname", "hashes": {"qx64": "6"}}
    ]})");
    const auto paths = resolve(db);
    EXPECT_EQ(paths.at(1).relativePath, "a/b.dds") << ".dds is preferred, whatever the given extension's case";
    EXPECT_EQ(paths.at(2).relativePath, "a/b.dds");
    EXPECT_EQ(paths.at(2).packIndex, 2u);
    EXPECT_EQ(paths.at(3).relativePath, "c.png");
    EXPECT_EQ(paths.at(4).relativePath, "d.png") << "a missing file does not hold the hash; the first found stays";
    EXPECT_EQ(paths.count(5), 0u) << "a path leaving the pack is refused";
    EXPECT_EQ(paths.count(6), 0u) << "an absolute path is refused";
    // Entries 1 and 2 resolve to the same file, but only entry 2 asks for preloading, and the set
    // holds the path once.
    EXPECT_EQ(preload, (QX64::ReplacementPathSet{"a/b.dds"}));
    EXPECT_EQ(paths.at(2).operation, ReplacementOperation::Preload);
    EXPECT_EQ(paths.at(3).operation, ReplacementOperation::Stream);
    EXPECT_EQ(paths.at(3).shift, ReplacementShift::Half);
}

TEST_F(PathResolution, AutomaticPaths) {
    file("textures/0123456789ABCDEF.png");
    file("GAME#1234ABCD#0#2_all.png");
    file("nohash_all.png");
    file("x_y#z.png");
    file(".png");
    file("00000000000000ff.jpg");
    // These entries have no path, so files are found by name. The first two hashes differ only in
    // case and are one number, hence a single result. The .jpg bears the third hash in its name
    // but is not taken.
    auto qx = parse(R"({"textures": [{"hashes": {"qx64": "0123456789abcdef"}},
                                     {"hashes": {"qx64": "0123456789ABCDEF"}},
                                     {"hashes": {"qx64": "00000000000000ff"}}]})");
    auto paths = resolve(qx);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths.begin()->second.relativePath, "textures/0123456789ABCDEF.png");

    // With "rice" the name part "1234ABCD#0#2" is matched without regard to case. x_y#z.png does
    // contain "y#z", but not where the hash is expected, so entry 8 stays unresolved.
    auto rice = parse(R"({"configuration": {"autoPath": "rice"},
                          "textures": [{"hashes": {"qx64": "7", "rice": "1234abcd#0#2"}},
                                       {"hashes": {"qx64": "8", "rice": "y#z"}}]})");
    paths = resolve(rice);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths.at(7).relativePath, "GAME#1234ABCD#0#2_all.png");
}

}  // namespace
