// The inspector on a real SDL window under Xvfb, without a render back-end (a graphics API
// value that has none): frames, the settings file, and which SDL events it takes.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <imgui.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "pointer_input.hpp"
#include "qx64/inspector/inspector.hpp"
#include "tarvo/platform/display.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using inspectortest::buttonEvent;
using inspectortest::pointerInWindow;
using QX64::Inspector;

constexpr std::int32_t NoRenderBackend = 7;

// Holds the window system's call lock on a thread of its own, as the event pump or a present
// does, until released.
class WindowSystemBusy {
public:
    WindowSystemBusy()
        : thread_([this] {
              std::unique_lock<std::mutex> calls = tarvo::platform::lock_display_calls();
              std::unique_lock lock(mutex_);
              held_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return released_; });
          }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~WindowSystemBusy() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
    std::thread thread_;
};

class InspectorOnWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("inspector test", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        inspector = std::make_unique<Inspector>(nullptr, nullptr, NoRenderBackend, window);
    }
    void TearDown() override {
        inspector.reset();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void buildFrame() {
        inspector->newFrame();
        ImGui::Begin("Game editor");
        ImGui::Text("frame");
        ImGui::End();
        inspector->endFrame();
    }
    // A click of SDL's `button` at (x, y) before the next frame: the pointer moved there, the
    // button down and up.
    void click(Uint8 button, int x, int y) {
        SDL_WarpMouseInWindow(window, x, y);
        inspector->handleEvent(buttonEvent(window, SDL_MOUSEBUTTONDOWN, button, x, y));
        inspector->handleEvent(buttonEvent(window, SDL_MOUSEBUTTONUP, button, x, y));
    }
    struct Seen {
        bool clicked;  // Dear ImGui's `imguiButton`
        ImVec2 at;     // where that button went down
    };
    // The next frame, the window system busy elsewhere while it is built or not: what it saw.
    Seen nextFrame(int imguiButton, bool windowSystemBusy) {
        std::optional<WindowSystemBusy> busy;
        if (windowSystemBusy) busy.emplace();
        inspector->newFrame();
        const Seen seen{ImGui::IsMouseClicked(imguiButton), ImGui::GetIO().MouseClickedPos[imguiButton]};
        inspector->endFrame();
        return seen;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<Inspector> inspector;
};

TEST_F(InspectorOnWindow, WithoutARenderBackendFramesBuildAndDrawRecordsNothing) {
    EXPECT_FALSE(inspector->hasRenderBackend());
    buildFrame();
    buildFrame();
    ImGui::SetCurrentContext(inspector->context());
    ASSERT_NE(ImGui::GetDrawData(), nullptr);
    EXPECT_TRUE(ImGui::GetDrawData()->Valid);
    inspector->draw(nullptr);  // nothing to record into, nothing recorded
}

TEST_F(InspectorOnWindow, TheSettingsFileIsWrittenWhenTheInspectorCloses) {
    const tarvo::testing::TempFolder dir{"qx64-inspector-ini"};
    const std::filesystem::path ini = dir / "qx64-imgui.ini";
    inspector->setIniPath(ini.wstring());
    buildFrame();
    buildFrame();
    inspector.reset();
    ASSERT_TRUE(std::filesystem::exists(ini));
    std::ifstream in(ini);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Window][Game editor]"), std::string::npos);
}

struct EventCase {
    const char* name;
    Uint32 type;
    bool wantsMouse, wantsKeyboard;
    bool taken;
};

TEST_F(InspectorOnWindow, EventsAreTakenOnlyWhenDearImGuiWantsThatInput) {
    const EventCase cases[] = {
        {"key down, keyboard not wanted", SDL_KEYDOWN, true, false, false},
        {"key down, keyboard wanted", SDL_KEYDOWN, false, true, true},
        {"key up, keyboard wanted", SDL_KEYUP, false, true, true},
        {"text input, everything wanted", SDL_TEXTINPUT, true, true, false},
        {"button down, mouse wanted", SDL_MOUSEBUTTONDOWN, true, false, true},
        {"button down, mouse not wanted", SDL_MOUSEBUTTONDOWN, false, true, false},
        {"wheel, mouse wanted", SDL_MOUSEWHEEL, true, false, true},
        // Events the SDL2 back-end does not process are never taken, whatever the flags.
        {"motion, mouse wanted", SDL_MOUSEMOTION, true, true, false},
        {"button up, mouse wanted", SDL_MOUSEBUTTONUP, true, true, false},
        {"joystick axis, everything wanted", SDL_JOYAXISMOTION, true, true, false},
    };
    buildFrame();
    for (const EventCase& c : cases) {
        {
            std::lock_guard lock(inspector->mutex());
            ImGui::SetCurrentContext(inspector->context());
            ImGui::GetIO().WantCaptureMouse = c.wantsMouse;
            ImGui::GetIO().WantCaptureKeyboard = c.wantsKeyboard;
        }
        SDL_Event event{};
        event.type = c.type;
        if (c.type == SDL_KEYDOWN || c.type == SDL_KEYUP) event.key.keysym.scancode = SDL_SCANCODE_A;
        if (c.type == SDL_TEXTINPUT) std::strcpy(event.text.text, "a");
        if (c.type == SDL_MOUSEBUTTONDOWN || c.type == SDL_MOUSEBUTTONUP) event.button.button = SDL_BUTTON_LEFT;
        if (c.type == SDL_MOUSEWHEEL) event.wheel.y = 1;
        EXPECT_EQ(inspector->handleEvent(event), c.taken) << c.name;
    }
}

