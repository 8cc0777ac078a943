// The developer inspector over the presented frame, on a real window under Xvfb (lavapipe with
// the validation layer): F1's action opens it, the Gfx Thread's screen updates build its
// "Game editor" window, the present thread draws it into the window, and closing it writes
// Dear ImGui's settings file.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "../inspector/pointer_input.hpp"
#include "present_screen_fixture.hpp"
#include "qx64/inspector/inspector.hpp"
#include "qx64/interpreter/workload.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using inspectortest::buttonEvent;
using inspectortest::pointerInWindow;
using presentscreentest::PresentOnScreen;
using presentscreentest::Rgb;
using QX64::UserConfiguration;

class InspectorOnScreen : public PresentOnScreen {
protected:
    void SetUp() override {
        PresentOnScreen::SetUp();
        if (HasFatalFailure()) return;
        app->paths.setAppDataPath(dataDir.path());
        app->userConfig.developerMode = true;
    }

    // The share of the title-bar row of a window at Dear ImGui's first position (60, 60) that
    // shows a title-bar colour of the dark style (active or not).
    double titleBarShare() {
        int matches = 0, samples = 0;
        for (int x = 64; x < 200; x += 4) {
            const Rgb p = pixel(x, 61);
            ++samples;
            const bool active = std::abs(p.r - 41) <= 8 && std::abs(p.g - 74) <= 8 && std::abs(p.b - 122) <= 8;
            const bool inactive = p.r <= 16 && p.g <= 16 && p.b <= 16;
            if (active || inactive) ++matches;
        }
        return double(matches) / samples;
    }
    // Screen updates, each read once its present is done, until the title bar shows (or not);
    // the minute's deadline only guards against a hang.
    double updateUntilTitleBar(bool shown) {
        double share = 0.0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            app->updateScreen();
            app->presentQueue->waitForPresentId(app->lastPresentId);
            app->presentQueue->sync();
            share = titleBarShare();
            if (shown ? share >= 0.8 : share == 0.0) break;
        }
        return share;
    }
    bool editorWindowActive() {
        std::lock_guard holder(app->presentQueue->inspectorMutex);
        QX64::Inspector* inspector = app->presentQueue->inspector.get();
        if (inspector == nullptr) return false;
        std::lock_guard lock(inspector->mutex());
        ImGui::SetCurrentContext(inspector->context());
        ImGuiWindow* window = ImGui::FindWindowByName("Game editor");
        return window != nullptr && window->WasActive;
    }
    // The console's workload with one framebuffer pair of one Rectangles projection: a draw call
    // over each of `rects` (quarter pixels), in order. Null where the console has no such workload;
    // the test resets it at its end, as the interpreter expects it.
    QX64::Workload* rectanglesWorkload(std::initializer_list<QX64::FixedPointRect> rects) {
        auto* workload = dynamic_cast<QX64::Workload*>(app->state->workload.get());
        if (workload == nullptr) return nullptr;
        workload->framebufferPairs.resize(1);
        workload->framebufferPairCount_ = 1;
        QX64::FramebufferPair& pair = workload->framebufferPairs[0];
        pair.projections.resize(1);
        pair.projectionCount = 1;
        QX64::Projection& projection = pair.projections[0];
        projection.type = QX64::Projection::Rectangles;
        projection.drawCalls.resize(rects.size());
        projection.drawCallCount = std::uint32_t(rects.size());
        std::size_t i = 0;
        for (const QX64::FixedPointRect& rect : rects) projection.drawCalls[i++].rect = rect;
        workload->drawCallCount_ = std::uint32_t(rects.size());
        return workload;
    }

    // A folder per test: CTest runs the tests of this program side by side.
    tarvo::testing::TempFolder dataDir{"qx64-inspector-screen"};
};

