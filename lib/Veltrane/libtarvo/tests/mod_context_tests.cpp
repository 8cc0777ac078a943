// The mod context: scanning the mods folder, opening archives and folders, settling the
// enabled mods and their order from "mods.json", dependencies, moving mods, the stored
// option values and the "mods.json" saving thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "mod_zip_writer.hpp"
#include "temp_dir.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/testing/largest_allocation.hpp"

namespace tarvo::mods {
// Lets a test put a raw message in the queue, such as an end message on its own. end_saving()
// cannot serve for that, as it also joins the saving thread.
struct ModContextTestPeer {
    static void post(ModContext& context, ModConfigQueueMessage message) { context.post(std::move(message)); }
};
}  // namespace tarvo::mods

namespace {

using namespace std::chrono_literals;
using tarvo::mods::Index;
using tarvo::mods::kNone;
using tarvo::mods::ModContext;
using tarvo::mods::ModOpenError;
using tarvo::testing::to_bytes;
using tarvo::testing::ZipFile;

// `extra` is spliced in before the closing brace, so it has to start with a comma, and nothing is
// escaped. A key repeated in `extra` replaces the earlier one: passing a "minimum_tarvo_version"
// of "0.2.0" overrides the "0.0.1" written here.
std::string manifest(const std::string& id, const std::string& extra = {}, const std::string& game = "pond") {
    return R"({"game_id":")" + game + R"(","id":")" + id + R"(","display_name":")" + id +
           R"( Name","version":"1.0.0","authors":["me"],"minimum_tarvo_version":"0.0.1")" + extra + "}";
}

// Gives each test a fresh folder with "mods" and "mod_config" in it and a context that knows two
// games. A test first writes its archives and, if it needs one, a "mods.json", then calls scan(),
// and after that works on `context`. Saves asked for on the way reach the disk when advance()
// moves the clock far enough or when saving is ended.
class ModContextTest : public ::testing::Test {
protected:
    // The saving thread's delay on a clock that the tests move: when it writes never depends on
    // how long the tests' own steps take.
    ModContextTest() : folder_guard(dir.path()), context(50ms, tarvo::platform::Clock::Mode::Stopped) {
        // Manifests state the lowest version they accept, so the version they are measured against
        // is fixed here; the default "0.0.1" in manifest() is below it.
        tarvo::set_project_version({0, 1, 17, ""});
        std::filesystem::create_directories(mods());
        std::filesystem::create_directories(dir / "mod_config");
        // The order of registration matters: "pond" gets game index 0, the number that tests hand
        // to set_loaded_mods().
        context.register_game("pond");
        context.register_game("other");
        context.set_mods_json_path(dir / "mods.json");
        context.set_mod_config_directory(dir / "mod_config");
    }
    std::filesystem::path mods() const { return dir / "mods"; }
    void add_zip(const std::string& name, std::vector<ZipFile> files) { tarvo::testing::write_zip(mods() / name, files); }
    // Tests number or letter their file names because the scan takes the files in name order, and
    // that becomes the mod order when "mods.json" says nothing else.
    void add_mod(const std::string& file, const std::string& id, const std::string& extra = {},
                 const std::string& game = "pond") {
        add_zip(file, {{"mod.json", to_bytes(manifest(id, extra, game))}});
    }
    // The dependency check has to follow the scan, since it works on the mods the scan opened.
    // Tests may call this again after changing files: the mods are then settled anew from what is
    // on disk.
    std::vector<tarvo::mods::ModOpenFailure> scan() {
        auto failures = context.scan_mods_folder(mods());
        context.check_dependencies_after_scan();
        return failures;
    }
    std::vector<std::string> order() {
        std::vector<std::string> ids;
        for (Index m : context.get_mod_order()) ids.push_back(context.get_mod_id(m));
        return ids;
    }
    // Moves the saving thread's clock on; returns once it has taken that and every request before into account.
    void advance(std::chrono::milliseconds by) {
        // The first wait lets the thread note the pending requests at the present time. If the
        // clock moved before that, their delay would start too late and the write would come later
        // than the test expects. The second wait lets a write that has come due finish before the
        // caller counts it.
        context.save_clock().wait_until_idle();
        context.save_clock().shift(by);
        context.save_clock().wait_until_idle();
    }

    // The order of these members matters: the guard and the context use the folder, so it is built
    // first and removed last, after the context and its thread are gone.
    tarvo::testing::TempDir dir;
    tarvo::testing::ConfigFolder folder_guard;
    ModContext context;
};

