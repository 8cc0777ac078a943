/*
 * Checks the settings store, first in memory and then through its JSON files. The memory tests
 * register options, set values and compare the callbacks and queued updates that follow, both in
 * areas that change at once and in those that hold a temporary value until it is applied. The
 * storage tests share a fixture that points the settings folder at a temporary directory, and
 * cover defaults, damaged files, backups and mod settings. Failed saves run in a forked child,
 * which reports to its parent through its exit status.
 */
#include "tarvo/config.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ostrel/error.hpp"
#include "tarvo/files.hpp"
#include "tarvo/testing/child_stderr.hpp"
#include "tarvo/testing/tied_child.hpp"
#include "tarvo/version.hpp"
#include "full_disk.hpp"
#include "read_only_mount.hpp"
#include "temp_dir.hpp"

using namespace tarvo::config;
using tarvo::testing::ConfigFolder;
using tarvo::testing::read_text;
using tarvo::testing::TempDir;
using tarvo::testing::write_text;
namespace fs = std::filesystem;

namespace {

const std::vector<ConfigOptionEnumOption> off_on{{0, "Off", "Off"}, {1, "On", "On"}};
const std::vector<ConfigOptionEnumOption> resolutions{{0, "Original", "Original"}, {1, "Original2x", "Original 2x"},
                                                      {2, "Auto", "Auto"}};

// Names the variant's alternative outright. Variants compare equal only when they hold the same
// alternative, so u32(1) and num(1) differ although both are one.
ConfigValueVariant u32(std::uint32_t v) { return ConfigValueVariant(std::in_place_type<std::uint32_t>, v); }
ConfigValueVariant num(double v) { return ConfigValueVariant(std::in_place_type<double>, v); }

struct Recorded {
    std::string id;
    ConfigValueVariant new_value, old_value;
    OptionChangeContext context;
};

// Records every change callback of the options it is attached to, in call order.
struct CallbackLog {
    std::vector<Recorded> calls;
    void attach(Config& c, const std::string& id) {
        // The callback keeps a pointer to this log, so the log must stay where it is for as long
        // as the config may call back.
        c.add_option_change_callback(id, [this, id](ConfigValueVariant n, ConfigValueVariant o, OptionChangeContext ctx) {
            calls.push_back({id, std::move(n), std::move(o), ctx});
        });
    }
};

// Adds up the updates of one type over the queue's entries for this option index; a bool adds 0 or
// 1. A result of 1 therefore also shows that the update was not queued twice.
std::size_t count_updates(const Config& c, std::size_t index, ConfigOptionUpdateType type) {
    std::size_t n = 0;
    for (const auto& [i, types] : c.option_updates) {
        if (i != index) continue;
        for (auto t : types) n += (t == type);
    }
    return n;
}

}  // namespace

TEST(ConfigStore, FreshOptionsReadAsDefaults) {
    // The third argument makes this a confirming area, where a set value stays temporary until it
    // is applied or saved. Before any set, the temporary value must read the same as the real one.
    Config c("Graphics", "graphics", true);
    c.add_enum_option("res_option", "Resolution", "", resolutions, 2);
    // The numbers are minimum 20, maximum 360, step 1 and precision 0; then come the percent flag
    // and the default of 60.
    c.add_number_option("rr_manual_value", "Rate", "", 20, 360, 1, 0, false, 60);
    c.add_string_option("name", "Name", "", "drake");
    c.add_bool_option("vsync", "VSync", "", true);
    EXPECT_EQ(c.get_option_value("res_option"), u32(2));
    EXPECT_EQ(c.get_temp_option_value("res_option"), u32(2));
    EXPECT_EQ(c.get_temp_option_value("rr_manual_value"), num(60));
    EXPECT_EQ(c.get_option_value("name"), ConfigValueVariant(std::string("drake")));
    EXPECT_EQ(c.get_option_value("vsync"), ConfigValueVariant(true));
    // Reading the value of an unknown id gives an empty variant, whereas get_option_by_id throws
    // for one.
    EXPECT_EQ(c.get_option_value("unknown"), ConfigValueVariant{});
    EXPECT_EQ(c.get_storage_file_name(), "graphics.json");
}

TEST(ConfigStore, PercentOptionDetails) {
    Config c("General", "general");
    c.add_percent_number_option("rumble_strength", "Rumble", "", 25);
    const auto& d = std::get<ConfigOptionNumberDetails>(c.get_option_by_id("rumble_strength").variant);
    EXPECT_EQ(d.min, 0);
    EXPECT_EQ(d.max, 100);
    EXPECT_EQ(d.step, 1);
    EXPECT_EQ(d.precision, 0);
    EXPECT_TRUE(d.percent);
    EXPECT_EQ(c.get_option_value("rumble_strength"), num(25));
}

