// The runtime start, its main loop and shutdown, and the boot of a game, each run in a child
// process of its own (the runtime starts once per process).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mips_asm.hpp"
#include "mod_code_builder.hpp"
#include "mod_zip_writer.hpp"
#include "tarvo/files.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/heap.hpp"
#include "tarvo/mod_code.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/platform/termination.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/save.hpp"
#include "tarvo/start.hpp"
#include "tarvo/testing/silent_server.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvo/testing/tied_child.hpp"
#include "tarvoed/tables.hpp"

namespace {

// What the callbacks saw, in order.
std::mutex g_trace_mutex;
std::vector<std::string> g_trace;
void trace(const std::string& what) {
    std::lock_guard lock(g_trace_mutex);
    g_trace.push_back(what);
}
std::vector<std::string> trace_copy() {
    std::lock_guard lock(g_trace_mutex);
    return g_trace;
}
int g_turns = 0;
int g_exit_after_turns = 3;

class NullContext : public ostrel::renderer::RendererContext {
public:
    bool valid() override { return true; }
    ostrel::renderer::SetupResult get_setup_result() override { return ostrel::renderer::SetupResult::Success; }
    ostrel::renderer::GraphicsApi get_chosen_api() override { return ostrel::renderer::GraphicsApi::Vulkan; }
    bool update_config(const ostrel::renderer::GraphicsConfig&, const ostrel::renderer::GraphicsConfig&) override {
        return true;
    }
    void enable_instant_present() override {}
    void send_dl(const std::uint32_t*) override {}
    void run_dummy_workload(std::uint32_t) override {}
    void update_screen() override {}
    void shutdown() override { trace("shutdown"); }
    std::int32_t get_display_framerate() override { return 60; }
    float get_resolution_scale() override { return 1.0f; }
    void prepare_for_game() override {}
};

int g_window_token;

tarvo::RuntimeConfig make_config() {
    tarvo::RuntimeConfig c;
    tarvo::Version::from_string("0.1.17", c.project_version);
    c.gfx_callbacks.create_gfx = []() -> void* {
        trace("create_gfx");
        return &g_window_token;
    };
    c.gfx_callbacks.create_window = [](void* gfx) {
        trace(gfx == &g_window_token ? "create_window" : "create_window without the gfx value");
        return ostrel::WindowHandle{&g_window_token, 7};
    };
    c.gfx_callbacks.update_gfx = [](void*) {
        if (g_turns++ == 0) trace("update_gfx");
        if (g_turns == g_exit_after_turns) tarvo::request_exit();
    };
    c.renderer_callbacks.create_render_context = [](std::uint8_t*, ostrel::WindowHandle window,
                                                    bool) -> std::unique_ptr<ostrel::renderer::RendererContext> {
        trace(window.window == &g_window_token ? "create_render_context" : "create_render_context without the window");
        return std::make_unique<NullContext>();
    };
    c.audio_callbacks.set_frequency = [](std::uint32_t rate) { trace("set_frequency " + std::to_string(rate)); };
    return c;
}

// The configuration folder of a case's child: made fresh in the temporary folder, which is the
// test's own while the test runs (TestTemporaryFolder) and goes with the test, whatever the child
// leaves. The child never removes it: it ends with _Exit, or its shutdown deadline ends it.
std::filesystem::path temp_config_folder() {
    const std::filesystem::path folder =
        tarvo::testing::make_temp_folder(std::filesystem::temp_directory_path(), "config");
    tarvo::set_config_path(folder);
    return folder;
}

// Ends the child: 0 when every check held; the failures were printed.
[[noreturn]] void finish(bool ok) {
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
}

#define CHILD_CHECK(cond)                                                    \
    do {                                                                     \
        if (!(cond)) {                                                       \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond); \
            ok = false;                                                      \
        }                                                                    \
    } while (0)

void print_trace() {
    for (const std::string& t : trace_copy()) std::fprintf(stderr, "trace: %s\n", t.c_str());
}

std::size_t position(const std::vector<std::string>& t, const std::string& what) {
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == what) return i;
    return SIZE_MAX;
}