TEST_F(ModContextTest, ScanReportsEachBrokenModAndKeepsTheRest) {
    add_mod("a_good.ntm", "good");
    add_mod("b_dup.ntm", "good");
    add_mod("c_wrong_game.ntm", "elsewhere", "", "zelda");
    // The id "elsewhere" is already taken by the archive before it, although that one is refused
    // for its game, so this mod is reported as a duplicate.
    add_mod("d_reserved.ntm", "elsewhere");
    add_zip("e_broken.ntm", {{"mod.json", to_bytes("{\"id\":")}});
    // The manifest has to be named "mod.json" exactly and lie at the top of the archive; neither
    // of these two entries counts.
    add_zip("f_case.ntm", {{"Mod.json", to_bytes(manifest("case"))}, {"sub/mod.json", to_bytes(manifest("sub"))}});
    tarvo::testing::write_text(mods() / "g_notzip.ntm", "plain text");
    std::filesystem::create_directories(mods() / "h_folder");
    tarvo::testing::write_text(mods() / "h_folder" / "mod.json", manifest("loose"));
    std::filesystem::create_directories(mods() / "i_empty_folder");
    // A file without the mod extension is passed over without a report, and so is "pack.NTM"
    // below, because the extension is compared with its case.
    tarvo::testing::write_text(mods() / "Readme.txt", "x");
    add_mod("pack.NTM", "upper");

    struct Expected {
        const char* file;
        ModOpenError error;
        const char* detail;
    };
    const Expected expected[] = {
        {"b_dup.ntm", ModOpenError::DuplicateMod, "good"},
        {"c_wrong_game.ntm", ModOpenError::WrongGame, "zelda"},
        {"d_reserved.ntm", ModOpenError::DuplicateMod, "elsewhere"},
        {"e_broken.ntm", ModOpenError::FailedToParseManifest,
         "parse error at byte 6, line 1, column 7: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
        {"f_case.ntm", ModOpenError::NoManifest, ""},
        {"g_notzip.ntm", ModOpenError::InvalidZip, ""},
        {"i_empty_folder", ModOpenError::NoManifest, ""},
    };
    const auto failures = scan();
    // Stops the test on a different count, since the loop indexes both lists with the same number.
    ASSERT_EQ(failures.size(), std::size(expected));
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(expected[i].file);
        EXPECT_EQ(failures[i].mod_path.filename(), expected[i].file);
        EXPECT_EQ(tarvo::mods::error_to_string(failures[i].error), tarvo::mods::error_to_string(expected[i].error));
        EXPECT_EQ(failures[i].error_param, expected[i].detail);
    }
    EXPECT_EQ(order(), (std::vector<std::string>{"good", "loose"}));
    EXPECT_EQ(context.get_mod_id_from_filename("a_good.ntm"), "good");
    // The lookup takes the bare file name in its exact case; the full path in the next check finds
    // nothing either.
    EXPECT_EQ(context.get_mod_id_from_filename("A_good.ntm"), "");
    EXPECT_EQ(context.get_mod_id_from_filename(mods() / "a_good.ntm"), "");
    EXPECT_EQ(context.get_mod_path("loose"), mods() / "h_folder");
}

// Whole reads are capped by what each file can need: a manifest too large to be one refuses
// the mod with the reason, a thumbnail too large to be one is left out and the mod opens.
// Neither is read into memory.
TEST_F(ModContextTest, OversizedManifestAndThumbnailAreNotRead) {
    const std::vector<std::uint8_t> zeros(17u << 20);
    // The 2 MiB of trailing spaces leave the JSON valid, so size is the one reason to refuse this
    // manifest.
    add_zip("a_big_manifest.ntm", {{"mod.json", to_bytes(manifest("big") + std::string(2u << 20, ' '))}});
    add_zip("b_big_thumb.ntm", {{"mod.json", to_bytes(manifest("thumbs"))}, {"thumb.png", zeros}});
    // The oversized "thumb.dds" would normally win over the PNG; once it is left out, the small
    // "thumb.png" is used instead.
    add_zip("c_big_dds.ntm",
            {{"mod.json", to_bytes(manifest("dds"))}, {"thumb.dds", zeros}, {"thumb.png", to_bytes("png")}});
    std::filesystem::create_directories(mods() / "d_loose");
    tarvo::testing::write_text(mods() / "d_loose" / "mod.json", manifest("loose"));
    tarvo::testing::write_text(mods() / "d_loose" / "thumb.png", "");
    // Grows the empty file to 17 MiB in place, so the loose folder meets the same limit as the
    // archives.
    std::filesystem::resize_file(mods() / "d_loose" / "thumb.png", 17u << 20);

    // Reset only after the test data is built, because `zeros` is itself a 17 MiB allocation and
    // would be counted. The scan must then stay below 1 MiB in any single allocation, far less
    // than the files it turns down.
    tarvo::testing::reset_largest_allocation();
    const auto failures = scan();
    EXPECT_LT(tarvo::testing::largest_allocation(), 1u << 20);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_path.filename(), "a_big_manifest.ntm");
    EXPECT_EQ(failures[0].error, ModOpenError::FileError);
    EXPECT_EQ(failures[0].error_param, "mod.json: entry too large: " + std::to_string(manifest("big").size() + (2u << 20)) +
                                           " bytes, at most 1048576 allowed");
    EXPECT_EQ(order(), (std::vector<std::string>{"thumbs", "dds", "loose"}));
    EXPECT_TRUE(context.get_mod_thumbnail("thumbs").empty());
    EXPECT_EQ(context.get_mod_thumbnail("dds"), to_bytes("png"));
    EXPECT_TRUE(context.get_mod_thumbnail("loose").empty());
}

