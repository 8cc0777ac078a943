// Error texts and the "mod.json" parser: accepted manifests, the options they add, and a table
// of broken manifests each refused with its code and detail.

#include <gtest/gtest.h>

#include "tarvo/mod_errors.hpp"
#include "tarvo/mod_manifest.hpp"

namespace {

using tarvo::mods::CodeModLoadError;
using tarvo::mods::ModLoadError;
using tarvo::mods::ModOpenError;
using tarvo::mods::error_to_string;
using tarvo::mods::ParsedManifest;

// Each of the three enums has its own error_to_string overload, picked by the argument's type. The
// comparisons are on whole strings, so any change to wording or punctuation in those texts has to
// be made here too.
TEST(ModErrorText, KnownAndUnknownValues) {
    EXPECT_EQ(error_to_string(ModOpenError::Good), "Good");
    EXPECT_EQ(error_to_string(ModLoadError::Good), "Good");
    EXPECT_EQ(error_to_string(CodeModLoadError::Good), "Good");
    EXPECT_EQ(error_to_string(ModOpenError::InvalidMinimumTarvoVersionString),
              "Invalid minimum tarvo version string in mod.json");
    EXPECT_EQ(error_to_string(ModOpenError::DuplicateEnumStrings),
              "Duplicate enum strings found in mod.json (enum strings are case insensitive)");
    EXPECT_EQ(error_to_string(ModLoadError::InvalidRomPatch), "Invalid ROM patch");
    EXPECT_EQ(error_to_string(CodeModLoadError::UnsupportedApiVersion), "Mod DLL has an unsupported API version");
    EXPECT_EQ(error_to_string(CodeModLoadError::BasePatchConflict),
              "Attempted to replace a function that's been patched by the base tarvo");
    EXPECT_EQ(error_to_string(CodeModLoadError::FailedToTranslate), "Failed to translate mod");
    EXPECT_EQ(error_to_string(CodeModLoadError::OfflineModHooked),
              "Offline translated mod has a function hooked by another mod");
    // A value with no name of its own still yields text, ending in its number as a signed decimal:
    // 21 gives "Unknown mod opening error: 21" and -3 keeps its minus sign.
    EXPECT_EQ(error_to_string(static_cast<ModOpenError>(21)), "Unknown mod opening error: 21");
    EXPECT_EQ(error_to_string(static_cast<ModOpenError>(-3)), "Unknown mod opening error: -3");
    // The fallback for load errors has no colon before the number, unlike the one for open errors:
    // value 8 reads "Unknown mod loading error 8".
    EXPECT_EQ(error_to_string(static_cast<ModLoadError>(8)), "Unknown mod loading error 8");
    EXPECT_EQ(error_to_string(static_cast<ModLoadError>(-1)), "Unknown mod loading error -1");
}

// Views the string's bytes without copying them, so the string must outlive the span. An empty
// string gives a span of size zero, which the "empty file" case relies on.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A valid manifest with `extra` members added before the closing brace.
std::string manifest_with(const std::string& extra = {}) {
    // `extra` must start with its own comma. It may repeat a key that the base text already has,
    // and the later member then wins: adding ,"version":"1.0" leaves two version members, and the
    // parser reports "1.0". That is how the tests override a base field without building a whole
    // manifest. Changing this text also shifts the byte offsets counted in
    // UnreadableManifestNamesReasonAndPosition.
    return R"({"game_id":"pond","id":"my_mod","display_name":"My Mod","version":"1.2.3",)"
           R"("authors":["A","B"],"minimum_tarvo_version":"0.1.0")" + extra + "}";
}

// Runs parse_mod_json on a string and returns its code. The record goes to `out` when the caller
// wants to look at it and is otherwise dropped with `local`. A null `config` is accepted: the
// options are then not stored anywhere, and their dependencies on one another go unchecked.
ModOpenError parse(const std::string& text, std::string& detail, tarvo::config::Config* config, ParsedManifest* out = nullptr) {
    ParsedManifest local;
    // Both branches are lvalues of the same type, so this binds a reference and the parser writes
    // straight into the caller's record, with no copy made.
    ParsedManifest& m = out ? *out : local;
    return tarvo::mods::parse_mod_json(m, bytes_of(text), detail, config);
}

TEST(ModManifest, ReadsEveryField) {
    ParsedManifest m;
    std::string detail;
    // The unknown_key member stands in for fields the parser does not know: they are passed over,
    // not refused. The dependency "other_mod" is listed twice on purpose, once as required and
    // once as optional.
    const std::string text = manifest_with(
        R"(,"description":"d","short_description":"s","enabled_by_default":false,"custom_gamemode":true,)"
        R"("dependencies":["other_mod","*","base:2.0.0"],"optional_dependencies":["other_mod:1.0.0+b"],)"
        R"("native_libraries":{"zlib":["inflate"],"alpha":[]},"unknown_key":5)");
    // An ASSERT, because the checks below would otherwise read a record that was only partly
    // filled. On failure the detail text is printed beside the code.
    ASSERT_EQ(parse(text, detail, nullptr, &m), ModOpenError::Good) << detail;
    EXPECT_EQ(m.game_ids, std::vector<std::string>{"pond"});
    EXPECT_EQ(m.mod_id, "my_mod");
    EXPECT_EQ(m.display_name, "My Mod");
    EXPECT_EQ(m.description, "d");
    EXPECT_EQ(m.short_description, "s");
    EXPECT_EQ(m.authors, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(m.version, (tarvo::Version{1, 2, 3, ""}));
    EXPECT_EQ(m.minimum_tarvo_version, (tarvo::Version{0, 1, 0, ""}));
    EXPECT_FALSE(m.enabled_by_default);
    EXPECT_TRUE(m.custom_gamemode);
    // Required and optional entries share one list, with the required ones first: indexes 0 to 2
    // come from "dependencies" and index 3 from "optional_dependencies". The size is asserted
    // because the lines below index into the list.
    ASSERT_EQ(m.dependencies.size(), 4u);
    EXPECT_EQ(m.dependencies[0].mod_id, "other_mod");
    // A dependency written without a version gets 0.0.0 with an empty suffix.
    EXPECT_EQ(m.dependencies[0].version, (tarvo::Version{0, 0, 0, ""}));
    EXPECT_FALSE(m.dependencies[0].optional);
    EXPECT_EQ(m.dependencies[1].mod_id, "*");
    EXPECT_EQ(m.dependencies[2].version, (tarvo::Version{2, 0, 0, ""}));
    EXPECT_TRUE(m.dependencies[3].optional);
    // The suffix keeps its plus sign: "1.0.0+b" gives "+b", not "b".
    EXPECT_EQ(m.dependencies[3].version.suffix, "+b");
    // The optional entry stays in the list at index 3, but the lookup by id leads to the required
    // one at index 0.
    EXPECT_EQ(m.dependencies_by_id.at("other_mod"), 0u) << "the required entry wins";
    ASSERT_EQ(m.native_libraries.size(), 2u);
    // Libraries come out sorted by name, not in the order of the text: "zlib" is written first yet
    // lands at index 1. A library with an empty export list, like "alpha", is kept as an entry.
    EXPECT_EQ(m.native_libraries[0].name, "alpha");
    EXPECT_EQ(m.native_libraries[1].exports, std::vector<std::string>{"inflate"});
}

TEST(ModManifest, DefaultsOfOptionalFields) {
    ParsedManifest m;
    std::string detail;
    // The empty array replaces the base manifest's two authors, since the later of two equal keys
    // wins. An empty list is therefore a legal value for this required-looking field, while a
    // plain string is refused.
    ASSERT_EQ(parse(manifest_with(R"(,"authors":[])"), detail, nullptr, &m), ModOpenError::Good);
    EXPECT_TRUE(m.authors.empty());
    // Leaving the member out means enabled. The parser must set this itself, because a fresh
    // record starts as false, as FreshRecordHasUnsetVersions checks.
    EXPECT_TRUE(m.enabled_by_default);
    EXPECT_FALSE(m.custom_gamemode);
    EXPECT_TRUE(m.description.empty());
    EXPECT_TRUE(m.dependencies.empty());
}

// Pins the state of a record before any parsing: both versions count as unset, and
// enabled_by_default is false even though the parser's default for it is true. Code that fills a
// record without the parser has to set that flag itself.
TEST(ModManifest, FreshRecordHasUnsetVersions) {
    ParsedManifest m;
    EXPECT_TRUE(tarvo::mods::is_unset_version(m.version));
    EXPECT_TRUE(tarvo::mods::is_unset_version(m.minimum_tarvo_version));
    EXPECT_FALSE(m.enabled_by_default);
}

// One row of the table: a manifest text with the exact code and detail its refusal must give.
struct Broken {
    // Label shown by SCOPED_TRACE, which is the only way to tell from a failure which row it came
    // from.
    const char* what;
    std::string text;
    ModOpenError error;
    // Compared in full, not as a phrase. Depending on the error it is the name of the offending
    // field ("authors") or the offending text itself ("other-mod:1.0.0"). It is empty for the
    // array row, and also for the empty dependency, where the offending text is itself empty.
    const char* detail;
};

// Several rows also fix the order of checks. game_id is looked at before id, and id before
// display_name: the manifest with id "a/b" lacks a display_name too, yet the answer must be about
// the id.
TEST(ModManifest, RefusesBrokenManifests) {
    // Leaves both the options array and the schema object open, so a row must end its part with
    // "]}", and manifest_with then closes the manifest. With "5]}" added, the options array is
    // [5].
    const std::string base_options = R"(,"config_schema":{"options":[)";
    // Faults in the shape of config_schema or its options list use the manifest field codes, apart
    // from a missing "options"; faults inside an option use the config schema codes. An option
    // that is no object, like 5, is reported as lacking its id. Option types are matched by exact
    // case, so "bool" is refused, while enum choices ignore case, so "Low" and "low" collide. A
    // dependency must name a known option, and its matches must suit that option's kind: a bool
    // takes a bare true or false, not an array, and a number option cannot be watched.
    const std::vector<Broken> cases = {
        {"not JSON", "{", ModOpenError::FailedToParseManifest,
         "parse error at byte 1, line 1, column 2: syntax error while parsing object key - unexpected end of input; "
         "expected string literal"},
        {"array", "[]", ModOpenError::InvalidManifestSchema, ""},
        {"no game_id", R"({"id":"a"})", ModOpenError::MissingManifestField, "game_id"},
        {"id wrong type", R"({"game_id":"g","id":1})", ModOpenError::IncorrectManifestFieldType, "id"},
        {"no display_name", R"({"game_id":"g","id":"a"})", ModOpenError::MissingManifestField, "display_name"},
        {"authors as string", manifest_with(R"(,"authors":"me")"), ModOpenError::IncorrectManifestFieldType, "authors"},
        {"author not string", manifest_with(R"(,"authors":["a",2])"), ModOpenError::IncorrectManifestFieldType, "authors"},
        {"enabled_by_default string", manifest_with(R"(,"enabled_by_default":"yes")"),
         ModOpenError::IncorrectManifestFieldType, "enabled_by_default"},
        {"dependencies not array", manifest_with(R"(,"dependencies":"a")"), ModOpenError::IncorrectManifestFieldType,
         "dependencies"},
        {"native library not array", manifest_with(R"(,"native_libraries":{"x":"y"})"),
         ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"native_libraries array", manifest_with(R"(,"native_libraries":[])"), ModOpenError::IncorrectManifestFieldType,
         "native_libraries"},
        {"two-number version", manifest_with(R"(,"version":"1.0")"), ModOpenError::InvalidVersionString, "1.0"},
        {"bad minimum version", manifest_with(R"(,"minimum_tarvo_version":"x")"),
         ModOpenError::InvalidMinimumTarvoVersionString, "x"},
        {"hyphen in dependency id", manifest_with(R"(,"dependencies":["other-mod:1.0.0"])"),
         ModOpenError::InvalidDependencyString, "other-mod:1.0.0"},
        {"empty dependency", manifest_with(R"(,"optional_dependencies":[""])"), ModOpenError::InvalidDependencyString, ""},
        {"dependency bad version", manifest_with(R"(,"dependencies":["a:1.2"])"), ModOpenError::InvalidDependencyString,
         "a:1.2"},
        {"schema not object", manifest_with(R"(,"config_schema":[])"), ModOpenError::IncorrectManifestFieldType,
         "config_schema"},
        {"no options", manifest_with(R"(,"config_schema":{})"), ModOpenError::MissingConfigSchemaField, "options"},
        {"options not array", manifest_with(R"(,"config_schema":{"options":{}})"),
         ModOpenError::IncorrectManifestFieldType, "options"},
        {"option not object", manifest_with(base_options + "5]}"), ModOpenError::MissingConfigSchemaField, "id"},
        {"option no name", manifest_with(base_options + R"({"id":"a"}]})"), ModOpenError::MissingConfigSchemaField,
         "name"},
        {"option name number", manifest_with(base_options + R"({"id":"a","name":3}]})"),
         ModOpenError::IncorrectConfigSchemaType, "name"},
        {"option description number", manifest_with(base_options + R"({"id":"a","name":"n","description":1}]})"),
         ModOpenError::IncorrectConfigSchemaType, "description"},
        {"option no type", manifest_with(base_options + R"({"id":"a","name":"n"}]})"),
         ModOpenError::MissingConfigSchemaField, "type"},
        {"option type lower case", manifest_with(base_options + R"({"id":"a","name":"n","type":"bool"}]})"),
         ModOpenError::IncorrectConfigSchemaType, "type"},
        {"duplicate enum strings", manifest_with(base_options + R"({"id":"a","name":"n","type":"Enum","options":["Low","low"]}]})"),
         ModOpenError::DuplicateEnumStrings, "options"},
        {"enum options not strings", manifest_with(base_options + R"({"id":"a","name":"n","type":"Enum","options":[1]}]})"),
         ModOpenError::IncorrectConfigSchemaType, "options"},
        {"enum unknown default", manifest_with(base_options + R"({"id":"a","name":"n","type":"Enum","options":["A"],"default":"B"}]})"),
         ModOpenError::InvalidConfigSchemaDefault, "default"},
        {"enum default number", manifest_with(base_options + R"({"id":"a","name":"n","type":"Enum","options":["A"],"default":0}]})"),
         ModOpenError::IncorrectConfigSchemaType, "default"},
        {"number step string", manifest_with(base_options + R"({"id":"a","name":"n","type":"Number","step":"1"}]})"),
         ModOpenError::IncorrectConfigSchemaType, "step"},
        {"number percent number", manifest_with(base_options + R"({"id":"a","name":"n","type":"Number","percent":1}]})"),
         ModOpenError::IncorrectConfigSchemaType, "percent"},
        {"string default bool", manifest_with(base_options + R"({"id":"a","name":"n","type":"String","default":true}]})"),
         ModOpenError::IncorrectConfigSchemaType, "default"},
        {"bool default string", manifest_with(base_options + R"({"id":"a","name":"n","type":"Bool","default":"true"}]})"),
         ModOpenError::IncorrectConfigSchemaType, "default"},
        {"disabled_from unknown option", manifest_with(base_options + R"({"id":"a","name":"n","type":"Bool","disabled_from":{"id":"zz","matches":true}}]})"),
         ModOpenError::InvalidDisableOptionDependency, "disabled_from"},
        {"disabled_from not object", manifest_with(base_options + R"({"id":"a","name":"n","type":"Bool","disabled_from":"a"}]})"),
         ModOpenError::InvalidDisableOptionDependency, "disabled_from"},
        {"hidden_from no matches", manifest_with(base_options + R"({"id":"a","name":"n","type":"Bool","hidden_from":{"id":"a"}}]})"),
         ModOpenError::InvalidHiddenOptionDependency, "hidden_from"},
        {"hidden_from bool with array", manifest_with(base_options + R"({"id":"a","name":"n","type":"Bool","hidden_from":{"id":"a","matches":[true]}}]})"),
         ModOpenError::InvalidHiddenOptionDependency, "hidden_from"},
        {"hidden_from on a number option", manifest_with(base_options + R"({"id":"a","name":"n","type":"Number"},{"id":"b","name":"n","type":"Bool","hidden_from":{"id":"a","matches":1}}]})"),
         ModOpenError::InvalidHiddenOptionDependency, "hidden_from"},
        {"enum matches no choice", manifest_with(base_options + R"({"id":"a","name":"n","type":"Enum","options":["A"],"hidden_from":{"id":"a","matches":["Q"]}}]})"),
         ModOpenError::InvalidHiddenOptionDependency, "hidden_from"},

        // One id for two options: they would share one stored value of either kind.
        {"two options with one id", manifest_with(base_options + R"({"id":"size","name":"n","type":"Number"},{"id":"size","name":"m","type":"Enum","options":["Off","On"]}]})"),
         ModOpenError::InvalidManifestSchema, "size"},

        // The id names the settings file and the thumbnail, a library is looked up beside the
        // mod: neither may hold a path.
        {"id with a folder", R"({"game_id":"pond","id":"a/b"})", ModOpenError::InvalidManifestSchema, "id"},
        {"id leaving the folder", R"({"game_id":"pond","id":"../x"})", ModOpenError::InvalidManifestSchema, "id"},
        {"id with a backslash", R"({"game_id":"pond","id":"a\\b"})", ModOpenError::InvalidManifestSchema, "id"},
        {"id dot-dot", R"({"game_id":"pond","id":".."})", ModOpenError::InvalidManifestSchema, "id"},
        {"empty id", R"({"game_id":"pond","id":""})", ModOpenError::InvalidManifestSchema, "id"},
        {"library leaving the folder", manifest_with(R"(,"native_libraries":{"../x":[]})"),
         ModOpenError::InvalidManifestSchema, "../x"},
        {"library by absolute path", manifest_with(R"(,"native_libraries":{"/abs/x":["f"]})"),
         ModOpenError::InvalidManifestSchema, "/abs/x"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        // A new config for each row, since many rows reuse the option id "a" and a shared config
        // could carry options from one row into the next.
        auto config = tarvo::config::make_mod_config();
        std::string detail;
        // The config has to be passed here: without it the row whose disabled_from names the
        // unknown option "zz" would parse as Good, as DependencyCheckSkippedWithoutConfig shows.
        const ModOpenError e = parse(c.text, detail, &config);
        // Comparing the texts makes a failure print readable messages in place of bare enum
        // numbers.
        EXPECT_EQ(error_to_string(e), error_to_string(c.error));
        EXPECT_EQ(detail, c.detail);
    }
}

// A manifest that is no JSON at all is refused with the reader's reason and the offset of the
// byte where it stopped (line and column too), so a modder can find the fault in the file.
TEST(ModManifest, UnreadableManifestNamesReasonAndPosition) {
    // The cuts below are counted in this text. The first 31 bytes end just after the value
    // "my_mod", where a comma or brace should follow; the first 40 end inside the next key, after
    // "display.
    const std::string whole = manifest_with();
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // a phrase of the reader's reason
        std::string place;    // where it stopped, counted by hand in `text`
    };
    const std::vector<Case> cases = {
        {"cut inside a string", whole.substr(0, 40), "missing closing quote", "byte 40, line 1, column 41"},
        {"cut after a member", whole.substr(0, 31), "unexpected end of input", "byte 31, line 1, column 32"},
        {"cut after a key", R"({"id":)", "unexpected end of input", "byte 6, line 1, column 7"},
        {"empty file", "", "unexpected end of input", "byte 0, line 1, column 1"},
        {"bare word", R"({"game_id": pond})", "invalid literal", "byte 12, line 1, column 13"},
        {"bad token on a later line", "{\n  \"id\": @\n}", "invalid literal", "byte 10, line 2, column 9"},
        {"trailing comment", whole + " // c", "expected end of input",
         "byte " + std::to_string(whole.size() + 1)},
        {"second value", whole + " {}", "expected end of input", "byte " + std::to_string(whole.size() + 1)},
        {"control character in a string", "{\"id\":\"a\x01\"}", "control character", "byte 8, line 1, column 9"},
        {"broken UTF-8 in a string", "{\"id\":\"\xff\"}", "ill-formed UTF-8", "byte 7, line 1, column 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string detail;
        EXPECT_EQ(error_to_string(parse(c.text, detail, nullptr)), error_to_string(ModOpenError::FailedToParseManifest));
        EXPECT_TRUE(detail.starts_with("parse error at ")) << detail;
        // Only a phrase is searched for, so the rest of the reader's sentence may differ without
        // breaking the test. The "not JSON" row of RefusesBrokenManifests is the one that pins a
        // full message.
        EXPECT_NE(detail.find(c.reason), std::string::npos) << detail;
        EXPECT_NE(detail.find(c.place), std::string::npos) << detail;
    }
}

TEST(ModManifest, AddsOptionsWithDefaults) {
    auto config = tarvo::config::make_mod_config();
    std::string detail;
    // The odd values are deliberate: "HIGH" differs in case from its choice, precision is a
    // fraction, the number default is written as an integer, and "flag" and "plain" have no
    // default at all.
    const std::string text = manifest_with(R"(,"config_schema":{"options":[
        {"id":"quality","name":"Quality","type":"Enum","options":["Low","High"],"default":"HIGH","description":"q"},
        {"id":"speed","name":"Speed","type":"Number","min":1,"max":10.5,"step":0.5,"precision":2.9,"percent":true,"default":3},
        {"id":"label","name":"Label","type":"String","default":"hi"},
        {"id":"flag","name":"Flag","type":"Bool"},
        {"id":"plain","name":"Plain","type":"Enum","options":["Low","High"]}
    ]})");
    ASSERT_EQ(parse(text, detail, &config), ModOpenError::Good) << detail;
    ASSERT_EQ(config.option_count(), 5u);
    // An enum value is stored as the position of its choice, not as text. "HIGH" matches "High"
    // without regard to case, which is index 1.
    EXPECT_EQ(config.get_option_value("quality"), tarvo::config::ConfigValueVariant(std::uint32_t{1}));
    // Without a default, an enum starts at its first choice; likewise "flag" below starts as
    // false.
    EXPECT_EQ(config.get_option_value("plain"), tarvo::config::ConfigValueVariant(std::uint32_t{0}));
    // The JSON integer 3 is stored as a double, so the expected value must be written 3.0 to hold
    // the same type.
    EXPECT_EQ(config.get_option_value("speed"), tarvo::config::ConfigValueVariant(3.0));
    EXPECT_EQ(config.get_option_value("label"), tarvo::config::ConfigValueVariant(std::string("hi")));
    EXPECT_EQ(config.get_option_value("flag"), tarvo::config::ConfigValueVariant(false));
    const auto& speed = std::get<tarvo::config::ConfigOptionNumberDetails>(config.get_option_by_id("speed").variant);
    // The fraction is cut off, not rounded: 2.9 becomes 2.
    EXPECT_EQ(speed.precision, 2);
    EXPECT_TRUE(speed.percent);
    EXPECT_DOUBLE_EQ(speed.max, 10.5);
    const auto& quality = std::get<tarvo::config::ConfigOptionEnumDetails>(config.get_option_by_id("quality").variant);
    // Key and name are both filled from the one string in the manifest, and they keep its
    // spelling, not that of the default "HIGH".
    EXPECT_EQ(quality.options[1].key, "High");
    EXPECT_EQ(quality.options[1].name, "High");
    EXPECT_EQ(config.get_option_by_id("quality").description, "q");
}

TEST(ModManifest, OptionDependencies) {
    auto config = tarvo::config::make_mod_config();
    std::string detail;
    // "b" watches an option that comes later; "c" lists A, an unknown text, then B: only A counts.
    const std::string text = manifest_with(R"(,"config_schema":{"options":[
        {"id":"b","name":"B","type":"Bool","disabled_from":{"id":"mode","matches":["b"]}},
        {"id":"c","name":"C","type":"Bool","hidden_from":{"id":"mode","matches":["A","nope","B"]}},
        {"id":"d","name":"D","type":"Bool","hidden_from":{"id":"d","matches":true}},
        {"id":"mode","name":"Mode","type":"Enum","options":["A","B"]}
    ]})");
    // Success here shows that dependencies are resolved only once the whole options list is known:
    // "b" names "mode", which stands last, and "d" names itself.
    ASSERT_EQ(parse(text, detail, &config), ModOpenError::Good) << detail;
    const auto& schema = config.get_config_schema();
    // Dependencies are stored by option index, so the ids are turned into indexes before the
    // lookups below.
    const std::size_t b = config.get_option_index("b"), c = config.get_option_index("c");
    const std::size_t d = config.get_option_index("d"), mode = config.get_option_index("mode");
    using V = std::vector<tarvo::config::ConfigValueVariant>;
    // The text "b" finds the choice "B" without regard to case, and what is kept is its index, 1.
    EXPECT_EQ(schema.disable_dependencies.values.at(b), V{std::uint32_t{1}});
    // Matching stops at the first text that is no choice: "A" gives 0, "nope" ends the list, and
    // "B" is never reached. If the first text already fails, nothing is left and the manifest is
    // refused, as in the "enum matches no choice" row.
    EXPECT_EQ(schema.hidden_dependencies.values.at(c), V{std::uint32_t{0}});
    EXPECT_EQ(schema.hidden_dependencies.values.at(d), V{true});
    // `values` is keyed by the option that depends, `dependents` by the option being watched, so
    // the same link can be followed from either end.
    EXPECT_TRUE(schema.disable_dependencies.dependents.at(mode).contains(b));
}