// A folder of the test's own, made the temporary folder (TMPDIR) of the test and of its children
// while the test runs: what a case's child makes there goes with the test, however the child
// ends. A death test's child, started afresh, makes its own inside this one.
class TestTemporaryFolder {
public:
    TestTemporaryFolder() {
        if (const char* v = std::getenv("TMPDIR")) old_ = v;
        ::setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    ~TestTemporaryFolder() {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TestTemporaryFolder(const TestTemporaryFolder&) = delete;
    TestTemporaryFolder& operator=(const TestTemporaryFolder&) = delete;

private:
    const tarvo::testing::TempFolder folder_{"tarvo-start"};
    std::optional<std::string> old_;
};

class RuntimeStart : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    TestTemporaryFolder temporary_folder_;
};

// What the shutdown deadline prints when the shutdown does not finish: the deadline of this
// build (longer in the sanitizer builds) in it.
const std::string kDeadlineMessage =
    "did not finish shutting down within " + std::to_string(tarvo::shutdown_deadline().count()) + " ms";

// A child that ends the runtime normally runs with the shutdown deadline turned into an abort:
// a join that hangs then fails the test with an abort, which no status check can miss.
template <typename Child>
void with_deadline_abort(Child child) {
    setenv("TARVO_SHUTDOWN_DEADLINE", "abort", 1);
    child();
}

::testing::Matcher<const std::string&> no_deadline_message() {
    return ::testing::Not(::testing::HasSubstr("did not finish shutting down"));
}

std::string line_after(const std::string& text, const std::string& tag) {
    const std::size_t at = text.find(tag);
    if (at == std::string::npos) return {};
    const std::size_t from = at + tag.size();
    return text.substr(from, text.find('\n', from) - from);
}

#define EXPECT_CLEAN_EXIT(child) \
    EXPECT_EXIT(with_deadline_abort([&] { child; }), ::testing::ExitedWithCode(0), no_deadline_message())

void child_OrderAndAnExitBeforeAnyGameJoinsTheBootThread() {
        const auto folder = temp_config_folder();
        tarvo::start(make_config());
        bool ok = true;
        const auto t = trace_copy();
        print_trace();
        CHILD_CHECK(position(t, "create_gfx") == 0);
        CHILD_CHECK(position(t, "create_window") == 1);
        CHILD_CHECK(position(t, "create_render_context") != SIZE_MAX);
        CHILD_CHECK(position(t, "set_frequency 48000") != SIZE_MAX);
        CHILD_CHECK(position(t, "update_gfx") != SIZE_MAX);
        // The render context shuts down after the main loop; an exit that comes while the boot
        // thread is still starting the layer may let only the audio-rate call land after it.
        const std::size_t shut = position(t, "shutdown");
        CHILD_CHECK(shut != SIZE_MAX && shut > position(t, "update_gfx"));
        for (std::size_t i = shut + 1; i < t.size(); ++i) CHILD_CHECK(t[i] == "set_frequency 48000");
        CHILD_CHECK(g_turns == g_exit_after_turns);
        CHILD_CHECK(tarvo::game_status.load() == tarvo::game_status_exit);
        CHILD_CHECK(std::filesystem::is_directory(folder / "mods"));
        CHILD_CHECK(std::filesystem::is_directory(folder / "mod_config"));
        CHILD_CHECK(tarvo::get_project_version().to_string() == "0.1.17");
        finish(ok);
}

TEST_F(RuntimeStart, OrderAndAnExitBeforeAnyGameJoinsTheBootThread) {
    EXPECT_CLEAN_EXIT(child_OrderAndAnExitBeforeAnyGameJoinsTheBootThread());
}

void child_NoConsoleMemoryIsAFailedStart() {
        temp_config_folder();
        // Too little address space for the console RAM reservation.
        const rlimit limit{3ull << 30, 3ull << 30};
        bool ok = setrlimit(RLIMIT_AS, &limit) == 0;
        CHILD_CHECK(!tarvo::start(make_config()));
        const auto t = trace_copy();
        print_trace();
        CHILD_CHECK(position(t, "update_gfx") == SIZE_MAX);  // no main loop
        CHILD_CHECK(!tarvo::exit_requested());
        finish(ok);
}

TEST_F(RuntimeStart, NoConsoleMemoryIsAFailedStart) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory cannot live under a 3 GiB address-space limit";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory cannot live under a 3 GiB address-space limit";
#endif
    EXPECT_EXIT(with_deadline_abort(child_NoConsoleMemoryIsAFailedStart), ::testing::ExitedWithCode(0),
                ::testing::AllOf(::testing::HasSubstr("Failed to allocate memory!"), no_deadline_message()));
}

void child_AGivenWindowIsUsedAsIs() {
        temp_config_folder();
        tarvo::RuntimeConfig c = make_config();
        c.window_handle = ostrel::WindowHandle{&g_window_token, 1};
        c.gfx_callbacks.create_gfx = nullptr;
        tarvo::start(c);
        bool ok = true;
        print_trace();
        const auto t = trace_copy();
        CHILD_CHECK(position(t, "create_window") == SIZE_MAX);
        CHILD_CHECK(position(t, "create_render_context") != SIZE_MAX);
        finish(ok);
}

TEST_F(RuntimeStart, AGivenWindowIsUsedAsIs) {
    EXPECT_CLEAN_EXIT(child_AGivenWindowIsUsedAsIs());
}

void child_MainLoopWithoutUpdateEndsOnRequest() {
        temp_config_folder();
        tarvo::RuntimeConfig c = make_config();
        c.gfx_callbacks.update_gfx = nullptr;
        // The pause only gives a loop that would end by itself the time to show it: the check
        // is that start() returned after the request, not how long it ran.
        static std::atomic<bool> requested{false};
        std::thread requester([] {
            tarvo::platform::sleep_ns(50'000'000);
            requested.store(true);
            tarvo::request_exit();
        });
        tarvo::start(c);
        const bool returned_after_the_request = requested.load();
        requester.join();
        bool ok = true;
        CHILD_CHECK(returned_after_the_request);
        finish(ok);
}

TEST_F(RuntimeStart, MainLoopWithoutUpdateEndsOnRequest) {
    EXPECT_CLEAN_EXIT(child_MainLoopWithoutUpdateEndsOnRequest());
}

// SIGTERM quits as the window's close button does: the main loop ends and the shutdown runs.
void child_ATerminationSignalEndsTheMainLoop() {
        temp_config_folder();
        tarvo::platform::watch_termination_signals(&tarvo::request_exit);
        tarvo::RuntimeConfig c = make_config();
        c.gfx_callbacks.update_gfx = [](void*) {
            if (g_turns++ == 3) std::raise(SIGTERM);
        };
        tarvo::start(c);
        bool ok = true;
        print_trace();
        CHILD_CHECK(g_turns > 3);
        CHILD_CHECK(position(trace_copy(), "shutdown") != SIZE_MAX);
        finish(ok);
}

TEST_F(RuntimeStart, ATerminationSignalEndsTheMainLoop) {
    EXPECT_CLEAN_EXIT(child_ATerminationSignalEndsTheMainLoop());
}