// A mod folder whose manifest is a named pipe is reported as having none; the scan goes on.
TEST_F(ModContextTest, ManifestThatIsANamedPipeDoesNotBlockTheScan) {
    std::filesystem::create_directories(mods() / "piped");
    // Opening a named pipe for reading normally waits until someone opens it for writing, which
    // nobody does here, so a scan that simply opened the manifest would hang.
    ASSERT_TRUE(tarvo::testing::make_fifo(mods() / "piped" / "mod.json"));
    add_mod("z_good.ntm", "good");
    std::vector<tarvo::mods::ModOpenFailure> failures;
    EXPECT_TRUE(tarvo::testing::finishes_without_blocking(mods() / "piped" / "mod.json", [&] { failures = scan(); }));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_path.filename(), "piped");
    EXPECT_EQ(failures[0].error, ModOpenError::NoManifest);
    EXPECT_EQ(order(), std::vector<std::string>{"good"});
}

TEST_F(ModContextTest, OpenMissingPathAndNonFile) {
    // Filled beforehand to show that the call clears the text even when it has no detail to give.
    std::string detail = "stale";
    EXPECT_EQ(context.open_mod_at_path(mods() / "none.ntm", detail, {}, true), ModOpenError::DoesNotExist);
    EXPECT_TRUE(detail.empty());
}

TEST_F(ModContextTest, ContentTypesThumbnailsAndContainerWithoutManifest) {
    const auto texture = context.register_content_type({"qx64.json", true, nullptr, nullptr, nullptr});
    // This container looks for the listed content type alone, and an archive of this kind opens
    // without "mod.json": it gets a default manifest with the file name, less its extension, as
    // its id.
    ASSERT_TRUE(context.register_container_type("qxz", {texture}, false));
    // "mod_syms.bin" would mark code in an ordinary mod. Here it is ignored, which keeps the pack
    // toggleable at runtime.
    add_zip("Clouds.qxz", {{"qx64.json", to_bytes("{}")}, {"mod_syms.bin", {}}});
    add_zip("Empty.qxz", {{"other.txt", {}}});
    add_zip("code.ntm", {{"mod.json", to_bytes(manifest("code"))}, {"mod_syms.bin", {}}, {"patch.bps", {}},
                         {"thumb.png", to_bytes("png")}, {"thumb.dds", to_bytes("dds")}});
    add_zip("plain.ntm", {{"mod.json", to_bytes(manifest("plain"))}, {"thumb.png", to_bytes("png")}});
    EXPECT_TRUE(scan().empty());

    auto clouds = context.get_mod_details("Clouds");
    ASSERT_TRUE(clouds);
    EXPECT_EQ(clouds->display_name, "Clouds");
    EXPECT_EQ(clouds->authors, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(clouds->version, (tarvo::Version{0, 0, 0, ""}));
    EXPECT_TRUE(clouds->runtime_toggleable) << "only the listed texture type is looked for";
    EXPECT_TRUE(context.get_mod_details("Empty")->runtime_toggleable);
    EXPECT_EQ(context.get_all_mod_details("other").size(), 2u) << "a default manifest is for every game";

    // Upper case sorts before lower case, so the order is Clouds, Empty, code, plain, and position
    // 2 is "code".
    const Index code = context.get_mod_order()[2];
    ASSERT_EQ(context.get_mod_id(code), "code");
    // Type 0 comes from "mod_syms.bin" and type 1 from "patch.bps", the two types that the context
    // registers itself before the texture type.
    EXPECT_EQ(context.get_opened_mod(code)->content_types, (std::vector<Index>{0, 1}));
    EXPECT_FALSE(context.get_mod_details("code")->runtime_toggleable);
    EXPECT_EQ(context.get_mod_thumbnail("code"), to_bytes("dds"));
    EXPECT_EQ(context.get_mod_thumbnail("plain"), to_bytes("png"));
    EXPECT_TRUE(context.get_mod_thumbnail("nobody").empty());
    // Comparing addresses shows that unknown ids share one schema object rather than each getting
    // a new one.
    EXPECT_EQ(&context.get_mod_config_schema("nobody"), &context.get_mod_config_schema("nobody2"));
    EXPECT_EQ(context.get_mod_config("nobody"), nullptr);
}

TEST_F(ModContextTest, RegistriesRefuseBadContainers) {
    EXPECT_TRUE(context.register_container_type("zip", {}, true));
    // The first registration of an extension stays; a second one is refused even with other
    // settings. The next two are refused for a dot inside the extension and for a content type
    // index that nothing is registered under.
    EXPECT_FALSE(context.register_container_type("zip", {}, false));
    EXPECT_FALSE(context.register_container_type("tar.gz", {}, true));
    EXPECT_FALSE(context.register_container_type("qxz", {5}, true));
    EXPECT_FALSE(context.register_container_type("ntm", {}, true)) << "registered by the context itself";
    EXPECT_EQ(context.code_content_type(), 0u);
    EXPECT_EQ(context.patch_content_type(), 1u);
}

TEST_F(ModContextTest, SettlingFromModsJson) {
    add_mod("a.ntm", "A");
    add_mod("b.ntm", "B");
    add_mod("c.ntm", "C");
    add_mod("d.ntm", "D", R"(,"enabled_by_default":false)");
    tarvo::testing::write_text(dir / "mods.json",
                               R"({"enabled_mods":["B"],"mod_order":["B","A","gone"],"latest_game_mode":"hard"})");
    scan();
    // C and D are not in the stored order, so they count as new and go to the front in scan order.
    // The stored B and A follow, and "gone" is dropped because no such mod was found.
    EXPECT_EQ(order(), (std::vector<std::string>{"C", "D", "B", "A"}));
    EXPECT_TRUE(context.is_mod_enabled("B"));
    EXPECT_FALSE(context.is_mod_enabled("A")) << "listed in the order but not enabled";
    EXPECT_TRUE(context.is_mod_enabled("C")) << "new, enabled by default";
    EXPECT_FALSE(context.is_mod_enabled("D"));
    EXPECT_EQ(context.get_latest_gamemode(), "hard");
    EXPECT_EQ(context.get_mod_order_index("A"), 3u);
    EXPECT_EQ(context.get_mod_order_index("gone"), kNone);

    // One number in "enabled_mods" discards the whole list.
    tarvo::testing::write_text(dir / "mods.json", R"({"enabled_mods":["B",1],"mod_order":["B"],"latest_game_mode":2})");
    scan();
    // B is in the stored order, so it counts as known and, with the list discarded, is not
    // enabled. A is missing from that order, so it counts as new and takes its default.
    EXPECT_FALSE(context.is_mod_enabled("B"));
    EXPECT_TRUE(context.is_mod_enabled("A"));
    EXPECT_EQ(context.get_latest_gamemode(), "");
    advance(1s);
    EXPECT_EQ(context.mods_json_writes(), 0u) << "settling queues no save";
}

TEST_F(ModContextTest, SettlingFallsBackToBackupAndDefaults) {
    add_mod("a.ntm", "A");
    add_mod("b.ntm", "B");
    // The unreadable main file makes the scan turn to the ".bak" file. That one knows both mods
    // and enables none, so A is off despite its default; once the backup is removed too, name
    // order and defaults apply.
    tarvo::testing::write_text(dir / "mods.json", "{broken");
    tarvo::testing::write_text(dir / "mods.json.bak", R"({"enabled_mods":[],"mod_order":["B","A"]})");
    scan();
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "A"}));
    EXPECT_FALSE(context.is_mod_enabled("A"));
    std::filesystem::remove(dir / "mods.json.bak");
    scan();
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(context.is_mod_enabled("A"));
}

