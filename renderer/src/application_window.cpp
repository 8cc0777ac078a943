#include "qx64/application_window.hpp"

#include <cstdio>
#include <mutex>
#include <vector>

#include "tarvo/platform/platform.hpp"
#include "window_system.hpp"

namespace QX64 {
namespace {

// Calls posted to the windows' thread. A call runs under this lock, and a record going away
// takes it to forget itself, so a record is never destroyed in the middle of its call.
std::mutex g_windowCallsMutex;
std::vector<std::function<void()>> g_windowCalls;

std::uint32_t currentThreadId() { return static_cast<std::uint32_t>(tarvo::platform::current_thread_id()); }

}  // namespace

void ApplicationWindow::runWindowThreadCalls() {
    std::lock_guard lock(g_windowCallsMutex);
    // Taken out first: a call is free to post again (it lands in the next turn).
    std::vector<std::function<void()>> calls;
    calls.swap(g_windowCalls);
    for (const std::function<void()>& call : calls) call();
}

ApplicationWindow::~ApplicationWindow() {
    {
        std::lock_guard lock(g_windowCallsMutex);
        *self_ = nullptr;
    }
    if (sdlEventFilterInstalled) {
        SDL_EventFilter current = nullptr;
        void* currentUserdata = nullptr;
        // Give the filter back only while ours is the one installed; a filter set after ours
        // has taken over and stays.
        if (SDL_GetEventFilter(&current, &currentUserdata) == SDL_TRUE && current == &ApplicationWindow::filterSDLEvent &&
            currentUserdata == this) {
            SDL_SetEventFilter(previousEventFilter, previousEventFilterUserdata);
        }
    }
    if (ownsWindow_ && sdlWindow != nullptr) SDL_DestroyWindow(sdlWindow);
}

SDL_Window* ApplicationWindow::targetWindow() const {
    return sdlWindow != nullptr ? sdlWindow : static_cast<SDL_Window*>(windowHandle);
}

void ApplicationWindow::applyHookRule() {
    if (listener == nullptr || !listener->usesWindowMessageFilter() || sdlWindow != nullptr) return;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        sdlWindow = windowHandle != nullptr ? static_cast<SDL_Window*>(windowHandle) : SDL_GetWindowFromID(1);
    }
    // There is no message hook to fall back on here: every window message arrives as an SDL event.
}

bool ApplicationWindow::onWindowThread() const {
    return windowThreadId_ == 0xFFFFFFFFu || windowThreadId_ == currentThreadId();
}

void ApplicationWindow::setup(void* handle, Listener* newListener, std::uint32_t threadId) {
    windowHandle = handle;
    windowThreadId_ = threadId;
    listener = newListener;
    applyHookRule();
}

bool ApplicationWindow::setup(const char* title, Listener* newListener) {
    SDL_DisplayMode mode{};
    int screenWidth = DefaultWidth, screenHeight = DefaultHeight;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        screenWidth = mode.w;
        screenHeight = mode.h;
    }
    const int left = (screenWidth - DefaultWidth) / 2;
    const int top = (screenHeight - DefaultHeight) / 2;
    SDL_Window* window = SDL_CreateWindow(title, left, top, DefaultWidth, DefaultHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
    listener = newListener;
    if (window == nullptr) {
        std::fprintf(stderr, "QX64: could not create the window: %s\n", SDL_GetError());
        return false;
    }
    sdlWindow = window;
    windowHandle = window;
    windowThreadId_ = currentThreadId();
    ownsWindow_ = true;
    applyHookRule();
    return true;
}

void ApplicationWindow::setupSDLEventFilter() {
    if (listener == nullptr || !listener->usesWindowMessageFilter() || sdlEventFilterInstalled || sdlWindow == nullptr) return;
    previousEventFilter = nullptr;
    previousEventFilterUserdata = nullptr;
    if (SDL_GetEventFilter(&previousEventFilter, &previousEventFilterUserdata) != SDL_TRUE) {
        previousEventFilter = nullptr;
        previousEventFilterUserdata = nullptr;
    }
    SDL_SetEventFilter(&ApplicationWindow::filterSDLEvent, this);
    sdlEventFilterInstalled = true;
}