TEST_F(InspectorOnScreen, TheGameEditorWindowIsDrawnOverTheFrameAndItsSettingsAreWritten) {
    // A green picture: the title bar's blue (or black) cannot come from the game image.
    showFramebuffer(std::uint16_t((0u << 11) | (31u << 6) | (0u << 1) | 1u));
    presentUntil(320, 240, {0, 255, 0});
    EXPECT_EQ(titleBarShare(), 0.0);

    app->openInspector(0);
    {
        std::lock_guard holder(app->presentQueue->inspectorMutex);
        ASSERT_NE(app->presentQueue->inspector, nullptr);
        EXPECT_TRUE(app->presentQueue->inspector->hasRenderBackend());
    }
    EXPECT_GE(updateUntilTitleBar(true), 0.8);
    EXPECT_TRUE(editorWindowActive());
    EXPECT_GT(app->configurationWindow.framesBuilt(), 0u);

    // F1 again closes it: the settings file is written and the game image is whole again.
    app->openInspector(0);
    {
        std::lock_guard holder(app->presentQueue->inspectorMutex);
        EXPECT_EQ(app->presentQueue->inspector, nullptr);
    }
    EXPECT_EQ(updateUntilTitleBar(false), 0.0);
    const std::filesystem::path ini = dataDir / "qx64-imgui.ini";
    ASSERT_TRUE(std::filesystem::exists(ini));
    std::ifstream in(ini);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Window][Game editor]"), std::string::npos);
}

// Closing the inspector ends its free-camera control: the camera is switched off the next time
// the window is drawn, and the release is taken once.
TEST_F(InspectorOnScreen, ClosingTheInspectorReleasesTheFreeCamera) {
    showFramebuffer(std::uint16_t((0u << 11) | (31u << 6) | (0u << 1) | 1u));
    presentUntil(320, 240, {0, 255, 0});
    app->openInspector(0);
    EXPECT_GE(updateUntilTitleBar(true), 0.8);
    {
        std::lock_guard holder(app->presentQueue->inspectorMutex);
        app->configurationWindow.debugger.camera.enabled = 1;
    }
    app->openInspector(0);
    {
        std::lock_guard holder(app->presentQueue->inspectorMutex);
        EXPECT_EQ(app->cameraRelease, 1);
        EXPECT_EQ(app->configurationWindow.debugger.camera.enabled, 1);  // no window drawn yet
    }
    app->openInspector(0);
    EXPECT_GE(updateUntilTitleBar(true), 0.8);
    std::lock_guard holder(app->presentQueue->inspectorMutex);
    EXPECT_EQ(app->cameraRelease, 0);
    EXPECT_EQ(app->configurationWindow.debugger.camera.enabled, 0);
}

TEST_F(InspectorOnScreen, AnApiThisPlatformLacksIsReported) {
    showFramebuffer(std::uint16_t(0xFFFF));
    app->openInspector(0);
    struct Case {
        UserConfiguration::GraphicsAPI selected;
        const char* note;  // null: no note at all
    };
    const Case cases[] = {
        {UserConfiguration::GraphicsAPI::Metal, QX64::GraphicsApiUnavailableText},
        {UserConfiguration::GraphicsAPI::Automatic, nullptr},  // resolves to Vulkan, the API in use
        {UserConfiguration::GraphicsAPI::Vulkan, nullptr},
        {UserConfiguration::GraphicsAPI::D3D12, QX64::RestartRequiredText},
    };
    for (const Case& c : cases) {
        app->userConfig.graphicsAPI = c.selected;
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->lastPresentId);
        const std::vector<std::string>& notes = app->configurationWindow.lastNotes();
        if (c.note == nullptr) {
            EXPECT_TRUE(notes.empty()) << int(c.selected) << ": " << (notes.empty() ? "" : notes.front());
        } else {
            ASSERT_EQ(notes.size(), 1u) << int(c.selected);
            EXPECT_EQ(notes.front(), c.note);
        }
    }
}