TEST_F(ModContextTest, DependenciesAreAutoEnabled) {
    add_mod("a.ntm", "A", R"(,"enabled_by_default":false,"dependencies":["B","ghost"],"optional_dependencies":["O"])");
    add_mod("b.ntm", "B", R"(,"enabled_by_default":false,"dependencies":["C:1.0.0"])");
    add_mod("c.ntm", "C", R"(,"enabled_by_default":false)");
    add_mod("e.ntm", "E", R"(,"enabled_by_default":false,"dependencies":["C"])");
    add_mod("o.ntm", "O", R"(,"enabled_by_default":false)");
    scan();
    context.enable_mod("A", true, false);
    EXPECT_TRUE(context.is_mod_enabled("A"));
    EXPECT_FALSE(context.is_mod_enabled("B"));
    // B is needed by A directly and C through B. "ghost" is marked as well although no such mod is
    // installed.
    for (const char* id : {"B", "C", "ghost"}) EXPECT_TRUE(context.is_mod_auto_enabled(id)) << id;
    EXPECT_FALSE(context.is_mod_auto_enabled("O")) << "optional dependencies are never pulled in";
    EXPECT_EQ(context.count_custom_gamemode_mods("pond", true), 0u);

    context.enable_mod("E", true, false);
    // Turning A off releases B. C loses its link through B but is still a direct dependency of E,
    // so it must stay on.
    context.enable_mod("A", false, false);
    EXPECT_FALSE(context.is_mod_auto_enabled("B"));
    EXPECT_TRUE(context.is_mod_auto_enabled("C")) << "E still needs C";
    context.enable_mod("nobody", true, true);
    EXPECT_FALSE(context.is_mod_enabled("nobody"));
}