TEST_F(InspectorOnWindow, AnEventWaitsUntilTheFrameBeingBuiltEnds) {
    buildFrame();
    inspector->newFrame();
    ImGui::Begin("Game editor");
    std::atomic<bool> handled{false};
    std::thread pump([&] {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = SDL_SCANCODE_B;
        inspector->handleEvent(event);
        handled = true;
    });
    // The pump found the frame being built and waits for its end.
    inspector->waitForHeldEvents(1);
    // The frame still sees the input it started with.
    EXPECT_FALSE(handled.load());
    EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_B]);
    ImGui::End();
    inspector->endFrame();
    pump.join();
    EXPECT_TRUE(handled.load());
    std::lock_guard lock(inspector->mutex());
    EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_B]);
}

// A right click is a click in the frame after it, at the place the button went down: also when
// the window system is busy elsewhere in that frame, and when the pointer has moved on since.
TEST_F(InspectorOnWindow, AClickIsSeenInTheNextFrameWhereTheButtonWentDown) {
    struct Case {
        const char* name;
        bool windowSystemBusy;  // in the frame after the press
        bool pointerMovedOn;    // between the press and that frame
    };
    const Case cases[] = {
        {"window system free, pointer still", false, false},
        {"window system busy", true, false},
        {"pointer moved on", false, true},
        {"window system busy, pointer moved on", true, true},
    };
    // The pointer in the window, as a player's is when clicking it.
    ASSERT_TRUE(pointerInWindow(window, 560, 400)) << SDL_GetError();
    buildFrame();
    for (const Case& c : cases) {
        click(SDL_BUTTON_RIGHT, 560, 400);
        if (c.pointerMovedOn) SDL_WarpMouseInWindow(window, 20, 470);
        const auto [clicked, at] = nextFrame(ImGuiMouseButton_Right, c.windowSystemBusy);
        EXPECT_TRUE(clicked) << c.name;
        EXPECT_EQ(at.x, 560.0f) << c.name;
        EXPECT_EQ(at.y, 400.0f) << c.name;
        // One click: the frames after it see none, and the button up.
        for (int frame = 0; frame < 2; ++frame) {
            inspector->newFrame();
            EXPECT_FALSE(ImGui::IsMouseClicked(ImGuiMouseButton_Right)) << c.name << ", frame " << frame;
            inspector->endFrame();
        }
        std::lock_guard lock(inspector->mutex());
        ImGui::SetCurrentContext(inspector->context());
        EXPECT_FALSE(ImGui::GetIO().MouseDown[ImGuiMouseButton_Right]) << c.name;
    }
}

// Clicks in turn, each at a place of its own: each is seen in the frame after it where its own
// button went down, never where an earlier one did.
TEST_F(InspectorOnWindow, ClicksInTurnAreEachSeenWhereTheirButtonWentDown) {
    struct Click {
        Uint8 button;
        int x, y;
        bool windowSystemBusy;  // in the frame after the click
        bool pointerMovedOn;    // to the window's lower left corner, before that frame
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
    };
    const Case cases[] = {
        {"right clicks at two places", {{SDL_BUTTON_RIGHT, 560, 400, false, false}, {SDL_BUTTON_RIGHT, 100, 300, false, false}}},
        {"right clicks at three places, the window system busy in some frames",
         {{SDL_BUTTON_RIGHT, 560, 400, true, false},
          {SDL_BUTTON_RIGHT, 100, 300, false, false},
          {SDL_BUTTON_RIGHT, 320, 60, true, false}}},
        {"the pointer moved on after each click",
         {{SDL_BUTTON_RIGHT, 560, 400, false, true}, {SDL_BUTTON_RIGHT, 100, 300, true, true}}},
        {"a left and a middle click between right clicks",
         {{SDL_BUTTON_RIGHT, 560, 400, false, false},
          {SDL_BUTTON_LEFT, 100, 300, false, false},
          {SDL_BUTTON_MIDDLE, 400, 120, true, false},
          {SDL_BUTTON_RIGHT, 320, 60, false, false}}},
    };
    // The pointer in the window, as a player's is when clicking it.
    ASSERT_TRUE(pointerInWindow(window, 560, 400)) << SDL_GetError();
    buildFrame();
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            const Click& click = c.clicks[i];
            const int imguiButton = click.button == SDL_BUTTON_LEFT    ? ImGuiMouseButton_Left
                                    : click.button == SDL_BUTTON_RIGHT ? ImGuiMouseButton_Right
                                                                       : ImGuiMouseButton_Middle;
            this->click(click.button, click.x, click.y);
            if (click.pointerMovedOn) SDL_WarpMouseInWindow(window, 20, 470);
            const auto [clicked, at] = nextFrame(imguiButton, click.windowSystemBusy);
            EXPECT_TRUE(clicked) << c.name << ", click " << i + 1;
            EXPECT_EQ(at.x, float(click.x)) << c.name << ", click " << i + 1;
            EXPECT_EQ(at.y, float(click.y)) << c.name << ", click " << i + 1;
            // The frame after sees no click.
            inspector->newFrame();
            EXPECT_FALSE(ImGui::IsMouseClicked(imguiButton)) << c.name << ", click " << i + 1;
            inspector->endFrame();
        }
    }
}

}  // namespace
