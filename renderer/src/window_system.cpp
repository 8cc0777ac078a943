#include "window_system.hpp"

#include <SDL2/SDL_syswm.h>

#include <algorithm>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace QX64 {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The window manager's check window may be gone with the manager: reading it then fails with
// an X error, which must not reach Xlib's default handler (that ends the process).
int g_xErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

Window windowProperty(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
        value = *reinterpret_cast<Window*>(data);
    if (data != nullptr) XFree(data);
    return value;
}

bool rootSupports(Display* display, Window root, Atom wanted) {
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    if (supported == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, wanted) != atoms + count;
    }
    if (data != nullptr) XFree(data);
    return found;
}

bool x11ManagerDoesFullScreen(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
    const Window root = attributes.root;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == 0 || fullScreen == 0) return false;
    XSync(display, False);
    g_xErrors = 0;
    auto* previous = XSetErrorHandler(countXError);
    // A running manager's check window names itself; a stale one left by a manager that has
    // ended names nothing (or no longer exists).
    const Window manager = windowProperty(display, root, check);
    const bool alive = manager != 0 && windowProperty(display, manager, check) == manager;
    XSync(display, False);
    XSetErrorHandler(previous);
    return alive && g_xErrors == 0 && rootSupports(display, root, fullScreen);
}

}  // namespace
#endif

bool windowSystemManagesFullScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return x11ManagerDoesFullScreen(info.info.x11.display, info.info.x11.window);
#endif
    return true;
}

}  // namespace QX64