TEST_F(InspectorOnScreen, EventsTheInspectorWantsAreKeptFromTheGame) {
    showFramebuffer(std::uint16_t(0xFFFF));
    app->openInspector(0);
    app->updateScreen();
    app->presentQueue->waitForPresentId(app->lastPresentId);
    auto wantMouse = [&](bool wanted) {
        std::lock_guard holder(app->presentQueue->inspectorMutex);
        std::lock_guard lock(app->presentQueue->inspector->mutex());
        ImGui::SetCurrentContext(app->presentQueue->inspector->context());
        ImGui::GetIO().WantCaptureMouse = wanted;
    };
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    wantMouse(true);
    EXPECT_TRUE(app->sdlEventFilter(&click));
    wantMouse(false);
    EXPECT_FALSE(app->sdlEventFilter(&click));
    // While a file dialog is open nothing is offered to the inspector.
    wantMouse(true);
    QX64::FileDialog::dialogOpen = true;
    EXPECT_FALSE(app->sdlEventFilter(&click));
    QX64::FileDialog::dialogOpen = false;
}

// The pick is made at the place the right button went down, in the frame after the click: the
// inspector takes both from the button's events, never from the window system's pointer by
// then, so nothing here waits for the window system.
TEST_F(InspectorOnScreen, ARightClickOnTheGamePictureListsTheDrawCallsUnderIt) {
    showFramebuffer(std::uint16_t(0xFFFF));
    presentUntil(320, 240, {255, 255, 255});
    // One rectangle over the framebuffer's lower right quarter (160, 120)-(320, 240).
    QX64::Workload* workload = rectanglesWorkload({{160 * 4, 120 * 4, 320 * 4, 240 * 4}});
    ASSERT_NE(workload, nullptr);

    struct Case {
        const char* name;
        bool pointerMovedOn;  // off the rectangle, between the click and the next frame
    };
    const Case cases[] = {
        {"the pointer where it was clicked", false},
        {"the pointer moved on to the picture's lower left", true},
    };
    for (const Case& c : cases) {
        app->openInspector(0);
        app->updateScreen();
        // A click over the picture's lower right, away from the "Game editor" window: the
        // button goes down and up there before the next frame.
        SDL_WarpMouseInWindow(window, 560, 400);
        SDL_Event press = buttonEvent(window, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 560, 400);
        EXPECT_FALSE(app->sdlEventFilter(&press)) << c.name;  // the game may still see it
        SDL_Event release = buttonEvent(window, SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 560, 400);
        EXPECT_FALSE(app->sdlEventFilter(&release)) << c.name;
        if (c.pointerMovedOn) SDL_WarpMouseInWindow(window, 20, 470);
        app->updateScreen();
        const auto& picked = app->configurationWindow.debugger.pickedDrawCalls;
        ASSERT_EQ(picked.size(), 1u) << c.name;
        EXPECT_EQ(picked[0], (QX64::PickedDrawCall{0, 0, 0})) << c.name;
        // Closed again: the next one starts afresh.
        app->openInspector(0);
    }
    // Leave the console's workload as the interpreter expects it.
    workload->reset();
}