TEST(ConfigStore, OutOfRangeMessages) {
    Config c("General", "general");
    c.add_bool_option("a", "A", "", false);
    // Caught by hand rather than with EXPECT_THROW because the message itself is compared. With
    // one option registered, 1 is the first index out of range.
    try {
        c.get_option(1);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Option index out of range: 1");
    }
    try {
        c.get_option_by_id("b");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Option ID not found: b");
    }
    // Operations by id never create an option for an unknown id.
    EXPECT_THROW(c.set_option_disabled("b", true), std::out_of_range);
    EXPECT_THROW(c.report_error("b", "x"), std::out_of_range);
    EXPECT_THROW(c.add_option_change_callback("b", nullptr), std::out_of_range);
    EXPECT_EQ(c.option_count(), 1u);
    c.set_option_value("b", ConfigValueVariant(true));  // no value entry: nothing happens
    c.apply_option_change("b");
    EXPECT_FALSE(c.has_option("b"));
}

TEST(ConfigStore, MismatchedDetailsRaiseBadVariantAccess) {
    Config c("General", "general");
    // The declared type says Bool but the details held are those of a string, so reading them by
    // the declared type throws.
    EXPECT_THROW(c.add_option(ConfigOption{"x", "X", "", false, ConfigOptionType::Bool, ConfigOptionStringDetails{"s"}}),
                 std::bad_variant_access);
}

TEST(ConfigStore, EnumKeyLookupIgnoresAsciiCaseOnly) {
    ConfigOptionEnumDetails d{{{0, "Off", "Off"}, {1, "On", "On"}, {2, "Ünder", "Ünder"}}, 0};
    struct Case {
        // "Of" and "Offf" rule out a match on a prefix or on a longer key. In "üNDER" the ASCII
        // letters would match in either case, but the first letter lies outside ASCII and has to
        // match exactly.
        const char* key;
        int expected;  // -1: no choice
    } cases[] = {{"On", 1}, {"on", 1}, {"ON", 1}, {"oN", 1}, {"Of", -1}, {"Offf", -1}, {"Ünder", 2}, {"üNDER", -1}};
    for (const auto& k : cases) {
        const auto* found = d.find_option_from_key(k.key);
        if (k.expected < 0) {
            EXPECT_EQ(found, nullptr) << k.key;
        } else {
            ASSERT_NE(found, nullptr) << k.key;
            EXPECT_EQ(found->value, static_cast<std::uint32_t>(k.expected)) << k.key;
        }
    }
    // A new choice needs both a free key, compared without regard to case, and a free value: "ON"
    // clashes with "On", and 1 is already the value of "On".
    EXPECT_FALSE(d.can_add_option("ON", 7));
    EXPECT_FALSE(d.can_add_option("Other", 1));
    EXPECT_TRUE(d.can_add_option("Other", 7));
    EXPECT_TRUE(ConfigOptionEnumDetails{}.can_add_option("Off", 0));
}