// A renderer stuck for good (a GPU fence that is never signalled holds the Gfx Thread in a
// screen update): an exit still ends the process, with the reason, instead of waiting for ever.
std::atomic<bool> g_renderer_stuck{false};
class StuckContext : public NullContext {
public:
    void update_screen() override { hang(); }
    void run_dummy_workload(std::uint32_t) override { hang(); }

private:
    [[noreturn]] static void hang() {
        g_renderer_stuck.store(true);
        // One sleep far longer than the deadline: a thread woken every second is now and then
        // found runnable, not in its sleep, on a loaded machine when the deadline reads where
        // it waits.
        for (;;) tarvo::platform::sleep_ns(3'600'000'000'000);
    }
};

void child_AStuckRendererStillEndsTheProcess() {
        temp_config_folder();
        tarvo::platform::watch_termination_signals(&tarvo::request_exit);
        tarvo::RuntimeConfig c = make_config();
        c.renderer_callbacks.create_render_context = [](std::uint8_t*, ostrel::WindowHandle,
                                                        bool) -> std::unique_ptr<ostrel::renderer::RendererContext> {
            return std::make_unique<StuckContext>();
        };
        c.gfx_callbacks.update_gfx = [](void*) {
            if (g_renderer_stuck.load() && g_turns++ == 0) std::raise(SIGTERM);
        };
        tarvo::start(c);
        std::fprintf(stderr, "start returned with the Gfx Thread stuck\n");
        std::fflush(nullptr);
        std::_Exit(2);
}

TEST_F(RuntimeStart, AStuckRendererStillEndsTheProcess) {
    std::string err;
    // The deadline ends it with the failure status (a thread did not end), not as a clean exit.
    EXPECT_EXIT(child_AStuckRendererStillEndsTheProcess(), ::testing::ExitedWithCode(EXIT_FAILURE),
                ::testing::Truly([&err](const std::string& text) {
                    err = text;
                    return true;
                }));
    EXPECT_THAT(err, ::testing::HasSubstr(kDeadlineMessage));
    // The stuck thread is named, and where it is stuck.
    EXPECT_THAT(err, ::testing::HasSubstr("it waits for the Gfx Thread, the VI Thread and the SP Task Thread"));
    EXPECT_THAT(err, ::testing::ContainsRegex("\n  Thread [0-9]+ \"Gfx Thread\": in the system call clock_nanosleep"));
}

// ---- Boot on a tiny synthetic image ----

struct BootSeen {
    std::string thread_name;
    std::uint32_t words[4];
    std::uint32_t patch_words[2];
    std::int64_t patch_v0 = 0;
    bool boot_copied = false;
    bool init_ran_first = false;
    std::int64_t sp = -1;
    bool odd_single_ok = false;
    std::ptrdiff_t heap_offset = -1;
    bool entered = false;
};
BootSeen g_seen;
bool g_init_ran = false;
std::vector<std::uint8_t> g_image;

void test_init(std::uint8_t*, tarvo::cpu_context*) { g_init_ran = true; }

void test_entry(std::uint8_t* rdram, tarvo::cpu_context* ctx) {
    g_seen.entered = true;
    g_seen.thread_name = tarvo::platform::current_thread_name();
    const std::uint32_t addrs[4] = {0x80000300u, 0x80000308u, 0x8000030Cu, 0x80000318u};
    for (int i = 0; i < 4; ++i) g_seen.words[i] = tarvo::rdram_read_u32(rdram, addrs[i]);
    g_seen.patch_words[0] = tarvo::rdram_read_u32(rdram, 0x80801000u);
    g_seen.patch_words[1] = tarvo::rdram_read_u32(rdram, 0x80801004u);
    g_seen.boot_copied = true;
    for (std::uint32_t i = 0; i < 0x100000; i += 0x3FF)
        if (tarvo::rdram_read_u8(rdram, 0x80000400u + i) != g_image[0x1000 + i]) g_seen.boot_copied = false;
    g_seen.init_ran_first = g_init_ran;
    g_seen.sp = ctx->r[29];
    g_seen.odd_single_ok = ctx->odd_single_ptr == reinterpret_cast<std::uint8_t*>(&ctx->f[0]) + 4;
    if (tarvo::HeapInstance* h = tarvo::tarvo_heap(rdram)) g_seen.heap_offset = reinterpret_cast<std::uint8_t*>(h) - rdram;
    tarvo::cpu_context patch_ctx = *ctx;
    patch_ctx.r[2] = 0;
    tarvo::find_function_at_vram(0x80801000u)(rdram, &patch_ctx);
    g_seen.patch_v0 = patch_ctx.r[2];
    tarvo::request_exit();
}

void child_BootsAGameIntoTranslatedCode() {
        const auto folder = temp_config_folder();
        tarvoed::register_code_tables();
        g_image.assign(tarvo::rom_minimum_size, 0);
        const std::uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
        std::copy(mark, mark + 4, g_image.begin());
        for (std::size_t i = 0x1000; i < g_image.size(); ++i) g_image[i] = static_cast<std::uint8_t>(i * 7 + 3);
        std::ofstream(folder / "test.boot.z64", std::ios::binary)
            .write(reinterpret_cast<const char*>(g_image.data()), static_cast<std::streamsize>(g_image.size()));
        tarvo::GameEntry e;
        e.rom_hash = tarvo::rom_hash_of(g_image);
        e.internal_name = "TEST";
        e.display_name = "Test Game";
        e.game_id = "test.boot";
        e.entrypoint_address = 0xFFFFFFFF80000400ull;
        e.entrypoint = test_entry;
        e.on_init_callback = test_init;
        tarvo::register_game(e);
        tarvo::RuntimeConfig c = make_config();
        g_exit_after_turns = -1;
        c.gfx_callbacks.update_gfx = [](void*) {
            if (g_turns++ == 0) tarvo::start_game("test.boot");
        };
        ::testing::internal::CaptureStdout();
        tarvo::start(c);
        const std::string out = ::testing::internal::GetCapturedStdout();
        bool ok = true;
        CHILD_CHECK(g_seen.entered);
        CHILD_CHECK(g_seen.thread_name == std::string("Game Start Thread").substr(0, 15));  // the host keeps 15 bytes
        CHILD_CHECK(g_seen.words[0] == 1);
        CHILD_CHECK(g_seen.words[1] == 0xB0000000u);
        CHILD_CHECK(g_seen.words[2] == 0);
        CHILD_CHECK(g_seen.words[3] == 0x00800000u);
        CHILD_CHECK(g_seen.patch_words[0] == 0x03E00008u);
        CHILD_CHECK(g_seen.patch_words[1] == 0x24020001u);
        CHILD_CHECK(g_seen.patch_v0 == 1);
        CHILD_CHECK(g_seen.boot_copied);
        CHILD_CHECK(g_seen.init_ran_first);
        CHILD_CHECK(g_seen.sp == 0);
        CHILD_CHECK(g_seen.odd_single_ok);
        CHILD_CHECK(g_seen.heap_offset == 0x1000000);
        CHILD_CHECK(out.find("Initializing tarvo heap at offset 0x01000000 with size 0x1F000000\n") != std::string::npos);
        if (!ok) std::fprintf(stderr, "thread name '%s'\n%s", g_seen.thread_name.c_str(), out.c_str());
        finish(ok);
}

