#include "window_system.hpp"

#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace QX64 {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The probe asks on a connection of its own, and every request it makes is checked: an X error
// one causes (the check window of a manager that has ended is gone) comes back with its reply.
// Xlib's error handler, which belongs to the whole process, and the program's own connection
// never see the probe's requests.
struct XcbConnection {
    explicit XcbConnection(const char* displayName) : c(xcb_connect(displayName, nullptr)) {}
    ~XcbConnection() { xcb_disconnect(c); }
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;
    xcb_connection_t* c;
};

template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The reply to a checked request, null on an X error (which is dropped with it). The error is
// read through its address once the reply call has written it (the order in which a call's
// arguments are evaluated is unspecified).
template <class Reply>
XcbReply<Reply> checked(Reply* reply, xcb_generic_error_t** error) {
    std::free(*error);
    *error = nullptr;
    return XcbReply<Reply>(reply, &std::free);
}

constexpr xcb_atom_t NoAtom = XCB_ATOM_NONE;

xcb_atom_t existingAtom(xcb_connection_t* c, const char* name) {
    xcb_generic_error_t* error = nullptr;
    const auto reply = checked(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), &error), &error);
    return reply ? reply->atom : NoAtom;
}

xcb_get_property_reply_t* getProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                      std::uint32_t longs, xcb_generic_error_t** error) {
    return xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, longs), error);
}

// The window a window-typed property names; 0 when it names none or `window` does not exist.
xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    xcb_generic_error_t* error = nullptr;
    const auto reply = checked(getProperty(c, window, property, XCB_ATOM_WINDOW, 1, &error), &error);
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return 0;
    xcb_window_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), 4);
    return value;
}

bool rootSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted) {
    const xcb_atom_t supported = existingAtom(c, "_NET_SUPPORTED");
    if (supported == NoAtom) return false;
    xcb_generic_error_t* error = nullptr;
    const auto reply = checked(getProperty(c, root, supported, XCB_ATOM_ATOM, 4096, &error), &error);
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == wanted) return true;
    }
    return false;
}

bool x11ManagerDoesFullScreen(Display* display, Window window) {
    XcbConnection connection(DisplayString(display));
    xcb_connection_t* const c = connection.c;
    if (xcb_connection_has_error(c) != 0) return false;
    xcb_generic_error_t* error = nullptr;
    const auto geometry =
        checked(xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_drawable_t>(window)), &error), &error);
    if (!geometry) return false;
    const xcb_window_t root = geometry->root;
    const xcb_atom_t check = existingAtom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t fullScreen = existingAtom(c, "_NET_WM_STATE_FULLSCREEN");
    if (check == NoAtom || fullScreen == NoAtom) return false;
    // A running manager's check window names itself; a stale one left by a manager that has
    // ended names nothing (or no longer exists).
    const xcb_window_t manager = windowProperty(c, root, check);
    const bool alive = manager != 0 && windowProperty(c, manager, check) == manager;
    return alive && rootSupports(c, root, fullScreen);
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