TEST(ConfigStore, CallbacksWithoutConfirmation) {
    Config c("Sound", "sound");
    c.add_number_option("volume", "Volume", "", 0, 100, 1, 0, true, 50);
    CallbackLog log;
    log.attach(c, "volume");
    c.set_option_value("volume", num(50));  // same value: no call
    c.set_option_value("volume", num(70));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].new_value, num(70));
    EXPECT_EQ(log.calls[0].old_value, num(50));
    EXPECT_EQ(log.calls[0].context, OptionChangeContext::Permanent);
    EXPECT_EQ(c.get_option_value("volume"), num(70));
    EXPECT_FALSE(c.has_pending_changes());
    // Without confirmation the set of 70 was final at once, so there is nothing to take back and
    // no further callback.
    c.revert_temp_config();
    EXPECT_EQ(c.get_option_value("volume"), num(70));
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST(ConfigStore, NaNCountsAsChangedOnEverySet) {
    Config c("Sound", "sound");
    c.add_number_option("volume", "Volume", "", 0, 100, 1, 2, false, 50);
    CallbackLog log;
    log.attach(c, "volume");
    // NaN is not equal to itself, so the comparison that drops a set of the same value lets the
    // second NaN through as well.
    c.set_option_value("volume", num(std::nan("")));
    c.set_option_value("volume", num(std::nan("")));
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST(ConfigStore, ConfirmationTemporaryApplyAndRevertInOrder) {
    Config c("Graphics", "graphics", true);
    c.add_enum_option("res_option", "Resolution", "", resolutions, 0);
    c.add_bool_option("vsync", "VSync", "", true);
    CallbackLog log;
    log.attach(c, "res_option");
    log.attach(c, "vsync");

    // In a confirming area a set changes the temporary value and leaves the real one, here 0,
    // until it is applied.
    c.set_option_value("res_option", u32(2));
    EXPECT_TRUE(c.has_pending_changes());
    EXPECT_EQ(c.get_option_value("res_option"), u32(0));
    EXPECT_EQ(c.get_temp_option_value("res_option"), u32(2));
    c.set_option_value("res_option", u32(0));  // back to the read value
    EXPECT_FALSE(c.has_pending_changes());
    c.set_option_value("res_option", u32(1));
    c.set_option_value("vsync", ConfigValueVariant(false));

    // Applies this one option; the pending vsync value is left for the revert below.
    c.apply_option_change("res_option");
    EXPECT_EQ(c.get_option_value("res_option"), u32(1));
    EXPECT_TRUE(c.has_pending_changes());  // vsync still differs
    c.revert_temp_config();
    EXPECT_FALSE(c.has_pending_changes());
    EXPECT_EQ(c.get_temp_option_value("vsync"), ConfigValueVariant(true));

    std::vector<std::pair<std::string, OptionChangeContext>> seen;
    for (const auto& r : log.calls) seen.emplace_back(r.id, r.context);
    using C = OptionChangeContext;
    // The sets of 2, 0 and 1 give three temporary calls and vsync a fourth; the apply gives the
    // permanent one. The revert calls back for vsync alone, since res_option's temporary value
    // already equals its applied value of 1.
    const std::vector<std::pair<std::string, OptionChangeContext>> expected{
        {"res_option", C::Temporary}, {"res_option", C::Temporary}, {"res_option", C::Temporary},
        {"vsync", C::Temporary},      {"res_option", C::Permanent}, {"vsync", C::Temporary},
    };
    EXPECT_EQ(seen, expected);
    // Revert queues a Value refresh for every option in schema order.
    EXPECT_EQ(count_updates(c, 0, ConfigOptionUpdateType::Value), 1u);
    EXPECT_EQ(count_updates(c, 1, ConfigOptionUpdateType::Value), 1u);
}

TEST(ConfigDependencies, DisableFollowsTheSourceValue) {
    Config c("Graphics", "graphics");
    c.add_enum_option("res_option", "Resolution", "", resolutions, 0);
    c.add_enum_option("ds_option", "Downsampling", "", off_on, 0);
    // ds_option is to be disabled while res_option reads 2.
    c.add_option_disable_dependency("ds_option", "res_option", 2);
    const std::size_t ds = 1;

    // Registering does not evaluate.
    c.set_option_value("res_option", u32(1));
    EXPECT_FALSE(c.is_option_disabled(ds));
    c.set_option_value("res_option", u32(2));
    EXPECT_TRUE(c.is_option_disabled(ds));
    EXPECT_EQ(count_updates(c, ds, ConfigOptionUpdateType::Disabled), 1u);
    c.set_option_value("res_option", u32(2));
    // Updates are queued when the state flips, not when the source is set: 1 and the repeated 2
    // add nothing, while going to 2 and then to 0 add one each.
    EXPECT_EQ(count_updates(c, ds, ConfigOptionUpdateType::Disabled), 1u);
    c.set_option_value("res_option", u32(0));
    EXPECT_FALSE(c.is_option_disabled(ds));
    EXPECT_EQ(count_updates(c, ds, ConfigOptionUpdateType::Disabled), 2u);
}

TEST(ConfigDependencies, HiddenRespectsTheOwnFlag) {
    Config c("Graphics", "graphics", true);
    c.add_enum_option("rr_option", "Rate", "", resolutions, 2);
    c.add_number_option("rr_manual_value", "Manual", "", 20, 360, 1, 0, false, 60);
    // Hidden by its own flag, whatever its dependency says.
    c.add_bool_option("secret", "Secret", "", false, /*hidden=*/true);
    c.add_option_hidden_dependency("rr_manual_value", "rr_option", 0, 1);
    c.add_option_hidden_dependency("secret", "rr_option", 2);

    c.set_option_value("rr_option", u32(0));  // temporary value decides in a confirming area
    EXPECT_TRUE(c.is_option_hidden(1));
    c.set_option_value("rr_option", u32(2));
    EXPECT_FALSE(c.is_option_hidden(1));
    EXPECT_TRUE(c.is_option_hidden(2));
    // With rr_option at 0 the dependency no longer asks for hiding, yet the option's own flag
    // keeps it hidden. Its state thus did not change in either set, and no update was queued.
    EXPECT_EQ(count_updates(c, 2, ConfigOptionUpdateType::Hidden), 0u);
}

TEST(ConfigChanges, ErrorsDescriptionsAndEnumValues) {
    Config c("Graphics", "graphics");
    c.add_enum_option("msaa_option", "MSAA", "", off_on, 0);
    c.report_error("msaa_option", "Not available (missing sample positions support)");
    c.set_option_disabled("msaa_option", true);
    c.set_option_disabled("msaa_option", true);
    c.set_enum_option_value_disabled("msaa_option", 1, true);
    c.set_option_description("msaa_option", "<b>new</b>");
    EXPECT_EQ(c.get_option_error(0), "Not available (missing sample positions support)");
    EXPECT_TRUE(c.is_enum_option_value_disabled(0, 1));
    EXPECT_FALSE(c.is_enum_option_value_disabled(0, 0));
    EXPECT_EQ(c.get_option(0).description, "<b>new</b>");
    ASSERT_EQ(c.option_updates.size(), 1u);
    using U = ConfigOptionUpdateType;
    // Changes to one option gather in a single entry, in the order they first came; the second
    // set_option_disabled, which changed nothing, adds no second Disabled.
    EXPECT_EQ(c.option_updates[0].second, (std::vector<U>{U::Error, U::Disabled, U::EnumOptionsDisabled, U::Description}));
}

// ---- Storage ----

class ConfigStorage : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir because it is built from dir's path, and so it is also destroyed before
    // the directory object.
    ConfigFolder folder{dir.path()};

    // Has an option of each kind, with two numbers that differ in precision: rate with 0 decimals
    // and gamma with 2, which decides how they are written.
    static Config make_general() {
        Config c("General", "general");
        c.add_enum_option("rumble", "Rumble", "", off_on, 1);
        c.add_number_option("rate", "Rate", "", 0, 500, 1, 0, false, 60);
        c.add_number_option("gamma", "Gamma", "", 0, 5, 0.01, 2, false, 1.25);
        c.add_string_option("name", "Name", "", "drake");
        c.add_bool_option("fast", "Fast", "", false);
        return c;
    }
    fs::path file() const { return dir / "general.json"; }
};