TEST_F(ModContextTest, MovingModsCountsOnlyTheGamesMods) {
    add_mod("1.ntm", "A");
    add_mod("2.ntm", "X", "", "other");
    add_mod("3.ntm", "B");
    add_mod("4.ntm", "C");
    // A position counts the mods of the given game with the moved one taken out. Moving A to 1 in
    // A, X, B, C leaves B and C as pond mods, so A goes behind B: X, B, A, C. A position past the
    // end means behind the last one, and an empty game name counts all mods.
    struct Move {
        const char* game;
        const char* mod;
        Index position;
        std::vector<std::string> expected;
    };
    // Each move starts from the result of the one before; the first from A, X, B, C.
    const Move moves[] = {
        {"pond", "A", 1, {"X", "B", "A", "C"}},
        {"pond", "B", 5, {"X", "A", "C", "B"}},
        {"pond", "B", 0, {"X", "B", "A", "C"}},
        {"pond", "C", 1, {"X", "B", "C", "A"}},
        {"", "X", 2, {"B", "C", "X", "A"}},
        {"pond", "X", 0, {"B", "C", "X", "A"}},  // not one of the game's mods: nothing moves
        {"other", "X", 0, {"B", "C", "X", "A"}},
        {"unknown", "A", 0, {"B", "C", "X", "A"}},
    };
    scan();
    ASSERT_EQ(order(), (std::vector<std::string>{"A", "X", "B", "C"}));
    for (const Move& m : moves) {
        SCOPED_TRACE(std::string(m.game) + ": " + m.mod + " to " + std::to_string(m.position));
        context.set_mod_index(m.game, m.mod, m.position);
        EXPECT_EQ(order(), m.expected);
        // The lookup by id has to agree with the order after each move, so both are checked.
        for (std::size_t p = 0; p < m.expected.size(); ++p) EXPECT_EQ(context.get_mod_order_index(m.expected[p]), p);
    }
}

TEST_F(ModContextTest, MovingThreeModsOfOneGame) {
    struct Case {
        const char* mod;
        Index position;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"A", 1, {"B", "A", "C"}}, {"A", 5, {"B", "C", "A"}}, {"C", 0, {"C", "A", "B"}}, {"A", 0, {"A", "B", "C"}},
        {"B", 1, {"A", "B", "C"}}, {"B", 2, {"A", "C", "B"}},
    };
    add_mod("1.ntm", "A");
    add_mod("2.ntm", "B");
    add_mod("3.ntm", "C");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mod) + " to " + std::to_string(c.position));
        // The moves ask for saves, but the clock stands still and "mods.json" is not written, so
        // each rescan starts again from A, B, C.
        scan();
        context.set_mod_index("pond", c.mod, c.position);
        EXPECT_EQ(order(), c.expected);
    }
}

TEST_F(ModContextTest, SavingThreadWritesOnceAfterABurst) {
    add_mod("a.ntm", "A");
    add_mod("b.ntm", "B");
    scan();
    context.enable_mod("A", false, true);
    context.enable_mod("A", true, true);
    context.enable_mod("A", true, true);  // already enabled: still a save request
    // The empty game name moves A among all mods, and 5 is past the end, so the order becomes B,
    // A.
    context.set_mod_index("", "A", 5);
    advance(49ms);
    EXPECT_EQ(context.mods_json_writes(), 0u) << "written before the requests stopped for the whole delay";
    // One more request at 49 ms starts the 50 ms again. After the next 49 ms, 98 have passed since
    // the first requests but only 49 since this one; the last 1 ms makes it due.
    context.set_latest_gamemode("easy");
    advance(49ms);
    EXPECT_EQ(context.mods_json_writes(), 0u) << "the delay counts from the last request";
    advance(1ms);
    EXPECT_EQ(context.mods_json_writes(), 1u);
    advance(1s);
    EXPECT_EQ(context.mods_json_writes(), 1u) << "one burst, one write";
    const std::string text = tarvo::testing::read_text(dir / "mods.json");
    const auto doc = nlohmann::json::parse(text);
    EXPECT_EQ(doc["mod_order"], nlohmann::json::parse(R"(["B","A"])"));
    EXPECT_EQ(doc["latest_game_mode"], "easy");
    EXPECT_EQ(doc["enabled_mods"].size(), 2u);
    EXPECT_NE(text.find("\n    \"enabled_mods\""), std::string::npos) << "indent of 4";
    EXPECT_NE(text.back(), '\n');

    // The written file settles the next scan the same way.
    scan();
    // Name order would give A, B, so this order can only come from the file just written.
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(context.get_latest_gamemode(), "easy");
}

// The player's change made less than the saving delay before the program ends: the program's
// orderly end writes it to "mods.json" at once.
struct EndCase {
    const char* name;
    // Applied to the context after the scan; it must make exactly one kind of change, and the
    // fields below hold the whole content expected in "mods.json" afterwards.
    std::function<void(ModContext&)> change;
    std::vector<std::string> enabled;  // sorted
    std::vector<std::string> order;
    const char* latest_game_mode;
};
// GoogleTest finds this through the parameter's namespace, so it must stay beside EndCase. It then
// prints the case name instead of the object's raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class TheProgramsEnd : public ModContextTest, public ::testing::WithParamInterface<EndCase> {
protected:
    // Names both mods in the order and enables A alone, so each case starts from a known state and
    // differs from it in a single point.
    const std::string before = R"({"enabled_mods":["A"],"mod_order":["A","B"],"latest_game_mode":"easy"})";
    void scan_two_mods() {
        add_mod("a.ntm", "A");
        add_mod("b.ntm", "B", R"(,"enabled_by_default":false)");
        tarvo::testing::write_text(dir / "mods.json", before);
        scan();
    }
    // "mods.json" holds the change, written once.
    void expect_written(const EndCase& c) {
        EXPECT_EQ(context.mods_json_writes(), 1u);
        // With exceptions off, broken text gives a discarded value, which is not an object, so the
        // next check fails and prints the file instead of throwing.
        const auto doc = nlohmann::json::parse(tarvo::testing::read_text(dir / "mods.json"), nullptr, false);
        ASSERT_TRUE(doc.is_object()) << tarvo::testing::read_text(dir / "mods.json");
        std::vector<std::string> enabled = doc["enabled_mods"];
        // The order of the enabled list is not part of what is checked, so it is sorted to match
        // `c.enabled`.
        std::sort(enabled.begin(), enabled.end());
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(doc["mod_order"], c.order);
        EXPECT_EQ(doc["latest_game_mode"], std::string(c.latest_game_mode));
    }
};