TEST_F(RuntimeStart, BootsAGameIntoTranslatedCode) {
    EXPECT_CLEAN_EXIT(child_BootsAGameIntoTranslatedCode());
}

// ---- A thread that never ends at the exit ----

// The ways a shutdown can hang: the game's entry never returns (the join of the Game Start
// Thread hangs); the saving thread stops answering (its join hangs while the joiner holds the
// saving thread's lock, which the deadline's own write of the save data must not need); the
// saving thread is held inside a write of the file, the file-write lock held, so the deadline's
// write must wait for it and the file keeps its earlier version whole; the saving thread's
// temporary file is a named pipe that no one reads, as a file system that does not answer
// would hold it, so neither write can happen; or the game is inside a switch of save files, the
// new path set and its file not read yet, with data owed to the file before (its last write
// failed): that data goes to the file before, never to the new one.
enum class Hang { GameEntry, SavingThread, SavingThreadInAWrite, DiskThatDoesNotAnswer, SaveFileSwitch };
struct HungCase {
    const char* name;
    Hang hang;
    bool abort_at_deadline;  // TARVO_SHUTDOWN_DEADLINE=abort, as tests run; else as a player's
    const char* waits_for;   // what the deadline's message says the shutdown waits for
    const char* hung;        // the thread that hangs, as the deadline names it, and where it waits
    const char* hung_in;     // a function in that thread's stack
    bool report_stalls = false;  // the symbolizer never returns: the report's time limit ends it
};
void PrintTo(const HungCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint32_t kSaveSize = 32768;  // save type 3
std::vector<std::uint8_t> hung_save_pattern() {
    std::vector<std::uint8_t> v(kSaveSize);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 11 + 5);
    return v;
}