TEST_F(ConfigStorage, FirstStartWritesDefaultsWithoutBackup) {
    Config c = make_general();
    CallbackLog log;
    log.attach(c, "rumble");
    bool loaded_called = false;
    c.on_load = [&] { loaded_called = true; };
    ASSERT_TRUE(c.load());
    EXPECT_TRUE(c.is_loaded());
    // No file was read, so neither on_load nor the option's load callback runs, although load()
    // succeeds and has written the defaults.
    EXPECT_FALSE(loaded_called);
    EXPECT_TRUE(log.calls.empty());
    // nlohmann::json sorts object keys, so the file is alphabetical and not in the order of
    // registration. An enum is stored by its key, "On", rather than by its number.
    EXPECT_EQ(read_text(file()),
              "{\n    \"fast\": false,\n    \"gamma\": 1.25,\n    \"name\": \"drake\",\n    \"rate\": 60,\n    \"rumble\": \"On\"\n}");
    EXPECT_FALSE(fs::exists(tarvo::backup_file_path(file())));
}

TEST_F(ConfigStorage, StoredValuesAndTheirFallbacks) {
    // A stored value of the wrong type or an unknown key falls back to that option's default, 1
    // for rumble and 60 for rate, without failing the load. 59.5 is kept as it stands: precision 0
    // matters when writing, not when reading.
    struct Case {
        const char* json;
        ConfigValueVariant rumble;
        ConfigValueVariant rate;
    } cases[] = {
        {R"({"rumble": "off", "rate": 144})", u32(0), num(144)},
        {R"({"rumble": "OFF", "rate": 59.5})", u32(0), num(59.5)},
        {R"({"rumble": 0, "rate": "fast"})", u32(1), num(60)},
        {R"({"rumble": "Maybe", "rate": null})", u32(1), num(60)},
        {R"({})", u32(1), num(60)},
        {R"(null)", u32(1), num(60)},
    };
    for (const auto& k : cases) {
        write_text(file(), k.json);
        Config c = make_general();
        CallbackLog log;
        log.attach(c, "rumble");
        bool loaded_called = false;
        c.on_load = [&] { loaded_called = true; };
        ASSERT_TRUE(c.load()) << k.json;
        EXPECT_EQ(c.get_option_value("rumble"), k.rumble) << k.json;
        EXPECT_EQ(c.get_option_value("rate"), k.rate) << k.json;
        // The option is reported once even where its default was kept, and the old and new values
        // handed over are the same.
        ASSERT_EQ(log.calls.size(), 1u) << k.json;
        EXPECT_EQ(log.calls[0].context, OptionChangeContext::Load);
        EXPECT_EQ(log.calls[0].new_value, log.calls[0].old_value);
        EXPECT_TRUE(loaded_called);
    }
}