// The same schema is refused with InvalidDisableOptionDependency when a config is given. A Good
// result from a parse without one therefore says nothing about whether the dependencies between
// options hold.
TEST(ModManifest, DependencyCheckSkippedWithoutConfig) {
    std::string detail;
    const std::string text = manifest_with(
        R"(,"config_schema":{"options":[{"id":"a","name":"n","type":"Bool","disabled_from":{"id":"zz","matches":true}}]})");
    EXPECT_EQ(parse(text, detail, nullptr), ModOpenError::Good);
}

TEST(ModManifest, ModIdsAndDependencyStrings) {
    // "*" and "." are accepted only as the whole id; otherwise an id reads like an identifier,
    // with letters, digits and underscores and no digit in front. That is why "**" and "a.b" fail
    // below.
    for (const char* good : {"*", ".", "a", "_x9", "Mod_1"}) EXPECT_TRUE(tarvo::mods::is_valid_mod_id(good)) << good;
    for (const char* bad : {"", "9a", "a-b", "**", "a.b", " a"}) EXPECT_FALSE(tarvo::mods::is_valid_mod_id(bad)) << bad;
    tarvo::mods::Dependency d;
    EXPECT_TRUE(tarvo::mods::parse_dependency_string("a:1.0.0+build7", d));
    EXPECT_EQ(d.version.suffix, "+build7");
    // Once there is a colon, a version must follow it. An id with no colon at all is fine, as
    // "other_mod" in ReadsEveryField shows.
    EXPECT_FALSE(tarvo::mods::parse_dependency_string("a:", d));
    EXPECT_FALSE(tarvo::mods::parse_dependency_string(":1.0.0", d));
    // A second colon is refused, not taken as part of the version.
    EXPECT_FALSE(tarvo::mods::parse_dependency_string("a:1.0.0:2", d));
}

TEST(ModManifest, JsonStringArray) {
    // Seeded with an entry so that the checks can tell a list left alone from a list that was
    // cleared.
    std::vector<std::string> out{"old"};
    EXPECT_FALSE(tarvo::mods::get_json_string_array(nlohmann::json("x"), out));
    EXPECT_EQ(out, std::vector<std::string>{"old"}) << "a non-array leaves the list";
    // An array with a wrong element fails as a whole: the old content is gone and the "a" read
    // before the number is not kept. A caller must therefore not count on its earlier list
    // surviving a false result.
    EXPECT_FALSE(tarvo::mods::get_json_string_array(nlohmann::json::parse(R"(["a",1])"), out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(tarvo::mods::get_json_string_array(nlohmann::json::parse(R"(["a","b"])"), out));
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
