// A game frame from console RAM to the screen: display lists written into console RAM as the
// game writes them, a graphics task handed to the OS layer (its Gfx Thread runs the renderer
// context), the video mode and framebuffer set through the VI calls, and the picture read from
// the X server's own screen image (Xvfb's -fbdir file, an XWD image) and compared with a
// reference computed here. The renderer draws on lavapipe with the validation layer on.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xxhash.h>

#include "display_list_builder.hpp"
#include "ostrel/events.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/renderer_context.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/gbi.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/rsp_registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/platform/platform.hpp"
#include "vulkan_test_support.hpp"

extern char** environ;

namespace {

using namespace qx64test;

constexpr int WindowWidth = 640, WindowHeight = 480;
constexpr std::uint32_t Width = 320, Height = 240;

// Console addresses (physical) of what the frame uses.
constexpr std::uint32_t UcodeText = 0x7000, UcodeData = 0x8000, UcodeSize = 0x100;
constexpr std::uint32_t List = 0x10000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
constexpr std::uint32_t Task = 0x50000, Mode = 0x60000;
constexpr std::uint32_t ColorImage = 0x100000;

// The picture: a fill, then a triangle shaded from red to green to blue.
constexpr std::uint16_t FillPixel = (4u << 11) | (8u << 6) | (16u << 1) | 1u;
const ScreenPoint Triangle[3] = {{32, 200, {1, 0, 0}}, {288, 200, {0, 1, 0}}, {160, 32, {0, 0, 1}}};


// The console memory of the frame, built in a small image and copied into console RAM.
std::vector<std::uint8_t> buildFrameMemory() {
    std::vector<std::uint8_t> image(0x80000);
    ConsoleMemoryBuilder memory(image);
    for (std::uint32_t a = UcodeText; a < UcodeData + UcodeSize; ++a) memory.u8(a, std::uint8_t(a * 131u + 7u));
    screenUnitsScene(memory, Mtx, Vp);
    memory.vertices(Verts, screenVertices(Triangle, 3));
    const std::vector<Cmd> cmds =
        joined({f3d::clearedImage(ColorImage, Width, Height, (std::uint32_t(FillPixel) << 16) | FillPixel),
                {rdp::setCombine(rdp::ShadeOnly), f3d::setGeometryMode(0x4u | 0x200u)},
                f3d::loadScene(Mtx, Vp, Verts, 3),
                {f3d::triangle(0, 1, 2), rdp::fullSync(), f3d::end()}});
    memory.list(List, cmds);
    // The graphics task: type 1, microcode text and data, the display list.
    std::uint32_t task[16] = {};
    task[0] = 1;
    task[4] = tarvo::rdram_base_vram | UcodeText;
    task[5] = UcodeSize;
    task[6] = tarvo::rdram_base_vram | UcodeData;
    task[7] = UcodeSize;
    task[12] = tarvo::rdram_base_vram | List;
    task[13] = std::uint32_t(cmds.size() * 8);
    for (std::uint32_t i = 0; i < 16; ++i) memory.u32(Task + 4 * i, task[i]);
    // NTSC 320 x 240, 16-bit pixels, no gamma or filters.
    const std::uint32_t mode[20] = {0x01000000, 0x2,        320,        0x03E52239, 0x20D, 0xC15, 0x0C150C15,
                                    0x006C02EC, 0x200,      0,          640,        0x400, 0x002501FF, 0x000E0204,
                                    2,          640,        0x400,      0x002501FF, 0x000E0204, 2};
    for (std::uint32_t i = 0; i < 20; ++i) memory.u32(Mode + 4 * i, mode[i]);
    return image;
}

// The game's microcode is recognised by the hashes of its first bytes; this frame's stand-in
// bytes join the database as the game's own microcode family.
void registerMicrocode(const std::vector<std::uint8_t>& image) {
    QX64::GBIDatabase& db = QX64::GBIDatabase::builtIn();
    const QX64::GBIDescription* f3d = QX64::GBIDatabase::findDescription("2.0D, 04-01-96 (F3D SDK 2.0E)");
    ASSERT_NE(f3d, nullptr);
    db.textHashes.push_back({UcodeSize, XXH3_64bits(image.data() + UcodeText, UcodeSize), {f3d}});
    db.dataHashes.push_back({UcodeSize, XXH3_64bits(image.data() + UcodeData, UcodeSize), {f3d}});
    db.sorted = false;
    db.sortOnce();
}

// Barycentric weights of a point in the triangle (all non-negative inside).
std::array<float, 3> barycentric(float px, float py) {
    const ScreenPoint &a = Triangle[0], &b = Triangle[1], &c = Triangle[2];
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const float w0 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
    const float w1 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
    return {w0, w1, 1.0f - w0 - w1};
}

// An XWD image as Xvfb writes its screen: the header's 32-bit fields are big-endian; pixels
// follow the header (whose size includes the window name) and the colour map.
struct XwdImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0x00RRGGBB per pixel
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return rgb[std::size_t(y) * width + x]; }
};

