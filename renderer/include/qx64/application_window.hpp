#pragma once
// The renderer's record of the window it draws into: either the host's window (the game's SDL
// window, whose handle the renderer context passes in) or a window of its own. It passes SDL
// events to a listener first, switches between a framed window and borderless full screen, and
// measures the refresh rate of the display that shows the window.

#include <cstdint>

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
    bool fullScreen = false;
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

    void setFullScreen(bool on);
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

    bool ownsWindow_ = false;
};

}  // namespace QX64