TEST_F(ConfigStorage, WholeNumbersTruncateOthersStayFloating) {
    Config c = make_general();
    c.set_option_value("rate", num(59.9));
    c.set_option_value("gamma", num(2.0));
    ASSERT_TRUE(c.save());
    nlohmann::json doc;
    ASSERT_TRUE(tarvo::read_json_file(file(), doc));
    EXPECT_TRUE(doc["rate"].is_number_integer());
    // Precision 0 writes a whole number cut towards zero. 59.9 gives 59, and the -59.9 further
    // down gives -59, where rounding down would give -60. The negative value is also below the
    // option's minimum of 0, so setting a value does not clamp it.
    EXPECT_EQ(doc["rate"], 59);
    // An option with decimals stays a floating number in the file even when its value is whole.
    EXPECT_TRUE(doc["gamma"].is_number_float());
    EXPECT_EQ(doc["gamma"].get<double>(), 2.0);
    c.set_option_value("rate", num(-59.9));
    ASSERT_TRUE(c.save());
    ASSERT_TRUE(tarvo::read_json_file(file(), doc));
    EXPECT_EQ(doc["rate"], -59);
}

TEST_F(ConfigStorage, LoneBraceUsesBackupOrBecomesTheBackup) {
    write_text(file(), "{");
    write_text(tarvo::backup_file_path(file()), R"({"name": "from backup"})");
    {
        Config c = make_general();
        ASSERT_TRUE(c.load());
        EXPECT_EQ(c.get_option_value("name"), ConfigValueVariant(std::string("from backup")));
    }
    // The first load took its values from the backup and left the lone brace in the settings file.
    // With the backup gone, the same file now leads to the defaults, and its text moves into the
    // backup.
    fs::remove(tarvo::backup_file_path(file()));
    Config c = make_general();
    ASSERT_TRUE(c.load());
    EXPECT_EQ(c.get_option_value("name"), ConfigValueVariant(std::string("drake")));
    EXPECT_EQ(read_text(tarvo::backup_file_path(file())), "{");
    nlohmann::json doc;
    ASSERT_TRUE(tarvo::read_json_file(file(), doc));
    EXPECT_EQ(doc["name"], "drake");
}

// A number too large for a double reads as a damaged file: the defaults stay and are saved.
TEST_F(ConfigStorage, NumberBeyondADoubleReadsAsDamaged) {
    write_text(file(), R"({"rate": 1e999})");
    Config c = make_general();
    ASSERT_TRUE(c.load());
    EXPECT_EQ(c.get_option_value("rate"), num(60));
    nlohmann::json doc;
    ASSERT_TRUE(tarvo::read_json_file(file(), doc));
    EXPECT_EQ(doc["rate"], 60);
}

// A hand edit that broke the file is reset to the defaults, but its text is kept apart from the
// backup, which the saves that follow overwrite, and it is reported once.
TEST_F(ConfigStorage, DamagedFileTextOutlivesTheSavesThatFollow) {
    std::vector<fs::path> reported;
    // The handler is shared by the whole process and refers to this test's vector, so it is
    // cleared at the end of the test.
    tarvo::set_damaged_file_handler([&](const fs::path& f, const fs::path&) { reported.push_back(f); });
    // The trailing comma and the missing closing brace spoil the document as a whole, so even the
    // well-formed rate of 75 is not taken over.
    const std::string edit = R"({"rate": 75, "name": "my drake",)";
    write_text(file(), edit);
    Config c = make_general();
    ASSERT_TRUE(c.load());
    EXPECT_EQ(c.get_option_value("rate"), num(60));
    c.set_option_value("rate", num(90));
    ASSERT_TRUE(c.save());
    ASSERT_TRUE(c.save());
    EXPECT_EQ(read_text(dir / "general.json.bad"), edit);
    EXPECT_EQ(reported, std::vector<fs::path>{file()});
    // By now the file holds the saved 90 and parses, so a second load has no damage to report.
    Config again = make_general();
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.get_option_value("rate"), num(90));
    EXPECT_EQ(reported.size(), 1u);
    tarvo::set_damaged_file_handler({});
}

TEST_F(ConfigStorage, NamedPipeIsNotReadAndLoadEnds) {
    ASSERT_TRUE(tarvo::testing::make_fifo(file()));
    Config c = make_general();
    // Opening a named pipe for reading waits for a writer, and here there is none. The load must
    // notice the pipe and finish with the defaults.
    EXPECT_TRUE(tarvo::testing::finishes_without_blocking(file(), [&] { EXPECT_TRUE(c.load()); }));
    EXPECT_EQ(c.get_option_value("rate"), num(60));
}

TEST_F(ConfigStorage, WrongTopLevelShapeReadsAsUnreadable) {
    write_text(file(), "[1, 2, 3]");
    Config c = make_general();
    ASSERT_TRUE(c.load());
    EXPECT_EQ(c.get_option_value("rate"), num(60));
    // The text is valid JSON, but an array cannot hold settings, so it is treated like a damaged
    // file and moved to the backup. A top-level null, by contrast, loads as if it were empty.
    EXPECT_EQ(read_text(tarvo::backup_file_path(file())), "[1, 2, 3]");
}