// Right clicks in turn over two draw calls side by side, in one inspector: each lists the draw
// call under its own place, never the one under an earlier click. A left click on the picture
// in between closes the list, as the user does before the next pick.
TEST_F(InspectorOnScreen, RightClicksInTurnEachListTheDrawCallUnderTheirOwnPlace) {
    showFramebuffer(std::uint16_t(0xFFFF));
    presentUntil(320, 240, {255, 255, 255});
    // Two rectangles over the framebuffer's lower right quarter: (160, 120)-(240, 240) and
    // (240, 120)-(320, 240), shown at twice their size in the window.
    QX64::Workload* workload =
        rectanglesWorkload({{160 * 4, 120 * 4, 240 * 4, 240 * 4}, {240 * 4, 120 * 4, 320 * 4, 240 * 4}});
    ASSERT_NE(workload, nullptr);

    app->openInspector(0);
    app->updateScreen();
    // The places clicked lie off the "Game editor" window.
    struct Place {
        int x, y;
    };
    const Place left{400, 400}, right{560, 400}, empty{20, 470};
    {
        std::lock_guard holder(app->presentQueue->inspectorMutex);
        std::lock_guard lock(app->presentQueue->inspector->mutex());
        ImGui::SetCurrentContext(app->presentQueue->inspector->context());
        const ImGuiWindow* editor = ImGui::FindWindowByName("Game editor");
        ASSERT_NE(editor, nullptr);
        for (const Place& p : {left, right, empty})
            ASSERT_FALSE(editor->Rect().Contains(ImVec2(float(p.x), float(p.y))))
                << p.x << "," << p.y << " lies on the editor window";
    }
    auto click = [&](Uint8 button, const Place& p) {
        SDL_WarpMouseInWindow(window, p.x, p.y);
        SDL_Event press = buttonEvent(window, SDL_MOUSEBUTTONDOWN, button, p.x, p.y);
        app->sdlEventFilter(&press);
        SDL_Event release = buttonEvent(window, SDL_MOUSEBUTTONUP, button, p.x, p.y);
        app->sdlEventFilter(&release);
        app->updateScreen();
    };
    struct Pick {
        const char* name;
        Place at;
        std::uint32_t drawCall;
    };
    const Pick picks[] = {
        {"the left rectangle", left, 0},
        {"the right rectangle", right, 1},
        {"the left rectangle again", left, 0},
    };
    for (const Pick& p : picks) {
        click(SDL_BUTTON_RIGHT, p.at);
        const auto& picked = app->configurationWindow.debugger.pickedDrawCalls;
        ASSERT_EQ(picked.size(), 1u) << p.name;
        EXPECT_EQ(picked[0], (QX64::PickedDrawCall{0, 0, p.drawCall})) << p.name;
        click(SDL_BUTTON_LEFT, empty);  // closes the list
    }
    app->openInspector(0);
    // Leave the console's workload as the interpreter expects it.
    workload->reset();
}

// A press the inspector takes (the pointer over its "Game editor" window) is kept from the game,
// and so is its release, wherever the pointer is by then; a press the game gets (the pointer
// over the game picture) has its release reach the game, over the editor window too.
TEST_F(InspectorOnScreen, AReleaseGoesWhereItsPressWent) {
    showFramebuffer(std::uint16_t(0xFFFF));
    presentUntil(320, 240, {255, 255, 255});
    app->openInspector(0);
    // The pointer in the window, as the window system tells SDL: the inspector reads it in its
    // frames and wants the mouse while it is over its window.
    ASSERT_TRUE(pointerInWindow(window, 20, 470)) << SDL_GetError();
    ASSERT_GE(updateUntilTitleBar(true), 0.8);  // the editor window fitted to its contents

    enum Over { Editor, Picture };
    struct Case {
        const char* name;
        Over pressed, released;
        bool framesBetween;  // frames built while the button is down
        bool kept;           // from the game, press and release
    };
    // Presses over the editor and over the picture take turns (two clicks at one place of the
    // editor's title bar would be a double click, which folds the window).
    const Case cases[] = {
        {"pressed and released over the editor", Editor, Editor, true, true},
        {"pressed and released over the picture", Picture, Picture, true, false},
        {"pressed over the editor, released over the picture", Editor, Picture, true, true},
        {"pressed over the picture, released over the editor", Picture, Editor, true, false},
        {"clicked over the editor before the next frame", Editor, Editor, false, true},
    };
    // A place on the editor window's title bar, away from its fold arrow, and one on the picture
    // away from the window, from the window as last drawn.
    auto place = [&](Over over) {
        if (over == Picture) return ImVec2(560.0f, 400.0f);
        std::lock_guard holder(app->presentQueue->inspectorMutex);
        std::lock_guard lock(app->presentQueue->inspector->mutex());
        ImGui::SetCurrentContext(app->presentQueue->inspector->context());
        const ImGuiWindow* editor = ImGui::FindWindowByName("Game editor");
        if (editor == nullptr) return ImVec2(-1.0f, -1.0f);
        return ImVec2(std::floor(editor->Pos.x + 60.0f), std::floor(editor->Pos.y + editor->TitleBarHeight() / 2.0f));
    };
    // The pointer moved to `p`, and a frame that read it there: a frame that finds the window
    // system busy (a present inside it) reads no pointer. The minute only guards against a hang.
    auto frameWithPointerAt = [&](const ImVec2& p) {
        SDL_WarpMouseInWindow(window, int(p.x), int(p.y));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            app->updateScreen();
            std::lock_guard holder(app->presentQueue->inspectorMutex);
            std::lock_guard lock(app->presentQueue->inspector->mutex());
            ImGui::SetCurrentContext(app->presentQueue->inspector->context());
            if (ImGui::GetIO().MousePos.x == p.x && ImGui::GetIO().MousePos.y == p.y) return true;
        }
        return false;
    };
    auto onEditor = [&](const ImVec2& p) {
        std::lock_guard holder(app->presentQueue->inspectorMutex);
        std::lock_guard lock(app->presentQueue->inspector->mutex());
        ImGui::SetCurrentContext(app->presentQueue->inspector->context());
        const ImGuiWindow* editor = ImGui::FindWindowByName("Game editor");
        return editor != nullptr && editor->Rect().Contains(p);
    };
    auto button = [&](Uint32 type, const ImVec2& p) {
        SDL_Event e = buttonEvent(window, type, SDL_BUTTON_LEFT, int(p.x), int(p.y));
        return app->sdlEventFilter(&e);
    };
    for (const Case& c : cases) {
        const ImVec2 down = place(c.pressed);
        ASSERT_EQ(onEditor(down), c.pressed == Editor) << c.name << " at " << down.x << "," << down.y;
        ASSERT_TRUE(frameWithPointerAt(down)) << c.name;
        EXPECT_EQ(button(SDL_MOUSEBUTTONDOWN, down), c.kept) << c.name << ": the press";
        const ImVec2 up = place(c.released);
        SDL_WarpMouseInWindow(window, int(up.x), int(up.y));
        if (c.framesBetween) {
            app->updateScreen();
            app->updateScreen();
        }
        EXPECT_EQ(button(SDL_MOUSEBUTTONUP, up), c.kept) << c.name << ": the release";
        app->updateScreen();
    }
    app->openInspector(0);
}

