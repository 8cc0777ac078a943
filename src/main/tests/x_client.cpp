// What the display tests do on their X server from a process of its own, so that the test's
// process keeps no connection to a server it ends (Xlib ends a process whose server goes).
//   x_client <display> move <x1> <y1> <x2> <y2>
//       moves the pointer to and fro between the two points (XTest), printing "trip" after each
//       return to the first, until the server goes or the client is stopped;
//   x_client <display> grab <window>
//       grabs the server, then changes the window's _NET_FRAME_EXTENTS (which the window's
//       program reads again, and must now wait for), prints "grabbed" and holds the grab until
//       stopped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int move(Display* display, char** at) {
    const int points[2][2] = {{std::atoi(at[0]), std::atoi(at[1])}, {std::atoi(at[2]), std::atoi(at[3])}};
    for (;;) {
        for (const auto& p : points) {
            XTestFakeMotionEvent(display, -1, p[0], p[1], 0);
            XSync(display, False);
        }
        std::printf("trip\n");
        std::fflush(stdout);
    }
}

int grab(Display* display, const char* window_id) {
    const Window window = std::strtoul(window_id, nullptr, 0);
    XGrabServer(display);
    const long extents[4] = {1, 1, 1, 1};
    XChangeProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(display, False);
    std::printf("grabbed\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    const bool moving = argc == 7 && std::strcmp(argv[2], "move") == 0;
    const bool grabbing = argc == 4 && std::strcmp(argv[2], "grab") == 0;
    if (!moving && !grabbing) {
        std::fprintf(stderr, "usage: %s <display> move <x1> <y1> <x2> <y2> | grab <window>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(argv[1]);
    if (display == nullptr) {
        std::fprintf(stderr, "x_client: cannot open the display %s\n", argv[1]);
        return 1;
    }
    return moving ? move(display, argv + 3) : grab(display, argv[3]);
}