TEST_F(ConfigStorage, UnknownKeysAreDroppedAtTheNextSave) {
    write_text(file(), R"({"rate": 75, "obsolete": true})");
    Config c = make_general();
    ASSERT_TRUE(c.load());
    // A save writes the document from the registered options, so a key that belongs to none of
    // them is lost.
    ASSERT_TRUE(c.save());
    nlohmann::json doc;
    ASSERT_TRUE(tarvo::read_json_file(file(), doc));
    EXPECT_FALSE(doc.contains("obsolete"));
    EXPECT_EQ(doc["rate"], 75);
}

TEST_F(ConfigStorage, RefusingValidatorChangesNothing) {
    write_text(file(), R"({"rate": 75})");
    Config c = make_general();
    bool asked = false;
    // The validator sees the parsed document before its values are used. A false from it ends the
    // load: no value changes, no defaults are written and no backup is made.
    EXPECT_FALSE(c.load([&](nlohmann::json& doc) {
        asked = true;
        return doc.contains("mod_id");
    }));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(c.is_loaded());
    EXPECT_EQ(c.get_option_value("rate"), num(60));
    EXPECT_EQ(read_text(file()), R"({"rate": 75})");
    EXPECT_FALSE(fs::exists(tarvo::backup_file_path(file())));
}

TEST_F(ConfigStorage, SaveAppliesPendingValuesAndCallsOnSave) {
    Config c("Graphics", "graphics", true);
    c.add_enum_option("res_option", "Resolution", "", resolutions, 0);
    int saves = 0;
    c.on_save = [&] { ++saves; };
    c.set_option_value("res_option", u32(2));
    // Saving stands in for the confirmation: the pending 2 becomes the real value and is written
    // as "Auto".
    ASSERT_TRUE(c.save());
    EXPECT_FALSE(c.has_pending_changes());
    EXPECT_EQ(c.get_option_value("res_option"), u32(2));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(read_text(dir / "graphics.json"), "{\n    \"res_option\": \"Auto\"\n}");

    // A write that cannot happen still reports to on_save and returns false.
    ConfigFolder missing(dir / "nope");
    EXPECT_FALSE(c.save());
    EXPECT_EQ(saves, 2);
}

// A settings save that cannot happen: the player is told once, with the file and the reason,
// until a save of that file succeeds again; the earlier file stays as it was and no temporary
// file is left. Each case runs in a copy of the test process (the read-only folder is a mount of
// that copy alone), whose wait the test bounds: a save that blocks (on a named pipe) fails it.
std::vector<std::string> g_told;
// The callback is set in the forked child, so the list grows in that copy of the process and each
// case starts with an empty one.
void record_told(std::string_view text) { g_told.emplace_back(text); }

struct FailedSaveCase {
    const char* name;
    // Breaks the save; false when this machine cannot (the case is then skipped).
    std::function<bool(const fs::path& folder, const fs::path& file)> refuse;
    // Lets a save of the file succeed again.
    std::function<void(const fs::path& folder, const fs::path& file)> mend;
    const char* reason;  // in the text told
    bool keeps_old_text;  // a settings file written before stays whole; else the thing in its place stays
    bool refused_anew = false;  // the failed save removed what refused it: it is put back for the next
};

const FailedSaveCase failed_save_cases[] = {
    {"FullDisk",
     [](const fs::path&, const fs::path&) {
         if (!tarvo::testing::full_disk_available()) return false;
         tarvo::testing::fill_the_disk(true);
         return true;
     },
     [](const fs::path&, const fs::path&) { tarvo::testing::fill_the_disk(false); }, "No space left on device", true},
    {"ReadOnlyFolder",
     [](const fs::path& folder, const fs::path&) {
         // Permission bits do not hold root back, so root gets a read-only mount instead. The mend
         // step and the expected reason choose by the same user id test.
         if (::getuid() != 0) {
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             return true;
         }
         return tarvo::testing::mount_read_only_here(folder);
     },
     [](const fs::path& folder, const fs::path&) {
         if (::getuid() != 0) {
             fs::permissions(folder, fs::perms::owner_all);
         } else {
             ::umount(folder.c_str());
         }
     },
     ::getuid() != 0 ? "Permission denied" : "Read-only file system", true},
    {"FolderInItsPlace",
     [](const fs::path&, const fs::path& file) {
         // The settings file must go first, as a folder cannot be made under a name already taken.
         // The old text is lost with it, so this case checks the kind of the thing in its place
         // instead.
         fs::remove(file);
         return fs::create_directory(file);
     },
     [](const fs::path&, const fs::path& file) { fs::remove(file); }, "is not a regular file", false},
    {"NamedPipeInItsPlace",
     [](const fs::path&, const fs::path& file) {
         fs::remove(file);
         return tarvo::testing::make_fifo(file);
     },
     [](const fs::path&, const fs::path& file) { fs::remove(file); }, "is not a regular file", false},
    {"LinkToADevice",
     [](const fs::path&, const fs::path& file) {
         fs::remove(file);
         // A save that followed the link would write into the device, so the check has to look at
         // what the link leads to; the reason therefore names /dev/zero.
         fs::create_symlink("/dev/zero", file);
         return true;
     },
     [](const fs::path&, const fs::path& file) { fs::remove(file); }, "/dev/zero is not a regular file", false},
};