std::vector<std::uint8_t> earlier_save_pattern() {
    std::vector<std::uint8_t> v(kSaveSize);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return v;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void hung_game_entry(std::uint8_t*, tarvo::cpu_context*) {
    tarvo::request_exit();
    for (;;) ::pause();  // until the process ends
}

// The game's save, announced to the saving thread.
void write_game_save(std::uint8_t* rdram) {
    const std::vector<std::uint8_t> data = hung_save_pattern();
    tarvo::rdram_copy_in(rdram, 0x80400000u, data.data(), data.size());
    tarvo::save_write(rdram, 0x80400000u, 0, kSaveSize);
    std::fprintf(stderr, "save file: %s\n", tarvo::get_save_file_path().c_str());
}

void saving_game_entry(std::uint8_t* rdram, tarvo::cpu_context*) {
    write_game_save(rdram);
    tarvo::request_exit();
}

// The exit comes once the saving thread stands inside its write of the game's save.
void save_held_in_a_write_entry(std::uint8_t* rdram, tarvo::cpu_context*) {
    write_game_save(rdram);
    tarvo::testing::wait_until_held_in_write();
    tarvo::request_exit();
}

// The game's save cannot be written (a folder stands in the first file's place), so it is still
// owed when the game switches to the save file "slot". Inside the switch the folder goes (a write
// to the first file would now succeed), the exit is asked for, and the switch stays there until
// the process ends.
void switching_game_entry(std::uint8_t* rdram, tarvo::cpu_context*) {
    const std::filesystem::path first = tarvo::get_save_file_path();
    std::filesystem::create_directories(first);
    write_game_save(rdram);
    tarvo::testing::set_save_file_switch_hook([first] {
        std::filesystem::remove(first);
        tarvo::request_exit();
        for (;;) ::pause();
    });
    tarvo::change_save_file("", "slot");
}

[[noreturn]] void stall_for_good() {
    for (;;) ::pause();
}

constexpr std::chrono::milliseconds kStalledReportLimit{1000};

// `debuginfod_url` names a debug-information server for the symbolizer (a test's own, which
// never answers).
void child_HungAtExit(const HungCase& c, const std::string& debuginfod_url) {
    const auto folder = temp_config_folder();
    setenv("DEBUGINFOD_URLS", debuginfod_url.c_str(), 1);
    // As the program does: the deadline's report then holds each thread's stack, and its abort
    // is not reported again as a crash (whose report ThreadSanitizer would refuse in the signal).
    tarvo::platform::install_crash_handlers();
    if (c.report_stalls) {
        tarvo::platform::testing::set_report_time_limit(kStalledReportLimit);
        tarvo::platform::testing::set_symbolizer_hook(stall_for_good);
    }
    if (c.abort_at_deadline) setenv("TARVO_SHUTDOWN_DEADLINE", "abort", 1);
    tarvoed::register_code_tables();
    g_image.assign(tarvo::rom_minimum_size, 0);
    const std::uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(mark, mark + 4, g_image.begin());
    write_file(folder / "test.hung.z64", g_image);
    tarvo::GameEntry e;
    e.rom_hash = tarvo::rom_hash_of(g_image);
    e.internal_name = "TEST";
    e.display_name = "Hung Game";
    e.game_id = "test.hung";
    e.entrypoint_address = 0xFFFFFFFF80000400ull;
    switch (c.hang) {
        case Hang::GameEntry: e.entrypoint = hung_game_entry; break;
        case Hang::SavingThreadInAWrite: e.entrypoint = save_held_in_a_write_entry; break;
        case Hang::SaveFileSwitch: e.entrypoint = switching_game_entry; break;
        default: e.entrypoint = saving_game_entry; break;
    }
    e.save_type = c.hang == Hang::GameEntry ? 0 : 3;
    tarvo::register_game(e);
    std::filesystem::create_directories(folder / "saves");
    if (c.hang == Hang::SavingThreadInAWrite || c.hang == Hang::DiskThatDoesNotAnswer)
        write_file(folder / "saves" / "test.hung.bin", earlier_save_pattern());
    if (c.hang == Hang::SaveFileSwitch) write_file(folder / "saves" / "slot.bin", earlier_save_pattern());
    // The disk takes the temporary file and then never answers: the write stays there.
    if (c.hang == Hang::DiskThatDoesNotAnswer) {
        tarvo::testing::set_write_stage_hook([](tarvo::testing::WriteStage stage, const std::filesystem::path&, int) {
            if (stage != tarvo::testing::WriteStage::TemporaryCreated) return;
            for (;;) ::pause();
        });
    }
    // Held from its first cycle on: the game's write is announced to it and never taken.
    if (c.hang == Hang::SavingThread) tarvo::testing::hold_saving_thread(true);
    if (c.hang == Hang::SavingThreadInAWrite) tarvo::testing::hold_saving_thread_in_writes(true);
    tarvo::RuntimeConfig config = make_config();
    g_exit_after_turns = -1;
    config.gfx_callbacks.update_gfx = [](void*) {
        if (g_turns++ == 0) tarvo::start_game("test.hung");
    };
    tarvo::start(config);
    std::fprintf(stderr, "start returned with a thread that never ends\n");
    std::fflush(nullptr);
    std::_Exit(2);
}

// Runs `body` in a copy of this process whose standard output and error come back through a
// pipe, and waits for it as long as each stage may take: until `mark` is printed (the shutdown
// deadline fired; the child's start-up on a loaded machine is given two minutes), then until it
// ends (seconds: the deadline's own write is bounded by two). A child that does not end by then
// is killed, and the failure names what did not end.
struct BoundedRun {
    bool marked = false;
    bool ended = false;
    int status = 0;
    std::string output;
};
template <typename Body>
BoundedRun run_until_the_end_after(const char* mark, Body body) {
    BoundedRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    const pid_t pid = tarvo::testing::fork_tied();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        body();
        std::_Exit(4);
    }
    ::close(out[1]);
    tarvo::testing::TiedChild child(pid);
    // Reads what the child prints until `done` holds, it closes its end, or `limit` passes.
    const auto read_until = [&](std::chrono::steady_clock::duration limit, auto&& done) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return true;  // every writer is gone: the child ended
            run.output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    };
    run.marked = read_until(std::chrono::minutes(2), [&] { return run.output.find(mark) != std::string::npos; }) &&
                 run.output.find(mark) != std::string::npos;
    if (run.marked && read_until(std::chrono::seconds(15), [] { return false; }))
        run.ended = child.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(15));
    if (run.ended) run.status = child.status();
    ::close(out[0]);
    return run;  // a child still running is killed here
}