int ApplicationWindow::filterSDLEvent(void* userdata, SDL_Event* event) {
    auto* self = static_cast<ApplicationWindow*>(userdata);
    if (self->listener != nullptr && self->listener->sdlEventFilter(event)) return 0;
    if (self->previousEventFilter != nullptr) return self->previousEventFilter(self->previousEventFilterUserdata, event);
    return 1;
}

void ApplicationWindow::setFullScreen(bool on) {
    // The window's thread compares with what the window shows (applied_), not with the last
    // request: a switch that failed there is tried again at the next request.
    if (targetWindow() == nullptr) return;
    if (onWindowThread()) {
        switchFullScreen(on);
        return;
    }
    std::lock_guard lock(g_windowCallsMutex);
    g_windowCalls.push_back([self = self_, on] {
        if (*self != nullptr) (*self)->switchFullScreen(on);
    });
}

void ApplicationWindow::switchFullScreen(bool on) {
    SDL_Window* window = targetWindow();
    if (window == nullptr || on == (applied_ != FullScreenKind::None)) return;
    if (on) {
        wasMaximized = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &w, &h);
        const int display = SDL_GetWindowDisplayIndex(window);
        SDL_Rect bounds{};
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
            std::fprintf(stderr, "QX64: could not switch to full screen: %s\n", SDL_GetError());
            return;
        }
        if (windowSystemManagesFullScreen(window)) {
            if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
                std::fprintf(stderr, "QX64: could not switch to full screen: %s\n", SDL_GetError());
                return;
            }
            applied_ = FullScreenKind::WindowManager;
        } else {
            // Nothing would act on a full-screen request: the window covers its display itself.
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
            SDL_RaiseWindow(window);
            applied_ = FullScreenKind::Covering;
        }
        windowedRect = {x, y, x + w, y + h};
        return;
    }
    if (applied_ == FullScreenKind::WindowManager) {
        if (SDL_SetWindowFullscreen(window, 0) != 0) {
            std::fprintf(stderr, "QX64: could not leave full screen: %s\n", SDL_GetError());
            return;
        }
    } else {
        SDL_SetWindowBordered(window, SDL_TRUE);
    }
    applied_ = FullScreenKind::None;
    if (wasMaximized) {
        SDL_MaximizeWindow(window);
    } else {
        SDL_RestoreWindow(window);
        SDL_SetWindowPosition(window, windowedRect.left, windowedRect.top);
        SDL_SetWindowSize(window, windowedRect.right - windowedRect.left, windowedRect.bottom - windowedRect.top);
    }
}

std::uint32_t ApplicationWindow::normalizeRefreshRate(std::uint32_t hz, bool interlaced) {
    std::uint32_t rate = interlaced ? hz * 2 : hz;
    if (rate % 10 == 9) rate += 1;
    return rate;
}

void ApplicationWindow::detectRefreshRate() {
    SDL_Window* window = targetWindow();
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : -1;
    if (display < 0) {
        std::fprintf(stderr, "GetMonitorInfo failed.\n");
        return;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        std::fprintf(stderr, "EnumDisplaySettings failed.\n");
        return;
    }
    // SDL reports 0 when the display does not say; the previous rate then stays.
    if (mode.refresh_rate <= 0) return;
    refreshRate = normalizeRefreshRate(static_cast<std::uint32_t>(mode.refresh_rate), false);
}

bool ApplicationWindow::detectWindowMoved() {
    SDL_Window* window = targetWindow();
    if (window == nullptr) return false;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    if (x == lastPosition[0] && y == lastPosition[1]) return false;
    lastPosition[0] = x;
    lastPosition[1] = y;
    return true;
}

}  // namespace QX64
