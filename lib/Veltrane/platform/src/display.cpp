#include "tarvo/platform/display.hpp"

#include <X11/Xlib.h>
#include <sys/un.h>

#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarvo::platform {

namespace {

std::atomic<void (*)()> g_on_lost{nullptr};
std::atomic<Display*> g_watched{nullptr};
std::atomic<XIOErrorHandler> g_previous_handler{nullptr};
std::atomic<bool> g_lost{false};

void tell_lost() {
    if (g_lost.exchange(true, std::memory_order_acq_rel)) return;
    if (void (*on_lost)() = g_on_lost.load(std::memory_order_acquire)) on_lost();
}

// Xlib calls the I/O error handler first, then the connection's exit handler. Its default
// handlers print a notice and call exit(); these return, and Xlib then gives up the connection:
// the call that found the break, and every later one, returns with an error.
int on_io_error(Display* display) {
    if (display != g_watched.load(std::memory_order_acquire)) {
        // Another connection: handled as Xlib would have handled it.
        if (XIOErrorHandler previous = g_previous_handler.load(std::memory_order_acquire)) return previous(display);
        return 0;
    }
    tell_lost();
    return 0;
}

// Where a call into the window system on this thread leaves to, should the connection break
// inside it (call_into_display); none: the call returns as Xlib returns it.
thread_local std::jmp_buf* t_escape = nullptr;

// Xlib has released the connection's internal lock before the handlers, so leaving from here
// leaves no lock of its held.
void on_io_error_exit(Display*, void*) {
    tell_lost();
    if (std::jmp_buf* escape = t_escape) std::longjmp(*escape, 1);
}

}  // namespace

void watch_display_connection(void* display, void (*on_lost)()) {
    g_on_lost.store(on_lost, std::memory_order_release);
    g_watched.store(static_cast<Display*>(display), std::memory_order_release);
    if (XIOErrorHandler previous = XSetIOErrorHandler(on_io_error); previous != on_io_error)
        g_previous_handler.store(previous, std::memory_order_release);
    XSetIOErrorExitHandler(static_cast<Display*>(display), on_io_error_exit, nullptr);
}

bool call_into_display(void (*body)(void*), void* context) {
    std::jmp_buf escape;
    std::jmp_buf* const outer = t_escape;
    t_escape = &escape;
    if (setjmp(escape) != 0) {
        t_escape = outer;
        return false;
    }
    body(context);
    t_escape = outer;
    return true;
}

bool display_connection_lost() { return g_lost.load(std::memory_order_acquire); }

namespace {
std::mutex g_display_calls;
}  // namespace

std::unique_lock<std::mutex> lock_display_calls() { return std::unique_lock(g_display_calls); }
std::unique_lock<std::mutex> try_lock_display_calls() { return std::unique_lock(g_display_calls, std::try_to_lock); }

// As the Wayland client library finds its compositor: a socket handed down (WAYLAND_SOCKET), or
// the socket WAYLAND_DISPLAY names, by its absolute path or as a name ("wayland-0" when unset) in
// XDG_RUNTIME_DIR, which must then be absolute. A name without that folder is no session: the
// library would only complain that XDG_RUNTIME_DIR is not set. The library connects by the path
// as it joins it ("<XDG_RUNTIME_DIR>/<name>", nothing folded), which with its terminating NUL
// must fit a socket address: a longer one it refuses (it would be cut short), whatever is there.
bool wayland_session_possible() {
    if (const char* socket = std::getenv("WAYLAND_SOCKET"); socket != nullptr && *socket != '\0') return true;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr) name = "wayland-0";
    std::string path;
    if (name[0] == '/') {
        path = name;
    } else {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] != '/') return false;
        path = std::string(runtime) + "/" + name;
    }
    if (path.size() + 1 > sizeof(sockaddr_un::sun_path)) return false;
    std::error_code error;
    return std::filesystem::is_socket(path, error);
}

}  // namespace tarvo::platform