// The deadline's lines about the thread whose header holds `header`: the header and its stack.
std::string report_of_thread(const std::string& err, const std::string& header) {
    const std::size_t at = err.find(header);
    if (at == std::string::npos) return {};
    const std::size_t next = err.find("\n  Thread ", at);
    return err.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

class HungAtExit : public RuntimeStart, public ::testing::WithParamInterface<HungCase> {};

// The deadline ends the child within seconds (the test bounds its wait: a watcher that hung
// too fails it, not CTest's timeout), says so, and writes the save data the saving thread never
// took, whole, to the file it belongs to. As tests run it, the end is an abort; a player's
// program ends with a failure status (the shutdown failed), never 0.
TEST_P(HungAtExit, TheDeadlineEndsTheProgramAndSaysSo) {
    const HungCase& c = GetParam();
    tarvo::testing::SilentServer debuginfod;
    const BoundedRun run =
        run_until_the_end_after(kDeadlineMessage.c_str(), [&] { child_HungAtExit(c, debuginfod.url()); });
    const std::string& err = run.output;
    ASSERT_TRUE(run.marked) << "the shutdown deadline did not fire within two minutes:\n" << err;
    ASSERT_TRUE(run.ended) << "the program did not end within seconds of its shutdown deadline (the deadline's "
                              "watcher does not end it):\n"
                           << err;
    EXPECT_THAT(err, ::testing::HasSubstr(std::string("(a thread does not end: it waits for ") + c.waits_for + ")"));
    // Its stacks are symbolised from the disk: the debug-information server is never asked.
    EXPECT_EQ(debuginfod.connections(), 0) << "the report asked a debug-information server:\n" << err;
    if (c.report_stalls) {
        EXPECT_THAT(err, ::testing::HasSubstr("\nThe report did not finish within " +
                                              std::to_string(kStalledReportLimit.count()) +
                                              " ms; the program ends now.\n"));
    } else {
        EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr("The report did not finish")))
            << "the report was ended by its time limit:\n" << err;
        // The report names the thread that does not end and where it waits, so a hang reads as one.
        EXPECT_THAT(err, ::testing::ContainsRegex(std::string("\n  Thread [0-9]+ ") + c.hung)) << err;
        EXPECT_THAT(report_of_thread(err, c.hung), ::testing::HasSubstr(c.hung_in)) << err;
    }
    if (c.abort_at_deadline) {
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT) << "status " << run.status << "\n" << err;
    } else {
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0) << "status " << run.status << "\n" << err;
    }
    if (c.hang == Hang::GameEntry) return;
    const std::filesystem::path file = line_after(err, "save file: ");
    ASSERT_FALSE(file.empty()) << err;
    const std::vector<std::uint8_t> saved = file_bytes(file);
    switch (c.hang) {
        case Hang::SavingThread:
            EXPECT_EQ(saved, hung_save_pattern()) << "the save file is missing or not whole: " << saved.size() << " bytes";
            EXPECT_TRUE(tarvo::temporary_files_of(file).empty());
            break;
        case Hang::SaveFileSwitch: {
            EXPECT_EQ(saved, hung_save_pattern())
                << "the data owed is not in the file it belongs to, whole: " << saved.size() << " bytes";
            const std::vector<std::uint8_t> next = file_bytes(file.parent_path() / "slot.bin");
            EXPECT_EQ(next, earlier_save_pattern())
                << "the file switched to does not keep its own save: " << next.size() << " bytes";
            break;
        }
        default:
            // The final write waited for the one under way, which never finished.
            EXPECT_EQ(saved, earlier_save_pattern()) << "the earlier save is not kept whole: " << saved.size() << " bytes";
            EXPECT_THAT(err, ::testing::HasSubstr("[WARN] Save data not written at the end: the write does not finish"));
            break;
    }
}

// The host keeps 15 bytes of a thread's name. The hung threads wait in pause() (the test's
// hangs) or on a condition (the saving thread held).
constexpr const char* kGameStart = "the Game Start Thread";
constexpr const char* kSaving = "the Saving Thread";
constexpr const char* kGameStartInPause = "\"Game Start Thre\": in the system call pause";
constexpr const char* kSavingHeld = "\"Saving Thread\": in the system call futex";
INSTANTIATE_TEST_SUITE_P(
    Cases, HungAtExit,
    ::testing::Values(
        HungCase{"GameEntryAborts", Hang::GameEntry, true, kGameStart, kGameStartInPause, "hung_game_entry"},
        HungCase{"SavingThreadAborts", Hang::SavingThread, true, kSaving, kSavingHeld, "saving_thread_func"},
        HungCase{"SavingThreadForAPlayer", Hang::SavingThread, false, kSaving, kSavingHeld, "saving_thread_func"},
        HungCase{"SavingThreadInAWrite", Hang::SavingThreadInAWrite, true, kSaving, kSavingHeld,
                 "write_file_with_backup"},
        HungCase{"DiskThatDoesNotAnswer", Hang::DiskThatDoesNotAnswer, true, kSaving,
                 "\"Saving Thread\": in the system call pause", "create_temporary"},
        HungCase{"SaveFileSwitch", Hang::SaveFileSwitch, true, kGameStart, kGameStartInPause, "change_save_file"},
        // The report of the threads never finishes (its symbolizer stalls): its time limit ends
        // the program, with the deadline's own status.
        HungCase{"ReportStallsAborts", Hang::GameEntry, true, kGameStart, kGameStartInPause, "hung_game_entry", true},
        HungCase{"ReportStallsForAPlayer", Hang::SavingThread, false, kSaving, kSavingHeld, "saving_thread_func",
                 true}),
    [](const ::testing::TestParamInfo<HungCase>& i) { return std::string(i.param.name); });

// ---- Mods load when a game starts ----

struct ModBootSeen {
    std::ptrdiff_t heap_offset = -1;
    std::int64_t mod_v0 = 0;
    bool entered = false;
};
ModBootSeen g_mod_seen;

void mod_test_entry(std::uint8_t* rdram, tarvo::cpu_context* ctx) {
    g_mod_seen.entered = true;
    if (tarvo::HeapInstance* h = tarvo::tarvo_heap(rdram)) g_mod_seen.heap_offset = reinterpret_cast<std::uint8_t*>(h) - rdram;
    tarvo::cpu_context mod_ctx = *ctx;
    tarvo::find_function_at_vram(0x81000000u)(rdram, &mod_ctx);
    g_mod_seen.mod_v0 = mod_ctx.r[2];
    tarvo::request_exit();
}