TEST_P(TheProgramsEnd, WritesTheChangeStillWaiting) {
    const EndCase& c = GetParam();
    scan_two_mods();
    c.change(context);
    // Stops 1 ms short of the delay, so the write found later can only come from end_saving() and
    // not from the clock.
    advance(49ms);
    ASSERT_EQ(context.mods_json_writes(), 0u) << "written before the end";
    ASSERT_EQ(tarvo::testing::read_text(dir / "mods.json"), before);

    context.end_saving();
    expect_written(c);
}

// The queue keeps each sender's order, not the order between senders: a change sent from
// another thread just before the program's end can come out behind the end message. Queued here
// in that order while no saving thread runs, then taken by a new one.
TEST_P(TheProgramsEnd, WritesAChangeQueuedBehindTheEndMessage) {
    const EndCase& c = GetParam();
    scan_two_mods();
    // Ends the thread the fixture's context started with, so that the messages posted below stay
    // in the queue in the order given.
    context.end_saving();
    ASSERT_EQ(context.mods_json_writes(), 0u) << "nothing was due at the first end";

    tarvo::mods::ModContextTestPeer::post(context, tarvo::mods::ModConfigQueueEnd{true});
    c.change(context);
    // The new thread meets the end message first. It has to take what is queued behind it as well
    // before it stops, or the change would be lost.
    context.start_saving();
    context.end_saving();  // the thread ended at the first message; this joins it
    expect_written(c);
}

const EndCase end_cases[] = {
    {"EnablingAMod", [](ModContext& m) { m.enable_mod("B", true, true); }, {"A", "B"}, {"A", "B"}, "easy"},
    {"DisablingAMod", [](ModContext& m) { m.enable_mod("A", false, true); }, {}, {"A", "B"}, "easy"},
    {"MovingAMod", [](ModContext& m) { m.set_mod_index("pond", "B", 0); }, {"A"}, {"B", "A"}, "easy"},
    {"ChangingTheLatestGameMode", [](ModContext& m) { m.set_latest_gamemode("hard"); }, {"A"}, {"A", "B"}, "hard"},
};
// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(ModContext, TheProgramsEnd, ::testing::ValuesIn(end_cases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(ModContextTest, TheProgramsEndWithNoChangeWritesNothing) {
    add_mod("a.ntm", "A");
    scan();
    context.end_saving();
    EXPECT_EQ(context.mods_json_writes(), 0u);
    // The test wrote no "mods.json" itself, so a file found here would come from a needless save.
    EXPECT_FALSE(std::filesystem::exists(dir / "mods.json"));
}

// A program started again in the same process saves its changes again.
TEST_F(ModContextTest, SavingStartsAgainAfterTheEnd) {
    add_mod("a.ntm", "A");
    scan();
    context.end_saving();
    context.start_saving();
    context.enable_mod("A", false, true);
    // Here the write comes from the clock reaching the full 50 ms, which shows that the restarted
    // thread counts delays again and does not just save at the end.
    advance(50ms);
    EXPECT_EQ(context.mods_json_writes(), 1u);
    const auto doc = nlohmann::json::parse(tarvo::testing::read_text(dir / "mods.json"), nullptr, false);
    EXPECT_EQ(doc["enabled_mods"], nlohmann::json::array()) << doc.dump();
}

// A context destroyed without the program's end (at exit, when the data folder may be gone
// already) writes nothing.
TEST(ModContextLifetime, DestroyedWithoutTheProgramsEndWritesNothing) {
    tarvo::testing::TempDir dir;
    {
        // Built without the fixture so that the test decides when the context is destroyed: at the
        // closing brace, with 9 of the 10 seconds gone and the request still waiting. The folder
        // outlives it and can be checked afterwards.
        ModContext context(10s, tarvo::platform::Clock::Mode::Stopped);
        context.set_mods_json_path(dir / "mods.json");
        context.set_latest_gamemode("x");
        context.save_clock().shift(9s);
        context.save_clock().wait_until_idle();  // the request taken, its delay running
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "mods.json"));
}

