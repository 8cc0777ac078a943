#pragma once
// A test X server of its own whose screen is kept in a file (Xvfb -fbdir, an XWD image), and
// the reading of that image: what the game-frame screen tests compare with their references.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include "display_list_builder.hpp"
#include "ostrel/events.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/renderer_context.hpp"
#include "qx64/app/present_queue.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/gbi.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/rsp_registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvo/testing/tied_child.hpp"
#include "vulkan_test_support.hpp"

namespace gameframetest {

// An XWD image as Xvfb writes its screen: the header's 32-bit fields are big-endian; pixels
// follow the header (whose size includes the window name) and the colour map.
struct XwdImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0x00RRGGBB per pixel
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return rgb[std::size_t(y) * width + x]; }
};

inline std::optional<XwdImage> readXwd(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 100) {
        error = "the screen file is too short";
        return std::nullopt;
    }
    const auto field = [&](std::size_t i) {
        const std::uint8_t* p = bytes.data() + 4 * i;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    const std::uint32_t headerSize = field(0), version = field(1), format = field(2);
    const std::uint32_t width = field(4), height = field(5), byteOrder = field(7), bitsPerPixel = field(11);
    const std::uint32_t bytesPerLine = field(12), redMask = field(14), greenMask = field(15), blueMask = field(16);
    const std::uint32_t colors = field(19);
    if (version != 7 || format != 2 || bitsPerPixel != 32) {
        error = "not a 32-bit ZPixmap XWD image";
        return std::nullopt;
    }
    const std::uint64_t start = std::uint64_t(headerSize) + std::uint64_t(colors) * 12;
    if (width == 0 || height == 0 || bytesPerLine < width * 4 || start + std::uint64_t(bytesPerLine) * height > bytes.size()) {
        error = "the XWD image's sizes do not fit the file";
        return std::nullopt;
    }
    const auto shiftOf = [](std::uint32_t mask) {
        int s = 0;
        while (mask != 0 && (mask & 1u) == 0) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    XwdImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = bytes.data() + start + std::uint64_t(y) * bytesPerLine + x * 4;
            const std::uint32_t v = byteOrder == 0
                                        ? (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]
                                        : (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
            const std::uint32_t r = (v & redMask) >> shiftOf(redMask), g = (v & greenMask) >> shiftOf(greenMask),
                                b = (v & blueMask) >> shiftOf(blueMask);
            image.rgb[std::size_t(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

// An X server of this test's own, whose screen is kept in a file. It is tied to the test
// (tarvo/testing/tied_child.hpp): it ends with the test however the test ends, and its output
// goes to a file of its own, never to the test's. While it runs DISPLAY names it; once it is
// stopped (or gone with the test) DISPLAY is again what it was before.
class ScreenServer {
public:
    ScreenServer() = default;
    ScreenServer(const ScreenServer&) = delete;
    ScreenServer& operator=(const ScreenServer&) = delete;
    ~ScreenServer() { restoreDisplay(); }

    // The screen's size in pixels (24-bit colour).
    bool start(std::string& error, int width = 640, int height = 480) {
        try {
            dir_.emplace("qx64-screen");
        } catch (const std::runtime_error& e) {
            error = e.what();
            return false;
        }
        // The server takes a free display itself and reports its number on a pipe once it
        // accepts connections (-displayfd): no number is guessed, nothing is polled.
        int report[2] = {-1, -1};
        if (pipe2(report, O_CLOEXEC) != 0) {
            error = "no pipe for Xvfb's display";
            return false;
        }
        tarvo::testing::TiedProgram program;
        program.argv = {"Xvfb", "-displayfd", "3", "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-fbdir", dir_->string(),
                        "-nolisten", "tcp"};
        program.output = *dir_ / "xvfb.log";
        program.pass_fds = {report[1]};
        server_ = tarvo::testing::spawn_tied(program, error);
        close(report[1]);
        std::string display;
        if (server_.running()) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            char c = 0;
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd p{report[0], POLLIN, 0};
                if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
                if (read(report[0], &c, 1) != 1 || c == '\n') break;
                display += c;
            }
        }
        close(report[0]);
        if (!server_.running()) return false;
        if (is_number(display) && std::filesystem::exists(screenFile())) {
            if (!displaySet_) {
                const char* before = std::getenv("DISPLAY");
                displayBefore_ = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
                displaySet_ = true;
            }
            setenv("DISPLAY", (":" + display).c_str(), 1);
            return true;
        }
        error = display.empty() ? "Xvfb did not report a display" : "Xvfb has no screen file on :" + display;
        std::ifstream log(*dir_ / "xvfb.log");
        error += ": " + std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        server_.stop();
        return false;
    }
    void stop() {
        server_.stop(SIGTERM);
        dir_.reset();
        restoreDisplay();
    }
    // The screen's file; empty while no server was started.
    std::string screenFile() const { return dir_ ? (*dir_ / "Xvfb_screen0").string() : std::string(); }

private:
    static bool is_number(const std::string& display) {
        return !display.empty() && display.find_first_not_of("0123456789") == std::string::npos;
    }
    // DISPLAY as it was before start() named this server.
    void restoreDisplay() {
        if (!displaySet_) return;
        if (displayBefore_) setenv("DISPLAY", displayBefore_->c_str(), 1);
        else unsetenv("DISPLAY");
        displaySet_ = false;
        displayBefore_.reset();
    }
    // The server's folder (its screen file and log), made by start(); declared first so that the
    // server ends before its folder goes.
    std::optional<tarvo::testing::TempFolder> dir_;
    tarvo::testing::TiedChild server_;
    bool displaySet_ = false;
    std::optional<std::string> displayBefore_;
};

// The game's frame in console RAM: a stand-in microcode the renderer knows as the game's own,
// the graphics task that names it and a display list, and the NTSC video mode.
constexpr std::uint32_t UcodeText = 0x7000, UcodeData = 0x8000, UcodeSize = 0x100;

inline void writeStandInMicrocode(qx64test::ConsoleMemoryBuilder& memory) {
    for (std::uint32_t a = UcodeText; a < UcodeData + UcodeSize; ++a) memory.u8(a, std::uint8_t(a * 131u + 7u));
}

// The frame's scene: the stand-in microcode, a matrix and viewport in screen units and the
// triangle's three vertices.
inline void writeTriangleScene(qx64test::ConsoleMemoryBuilder& memory, std::uint32_t mtx, std::uint32_t vp,
                               std::uint32_t verts, const qx64test::ScreenPoint* triangle) {
    writeStandInMicrocode(memory);
    qx64test::screenUnitsScene(memory, mtx, vp);
    memory.vertices(verts, qx64test::screenVertices(triangle, 3));
}

// The 64-byte graphics task at `task`: type 1, microcode text and data, the display list.
inline void writeGfxTask(qx64test::ConsoleMemoryBuilder& memory, std::uint32_t task, std::uint32_t list,
                         std::size_t commands) {
    std::uint32_t words[16] = {};
    words[0] = 1;
    words[4] = tarvo::rdram_base_vram | UcodeText;
    words[5] = UcodeSize;
    words[6] = tarvo::rdram_base_vram | UcodeData;
    words[7] = UcodeSize;
    words[12] = tarvo::rdram_base_vram | list;
    words[13] = std::uint32_t(commands * 8);
    for (std::uint32_t i = 0; i < 16; ++i) memory.u32(task + 4 * i, words[i]);
}

// NTSC 320 x 240, 16-bit pixels, no gamma or filters; the standard picture ranges.
inline void writeNtscMode(qx64test::ConsoleMemoryBuilder& memory, std::uint32_t at) {
    const std::uint32_t mode[20] = {0x01000000, 0x2,        320,        0x03E52239, 0x20D, 0xC15, 0x0C150C15,
                                    0x006C02EC, 0x200,      0,          640,        0x400, 0x002501FF, 0x000E0204,
                                    2,          640,        0x400,      0x002501FF, 0x000E0204, 2};
    for (std::uint32_t i = 0; i < 20; ++i) memory.u32(at + 4 * i, mode[i]);
}

// The game's microcode is recognised by the hashes of its first bytes; the stand-in's bytes
// join the database (once) as the game's own microcode family.
inline void registerMicrocode(const std::vector<std::uint8_t>& image) {
    QX64::GBIDatabase& db = QX64::GBIDatabase::builtIn();
    const std::uint64_t text = XXH3_64bits(image.data() + UcodeText, UcodeSize);
    for (const auto& known : db.textHashes)
        if (known.hash == text) return;
    const QX64::GBIDescription* f3d = QX64::GBIDatabase::findDescription("2.0D, 04-01-96 (F3D SDK 2.0E)");
    ASSERT_NE(f3d, nullptr);
    db.textHashes.push_back({UcodeSize, text, {f3d}});
    db.dataHashes.push_back({UcodeSize, XXH3_64bits(image.data() + UcodeData, UcodeSize), {f3d}});
    db.sorted = false;
    db.sortOnce();
}

// The OS layer as a run starts it: no events or messages left from an earlier run, the exit flag
// down and its semaphore drained.
inline void resetOsLayer() {
    ostrel::testing::reset_events();
    ostrel::testing::reset_messages();
    tarvo::exit_flag.store(0);
    while (tarvo::exit_semaphore.tryWait()) {
    }
}

// What a game loop run at each retrace shares with the test and the renderer's callback: the
// context the OS layer had made, the presentation mode it is made with, whether the game sends
// frames and how many it sent, console RAM and the window.
namespace gameloop {
inline std::atomic<tarvoui::renderer::QX64Context*> g_context{nullptr};
inline std::atomic<std::int32_t> g_presentation{1};
inline std::atomic<bool> g_gameRunning{false};
inline std::atomic<std::uint64_t> g_framesSent{0};
inline std::uint8_t* g_rdram = nullptr;
inline SDL_Window* g_window = nullptr;

// What the Gfx Thread has served of what the VI Thread queued: every retrace of a started game
// queues one screen update (before it calls the retrace handler), every frame one graphics task.
inline std::atomic<std::uint64_t> g_retraces{0};  // retrace handler calls since the loop was prepared
inline std::mutex g_servedMutex;
inline std::condition_variable g_servedChanged;
inline std::uint64_t g_screenUpdatesServed = 0, g_tasksServed = 0;  // under g_servedMutex
inline bool g_holding = false;  // the VI Thread is in a hold for the renderer; under g_servedMutex

// The renderer's context as the OS layer calls it, counting the screen updates and graphics
// tasks it has served (each once the renderer is done with it).
class ServedCountingContext final : public ostrel::renderer::RendererContext {
public:
    explicit ServedCountingContext(std::unique_ptr<ostrel::renderer::RendererContext> inner) : inner_(std::move(inner)) {}
    // The test's pointer to the renderer goes before the renderer does (a test's tear-down reads it).
    ~ServedCountingContext() override { g_context.store(nullptr); }
    bool valid() override { return inner_->valid(); }
    ostrel::renderer::SetupResult get_setup_result() override { return inner_->get_setup_result(); }
    ostrel::renderer::GraphicsApi get_chosen_api() override { return inner_->get_chosen_api(); }
    bool update_config(const ostrel::renderer::GraphicsConfig& applied,
                       const ostrel::renderer::GraphicsConfig& newConfig) override {
        return inner_->update_config(applied, newConfig);
    }
    void enable_instant_present() override { inner_->enable_instant_present(); }
    void send_dl(const std::uint32_t* task) override {
        inner_->send_dl(task);
        served(g_tasksServed);
    }
    void run_dummy_workload(std::uint32_t framebuffer) override { inner_->run_dummy_workload(framebuffer); }
    void update_screen() override {
        inner_->update_screen();
        served(g_screenUpdatesServed);
    }
    void shutdown() override { inner_->shutdown(); }
    std::int32_t get_display_framerate() override { return inner_->get_display_framerate(); }
    float get_resolution_scale() override { return inner_->get_resolution_scale(); }
    void prepare_for_game() override { inner_->prepare_for_game(); }

private:
    static void served(std::uint64_t& count) {
        {
            std::lock_guard lock(g_servedMutex);
            ++count;
        }
        g_servedChanged.notify_all();
    }
    std::unique_ptr<ostrel::renderer::RendererContext> inner_;
};

// The renderer's callback: the context, made with the start-up flag set, kept for the test.
inline std::unique_ptr<ostrel::renderer::RendererContext> makeContext(std::uint8_t* rdram, ostrel::WindowHandle window,
                                                                      bool developerMode) {
    tarvoui::renderer::setContextStartupFlag(true);
    std::unique_ptr<ostrel::renderer::RendererContext> context =
        tarvoui::renderer::createQX64Context(rdram, window, g_presentation.load(), developerMode);
    g_context.store(dynamic_cast<tarvoui::renderer::QX64Context*>(context.get()));
    return std::make_unique<ServedCountingContext>(std::move(context));
}

// The game frames the renderer has processed (0 before its application is there).
inline std::uint64_t processedWorkloads() {
    tarvoui::renderer::QX64Context* context = g_context.load();
    QX64::Application* app = context != nullptr ? context->application() : nullptr;
    return app != nullptr && app->workloadQueue ? app->workloadQueue->currentProcessedWorkloadId() : 0;
}

// A double-buffered game's frame loop, as its retrace handler runs it: every `retracesPerFrame`
// retraces the next frame's graphics task goes to the RSP and its buffer to the VI. At the exact
// pace the VI changes at even intervals, so the VI history knows the game's rate and frames are
// interpolated above it. A game that waits while the renderer is more than `maxBehind` frames
// behind (as a game waits for the display processor) sends no frame at that retrace: the pace
// breaks, and the rate is unknown until it has been even for three frames again.
//
// With `holdsRetraces` (and the exact pace) the console's time stands still while the renderer
// catches up: before each frame, the retrace handler holds the VI Thread until the Gfx Thread
// has served every screen update and task queued so far and the present thread has taken every
// present queued. The VI history counts retraces, so it still sees the exact pace however slow
// the machine is; and no present of a game frame is dropped as stale because the next frame's
// present came before the present thread got to it (a loaded renderer drops those, and the
// picture it dropped is then not known as the shown one when the game next draws it: that frame
// is rightly not interpolated, and how many go so depends on the machine's load).
struct PacedGame {
    std::uint32_t retracesPerFrame = 2;
    std::uint32_t tasks[2] = {}, images[2] = {};
    std::atomic<bool> exactPace{true};
    std::atomic<bool> holdsRetraces{false};  // with exactPace
    std::uint64_t maxBehind = 0;  // with exactPace false
    std::uint64_t retraces = 0;   // the retrace handler's own count while the game runs
};

// Sets `game` to play a double-buffered game: a frame every `retracesPerFrame` retraces, buffer
// b's drawn by the task at `tasks[b]` into `images[b]`; at the exact pace with its retraces held
// for the renderer when `exactPace`, else at most `maxBehind` frames ahead of it.
inline void playDoubleBuffered(PacedGame& game, std::uint32_t retracesPerFrame, const std::uint32_t (&tasks)[2],
                               const std::uint32_t (&images)[2], bool exactPace, std::uint64_t maxBehind) {
    game.retracesPerFrame = retracesPerFrame;
    for (int b = 0; b < 2; ++b) {
        game.tasks[b] = tasks[b];
        game.images[b] = images[b];
    }
    game.exactPace.store(exactPace);
    game.holdsRetraces.store(exactPace);
    game.maxBehind = maxBehind;
}

// How long a retrace is held for the renderer before the hold counts as a hang.
constexpr auto RetraceHoldLimit = std::chrono::seconds(30);

// The hold before frame `frame` is sent: false (and a failure naming what did not end) when the
// renderer did not catch up within the limit, or once the game stops or the queues stop.
inline bool waitForRenderer(std::uint64_t frame) {
    const auto deadline = std::chrono::steady_clock::now() + RetraceHoldLimit;
    {
        std::unique_lock lock(g_servedMutex);
        const bool served = g_servedChanged.wait_until(lock, deadline, [&] {
            return !g_gameRunning.load() || (g_screenUpdatesServed >= g_retraces.load() && g_tasksServed >= frame);
        });
        if (!served) {
            ADD_FAILURE() << "the Gfx Thread did not serve what came before game frame " << frame << " within "
                          << RetraceHoldLimit.count() << " s: " << g_screenUpdatesServed << " of " << g_retraces.load()
                          << " screen updates, " << g_tasksServed << " of " << frame << " graphics tasks";
            return false;
        }
    }
    tarvoui::renderer::QX64Context* context = g_context.load();
    QX64::Application* app = context != nullptr ? context->application() : nullptr;
    if (!g_gameRunning.load() || app == nullptr || !app->presentQueue) return false;
    // The Gfx Thread is between actions (the VI Thread, held here, queues none): the last slot
    // it queued keeps its id.
    QX64::PresentQueue& queue = *app->presentQueue;
    const std::uint64_t last = queue.presents[std::uint32_t(queue.currentWriteCursor() + 3) & 3u].presentId;
    std::unique_lock lock(queue.presentIdMutex);
    if (!queue.presentIdChanged.wait_until(lock, deadline, [&] {
            return queue.presentedId >= last || !queue.isRunning() || !g_gameRunning.load();
        })) {
        ADD_FAILURE() << "the present thread did not take present " << last << " (before game frame " << frame
                      << ") within " << RetraceHoldLimit.count() << " s: it presented " << queue.presentedId;
        return false;
    }
    return queue.isRunning() && g_gameRunning.load();
}
inline bool holdForRenderer(std::uint64_t frame) {
    {
        // A game stopped meanwhile is not held for: its renderer may be shut down next.
        std::lock_guard lock(g_servedMutex);
        if (!g_gameRunning.load()) return false;
        g_holding = true;
    }
    const bool caughtUp = waitForRenderer(frame);
    {
        std::lock_guard lock(g_servedMutex);
        g_holding = false;
    }
    g_servedChanged.notify_all();
    return caughtUp;
}

// The game stops sending frames, and a hold of the VI Thread for the renderer ends, before the
// renderer it reads is shut down. False (with a failure) when the hold did not end.
inline bool stopGame() {
    g_gameRunning.store(false);
    { std::lock_guard lock(g_servedMutex); }
    g_servedChanged.notify_all();
    tarvoui::renderer::QX64Context* context = g_context.load();
    QX64::Application* app = context != nullptr ? context->application() : nullptr;
    if (app != nullptr && app->presentQueue) {
        { std::lock_guard lock(app->presentQueue->presentIdMutex); }
        app->presentQueue->presentIdChanged.notify_all();
    }
    std::unique_lock lock(g_servedMutex);
    if (g_servedChanged.wait_for(lock, RetraceHoldLimit, [] { return !g_holding; })) return true;
    ADD_FAILURE() << "the retrace held for the renderer did not end when the game stopped";
    return false;
}

inline void runPacedGame(PacedGame& game) {
    g_retraces.fetch_add(1);
    if (!g_gameRunning.load()) return;
    if (++game.retraces % game.retracesPerFrame != 0) return;
    const std::uint64_t sent = g_framesSent.load();
    if (!game.exactPace.load() && processedWorkloads() + game.maxBehind < sent) return;
    if (game.exactPace.load() && game.holdsRetraces.load() && !holdForRenderer(sent)) return;
    const int buffer = int(sent & 1);
    ostrel::submit_rsp_task(g_rdram, tarvo::rdram_base_vram | game.tasks[buffer]);
    ostrel::osViSwapBuffer(g_rdram, tarvo::rdram_base_vram | game.images[buffer]);
    g_framesSent.store(sent + 1);
}

// Before a run: the OS layer makes the renderer's context with makeContext, takes every RSP task
// as done and calls `retrace` at each retrace; the game is not running yet and has sent nothing.
inline void prepareGameLoop(void (*retrace)(), std::int32_t presentation, std::uint8_t* rdram) {
    ostrel::renderer::set_callbacks({&makeContext, nullptr});
    ostrel::set_rsp_callbacks({[] {}, [](std::uint8_t*, const tarvo::OSTask*) { return true; }});
    ostrel::set_events_callbacks({retrace, nullptr});
    g_presentation.store(presentation);
    g_framesSent.store(0);
    g_gameRunning.store(false);
    g_retraces.store(0);
    {
        std::lock_guard lock(g_servedMutex);
        g_screenUpdatesServed = 0;
        g_tasksServed = 0;
    }
    g_rdram = rdram;
}
}  // namespace gameloop

// The end of a test that ran the game's frame through the OS layer: its event threads joined
// (when `started`), the callbacks and the layer's queues reset, the window and the test X server
// gone, and every validation error the run reported turned into a failure.
inline void endGameFrameRun(bool started, SDL_Window*& window, ScreenServer& server) {
    if (started) {
        tarvo::exit_flag.store(1);
        tarvo::exit_semaphore.signal();
        ostrel::join_event_threads();
    }
    ostrel::renderer::set_callbacks({});
    ostrel::set_rsp_callbacks({});
    ostrel::set_events_callbacks({});
    tarvo::game_status.store(tarvo::game_status_none);
    ostrel::testing::reset_events();
    ostrel::testing::reset_messages();
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    server.stop();
    for (const std::string& e : varne::testing::validationLog().takeErrors()) ADD_FAILURE() << e;
}

}  // namespace gameframetest
