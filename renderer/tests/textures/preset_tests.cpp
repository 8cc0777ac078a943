// Rendering presets: their JSON (defaults, older forms, wrong types), the draw-call match tests,
// and preset files with their backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qx64/interpreter/draw_call.hpp"
#include "qx64/interpreter/draw_call_tile.hpp"
#include "qx64/textures/presets.hpp"
#include "tarvo/files.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using nlohmann::json;
using QX64::DrawCallPresetKey;
using QX64::PresetDrawCall;

// Both values must be nonzero and different: hashes() leaves unused slots at zero, so a zero here
// could not be told from an empty slot in the match and tile tests.
constexpr std::uint64_t A = 0xAAAA, B = 0xBBBB;

TEST(PresetJson, AnEmptyDrawCallDocumentReadsAsZeros) {
    PresetDrawCall p;
    // Filled in before reading so that the test proves a reset: a key missing from the document
    // sets its field back to the empty value instead of keeping what the object held.
    p.enabled = true;
    p.materialPresetName = "old";
    ASSERT_TRUE(p.readJson(json::object()));
    EXPECT_FALSE(p.enabled);
    EXPECT_EQ(p.key, DrawCallPresetKey{});
    EXPECT_EQ(p.mask, QX64::DrawCallMask{});
    EXPECT_EQ(p.materialPresetName, "");
}