TEST_F(ModContextTest, StoredOptionValues) {
    const std::string options = R"(,"config_schema":{"options":[
        {"id":"mode","name":"Mode","type":"Enum","options":["Low","High"]},
        {"id":"count","name":"Count","type":"Number","precision":0,"default":1},
        {"id":"name","name":"Name","type":"String","default":"n"}]})";
    add_mod("a.ntm", "A", options);
    add_mod("b.ntm", "B", options);
    // Each value tests one rule: "hIGH" matches the option "High" regardless of case and is stored
    // as its index 1, 2.7 is cut to 2 for a precision of 0, and the 5 given for a String is
    // dropped for the default "n".
    tarvo::testing::write_text(dir / "mod_config" / "A.json",
                               R"({"mod_id":"A","storage":{"mode":"hIGH","count":2.7,"name":5,"extra":1}})");
    tarvo::testing::write_text(dir / "mod_config" / "B.json", R"({"mod_id":"A","storage":{"mode":"High"}})");
    scan();
    EXPECT_EQ(context.get_mod_config_value("A", "mode"), tarvo::config::ConfigValueVariant(std::uint32_t{1}));
    EXPECT_EQ(context.get_mod_config_value("A", "name"), tarvo::config::ConfigValueVariant(std::string("n")));
    EXPECT_EQ(context.get_mod_config_value("B", "mode"), tarvo::config::ConfigValueVariant(std::uint32_t{0}))
        << "a file of another mod is ignored";
    // Ignoring the file must not overwrite it: after the scan it still names mod A.
    EXPECT_NE(tarvo::testing::read_text(dir / "mod_config" / "B.json").find("\"A\""), std::string::npos);
    EXPECT_EQ(context.get_mod_config_value("nobody", "mode"), tarvo::config::ConfigValueVariant{});
    EXPECT_EQ(context.get_mod_config_value_by_index(99, "mode"), tarvo::config::ConfigValueVariant{});

    // Saving the option values writes the mod layout; a Number of precision 0 as an integer.
    tarvo::config::Config* config = context.get_mod_config("A");
    ASSERT_TRUE(config);
    ASSERT_TRUE(config->save());
    const auto doc = nlohmann::json::parse(tarvo::testing::read_text(dir / "mod_config" / "A.json"));
    EXPECT_EQ(doc["mod_id"], "A");
    EXPECT_EQ(doc["mod_version"], "1.0.0");
    // The option is written in the spelling of the schema, not as the "hIGH" that was read.
    EXPECT_EQ(doc["storage"]["mode"], "High");
    EXPECT_TRUE(doc["storage"]["count"].is_number_integer());
    EXPECT_EQ(doc["storage"]["count"], 2);
}

// Records the texture-pack callbacks of the test content type.
std::vector<std::string> g_events;
// The three callbacks write to one list, so a test sees the order of their calls across kinds: "+"
// or "-" with the mod's id, and "order" for a move.
void on_pack_enabled(ModContext&, tarvo::mods::ModHandle& mod) { g_events.push_back("+" + mod.manifest.mod_id); }
void on_pack_disabled(ModContext&, tarvo::mods::ModHandle& mod) { g_events.push_back("-" + mod.manifest.mod_id); }
void on_pack_reordered(ModContext&) { g_events.push_back("order"); }

TEST_F(ModContextTest, RuntimeToggleWhileLoaded) {
    // Has to come before the scan, which matches each archive against the content types known at
    // that time.
    const auto pack = context.register_content_type({"qx64.json", true, on_pack_enabled, on_pack_disabled, on_pack_reordered});
    add_zip("code.ntm", {{"mod.json", to_bytes(manifest("code", R"(,"enabled_by_default":false)"))}, {"mod_syms.bin", {}}});
    add_zip("pack.ntm", {{"mod.json", to_bytes(manifest("pack", R"(,"enabled_by_default":false)"))}, {"qx64.json", {}}});
    add_zip("otherpack.ntm",
            {{"mod.json", to_bytes(manifest("otherpack", R"(,"enabled_by_default":false)", "other"))}, {"qx64.json", {}}});
    scan();
    (void)pack;
    // Drops anything recorded during the scan, so the list holds just what the toggles below
    // cause.
    g_events.clear();
    // An empty list of mods still counts as a load of game 0. From here on, toggles act at once or
    // are refused.
    context.set_loaded_mods(0, {});
    context.enable_mod("code", true, false);
    EXPECT_FALSE(context.is_mod_enabled("code")) << "code is never toggled while loaded";
    context.enable_mod("otherpack", true, false);
    EXPECT_FALSE(context.is_mod_enabled("otherpack")) << "not for the loaded game";
    context.enable_mod("pack", true, false);
    context.enable_mod("pack", false, false);
    context.set_mod_index("pond", "pack", 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"+pack", "-pack", "order"}));

    // Activating the code mod's content queues its code when the load picked it.
    context.set_loaded_mods(0, {{"code", 0}});
    // This time the load lists "code" with mod index 0, its place as the first archive by name,
    // which is what lets activation queue its code.
    std::string detail;
    EXPECT_EQ(context.activate_mod_content(*context.get_opened_mod(0), detail), tarvo::mods::ModLoadError::Good);
    EXPECT_EQ(context.loaded_code_mods(), std::vector<Index>{0});
    context.set_loaded_mods(kNone, {});
}

