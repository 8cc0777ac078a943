/*
 * Checks how input profiles and known controllers are written to and read from the JSON controls
 * file, including defaults, the backup, the older layout and damaged input. The fixture resets the
 * shared library state, makes the start-up replacements and owns a temporary folder, so a test
 * starts from known defaults. Tests then load, change and save, often resetting in between so that
 * the results have to come from disk. Defaults must be replaced before the first load, because
 * loading freezes them. A table of damaged texts at the end runs through one shared test body.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tarvo/files.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/controls_file.hpp"
#include "tarvoinput/default_bindings.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/testing.hpp"

namespace tarvoinput {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr InputField key(int32_t sc) {
    return {InputType::Keyboard, sc};
}
constexpr InputField button(int32_t b) {
    return {InputType::ControllerDigital, b};
}
// The sign carries the direction: X_AXIS_NEG uses -1 and X_AXIS_POS uses +1. Axis numbers
// therefore start at 1, since zero could not hold a sign.
constexpr InputField axis(int32_t a) {
    return {InputType::ControllerAnalog, a};
}

// The replacements that the game entry makes during start-up, before the controls are loaded.
void apply_startup_replacements() {
    using G = GameInput;
    // The position in the list is the binding slot: key(4) goes to slot 0 and key(80) to slot 1. A
    // list of one leaves slot 1 empty. After load_controls these setters throw std::runtime_error.
    set_default_keyboard_mapping(G::X_AXIS_NEG, {key(4), key(80)});
    set_default_keyboard_mapping(G::X_AXIS_POS, {key(7), key(79)});
    set_default_keyboard_mapping(G::Y_AXIS_POS, {key(26), key(82)});
    set_default_keyboard_mapping(G::Y_AXIS_NEG, {key(22), key(81)});
    set_default_keyboard_mapping(G::C_UP, {key(23)});
    set_default_keyboard_mapping(G::C_LEFT, {key(9)});
    set_default_keyboard_mapping(G::C_DOWN, {key(10)});
    set_default_keyboard_mapping(G::C_RIGHT, {key(11)});
    set_default_controller_mapping(G::X_AXIS_NEG, {axis(-1), button(13)});
    set_default_controller_mapping(G::X_AXIS_POS, {axis(+1), button(14)});
    set_default_controller_mapping(G::Y_AXIS_POS, {axis(-2), button(11)});
    set_default_controller_mapping(G::Y_AXIS_NEG, {axis(+2), button(12)});
}

// Builds the expected table from the defaults in force at the time of the call, so it includes the
// start-up replacements. Slots without a default stay value-initialized, which equals an empty
// InputField.
ProfileBindings default_bindings(InputDevice device) {
    ProfileBindings b{};
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto& d = get_default_mapping(device, static_cast<GameInput>(i));
        if (d.size() > 0) b[i][0] = d[0];
        if (d.size() > 1) b[i][1] = d[1];
    }
    return b;
}

class ControlsFile : public ::testing::Test {
protected:
    // The reset has to come first: an earlier test in the same process may have loaded controls
    // and so frozen the defaults, and the replacements would then throw.
    void SetUp() override {
        testing::reset_input_state();
        apply_startup_replacements();
    }

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test loads it.
    void write(const std::string& text) { std::ofstream(path_) << text; }
    // A file that cannot be opened gives an empty string rather than an error.
    std::string read_file(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Loads and answers the warnings printed while doing so.
    std::string load_capturing(bool& result) {
        ::testing::internal::CaptureStderr();
        // The outcome goes out through the reference because the return value is taken by the
        // captured text.
        result = load_controls(path_);
        return ::testing::internal::GetCapturedStderr();
    }
    // The built-in profiles have fixed places: index 0 is the keyboard, index 1 the controller.
    void expect_builtins_have_defaults() {
        EXPECT_EQ(get_profile_bindings(0), default_bindings(InputDevice::Keyboard));
        EXPECT_EQ(get_profile_bindings(1), default_bindings(InputDevice::Controller));
    }

    // The test's own folder (made fresh, removed with the fixture) and the controls file in it.
    const tarvo::testing::TempFolder folder_{"tarvoinput-controls"};
    // Members are initialized in the order of declaration, so folder_ must stay before dir_, and
    // dir_ before path_.
    const fs::path dir_ = folder_.path();
    const fs::path path_ = dir_ / "controls.json";
};

// A false result only says that no file was read; the two built-in profiles must still be complete
// and assigned to player 0.
TEST_F(ControlsFile, WithoutFileTheBuiltInProfilesGetTheStartupDefaults) {
    EXPECT_FALSE(load_controls(path_));
    ASSERT_EQ(get_num_input_profiles(), 2);
    const InputProfile kb = get_input_profile(0);
    const InputProfile pad = get_input_profile(1);
    EXPECT_EQ(kb.key, "keyboard_sp");
    EXPECT_EQ(kb.name, "Keyboard (SP)");
    EXPECT_EQ(kb.device, InputDevice::Keyboard);
    EXPECT_EQ(pad.key, "controller_sp");
    EXPECT_EQ(pad.name, "Controller (SP)");
    EXPECT_EQ(pad.device, InputDevice::Controller);
    EXPECT_EQ(get_sp_keyboard_profile_index(), 0);
    EXPECT_EQ(get_sp_controller_profile_index(), 1);
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Keyboard), 0);
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), 1);

    using G = GameInput;
    auto slot = [](int p, G g, int s) { return get_input_binding(p, g, s); };
    EXPECT_EQ(slot(0, G::X_AXIS_NEG, 0), key(4));
    EXPECT_EQ(slot(0, G::X_AXIS_NEG, 1), key(80));
    EXPECT_EQ(slot(0, G::Y_AXIS_POS, 1), key(82));
    EXPECT_EQ(slot(0, G::C_UP, 0), key(23));
    // The keyboard replacement for C_UP lists a single key, so slot 1 is empty. The controller's
    // C_UP was not replaced and keeps a second binding, checked below.
    EXPECT_EQ(slot(0, G::C_UP, 1), InputField{});
    EXPECT_EQ(slot(0, G::C_RIGHT, 0), key(11));
    EXPECT_EQ(slot(0, G::A, 0), key(44));
    EXPECT_EQ(slot(1, G::Y_AXIS_POS, 0), axis(-2));
    EXPECT_EQ(slot(1, G::Y_AXIS_POS, 1), button(11));
    // Button 11 also sits in slot 1 of Y_AXIS_POS: one button may serve several inputs.
    EXPECT_EQ(slot(1, G::DPAD_UP, 0), button(11));
    EXPECT_EQ(slot(1, G::C_UP, 1), button(8));

    EXPECT_THROW(set_default_keyboard_mapping(G::A, {}), std::runtime_error);
}

TEST_F(ControlsFile, MissingFileLoadsDefaultsSilently) {
    // Starts as the opposite of the expected result, so that the check below cannot pass on the
    // initial value.
    bool ok = true;
    EXPECT_EQ(load_capturing(ok), "");
    EXPECT_FALSE(ok);
    expect_builtins_have_defaults();
}

// The saved file lists both built-in profiles, so the second load need not fall back on defaults.
// They must be frozen all the same, or a later replacement would disagree with profiles already
// loaded.
TEST_F(ControlsFile, LoadingFreezesDefaultsEvenWhenTheFileFillsEverything) {
    load_controls(path_);
    ASSERT_TRUE(save_controls(path_));
    testing::reset_input_state();
    EXPECT_TRUE(load_controls(path_));
    EXPECT_THROW(set_default_controller_mapping(GameInput::A, {}), std::runtime_error);
}

TEST_F(ControlsFile, SaveThenReloadGivesEqualTables) {
    load_controls(path_);
    const int pad = add_input_profile("SERIAL_X_VID_1_PID_2_VERSION_3_CRC16_4", "Controller", InputDevice::Controller,
                                      false);
    reset_profile_bindings(pad, InputDevice::Controller);
    // Together with the lines below, this covers the cases a save could lose: a custom profile, a
    // binding in slot 1 only, a cleared input, an empty serial, and controllers tied to both an
    // added and a built-in profile.
    const int mine = add_input_profile("my_keys", "My keys", InputDevice::Keyboard, true);
    set_input_binding(mine, GameInput::Z, 1, key(29));
    set_input_binding(0, GameInput::A, 1, key(5));
    clear_input_binding(1, GameInput::START);
    const ControllerIdentity id{make_controller_key(1, 2, 3, 4), "X", 1, 2, 3, 4};
    set_controller_profile(id, pad);
    set_controller_profile({make_controller_key(9, 9, 9, 9), "", 9, 9, 9, 9}, 1);

    // Copies are taken before the reset, which wipes the state they are later compared with.
    std::vector<InputProfile> profiles;
    for (int i = 0; i < get_num_input_profiles(); ++i) profiles.push_back(get_input_profile(i));
    const std::vector<KnownController> known = get_known_controllers();
    ASSERT_TRUE(save_controls(path_));

    testing::reset_input_state();
    // Repeats the start-up order after the reset: replacements first, then the load that freezes
    // them.
    apply_startup_replacements();
    EXPECT_TRUE(load_controls(path_));
    ASSERT_EQ(get_num_input_profiles(), static_cast<int>(profiles.size()));
    for (size_t i = 0; i < profiles.size(); ++i) {
        const InputProfile p = get_input_profile(static_cast<int>(i));
        EXPECT_EQ(p.key, profiles[i].key);
        EXPECT_EQ(p.name, profiles[i].name);
        EXPECT_EQ(p.device, profiles[i].device);
        EXPECT_EQ(p.custom, profiles[i].custom);
        EXPECT_EQ(p.bindings, profiles[i].bindings) << p.key;
    }
    ASSERT_EQ(get_known_controllers().size(), known.size());
    for (size_t i = 0; i < known.size(); ++i) {
        EXPECT_EQ(get_known_controllers()[i].identity, known[i].identity);
        EXPECT_EQ(get_known_controllers()[i].profile, known[i].profile);
    }
    // The key is computed again on reading, so the same kind of controller is found again.
    EXPECT_EQ(find_known_controller(id), 0);
    // The added pad is missing here because it is a controller profile and was saved with custom
    // set to false.
    EXPECT_EQ(get_custom_profiles(InputDevice::Keyboard), std::vector<int>{mine});
}

TEST_F(ControlsFile, WrittenFileOrdersMembersByNameWithFourSpaceIndent) {
    load_controls(path_);
    set_controller_profile({make_controller_key(1, 2, 3, 4), "S", 1, 2, 3, 4}, 1);
    ASSERT_TRUE(save_controls(path_));
    const std::string text = read_file(path_);
    // Finds the first match at or after the given position. The check inside matters: npos is the
    // largest size_t, so a missing text on the right side of EXPECT_LT would otherwise pass.
    auto at = [&](const std::string& s, size_t from = 0) {
        const size_t pos = text.find(s, from);
        EXPECT_NE(pos, std::string::npos) << s;
        return pos;
    };
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("{\n    \"controllers\": [", 0), 0u);
    EXPECT_LT(at("\"controllers\""), at("\"profiles\""));
    // A controller's guid also holds "version": 3. Including the line break, the indent and the
    // closing brace makes the search hit the member of the root object.
    EXPECT_LT(at("\"profiles\""), at("\n    \"version\": 3\n}"));
    // The expected tail is 19 characters long, so this also shows that no line break follows the
    // last brace.
    EXPECT_EQ(text.substr(text.size() - 19), "\n    \"version\": 3\n}");
    // A controller: guid (crc16, product, serial, vendor, version), then profile.
    const size_t guid = at("\"guid\"");
    EXPECT_LT(guid, at("\"crc16\": 4", guid));
    EXPECT_LT(at("\"crc16\"", guid), at("\"product\": 2", guid));
    EXPECT_LT(at("\"product\"", guid), at("\"serial\": \"S\"", guid));
    EXPECT_LT(at("\"serial\"", guid), at("\"vendor\": 1", guid));
    EXPECT_LT(at("\"vendor\"", guid), at("\"version\": 3", guid));
    // The search starts at the guid and includes the value: the controller refers to its profile
    // by key, not by index.
    EXPECT_LT(at("\"version\": 3", guid), at("\"profile\": \"controller_sp\"", guid));
    // A profile: custom, device, key, mappings (by input name), name.
    const size_t prof = at("\"custom\": false");
    // "custom" sorts first among a profile's members, so its first match marks the start of the
    // first profile, and later searches begin there.
    EXPECT_LT(prof, at("\"device\": \"Keyboard\"", prof));
    EXPECT_LT(at("\"device\"", prof), at("\"key\": \"keyboard_sp\"", prof));
    EXPECT_LT(at("\"key\"", prof), at("\"mappings\"", prof));
    const size_t maps = at("\"mappings\"", prof);
    // The closing quote and colon belong to the search text; without them "A would also match
    // ACCEPT_MENU and APPLY_MENU. The inputs are sorted by name, not by their order in GameInput.
    EXPECT_LT(at("\"A\":", maps), at("\"ACCEPT_MENU\":", maps));
    EXPECT_LT(at("\"ACCEPT_MENU\":", maps), at("\"APPLY_MENU\":", maps));
    EXPECT_LT(at("\"APPLY_MENU\":", maps), at("\"B\":", maps));
    EXPECT_LT(at("\"Z\":", maps), at("\"name\": \"Keyboard (SP)\"", maps));
    EXPECT_LT(at("\"input_id\"", maps), at("\"input_type\"", maps));

    // Each input holds exactly two binding objects, empty ones as zeros.
    const json doc = json::parse(text);
    const json& c_up = doc["profiles"][0]["mappings"]["C_UP"];
    ASSERT_EQ(c_up.size(), 2u);
    // 23 is the start-up replacement for C_UP, and input_type 1 stands for the keyboard.
    EXPECT_EQ(c_up[0], (json{{"input_type", 1}, {"input_id", 23}}));
    EXPECT_EQ(c_up[1], (json{{"input_type", 0}, {"input_id", 0}}));
    EXPECT_EQ(doc["profiles"][1]["device"], "Controller");
}

TEST_F(ControlsFile, SecondSaveKeepsTheFirstAsBackup) {
    load_controls(path_);
    ASSERT_TRUE(save_controls(path_));
    const std::string first = read_file(path_);
    // Changes the state so that the second save differs from the first; equal files could not show
    // which one became the backup.
    set_input_binding(0, GameInput::A, 0, key(5));
    ASSERT_TRUE(save_controls(path_));
    EXPECT_EQ(read_file(fs::path(path_.string() + ".bak")), first);
    EXPECT_NE(read_file(path_), first);
    // No temporary file may be left beside the target after a successful save.
    EXPECT_TRUE(tarvo::temporary_files_of(path_).empty());

    // A damaged file falls back to the backup.
    write("{");
    // The backup holds the first save, so the change to key(5) is lost and A is 44 again. That is
    // also the default, so it is the true result that shows the backup was read: with no valid
    // file at all, loading answers false.
    testing::reset_input_state();
    EXPECT_TRUE(load_controls(path_));
    EXPECT_EQ(get_input_binding(0, GameInput::A, 0), key(44));
}

TEST_F(ControlsFile, SaveIntoAMissingFolderFails) {
    // Failure is reported through the return value, not by an exception.
    load_controls(path_);
    EXPECT_FALSE(save_controls(dir_ / "no_such_folder" / "controls.json"));
}

TEST_F(ControlsFile, NameThatIsNotUtf8IsRefusedWithoutTouchingTheFile) {
    load_controls(path_);
    ASSERT_TRUE(save_controls(path_));
    const std::string before = read_file(path_);
    // The bytes FF and FE never occur in valid UTF-8, so this name cannot be written as JSON text.
    // The save must give up before it replaces the good file.
    add_input_profile("bad", "\xff\xfe", InputDevice::Keyboard, true);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_controls(path_));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[WARN] "), std::string::npos);
    EXPECT_EQ(read_file(path_), before);
}

TEST_F(ControlsFile, OlderLayoutWithOnlyKeyboardBindings) {
    // There is no "version" or "profiles" here: the bindings sit directly under the device name
    // and go to the built-in profile 0. The absent "controller" section is no error, and profile 1
    // gets its defaults.
    write(R"({"keyboard": {"A": [{"input_type": 1, "input_id": 5}, {"input_type": 1, "input_id": 6}]}})");
    EXPECT_TRUE(load_controls(path_));
    EXPECT_EQ(get_input_binding(0, GameInput::A, 0), key(5));
    EXPECT_EQ(get_input_binding(0, GameInput::A, 1), key(6));
    EXPECT_EQ(get_input_binding(0, GameInput::B, 0), key(225));  // missing input: default
    EXPECT_EQ(get_profile_bindings(1), default_bindings(InputDevice::Controller));
}

TEST_F(ControlsFile, ListedBuiltInKeepsItsNameAndShortArraysKeepSlots) {
    // A listed built-in takes its bindings from the file but keeps its own name. The list for A
    // has one entry, so slot 1 ends up empty instead of taking a default; only an input that is
    // absent altogether gets its defaults.
    write(R"({"version": 3, "controllers": [], "profiles": [
        {"key": "keyboard_sp", "name": "Renamed", "device": "Keyboard", "custom": false,
         "mappings": {"A": [{"input_type": 1.9, "input_id": true}]}},
        {"key": "pad", "name": "Pad", "device": "Gamepad", "custom": true,
         "mappings": {"A": [{"input_type": 3, "input_id": 1}]}}]})");
    EXPECT_TRUE(load_controls(path_));
    EXPECT_EQ(get_input_profile_name(0), "Keyboard (SP)");
    EXPECT_EQ(get_input_binding(0, GameInput::A, 0), key(1));  // 1.9 cut to 1, true as 1
    EXPECT_EQ(get_input_binding(0, GameInput::A, 1), InputField{});
    const int pad = find_input_profile("pad");
    // The built-ins hold indexes 0 and 1 whether listed or not, so the first other profile gets
    // index 2.
    ASSERT_EQ(pad, 2);
    EXPECT_EQ(get_input_profile(pad).device, InputDevice::Controller);  // unknown device text
    // The stored input_type 3 reads back as ControllerDigital.
    EXPECT_EQ(get_input_binding(pad, GameInput::A, 0), button(1));
    EXPECT_EQ(get_input_binding(pad, GameInput::A, 1), InputField{});
    EXPECT_EQ(get_input_binding(pad, GameInput::B, 0), button(2));  // missing input: default
    // controller_sp was not listed: it gets its defaults.
    EXPECT_EQ(get_profile_bindings(1), default_bindings(InputDevice::Controller));
}

TEST_F(ControlsFile, VersionedFileWithoutControllersKeepsItsProfiles) {
    write(R"({"version": 3, "profiles": [
        {"key": "extra", "name": "Extra", "device": "Keyboard", "mappings": {}}]})");
    bool ok = true;
    const std::string warnings = load_capturing(ok);
    // The missing list makes the load report false, yet the profile read from the file stays, at
    // index 2 after the built-ins. Its empty mappings are filled with the keyboard defaults.
    EXPECT_FALSE(ok);
    EXPECT_EQ(find_input_profile("extra"), 2);
    EXPECT_EQ(get_profile_bindings(2), default_bindings(InputDevice::Keyboard));
    EXPECT_NE(warnings.find("[WARN] "), std::string::npos);
}

struct DamagedCase {
    // Becomes part of the GoogleTest name, so it must be unique within the table and use only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    // What load_controls has to return for this text.
    bool result;
    const char* warning;  // a part of the expected warning; "" when none is printed
    // Left out where no controller survives; a row sets it only when a good entry follows a bad
    // one.
    size_t known_controllers = 0;
};

class DamagedControlsFile : public ControlsFile, public ::testing::WithParamInterface<DamagedCase> {};

// Whatever the damage, loading must not throw, and both built-in profiles must end up exactly at
// their defaults.
TEST_P(DamagedControlsFile, LoadsWithDefaultsAndAWarning) {
    const DamagedCase& c = GetParam();
    write(c.text);
    // Starts as the opposite of the expected result, so a value that was never set cannot pass.
    bool ok = !c.result;
    std::string warnings;
    ASSERT_NO_THROW(warnings = load_capturing(ok));
    EXPECT_EQ(ok, c.result);
    if (*c.warning == '\0') {
        EXPECT_EQ(warnings, "");
    } else {
        EXPECT_NE(warnings.find("[WARN] "), std::string::npos) << warnings;
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    }
    expect_builtins_have_defaults();
    EXPECT_EQ(get_known_controllers().size(), c.known_controllers);
}

// Works by joining neighbouring string literals, so the argument must be a literal too. The key is
// that of the built-in keyboard profile, so the damage lands on a profile whose defaults are then
// checked.
#define PROFILE(extra) R"({"key": "keyboard_sp", "name": "K", "device": "Keyboard", )" extra "}"
// Both arguments are pasted between square brackets: "" gives an empty list, and a text with
// commas, such as 5, "x", null, gives several elements.
#define VERSIONED(profiles, controllers) \
    R"({"version": 3, "profiles": [)" profiles R"(], "controllers": [)" controllers "]}"

// The result is false when the document or a required list is unusable, and true when only single
// entries are dropped with a warning. In SecondBindingBad the first binding is good (id 5), yet A
// must hold its defaults, so one bad binding discards the whole list of that input. In
// BindingIdTooLarge, 1e20 does not fit the 32-bit id. In ControllerGoodAfterBad the 3 is skipped
// and the controller after it is still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedControlsFile,
    ::testing::Values(
        DamagedCase{"NotJson", "not json {", false, "nor its backup is valid JSON"},
        DamagedCase{"RootIsArray", "[1, 2, 3]", false, "not an object"},
        DamagedCase{"RootIsNumber", "3", false, "not an object"},
        DamagedCase{"NoProfiles", R"({"version": 3, "controllers": []})", false, "no \"profiles\""},
        DamagedCase{"ProfilesNotArray", R"({"version": 3, "profiles": {}, "controllers": []})", false,
                    "no \"profiles\""},
        DamagedCase{"ProfileNotObject", VERSIONED("5, \"x\", null", ""), true, "profile 0 is not an object"},
        DamagedCase{"KeyNotString", VERSIONED(R"({"key": 5, "name": "K", "device": "Keyboard"})", ""), true,
                    "not a string"},
        DamagedCase{"NameNotString", VERSIONED(R"({"key": "keyboard_sp", "name": [], "device": "Keyboard"})", ""),
                    true, "not a string"},
        DamagedCase{"CustomNotBoolean", VERSIONED(PROFILE(R"("custom": "yes")"), ""), true, "not a boolean"},
        DamagedCase{"DeviceMissing", VERSIONED(R"({"key": "keyboard_sp", "name": "K"})", ""), true, "no \"device\""},
        DamagedCase{"EmptyKey", VERSIONED(R"({"key": "", "name": "K", "device": "Keyboard"})", ""), true, "empty"},
        DamagedCase{"MappingsMissing", VERSIONED(PROFILE(R"("custom": false)"), ""), true, "no \"mappings\""},
        DamagedCase{"MappingsNotObject", VERSIONED(PROFILE(R"("mappings": "W")"), ""), true, "is not an object"},
        DamagedCase{"BindingListNotArray", VERSIONED(PROFILE(R"("mappings": {"A": 5})"), ""), true,
                    "other than a list"},
        DamagedCase{"BindingNotObject", VERSIONED(PROFILE(R"("mappings": {"A": [7]})"), ""), true, "malformed"},
        DamagedCase{"BindingTypeNotNumber",
                    VERSIONED(PROFILE(R"("mappings": {"A": [{"input_type": "one", "input_id": 4}]})"), ""), true,
                    "malformed"},
        DamagedCase{"BindingIdMissing", VERSIONED(PROFILE(R"("mappings": {"B": [{"input_type": 1}]})"), ""), true,
                    "malformed"},
        DamagedCase{"BindingIdTooLarge",
                    VERSIONED(PROFILE(R"("mappings": {"B": [{"input_type": 1, "input_id": 1e20}]})"), ""), true,
                    "malformed"},
        DamagedCase{"SecondBindingBad",
                    VERSIONED(PROFILE(R"("mappings": {"A": [{"input_type": 1, "input_id": 5}, {"input_id": 1}]})"),
                              ""),
                    true, "malformed"},
        DamagedCase{"UnknownInput",
                    VERSIONED(PROFILE(R"("mappings": {"JUMP": [{"input_type": 1, "input_id": 5}]})"), ""), true,
                    "unknown input \"JUMP\""},
        DamagedCase{"ControllersNotArray", R"({"version": 3, "profiles": [], "controllers": 1})", false,
                    "no \"controllers\""},
        DamagedCase{"ControllerSerialNotString",
                    VERSIONED("", R"({"guid": {"serial": 5, "vendor": 1, "product": 2, "version": 3, "crc16": 4},
                                      "profile": "controller_sp"})"),
                    true, "\"serial\""},
        DamagedCase{"ControllerVendorMissing",
                    VERSIONED("", R"({"guid": {"serial": "", "product": 2, "version": 3, "crc16": 4},
                                      "profile": "controller_sp"})"),
                    true, "\"vendor\""},
        DamagedCase{"ControllerNumberNegative",
                    VERSIONED("", R"({"guid": {"serial": "", "vendor": -1, "product": 2, "version": 3, "crc16": 4},
                                      "profile": "controller_sp"})"),
                    true, "\"vendor\""},
        DamagedCase{"ControllerProfileUnknown",
                    VERSIONED("", R"({"guid": {"serial": "", "vendor": 1, "product": 2, "version": 3, "crc16": 4},
                                      "profile": "nobody"})"),
                    true, "no known profile"},
        DamagedCase{"ControllerGoodAfterBad",
                    VERSIONED("", R"(3, {"guid": {"serial": "", "vendor": 1, "product": 2, "version": 3, "crc16": 4},
                                      "profile": "controller_sp"})"),
                    true, "controller 0 is not an object", 1},
        DamagedCase{"OlderLayoutMappingsNotObject", R"({"keyboard": 5, "controller": []})", true,
                    "is not an object"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvoinput
