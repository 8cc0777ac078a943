// The display lost as a server that ends loses it, on a connection of the test's own (apart from
// the tests: Xlib's macros would clash with theirs).
#include <X11/Xlib.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tarvo/platform/display.hpp"

namespace windowsystemtest {

std::string lose_the_display() {
    Display* own = XOpenDisplay(nullptr);
    if (own == nullptr) return "the test's X server does not answer";
    tarvo::platform::watch_display_connection(own, [] {});
    if (::shutdown(ConnectionNumber(own), SHUT_RD) != 0) {
        const std::string failed = std::string("shutdown: ") + std::strerror(errno);
        XCloseDisplay(own);
        return failed;
    }
    // The answer never comes: the read finds the connection closed. Made as the program makes its
    // calls into the window system, so that the call is left where the break is found (Xlib
    // would go on to release its lock a second time).
    if (tarvo::platform::call_into_display([](void* d) { XSync(static_cast<Display*>(d), False); }, own)) {
        XCloseDisplay(own);
        return "the broken connection's call returned as if nothing had happened";
    }
    XCloseDisplay(own);
    return "";
}

}  // namespace windowsystemtest