TEST(PresetJson, DrawCallKeysInEveryForm) {
    // Each row is a document and the fields it must give. In the combine row (1 << 32) | 5 splits
    // into combineH 1 and combineL 5, and the separate combineL of 9 loses to it. In the older
    // form "filter" wins over "key", so the hash is 7 and not 8, its enabledAttributes becomes
    // mask.attribute, and the mode masks come out with all bits set.
    struct Case {
        const char* name;
        // nlohmann takes a brace list as an object only when each element is a pair starting with
        // a string, and as an array otherwise: {{"key", ...}} is an object, {1, 2, 3} an array.
        // Mind the number of braces when adding a row.
        json document;
        std::array<std::uint64_t, 8> hashes;
        std::uint32_t combineL, combineH, modeMask;
        std::uint64_t attribute;
    } cases[] = {
        {"ten hashes keep eight", {{"key", {{"tmemHashes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}}},
         {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0, 0},
        {"three hashes padded", {{"key", {{"tmemHashes", {1, 2, 3}}}}}, {1, 2, 3}, 0, 0, 0, 0},
        {"textureHashes marks all", {{"key", {{"textureHashes", json::array()}, {"tmemHashes", {1}}}}},
         {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull}, 0, 0, 0, 0},
        {"combine splits", {{"key", {{"combine", (1ull << 32) | 5}, {"combineL", 9}}}}, {}, 5, 1, 0, 0},
        {"older filter", {{"filter", {{"tmemHashes", {7}}, {"enabledAttributes", 0x100}}}, {"key", {{"tmemHashes", {8}}}}},
         {7}, 0, 0, 0xFFFFFFFFu, 0x100},
    };
    for (const Case& c : cases) {
        PresetDrawCall p;
        ASSERT_TRUE(p.readJson(c.document)) << c.name;
        EXPECT_EQ(p.key.tmemHashes, c.hashes) << c.name;
        EXPECT_EQ(p.key.combineL, c.combineL) << c.name;
        EXPECT_EQ(p.key.combineH, c.combineH) << c.name;
        EXPECT_EQ(p.mask.otherModeL, c.modeMask) << c.name;
        EXPECT_EQ(p.mask.geometryMode, c.modeMask) << c.name;
        EXPECT_EQ(p.mask.attribute, c.attribute) << c.name;
    }
}

TEST(PresetJson, WritingGivesTheCurrentFormAndReadsBack) {
    PresetDrawCall p;
    p.enabled = true;
    p.key.tmemHashes[0] = A;
    p.key.combineL = 3;
    p.mask.attribute = 0x80;
    p.materialPresetName = "shiny";
    json j = json::object();
    ASSERT_TRUE(p.writeJson(j));
    // Only slot 0 was set, yet all eight slots are written, the zeros included.
    EXPECT_EQ(j["key"]["tmemHashes"].size(), 8u);
    // A "combine" key would override combineL and combineH on reading, as the table in the test
    // above shows, so the current form has the two words only.
    EXPECT_FALSE(j["key"].contains("combine"));
    PresetDrawCall back;
    ASSERT_TRUE(back.readJson(j));
    EXPECT_EQ(back.key, p.key);
    EXPECT_EQ(back.mask, p.mask);
    EXPECT_EQ(back.materialPresetName, "shiny");
}

TEST(PresetJson, MaterialsLightsAndScenes) {
    // This object goes through two reads. The first returns false for want of a description but
    // has already stored enabled, so a false result does not mean that the object is unchanged.
    QX64::PresetMaterial m;
    EXPECT_FALSE(m.readJson({{"enabled", true}})) << "a material needs its description";
    EXPECT_TRUE(m.enabled);
    // Four numbers are given for a colour of three components, and the fourth is dropped without
    // an error. Fields the document lacks get their defaults, such as a specularExponent of 1.
    ASSERT_TRUE(m.readJson({{"description", {{"specularColor", {0.1, 0.2, 0.3, 0.4}}}}}));
    EXPECT_EQ(m.description.specularColor, (QX64::float3{0.1f, 0.2f, 0.3f}));
    EXPECT_FLOAT_EQ(m.description.specularExponent, 1.0f);
    EXPECT_FLOAT_EQ(m.lightScale, 1.0f);
    EXPECT_TRUE(m.interpolationEnabled);

    // An empty set is written without a "lights" key, and a document without that key makes
    // readJson return false. A true from writeJson therefore does not promise a true from reading
    // the result.
    QX64::PresetLights none;
    json written = json::object();
    ASSERT_TRUE(none.writeJson(written));
    EXPECT_FALSE(written.contains("lights"));
    EXPECT_FALSE(none.readJson(written));
    QX64::PresetLights lights;
    // Four elements leave two lights: the one with an empty name is skipped, and the two named "b"
    // share one entry.
    ASSERT_TRUE(lights.readJson({{"lights",
                                  {{{"name", "b"}, {"description", json::object()}, {"enabled", true}},
                                   {{"name", ""}, {"description", json::object()}, {"enabled", true}},
                                   {{"name", "a"}, {"description", {{"groupBits", 4}}}, {"enabled", false}},
                                   {{"name", "b"}, {"description", {{"pointRadius", 9}}}, {"enabled", true}}}}}));
    ASSERT_EQ(lights.lights.size(), 2u);
    // The lights are ordered by name and not by their place in the document: "a" comes first
    // although it was third in the array.
    EXPECT_EQ(lights.lights.begin()->first, "a");
    EXPECT_EQ(lights.lights["a"].description.groupBits, 4u);
    EXPECT_FLOAT_EQ(lights.lights["b"].description.pointRadius, 9.0f) << "a later element replaces";
    EXPECT_FLOAT_EQ(lights.lights["b"].description.direction[1], -10.0f);

    // There are two sets of defaults. A constructed scene has a giDiffuseStrength of 1.5, but
    // reading a document that lacks the key stores 0, so the constructor's values do not tell what
    // a sparse file gives.
    QX64::PresetScene constructed;
    EXPECT_TRUE(constructed.enabled);
    EXPECT_FLOAT_EQ(constructed.giDiffuseStrength, 1.5f);
    QX64::PresetScene read;
    ASSERT_TRUE(read.readJson({{"enabled", true}}));
    EXPECT_TRUE(read.estimateAmbientLight);
    EXPECT_FLOAT_EQ(read.ambientLightIntensity, 0.03f);
    EXPECT_FLOAT_EQ(read.giDiffuseStrength, 0.0f);
    EXPECT_EQ(read.ambientBaseColor, QX64::float3{});
}

TEST(PresetJson, WrongTypesAreTheLibrarysErrors) {
    struct Case {
        const char* name;
        json document;
        // Only a part of the message, because what() puts the library's own prefix with the
        // exception's id before it.
        const char* text;
    } cases[] = {
        {"flag as number", {{"enabled", 1}}, "type must be boolean, but is number"},
        {"vector not an array", {{"description", {{"selfLight", 1.0}}}}, "cannot use at() with number"},
        {"vector too short", {{"description", {{"selfLight", {1.0, 2.0}}}}}, "array index 2 is out of range"},
        {"number as text", {{"description", {{"roughnessFactor", "0.5"}}}}, "type must be number, but is string"},
        {"boolean as number", {{"description", {{"roughnessFactor", true}}}}, "type must be number, but is boolean"},
        {"negative unsigned", {{"description", {{"enabledAttributes", -1}}}}, "but is number"},
        {"unsigned too large", {{"description", {{"enabledAttributes", 1e20}}}},
         "\"enabledAttributes\": number 1e+20 is too large for its field (at most 4294967295)"},
        {"unsigned with a fraction", {{"description", {{"enabledAttributes", 2.5}}}},
         "\"enabledAttributes\": type must be an unsigned number, but is number 2.5, which is not an integer"},
        {"name as number", {{"description", json::object()}, {"lightPresetName", 4}}, "type must be string"},
    };
    for (const Case& c : cases) {
        QX64::PresetMaterial m;
        // A read that succeeds reaches ADD_FAILURE, which records the failure and lets the other
        // rows run. Catching the base class json::exception covers both the type errors and the
        // out-of-range error of the vector that is too short.
        try {
            m.readJson(c.document);
            ADD_FAILURE() << c.name << " was read";
        } catch (const json::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << c.name << ": " << e.what();
        }
    }
    QX64::PresetLights lights;
    // The light has a name, so it is not skipped like the unnamed one in the test before, and its
    // numeric enabled has to throw.
    EXPECT_THROW(lights.readJson({{"lights", {{{"name", "a"}, {"description", json::object()}, {"enabled", 1}}}}}),
                 json::type_error);
    PresetDrawCall p;
    EXPECT_THROW(p.readJson({{"key", 5}}), json::type_error);
    // A document that is not an object throws as well. This differs from a missing description,
    // for which readJson only returns false.
    EXPECT_THROW(p.readJson(json::array()), json::type_error);
}

// Fills the slots in order from the first and leaves the rest as a default key has them. A zero in
// the list takes up a slot: {A, 0, B} puts A in slot 0 and B in slot 2. The index is not checked,
// so pass at most eight values.
DrawCallPresetKey hashes(std::initializer_list<std::uint64_t> list) {
    DrawCallPresetKey k;
    std::size_t i = 0;
    for (std::uint64_t h : list) k.tmemHashes[i++] = h;
    return k;
}

TEST(PresetMatch, TextureCombineModeAndGeometryTests) {
    PresetDrawCall texture;
    // With only the Texture test switched on, the other fields of the key play no part. The rows
    // show that the order of the hashes does not matter, while a missing hash or a gap between two
    // of them prevents a match.
    texture.mask.attribute = QX64::DrawCallTest::Texture;
    struct Case {
        const char* name;
        DrawCallPresetKey preset, drawCall;
        bool matches;
    } cases[] = {
        {"{A,0,B} against {A,B}", hashes({A, 0, B}), hashes({A, B}), false},
        {"{A,B} against {A,B}", hashes({A, B}), hashes({A, B}), true},
        {"{B,A} against {A,B}", hashes({B, A}), hashes({A, B}), true},
        {"{A} against {A,B}", hashes({A}), hashes({A, B}), false},
        {"nothing against nothing", hashes({}), hashes({}), true},
    };
    for (const Case& c : cases) {
        texture.key = c.preset;
        EXPECT_EQ(texture.matches(c.drawCall), c.matches) << c.name;
    }

    PresetDrawCall combine;
    combine.mask.attribute = QX64::DrawCallTest::Combine;
    combine.key.combineL = 1;
    combine.key.combineH = 2;
    DrawCallPresetKey k;
    k.combineL = 1;
    k.combineH = 9;
    EXPECT_TRUE(combine.matches(k)) << "one equal combine word matches";
    // Now neither word agrees: 8 against the preset's 1, and 9 against its 2.
    k.combineL = 8;
    EXPECT_FALSE(combine.matches(k));

    PresetDrawCall modes;
    // The tests are flags joined with OR, and both chosen here must pass. First 0x1F & 0x30 is
    // 0x10 and 0xFF & 0x4 is 0x4, each equal to the key. Later 0x20 & 0x30 is 0x20, so the preset
    // fails although its geometry mode still agrees.
    modes.mask.attribute = QX64::DrawCallTest::OtherMode | QX64::DrawCallTest::GeometryMode;
    modes.mask.otherModeL = 0x30;
    modes.mask.geometryMode = 0x4;
    modes.key.otherModeL = 0x10;
    modes.key.geometryMode = 0x4;
    DrawCallPresetKey d;
    d.otherModeL = 0x1F;  // only the masked bits count
    d.geometryMode = 0xFF;
    EXPECT_TRUE(modes.matches(d));
    d.otherModeL = 0x20;
    EXPECT_FALSE(modes.matches(d));

    EXPECT_TRUE(PresetDrawCall{}.matches(hashes({A}))) << "no tests: every draw call";
}

TEST(PresetMatch, ADrawCallsKeySkipsTileCopies) {
    QX64::DrawCall dc;
    // The low 32 bits go to the L field and the high 32 bits to the H field: (2 << 32) | 1 gives
    // combineL 1 and combineH 2. otherMode is split the same way into 3 and 4.
    dc.combine = (std::uint64_t(2) << 32) | 1;
    dc.otherMode = (std::uint64_t(4) << 32) | 3;
    dc.geometryMode = 5;
    // The draw call covers tiles 1 to 3 of the list, so tile 0 is not its own. Tile 2 is a copy,
    // which keeps B out of the key, and tile 3 has a zero hash. That leaves A alone in slot 0.
    dc.tileIndex = 1;
    dc.tileCount = 3;
    std::vector<QX64::DrawCallTile> tiles(4);
    tiles[1].textureHash = A;
    tiles[2].textureHash = B;
    tiles[2].usesTileCopy = true;
    tiles[3].textureHash = 0;
    const DrawCallPresetKey k = DrawCallPresetKey::fromDrawCall(dc, tiles);
    EXPECT_EQ(k.tmemHashes, (std::array<std::uint64_t, 8>{A, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(k.combineL, 1u);
    EXPECT_EQ(k.combineH, 2u);
    EXPECT_EQ(k.otherModeL, 3u);
    EXPECT_EQ(k.otherModeH, 4u);
    EXPECT_EQ(k.geometryMode, 5u);
    EXPECT_NE(k.hash(), DrawCallPresetKey{}.hash());
    // Two keys built separately from the same draw call must hash alike, so the hash may depend on
    // the key's contents only.
    EXPECT_EQ(k.hash(), DrawCallPresetKey::fromDrawCall(dc, tiles).hash());
}

// googletest builds a new fixture for each test, so every test starts in its own folder with
// neither a preset file nor a backup.
class PresetFileTest : public ::testing::Test {
protected:
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so a load right after it sees the whole text. Opening the stream also discards what
    // the file held before.
    void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
    // Gives an empty string when the file cannot be opened. Stream buffer iterators do not skip
    // whitespace, which the comparisons of exact text rely on.
    std::string read(const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The material name marks which save a file came from, since it ends up in the written text
    // where a test can search for it. 0.25 is exact in binary, so rounding cannot upset the
    // comparison after a load.
    static QX64::PresetCollection sample(const char* material) {
        QX64::PresetCollection c;
        c.drawCalls["water"].materialPresetName = material;
        c.materials[material].description.roughnessFactor = 0.25f;
        return c;
    }
    // Has to stay above path, whose initializer uses it: members are initialized in the order of
    // their declaration.
    tarvo::testing::TempFolder dir{"qx64-preset"};
    std::filesystem::path path = dir / "presets.json";
};

TEST_F(PresetFileTest, SavedPresetsLoadBackAndTheOldOnesBecomeTheBackup) {
    ASSERT_TRUE(QX64::savePresetFile(path, sample("first")));
    // This save finds the first file in place and makes it the backup, which is why "first" is
    // looked for there below.
    ASSERT_TRUE(QX64::savePresetFile(path, sample("second")));
    const QX64::PresetFileResult r = QX64::loadPresetFile(path);
    EXPECT_EQ(r.source, QX64::PresetFileSource::File);
    EXPECT_TRUE(r.presets == sample("second"));
    const std::string text = read(path);
    // rfind from position 0 can only match at the very start, so this asks whether the text begins
    // with these lines. It also pins the indent of four spaces.
    EXPECT_EQ(text.rfind("{\n    \"drawCalls\": {\n        \"water\": {\n", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(read(tarvo::backup_file_path(path)).find("\"first\""), std::string::npos);
    EXPECT_EQ(QX64::loadPresetFile(dir / "missing.json").source, QX64::PresetFileSource::Defaults);
}

TEST_F(PresetFileTest, ADamagedFileIsReportedKeptAndTheBackupUsed) {
    ASSERT_TRUE(QX64::savePresetFile(path, sample("good")));
    ASSERT_TRUE(QX64::savePresetFile(path, sample("good")));  // the backup holds it too
    // All rows count as damage alike, even the well-formed JSON whose material merely lacks its
    // description. One bad entry rejects the whole file: the result is the backup's presets, not a
    // mixture.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"does not parse", "{\"drawCalls\": {"},
        {"wrong type", R"({"materials": {"m": {"description": {"roughnessFactor": "high"}}}})"},
        {"material without description", R"({"materials": {"m": {"enabled": true}}})"},
        {"not an object", "[1, 2]"},
    };
    for (const Case& c : cases) {
        // Written directly and not through savePresetFile, so the backup stays as it was and can
        // serve every row.
        write(path, c.text);
        ::testing::internal::CaptureStderr();
        const QX64::PresetFileResult r = QX64::loadPresetFile(path);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.source, QX64::PresetFileSource::Backup) << c.name;
        EXPECT_TRUE(r.presets == sample("good")) << c.name;
        EXPECT_FALSE(r.problem.empty()) << c.name;
        EXPECT_NE(printed.find("its backup is loaded"), std::string::npos) << c.name << printed;
        EXPECT_EQ(read(path), c.text) << c.name << ": the damaged file is left as it is";
        // The kept copy is recognised by its contents under any name other than the preset file's
        // own, so this check does not depend on how the copies are named.
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            kept |= read(entry.path()) == c.text && entry.path() != path;
        EXPECT_TRUE(kept) << c.name;
    }
    // Saving over the damaged file keeps the backup's good presets.
    ASSERT_TRUE(QX64::savePresetFile(path, sample("next")));
    // At this point the preset file holds "[1, 2]" from the last row. If the save had made that
    // text the backup, the last good presets would be gone.
    EXPECT_NE(read(tarvo::backup_file_path(path)).find("\"good\""), std::string::npos);
    EXPECT_TRUE(QX64::loadPresetFile(path).presets == sample("next"));
}

TEST_F(PresetFileTest, WithoutAUsableBackupTheDefaultsAreUsed) {
    // This parses as JSON, but tonemapWhite does not accept an array of one number. Nothing has
    // been saved in this folder, so there is no backup to fall back on.
    write(path, R"({"scenes": {"s": {"tonemapWhite": [1]}}})");
    ::testing::internal::CaptureStderr();
    const QX64::PresetFileResult r = QX64::loadPresetFile(path);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no presets are loaded"), std::string::npos);
    EXPECT_EQ(r.source, QX64::PresetFileSource::Defaults);
    EXPECT_TRUE(r.presets.scenes.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "presets.json.bad"));
}

// The unsigned fields of a preset file at the edges of their sizes, as a preset author writes
// them: the top value of each field (all bits set, for a mask) loads as that value; one past it
// is refused with the field, the value and the limit, and no presets are loaded.
TEST_F(PresetFileTest, EachUnsignedFieldTakesItsTopValueAndRefusesOnePast) {
    using QX64::PresetCollection;
    // The values are kept as text because 2^64 fits no 64-bit integer. The JSON library parses it
    // as a floating-point number, so the 64-bit message shows 1.8446744073709552e+19, while 2^32
    // is still printed in full.
    const std::string top32 = "4294967295", past32 = "4294967296";
    const std::string top64 = "18446744073709551615", past64 = "18446744073709551616";
    const std::string tooLarge32 = "number 4294967296 is too large for its field (at most 4294967295)";
    const std::string tooLarge64 =
        "number 1.8446744073709552e+19 is too large for its field (at most 18446744073709551615)";
    // at() can be used on a const map and throws when the entry is missing. The explicit return
    // type keeps the result a reference; without it the lambda would return a copy of the whole
    // preset.
    const auto drawCall = [](const PresetCollection& c) -> const PresetDrawCall& { return c.drawCalls.at("d"); };
    const auto material = [](const PresetCollection& c) -> const QX64::MaterialDescription& {
        return c.materials.at("m").description;
    };
    struct Edge {
        // The name expected in the error message. It may occur in more than one row, as otherModeL
        // does for the key and for the mask.
        const char* field;
        std::string document;  // "@" stands for the value
        bool wide;             // a 64-bit field
        std::function<std::uint64_t(const PresetCollection&)> read;
    };
    // "combine" is one 64-bit number in the file but two words in memory, so its reader joins them
    // again, widening combineH before the shift. enabledAttributes is 64 bits wide in a draw
    // call's filter and 32 bits in a material. Most readers hold drawCall or material by
    // reference, so those two must outlive this table.
    const std::vector<Edge> edges = {
        {"tmemHashes", R"({"drawCalls":{"d":{"key":{"tmemHashes":[1,@]}}}})", true,
         [&](const PresetCollection& c) { return drawCall(c).key.tmemHashes[1]; }},
        {"combine", R"({"drawCalls":{"d":{"key":{"combine":@}}}})", true,
         [&](const PresetCollection& c) {
             return std::uint64_t(drawCall(c).key.combineH) << 32 | drawCall(c).key.combineL;
         }},
        {"combineL", R"({"drawCalls":{"d":{"key":{"combineL":@}}}})", false,
         [&](const PresetCollection& c) { return drawCall(c).key.combineL; }},
        {"combineH", R"({"drawCalls":{"d":{"key":{"combineH":@}}}})", false,
         [&](const PresetCollection& c) { return drawCall(c).key.combineH; }},
        {"otherModeL", R"({"drawCalls":{"d":{"key":{"otherModeL":@}}}})", false,
         [&](const PresetCollection& c) { return drawCall(c).key.otherModeL; }},
        {"otherModeH", R"({"drawCalls":{"d":{"key":{"otherModeH":@}}}})", false,
         [&](const PresetCollection& c) { return drawCall(c).key.otherModeH; }},
        {"geometryMode", R"({"drawCalls":{"d":{"key":{"geometryMode":@}}}})", false,
         [&](const PresetCollection& c) { return drawCall(c).key.geometryMode; }},
        {"otherModeL", R"({"drawCalls":{"d":{"mask":{"otherModeL":@}}}})", false,
         [&](const PresetCollection& c) { return drawCall(c).mask.otherModeL; }},
        {"otherModeH", R"({"drawCalls":{"d":{"mask":{"otherModeH":@}}}})", false,
         [&](const PresetCollection& c) { return drawCall(c).mask.otherModeH; }},
        {"geometryMode", R"({"drawCalls":{"d":{"mask":{"geometryMode":@}}}})", false,
         [&](const PresetCollection& c) { return drawCall(c).mask.geometryMode; }},
        {"attribute", R"({"drawCalls":{"d":{"mask":{"attribute":@}}}})", true,
         [&](const PresetCollection& c) { return drawCall(c).mask.attribute; }},
        {"enabledAttributes", R"({"drawCalls":{"d":{"filter":{"enabledAttributes":@}}}})", true,
         [&](const PresetCollection& c) { return drawCall(c).mask.attribute; }},
        {"groupBits", R"({"lights":{"l":{"lights":[{"name":"a","description":{"groupBits":@},"enabled":true}]}}})",
         false, [](const PresetCollection& c) { return c.lights.at("l").lights.at("a").description.groupBits; }},
        {"lightGroupMaskBits", R"({"materials":{"m":{"description":{"lightGroupMaskBits":@}}}})", false,
         [&](const PresetCollection& c) { return material(c).lightGroupMaskBits; }},
        {"enabledAttributes", R"({"materials":{"m":{"description":{"enabledAttributes":@}}}})", false,
         [&](const PresetCollection& c) { return material(c).enabledAttributes; }},
    };
    // Takes the document by value, so the row keeps its "@" for the second write. Each document
    // needs one, because replace throws when find has found nothing.
    const auto withValue = [](std::string document, const std::string& value) {
        return document.replace(document.find('@'), 1, value);
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(withValue(e.document, "N"));
        write(path, withValue(e.document, e.wide ? top64 : top32));
        ::testing::internal::CaptureStderr();
        QX64::PresetFileResult r = QX64::loadPresetFile(path);
        std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.source, QX64::PresetFileSource::File) << r.problem;
        EXPECT_EQ(printed, "");
        // After a refusal the maps are empty and the reader's at() would throw, which would end
        // the test before the remaining rows.
        if (r.source == QX64::PresetFileSource::File) {
            EXPECT_EQ(e.read(r.presets), e.wide ? ~std::uint64_t(0) : std::uint64_t(0xFFFFFFFFu));
        }

        write(path, withValue(e.document, e.wide ? past64 : past32));
        ::testing::internal::CaptureStderr();
        r = QX64::loadPresetFile(path);
        printed = ::testing::internal::GetCapturedStderr();
        const std::string message = "\"" + std::string(e.field) + "\": " + (e.wide ? tooLarge64 : tooLarge32);
        // The files of this test are written directly, so no backup exists and a refused file ends
        // in the defaults.
        EXPECT_EQ(r.source, QX64::PresetFileSource::Defaults);
        EXPECT_NE(r.problem.find(message), std::string::npos) << r.problem;
        EXPECT_NE(printed.find(message + "); no presets are loaded"), std::string::npos) << printed;
        EXPECT_TRUE(r.presets == PresetCollection{});
        // Clears away the copy of the refused file, so the next row starts without it.
        std::filesystem::remove(dir / "presets.json.bad");
    }
}

// A draw-call preset whose mode masks have every bit set, loaded from its file, compares every
// bit: the top one of each word too.
TEST_F(PresetFileTest, AnAllBitsMaskComparesTheTopBit) {
    // JSON has no hexadecimal numbers: 2147483649 is 0x80000001, the next two values are
    // 0x80000002 and 0x80000004, and 4294967295 is 0xFFFFFFFF.
    write(path, R"({"drawCalls":{"d":{"enabled":true,
        "key":{"otherModeL":2147483649,"otherModeH":2147483650,"geometryMode":2147483652},
        "mask":{"otherModeL":4294967295,"otherModeH":4294967295,"geometryMode":4294967295,"attribute":2560}}}})");
    const QX64::PresetFileResult r = QX64::loadPresetFile(path);
    ASSERT_EQ(r.source, QX64::PresetFileSource::File) << r.problem;
    const PresetDrawCall& preset = r.presets.drawCalls.at("d");
    DrawCallPresetKey same;
    same.otherModeL = 0x80000001u;
    same.otherModeH = 0x80000002u;
    same.geometryMode = 0x80000004u;
    EXPECT_TRUE(preset.matches(same));
    // Each pass flips the top bit of one word, for example 0x80000001 to 0x00000001, and leaves
    // the other two equal, so only the comparison of that word can refuse the draw call.
    for (std::uint32_t DrawCallPresetKey::*word :
         {&DrawCallPresetKey::otherModeL, &DrawCallPresetKey::otherModeH, &DrawCallPresetKey::geometryMode}) {
        DrawCallPresetKey top = same;
        top.*word ^= 0x80000000u;
        EXPECT_FALSE(preset.matches(top)) << "a draw call differing only in a word's top bit";
    }
}

}  // namespace