// GoogleTest finds this by name and prints the case's name; without it a failure would show the
// raw bytes of the struct.
void PrintTo(const FailedSaveCase& c, std::ostream* os) { *os << c.name; }

class FailedSave : public ConfigStorage, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSave, IsToldOnceAndLeavesNoTemporaryFile) {
    const FailedSaveCase& c = GetParam();
    const std::string old_text = R"({"rate": 75})";
    write_text(file(), old_text);
    const tarvo::testing::ChildStderr err{dir.path()};
    const pid_t pid = tarvo::testing::fork_tied();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        err.redirect();
        Config config = make_general();
        config.set_option_value("rate", num(90));
        ostrel::set_error_callback(record_told);
        // 77 is the status by which the child tells the parent that this machine cannot produce
        // the failure; the parent turns it into a skip.
        if (!c.refuse(dir.path(), file())) std::_Exit(77);
        // Taken after the refusal and without following links, so for the device link it is the
        // link itself that has to survive the failed saves.
        const fs::file_type kind = fs::symlink_status(file()).type();
        EXPECT_FALSE(config.save());
        if (c.refused_anew) c.refuse(dir.path(), file());
        EXPECT_FALSE(config.save()) << "a retry";
        EXPECT_EQ(g_told.size(), 1u) << "told once for the two failed saves";
        if (!g_told.empty()) {
            EXPECT_NE(g_told[0].find("could not be saved to " + file().string()), std::string::npos) << g_told[0];
            EXPECT_NE(g_told[0].find(c.reason), std::string::npos) << g_told[0];
        }
        EXPECT_TRUE(tarvo::temporary_files_of(file()).empty()) << "a temporary file is left";
        if (c.keeps_old_text) {
            EXPECT_EQ(read_text(file()), old_text);
        } else {
            EXPECT_EQ(fs::symlink_status(file()).type(), kind);
        }
        // Mended, the save succeeds; the next failure is told again.
        c.mend(dir.path(), file());
        // This success is what ends the silence: the list stays at one entry, and the next failure
        // adds the second.
        EXPECT_TRUE(config.save());
        EXPECT_EQ(g_told.size(), 1u);
        if (!c.refuse(dir.path(), file())) {
            // The child ends here: a failed assertion would return into the rest of the suite.
            ADD_FAILURE() << "the file could not be refused a second time";
            std::fflush(nullptr);
            std::_Exit(1);
        }
        EXPECT_FALSE(config.save());
        if (c.refused_anew) c.refuse(dir.path(), file());
        EXPECT_EQ(g_told.size(), 2u) << "a failure after a save that succeeded is told again";
        c.mend(dir.path(), file());
        // _Exit does not flush the standard streams, so messages still buffered would be lost. It
        // also skips destructors, which keeps the child from removing the temporary directory the
        // parent is still using.
        std::fflush(nullptr);
        // Failed expectations in the child are recorded in its own memory, so the exit status has
        // to carry them to the parent.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    tarvo::testing::TiedChild child(pid);
    // The wait is bounded, so a save stuck on a pipe or a device fails this case instead of
    // hanging the run.
    ASSERT_TRUE(child.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        << "the failed saves did not end within a minute (a save blocked)" << err.says();
    if (tarvo::testing::exited_with(child.status(), 77)) GTEST_SKIP() << "this machine cannot refuse the save";
    EXPECT_TRUE(tarvo::testing::exited_with(child.status(), 0))
        << "the child " << tarvo::testing::wait_status_text(child.status()) << err.says();
    // The child changes the folder's permissions on disk. Should it end before mending them, this
    // makes the folder writable again for its removal.
    fs::permissions(dir.path(), fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSave, ::testing::ValuesIn(failed_save_cases),
                         [](const ::testing::TestParamInfo<FailedSaveCase>& i) { return std::string(i.param.name); });

TEST_F(ConfigStorage, CustomReadersAndWriters) {
    Config c("Graphics", "graphics");
    c.add_enum_option("ds_option", "Downsampling", "", off_on, 0);
    // Stores twice the value: 1 is written as 2, and the reader halves it back to 1. The built-in
    // enum reader expects a key and would fall back to 0 on a number, so the final check shows
    // that the custom reader ran.
    c.add_option_serializer("ds_option", [](const ConfigValueVariant& v) { return nlohmann::json(std::get<std::uint32_t>(v) * 2); });
    c.add_option_deserializer("ds_option", [](const nlohmann::json& j) {
        return ConfigValueVariant(std::in_place_type<std::uint32_t>, j.is_number() ? j.get<std::uint32_t>() / 2 : 0u);
    });
    c.set_option_value("ds_option", u32(1));
    ASSERT_TRUE(c.save());
    EXPECT_EQ(read_text(dir / "graphics.json"), "{\n    \"ds_option\": 2\n}");
    Config d("Graphics", "graphics");
    d.add_enum_option("ds_option", "Downsampling", "", off_on, 0);
    d.add_option_deserializer("ds_option", [](const nlohmann::json& j) {
        return ConfigValueVariant(std::in_place_type<std::uint32_t>, j.get<std::uint32_t>() / 2);
    });
    ASSERT_TRUE(d.load());
    EXPECT_EQ(d.get_option_value("ds_option"), u32(1));
}

TEST_F(ConfigStorage, LoadEvaluatesDependenciesAndClearsUpdates) {
    write_text(dir / "graphics.json", R"({"res_option": "Auto"})");
    Config c("Graphics", "graphics");
    c.add_enum_option("res_option", "Resolution", "", resolutions, 0);
    c.add_enum_option("ds_option", "Downsampling", "", off_on, 0);
    c.add_option_disable_dependency("ds_option", "res_option", 2);
    ASSERT_TRUE(c.load());
    EXPECT_TRUE(c.is_option_disabled(1));
    // The load did disable ds_option, but a freshly loaded config starts with an empty queue, so
    // that change is not announced as an update.
    EXPECT_TRUE(c.option_updates.empty());
}

TEST_F(ConfigStorage, ModLayout) {
    fs::create_directory(dir / "mod_config");
    // The version set here appears as "tarvo_version" in the file text compared below.
    tarvo::set_project_version(tarvo::Version{0, 1, 17, ""});
    Config c = make_mod_config();
    c.set_mod_id("drake.fastswim");
    c.set_mod_version("1.2.0");
    c.add_bool_option("enabled", "Enabled", "", true);
    EXPECT_EQ(c.get_name(), "Mod Config");
    EXPECT_EQ(c.get_config_storage_path(), dir / "mod_config" / "drake.fastswim.json");

    // A mod's Config never writes defaults when its file is missing.
    ASSERT_TRUE(c.load());
    EXPECT_FALSE(fs::exists(c.get_config_storage_path()));

    // Writes the document directly, without save(). In a mod's file the option values sit under
    // "storage", next to the mod's id and version.
    ASSERT_TRUE(c.write_json_file(c.to_json()));
    EXPECT_EQ(read_text(c.get_config_storage_path()),
              "{\n    \"mod_id\": \"drake.fastswim\",\n    \"mod_version\": \"1.2.0\",\n    \"storage\": {\n"
              "        \"enabled\": true\n    },\n    \"tarvo_version\": \"0.1.17\"\n}");

    // Has neither version key; the load still accepts it and takes the stored false over the
    // default true.
    write_text(c.get_config_storage_path(), R"({"mod_id": "drake.fastswim", "storage": {"enabled": false}})");
    Config d = make_mod_config();
    d.set_mod_id("drake.fastswim");
    d.add_bool_option("enabled", "Enabled", "", true);
    ASSERT_TRUE(d.load());
    EXPECT_EQ(d.get_option_value("enabled"), ConfigValueVariant(false));

    // "storage" is not an object, so nothing can be read from it: the load succeeds and the
    // default stays.
    write_text(c.get_config_storage_path(), R"({"storage": 5})");
    Config e = make_mod_config();
    e.set_mod_id("drake.fastswim");
    e.add_bool_option("enabled", "Enabled", "", true);
    ASSERT_TRUE(e.load());
    EXPECT_EQ(e.get_option_value("enabled"), ConfigValueVariant(true));
}

TEST_F(ConfigStorage, ModIdCannotLeadOutsideItsFolder) {
    fs::create_directory(dir / "mod_config");
    Config c = make_mod_config();
    c.set_mod_id("../escape");
    c.add_bool_option("enabled", "Enabled", "", true);
    // This is where "../escape" would lead from mod_config. It holds false against the default of
    // true, so the value after the load shows whether the file was read.
    write_text(dir / "escape.json", R"({"storage": {"enabled": false}})");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(c.load());
    EXPECT_EQ(c.get_option_value("enabled"), ConfigValueVariant(true));
    // The id is refused for writing too: the call returns false and warns, and the file outside
    // the folder keeps its text.
    EXPECT_FALSE(c.write_json_file(c.to_json()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[WARN] Settings of \"../escape\" not written"), std::string::npos);
    EXPECT_EQ(read_text(dir / "escape.json"), R"({"storage": {"enabled": false}})");
}