TEST_F(ModContextTest, MinimumVersionAndDependencyStatus) {
    tarvo::set_project_version({0, 1, 17, ""});
    add_mod("a.ntm", "A", R"(,"minimum_tarvo_version":"0.2.0","dependencies":["B:1.5.0","C:1.5.0"])");
    add_zip("b.ntm", {{"mod.json", to_bytes(R"({"game_id":"pond","id":"B","display_name":"B","version":"2.0.0",)"
                                            R"("authors":[],"minimum_tarvo_version":"0.1.17-rc"})")}});
    add_zip("c.ntm", {{"mod.json", to_bytes(R"({"game_id":"pond","id":"C","display_name":"C","version":"1.4.9",)"
                                            R"("authors":[],"minimum_tarvo_version":"0.0.0"})")}});
    scan();
    std::string detail;
    // A asks for 0.2.0 and the project is at 0.1.17, so it is refused, and the detail carries the
    // version it asked for.
    EXPECT_EQ(context.activate_mod_content(*context.get_opened_mod(0), detail),
              tarvo::mods::ModLoadError::MinimumTarvoVersionNotMet);
    EXPECT_EQ(detail, "0.2.0");
    EXPECT_EQ(context.activate_mod_content(*context.get_opened_mod(1), detail), tarvo::mods::ModLoadError::Good)
        << "suffixes take no part";
    // A declares B, but nothing is loaded yet. The next checks repeat the question with all three
    // loaded: B at 2.0.0 meets the 1.5.0 asked for, C at 1.4.9 does not, and Z is not declared by
    // A at all.
    EXPECT_EQ(context.get_dependency_status(0, "B"), tarvo::mods::kDependencyNotLoaded);
    context.set_loaded_mods(0, {{"A", 0}, {"B", 1}, {"C", 2}});
    EXPECT_EQ(context.get_dependency_status(0, "B"), tarvo::mods::kDependencyMet);
    EXPECT_EQ(context.get_dependency_status(0, "C"), tarvo::mods::kDependencyTooOld);
    EXPECT_EQ(context.get_dependency_status(0, "Z"), tarvo::mods::kDependencyNotDeclared);
    context.set_loaded_mods(kNone, {});
}

TEST(ModHelpers, TextsAndApiVersions) {
    EXPECT_EQ(tarvo::mods::incompatibility_reason_to_string(0), "Reason is unknown");
    EXPECT_EQ(tarvo::mods::incompatibility_reason_to_string(2),
              "This version of the mod is known to cause issues. Please update it");
    std::string detail;
    EXPECT_EQ(tarvo::mods::check_api_version(1, detail), tarvo::mods::CodeModLoadError::Good);
    EXPECT_EQ(tarvo::mods::check_api_version(-1, detail), tarvo::mods::CodeModLoadError::NoSpecifiedApiVersion);
    EXPECT_EQ(tarvo::mods::check_api_version(-2, detail), tarvo::mods::CodeModLoadError::UnsupportedApiVersion);
    // The refused number is printed unsigned: -2 as 32 bits is 4294967294.
    EXPECT_EQ(detail, "4294967294");
}

TEST(ModGlobal, InitializeMakesFoldersAndScanUsesThem) {
    tarvo::testing::TempDir dir;
    // Must come before initialize_mods(), which makes its folders below the configured folder; the
    // guard points that at the temporary one.
    tarvo::testing::ConfigFolder guard(dir.path());
    tarvo::mods::register_mod_game("pond");
    tarvo::mods::initialize_mods();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "mods"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "mod_config"));
    tarvo::testing::write_zip(dir / "mods" / "a.ntm", {{"mod.json", to_bytes(manifest("A"))}});
    // A manifest cut short before its closing brace is listed with the reader's reason and the
    // byte where it stopped: its length.
    const std::string cut = manifest("B").substr(0, manifest("B").size() - 1);
    tarvo::testing::write_zip(dir / "mods" / "broken_json.ntm", {{"mod.json", to_bytes(cut)}});
    ::testing::internal::CaptureStdout();
    tarvo::mods::scan_mods();
    const std::string listed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(listed.find("Error opening mod " + (dir / "mods" / "broken_json.ntm").string() +
                          ": Failed to parse mod's mod.json (parse error at byte " + std::to_string(cut.size()) +
                          ", line 1, column " + std::to_string(cut.size() + 1) +
                          ": syntax error while parsing object - unexpected end of input; expected '}')\n"),
              std::string::npos)
        << listed;
    EXPECT_TRUE(tarvo::mods::is_mod_enabled("A"));
    // The broken archive takes no place in the order, so A is first.
    EXPECT_EQ(tarvo::mods::get_mod_order_index("A"), 0u);
    EXPECT_EQ(tarvo::mods::get_mods_directory(), dir / "mods");
    // After closing, the global functions can still be called and report the mod as not enabled.
    tarvo::mods::close_mods();
    EXPECT_FALSE(tarvo::mods::is_mod_enabled("A"));
}

}  // namespace