std::optional<XwdImage> readXwd(const std::string& path, std::string& error) {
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

// An X server of this test's own, whose screen is kept in a file.
class ScreenServer {
public:
    bool start(std::string& error) {
        dir_ = std::filesystem::temp_directory_path() / ("qx64-screen-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // A display number nobody holds; another server may take it first, so a server that
        // ends at once is retried on the next free number.
        int n = 80 + getpid() % 100;
        for (int attempt = 0; attempt < 8; ++attempt, ++n) {
            while (n < 500 && (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                               std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")))
                ++n;
            if (n >= 500) break;
            if (launch(n, error)) return true;
        }
        if (error.empty()) error = "no X server could be started";
        return false;
    }
    bool launch(int display, std::string& error) {
        const std::string displayName = ":" + std::to_string(display);
        const std::string screen = std::to_string(WindowWidth) + "x" + std::to_string(WindowHeight) + "x24";
        const std::string fbdir = dir_.string();
        std::vector<std::string> args = {"Xvfb", displayName, "-screen", "0", screen, "-fbdir", fbdir, "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::filesystem::remove(screenFile());
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
            error = "Xvfb could not be started";
            pid_ = -1;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display)) ||
               !std::filesystem::exists(screenFile())) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it ended: the display was taken
                pid_ = -1;
                error = "Xvfb ended on " + displayName;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                error = "Xvfb did not come up";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        setenv("DISPLAY", displayName.c_str(), 1);
        return true;
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    std::string screenFile() const { return (dir_ / "Xvfb_screen0").string(); }

private:
    pid_t pid_ = -1;
    std::filesystem::path dir_;
};

SDL_Window* g_window = nullptr;

std::unique_ptr<ostrel::renderer::RendererContext> makeContext(std::uint8_t* rdram, ostrel::WindowHandle window,
                                                               bool developerMode) {
    tarvoui::renderer::setContextStartupFlag(true);
    return tarvoui::renderer::createQX64Context(rdram, window, 1, developerMode);
}

class GameFrameOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(varne::testing::installValidation()) << "run with the validation layer enabled";
        varne::testing::validationLog().reset();
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        g_window = SDL_CreateWindow("game frame", 0, 0, WindowWidth, WindowHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(g_window, nullptr) << SDL_GetError();
        ostrel::testing::reset_events();
        ostrel::testing::reset_messages();
        tarvo::exit_flag.store(0);
        while (tarvo::exit_semaphore.tryWait()) {
        }
        ostrel::renderer::set_callbacks({&makeContext, nullptr});
        ostrel::set_rsp_callbacks({[] {}, [](std::uint8_t*, const tarvo::OSTask*) { return true; }});
        ostrel::set_events_callbacks({});
    }
    void TearDown() override {
        if (started) {
            tarvo::exit_flag.store(1);
            tarvo::exit_semaphore.signal();
            ostrel::join_event_threads();
        }
        ostrel::renderer::set_callbacks({});
        ostrel::set_rsp_callbacks({});
        tarvo::game_status.store(tarvo::game_status_none);
        ostrel::testing::reset_events();
        ostrel::testing::reset_messages();
        if (g_window != nullptr) SDL_DestroyWindow(g_window);
        g_window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        server.stop();
        for (const std::string& e : varne::testing::validationLog().takeErrors()) ADD_FAILURE() << e;
    }

    // Pixels of the window (at the screen's origin) that match the reference, of those compared.
    struct Comparison {
        std::uint32_t compared = 0, matched = 0, triangle = 0;
        std::string firstMisses;
    };
    Comparison compare(const XwdImage& screen) {
        Comparison c;
        const float fill[3] = {float((FillPixel >> 11) & 31) / 31.0f, float((FillPixel >> 6) & 31) / 31.0f,
                               float((FillPixel >> 1) & 31) / 31.0f};
        for (int y = 0; y < WindowHeight; y += 2) {
            for (int x = 0; x < WindowWidth; x += 2) {
                // Window pixels to console pixels: the 320 x 240 picture fills the 4:3 window.
                const float px = (x + 0.5f) * float(Width) / WindowWidth, py = (y + 0.5f) * float(Height) / WindowHeight;
                if (px < 2 || py < 2 || px > Width - 2 || py > Height - 4) continue;  // picture edges
                const auto w = barycentric(px, py);
                const float minWeight = std::min({w[0], w[1], w[2]});
                if (std::fabs(minWeight) < 0.03f) continue;  // edges fall either way
                float expected[3] = {fill[0], fill[1], fill[2]};
                if (minWeight > 0) {
                    ++c.triangle;
                    for (int k = 0; k < 3; ++k)
                        expected[k] = w[0] * Triangle[0].rgb[k] + w[1] * Triangle[1].rgb[k] + w[2] * Triangle[2].rgb[k];
                }
                const std::uint32_t got = screen.at(std::uint32_t(x), std::uint32_t(y));
                const int rgb[3] = {int((got >> 16) & 255), int((got >> 8) & 255), int(got & 255)};
                bool ok = true;
                for (int k = 0; k < 3; ++k) ok = ok && std::abs(rgb[k] - int(std::lround(expected[k] * 255))) <= 16;
                ++c.compared;
                if (ok) {
                    ++c.matched;
                } else if (c.firstMisses.size() < 600) {
                    char line[160];
                    std::snprintf(line, sizeof(line), "(%d, %d) is %d,%d,%d, expected %.0f,%.0f,%.0f\n", x, y, rgb[0],
                                  rgb[1], rgb[2], expected[0] * 255, expected[1] * 255, expected[2] * 255);
                    c.firstMisses += line;
                }
            }
        }
        return c;
    }

    ScreenServer server;
    tarvo::kit::testing::ConsoleRam ram;
    bool started = false;
};

TEST_F(GameFrameOnScreen, DisplayListsSentThroughTheGfxThreadAreSeenInTheWindow) {
    const std::vector<std::uint8_t> image = buildFrameMemory();
    registerMicrocode(image);
    if (HasFatalFailure()) return;
    std::memcpy(ram.rdram(), image.data(), image.size());

    // As the game starts: its video mode and first framebuffer, then the event threads.
    tarvo::game_status.store(tarvo::game_status_start);
    ostrel::osViSetMode(ram, tarvo::rdram_base_vram | Mode);
    ostrel::osViSwapBuffer(ram, tarvo::rdram_base_vram | ColorImage);
    ostrel::init_events(ram, ostrel::WindowHandle{g_window, std::uint32_t(tarvo::platform::current_thread_id())});
    started = true;

    // A few frames at the game's pace, each its graphics task and the same framebuffer shown.
    std::string error;
    std::optional<XwdImage> screen;
    Comparison last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        ostrel::submit_rsp_task(ram, tarvo::rdram_base_vram | Task);
        ostrel::osViSwapBuffer(ram, tarvo::rdram_base_vram | ColorImage);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        screen = readXwd(server.screenFile(), error);
        ASSERT_TRUE(screen.has_value()) << error;
        ASSERT_GE(screen->width, std::uint32_t(WindowWidth));
        ASSERT_GE(screen->height, std::uint32_t(WindowHeight));
        last = compare(*screen);
        if (last.compared > 0 && last.matched * 100 >= last.compared * 97) break;
    }
    // QX64_SCREEN_PPM=file keeps the captured screen for a look.
    if (const char* keep = std::getenv("QX64_SCREEN_PPM"); keep != nullptr && screen.has_value()) {
        std::ofstream out(keep, std::ios::binary);
        out << "P6\n" << screen->width << " " << screen->height << "\n255\n";
        for (std::uint32_t v : screen->rgb) out.put(char((v >> 16) & 255)).put(char((v >> 8) & 255)).put(char(v & 255));
    }
    RecordProperty("matched", std::to_string(last.matched) + " of " + std::to_string(last.compared));
    EXPECT_GT(last.triangle, 10000u);
    EXPECT_GT(last.compared, 60000u);
    EXPECT_GE(last.matched * 100, last.compared * 97) << last.matched << " of " << last.compared << " match\n"
                                                       << last.firstMisses;
}

}  // namespace