TEST_F(InspectorOnScreen, TheTexturesTabTellsWhetherThePackCanBeEdited) {
    namespace fs = std::filesystem;
    auto pack = [&](const char* name, const char* configuration) {
        const fs::path dir = dataDir / name;
        fs::create_directories(dir);
        std::ofstream(dir / "qx64.json") << "{\"configuration\": " << configuration << ", \"textures\": []}";
        return dir;
    };
    const fs::path preload = pack("preload", R"({"defaultOperation": "preload"})");
    const fs::path stream = pack("stream", R"({"defaultOperation": "stream"})");
    showFramebuffer(std::uint16_t(0xFFFF));
    app->openInspector(0);
    app->updateScreen();
    struct Case {
        std::vector<QX64::ReplacementDirectory> locations;
        bool performanceWarning, notEditable;
    };
    const Case cases[] = {
        {{{stream, ""}}, false, false},
        {{{preload, ""}}, true, false},
        {{{stream, ""}, {preload, ""}}, true, true},  // two locations: not one directory
    };
    for (const Case& c : cases) {
        app->replacementPacks->loadReplacementDirectories(c.locations);
        // The tab's texts are only built while it is the selected one.
        app->configurationWindow.selectTab("Textures");
        app->updateScreen();
        app->updateScreen();
        const std::vector<std::string>& notes = app->configurationWindow.lastNotes();
        auto has = [&](const char* text) { return std::find(notes.begin(), notes.end(), text) != notes.end(); };
        EXPECT_EQ(has("Operation modes other than 'Stream' are not good for performance."), c.performanceWarning)
            << c.locations.size();
        EXPECT_EQ(has("Properties can only be edited when loading a texture pack as a single directory."), c.notEditable)
            << c.locations.size();
    }
}

TEST_F(InspectorOnScreen, WithoutDeveloperModeTheInspectorDoesNotOpen) {
    app->userConfig.developerMode = false;
    app->openInspector(0);
    std::lock_guard holder(app->presentQueue->inspectorMutex);
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
}

}  // namespace