void child_LoadsTheEnabledModsBeforeTheEntry() {
        const auto folder = temp_config_folder();
        tarvoed::register_code_tables();
        g_image.assign(tarvo::rom_minimum_size, 0);
        const std::uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
        std::copy(mark, mark + 4, g_image.begin());
        std::ofstream(folder / "test.mods.z64", std::ios::binary)
            .write(reinterpret_cast<const char*>(g_image.data()), static_cast<std::streamsize>(g_image.size()));
        // One enabled code mod: a section of 0x10 bytes whose function returns 0x77.
        tarvo::testing::SymbolFileBuilder syms;
        syms.sections.push_back({0, 0, 0x80000000, 0x10, 0, {{0, 0x10}}, {}});
        tarvo::testing::CodeImage code(0x10);
        code.put(0, {mips::jr(mips::ra), mips::ori(mips::v0, mips::zero, 0x77), mips::nop, mips::nop});
        std::filesystem::create_directories(folder / "mods");
        tarvo::testing::write_zip(
            folder / "mods" / "boot_mod.ntm",
            {{"mod.json", tarvo::testing::to_bytes(R"({"game_id":"boot","id":"boot_mod","display_name":"Boot Mod",)"
                                                   R"("version":"1.0.0","authors":["me"],"minimum_tarvo_version":"0.0.1"})")},
             {"mod_syms.bin", syms.bytes()},
             {"mod_binary.bin", code.bytes}});
        tarvo::GameEntry e;
        e.rom_hash = tarvo::rom_hash_of(g_image);
        e.internal_name = "TEST";
        e.display_name = "Test Game";
        e.game_id = "test.mods";
        e.mod_game_id = "boot";
        e.entrypoint_address = 0xFFFFFFFF80000400ull;
        e.entrypoint = mod_test_entry;
        tarvo::register_game(e);
        tarvo::mods::install_mod_loader();
        tarvo::RuntimeConfig c = make_config();
        g_exit_after_turns = -1;
        c.gfx_callbacks.update_gfx = [](void*) {
            if (g_turns++ == 0) tarvo::start_game("test.mods");
        };
        ::testing::internal::CaptureStdout();
        tarvo::start(c);
        const std::string out = ::testing::internal::GetCapturedStdout();
        bool ok = true;
        CHILD_CHECK(g_mod_seen.entered);
        CHILD_CHECK(out.find("Loading mod boot_mod\n") != std::string::npos);
        // The mod used 0x10 bytes and the gap of 1024 after them; the heap follows.
        CHILD_CHECK(g_mod_seen.heap_offset == 0x1000410);
        CHILD_CHECK(out.find("Initializing tarvo heap at offset 0x01000410 with size 0x1EFFFBF0\n") != std::string::npos);
        CHILD_CHECK(g_mod_seen.mod_v0 == 0x77);
        CHILD_CHECK(tarvo::overlays::get_base_export("tarvohook_get_return_s32") != nullptr);
        CHILD_CHECK(tarvo::overlays::get_base_export_ex("tarvo_get_config_u32") != nullptr);
        if (!ok) std::fprintf(stderr, "%s", out.c_str());
        finish(ok);
}

TEST_F(RuntimeStart, LoadsTheEnabledModsBeforeTheEntry) {
    EXPECT_CLEAN_EXIT(child_LoadsTheEnabledModsBeforeTheEntry());
}

void child_AMissingImageIsReportedAndNothingBoots() {
        temp_config_folder();
        tarvoed::register_code_tables();
        tarvo::GameEntry e;
        e.rom_hash = 1;
        e.display_name = "Test Game";
        e.game_id = "test.none";
        e.entrypoint_address = 0xFFFFFFFF80000400ull;
        e.entrypoint = test_entry;
        tarvo::register_game(e);
        tarvo::RuntimeConfig c = make_config();
        g_exit_after_turns = -1;
        // The exit waits for the report: an exit that came first (the Game Start Thread still
        // starting the layer) would leave no game to boot and nothing to report. A report that
        // never comes is left to CTest's timeout.
        static std::atomic<bool> reported{false};
        c.gfx_callbacks.update_gfx = [](void*) {
            if (g_turns++ == 0) tarvo::start_game("test.none");
            if (reported.load()) tarvo::request_exit();
        };
        c.error_handling_callbacks.message_box = [](std::string_view text) {
            trace(std::string(text));
            reported.store(true);
        };
        tarvo::start(c);
        bool ok = true;
        print_trace();
        CHILD_CHECK(!g_seen.entered);
        CHILD_CHECK(position(trace_copy(), "Error opening stored ROM! Please restart this program.") != SIZE_MAX);
        finish(ok);
}

TEST_F(RuntimeStart, AMissingImageIsReportedAndNothingBoots) {
    EXPECT_CLEAN_EXIT(child_AMissingImageIsReportedAndNothingBoots());
}

void child_exit_request_keeps_a_requested_game() {
    bool ok = true;
    tarvo::start_game("some.game");  // no handler yet: only the current game is set
    tarvo::game_status.store(tarvo::game_status_start);
    tarvo::request_exit();
    CHILD_CHECK(tarvo::exit_requested());
    CHILD_CHECK(tarvo::game_status.load() == tarvo::game_status_start);
    CHILD_CHECK(!tarvo::current_game_id_if_any().has_value());
    tarvo::game_status.store(tarvo::game_status_none);
    tarvo::request_exit();
    CHILD_CHECK(tarvo::game_status.load() == tarvo::game_status_exit);
    finish(ok);
}

TEST_F(RuntimeStart, ExitRequestKeepsARequestedGame) {
    EXPECT_CLEAN_EXIT(child_exit_request_keeps_a_requested_game());
}

// ---- The argument list: "--game" and "--game-mode" ----

// What the game saw when it was entered.
bool g_modes_entered = false;
std::string g_mode_at_entry;

void modes_entry(std::uint8_t*, tarvo::cpu_context*) {
    g_modes_entered = true;
    g_mode_at_entry = tarvo::current_game_mode();
    tarvo::request_exit();
}

struct GameModeCase {
    const char* name;
    std::vector<std::string> arguments;  // after the program name
    std::string expected_stderr;
    std::string expected_mode;  // what the game starts with
};
void PrintTo(const GameModeCase& c, std::ostream* os) { *os << c.name; }

// The game modes of "modes" as the list prints them, in the mods' order.
const std::string kModeList = "\"mode_dep\" (Mode Dep)\n"
                              "\"mode_off\" (Mode Off) (Disabled)\n"
                              "\"mode_on\" (Mode On)\n"
                              "\"mode_plus\" (Mode Plus)\n";

