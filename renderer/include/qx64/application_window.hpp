#pragma once
// The renderer's record of the window it draws into: either the host's window (the game's SDL
// window, whose handle the renderer context passes in) or a window of its own. It passes SDL
// events to a listener first, switches between a framed window and borderless full screen, and
// measures the refresh rate of the display that shows the window.
//
// SDL wants calls that change a window on the thread that made it and pumps its events (the
// program's main thread). A switch asked for on another thread (the renderer's) is posted to
// that thread, which runs it at its next turn through runWindowThreadCalls.

#include <cstdint>
#include <functional>
#include <memory>

#include <SDL2/SDL.h>

namespace QX64 {

class ApplicationWindow {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // True when events are to be offered to the listener at all.
        virtual bool usesWindowMessageFilter() = 0;
        // True when the listener consumed the event (it is then dropped).
        virtual bool sdlEventFilter(SDL_Event* event) = 0;
        // Native window messages; this host delivers everything as SDL events, so it is never
        // called here.
        virtual bool windowMessageFilter(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) = 0;
    };

    struct Rect {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    };

    static constexpr int DefaultWidth = 1280;
    static constexpr int DefaultHeight = 720;

    // On this host a native window handle is the SDL_Window* of the window.
    void* windowHandle = nullptr;
    Listener* listener = nullptr;
    std::uint32_t refreshRate = 0;  // Hz; 0 until detected
    bool wasMaximized = false;
    std::int32_t lastPosition[2] = {0x7FFFFFFF, 0x7FFFFFFF};
    SDL_Window* sdlWindow = nullptr;
    SDL_EventFilter previousEventFilter = nullptr;
    void* previousEventFilterUserdata = nullptr;
    bool sdlEventFilterInstalled = false;
    Rect windowedRect;

    ApplicationWindow() = default;
    // Hands SDL's event filter back to the one installed before, and destroys a window that
    // this record created itself.
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // Attaches to the host's window (an SDL_Window*). `threadId` names the thread that owns
    // it; SDL delivers its events on that thread.
    void setup(void* windowHandle, Listener* listener, std::uint32_t threadId);
    // Creates an own resizable window of 1280x720 centred on the primary display, made for
    // Vulkan presentation. False (with a line on standard error) when SDL cannot make it.
    bool setup(const char* title, Listener* listener);

    // Installs the event filter once the listener wants events and an SDL window exists.
    void setupSDLEventFilter();
    static int filterSDLEvent(void* userdata, SDL_Event* event);

    // Switches the window to the mode asked for, on the window's thread: at once when called
    // there, else at that thread's next runWindowThreadCalls. With a window manager the window
    // becomes its full-screen window; without one the window itself loses its frame and covers
    // its display, and gets both back when leaving. A request for the mode the window already
    // shows changes nothing; after a switch that failed the window keeps its mode, and the next
    // request is tried again. appliedFullScreen is the one record of the mode.
    void setFullScreen(bool on);
    // Runs the window calls posted from other threads; called by the thread that owns the
    // windows, once per turn of its loop. Calls of records destroyed meanwhile are dropped.
    static void runWindowThreadCalls();
    // How the window is full screen right now (window's thread only).
    enum class FullScreenKind { None, WindowManager, Covering };
    FullScreenKind appliedFullScreen() const { return applied_; }

    void detectRefreshRate();
    std::uint32_t getRefreshRate() const { return refreshRate; }
    // True when the window's position differs from the last one seen (always on the first call).
    bool detectWindowMoved();

    // The display rate as presented: doubled for interlaced modes, and 59, 119, ... rounded up
    // to the whole rate they stand for.
    static std::uint32_t normalizeRefreshRate(std::uint32_t hz, bool interlaced);

private:
    void applyHookRule();
    // The window the operations act on: the SDL window when known, else the attached handle.
    SDL_Window* targetWindow() const;
    bool onWindowThread() const;
    // The switch itself, on the window's thread.
    void switchFullScreen(bool on);

    bool ownsWindow_ = false;
    // The thread that owns the window; 0xFFFFFFFF when unknown (calls then run where they are made).
    std::uint32_t windowThreadId_ = 0xFFFFFFFFu;
    FullScreenKind applied_ = FullScreenKind::None;
    // Points to this record until it is destroyed; posted calls reach the record through it.
    std::shared_ptr<ApplicationWindow*> self_ = std::make_shared<ApplicationWindow*>(this);
};

}  // namespace QX64