void child_GameModeArguments(const GameModeCase& c) {
    const auto folder = temp_config_folder();
    tarvoed::register_code_tables();
    g_image.assign(tarvo::rom_minimum_size, 0);
    const std::uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(mark, mark + 4, g_image.begin());
    std::ofstream(folder / "test.modes.z64", std::ios::binary)
        .write(reinterpret_cast<const char*>(g_image.data()), static_cast<std::streamsize>(g_image.size()));
    // Game modes of the game: enabled; enabled only as the dependency of an enabled mode;
    // disabled; one that builds on another; a plain mod; and another game's mode.
    const auto add_mod = [&](const std::string& id, const std::string& name, const std::string& game,
                             const std::string& extra) {
        std::filesystem::create_directories(folder / "mods" / id);
        std::ofstream(folder / "mods" / id / "mod.json")
            << R"({"game_id":")" << game << R"(","id":")" << id << R"(","display_name":")" << name
            << R"(","version":"1.0.0","authors":["me"],"minimum_tarvo_version":"0.0.1")" << extra << "}";
    };
    add_mod("mode_on", "Mode On", "modes", R"(,"custom_gamemode":true)");
    add_mod("mode_dep", "Mode Dep", "modes", R"(,"custom_gamemode":true,"enabled_by_default":false)");
    add_mod("mode_plus", "Mode Plus", "modes", R"(,"custom_gamemode":true,"dependencies":["mode_dep:1.0.0"])");
    add_mod("mode_off", "Mode Off", "modes", R"(,"custom_gamemode":true,"enabled_by_default":false)");
    add_mod("plain", "Plain", "modes", "");
    add_mod("other_mode", "Other Mode", "other", R"(,"custom_gamemode":true)");
    tarvo::GameEntry e;
    e.rom_hash = tarvo::rom_hash_of(g_image);
    e.internal_name = "TEST";
    e.display_name = "Mode Game";
    e.game_id = "test.modes";
    e.mod_game_id = "modes";
    e.entrypoint_address = 0xFFFFFFFF80000400ull;
    e.entrypoint = modes_entry;
    tarvo::register_game(e);
    tarvo::mods::register_mod_game("other");
    tarvo::mods::install_mod_loader();

    std::vector<std::string> texts{"program"};
    texts.insert(texts.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    tarvo::RuntimeConfig config = make_config();
    config.argc = static_cast<int>(argv.size());
    config.argv = argv.data();
    // The game ends the run once it is entered (every case enters it); a run that never gets
    // there is left to CTest's timeout, since any count of main-loop turns is a time the Game
    // Start Thread may need on a busy machine.
    config.gfx_callbacks.update_gfx = nullptr;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    tarvo::start(config);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    bool ok = true;
    CHILD_CHECK(err == c.expected_stderr);
    CHILD_CHECK(g_modes_entered);
    CHILD_CHECK(g_mode_at_entry == c.expected_mode);
    CHILD_CHECK(tarvo::mods::get_latest_gamemode() == c.expected_mode);
    // The mod system loads the chosen mode and no other; the plain mod loads in every mode.
    for (const char* id : {"mode_on", "mode_dep", "mode_plus", "mode_off", "other_mode"}) {
        const bool loaded = out.find("Loading mod " + std::string(id) + "\n") != std::string::npos;
        CHILD_CHECK(loaded == (c.expected_mode == id));
    }
    CHILD_CHECK(out.find("Loading mod plain\n") != std::string::npos);
    if (!ok) std::fprintf(stderr, "stderr:\n%s\nstdout:\n%s", err.c_str(), out.c_str());
    finish(ok);
}

class GameModeArguments : public RuntimeStart, public ::testing::WithParamInterface<GameModeCase> {};

TEST_P(GameModeArguments, StartTheGameWithTheModeTheyName) {
    EXPECT_CLEAN_EXIT(child_GameModeArguments(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameModeArguments,
    ::testing::Values(
        GameModeCase{"Enabled", {"--game", "modes", "--game-mode", "mode_on"}, "", "mode_on"},
        GameModeCase{"ModeBeforeGame", {"--game-mode", "mode_on", "--game", "modes"}, "", "mode_on"},
        GameModeCase{"EnabledAsADependency", {"--game", "modes", "--game-mode", "mode_dep"}, "", "mode_dep"},
        GameModeCase{"Disabled",
                     {"--game", "modes", "--game-mode", "mode_off"},
                     "Game mode \"mode_off\" is disabled. Please enable it on the mods menu first.\n",
                     ""},
        GameModeCase{"Absent",
                     {"--game", "modes", "--game-mode", "nothing"},
                     "Game mode \"nothing\" is not available. Possible options are:\n" + kModeList,
                     ""},
        GameModeCase{"AModThatIsNoGameMode",
                     {"--game", "modes", "--game-mode", "plain"},
                     "Game mode \"plain\" is not available. Possible options are:\n" + kModeList,
                     ""},
        GameModeCase{"AnotherGamesMode",
                     {"--game", "modes", "--game-mode", "other_mode"},
                     "Game mode \"other_mode\" is not available. Possible options are:\n" + kModeList,
                     ""},
        GameModeCase{"ModeWithoutAValue",
                     {"--game", "modes", "--game-mode"},
                     "No argument was specified for the game mode. Possible options are:\n" + kModeList,
                     ""},
        GameModeCase{"NoMode", {"--game", "modes"}, "", ""}),
    [](const ::testing::TestParamInfo<GameModeCase>& i) { return std::string(i.param.name); });

TEST(ModErrors, MessageListsEveryFailure) {
    const std::vector<tarvo::ModLoadFailure> failures = {
        {"mod_a", "Mod A", "Missing dependency", "needs mod_c"},
        {"mod_b", "", "Wrong game", ""},
    };
    EXPECT_EQ(tarvo::mod_load_error_message(failures),
              "Error loading mods:\n\nMod A: Missing dependency (needs mod_c)\nmod_b: Wrong game\n");
}

}  // namespace
