// Shows one error box and ends when the user closes it:
//   pondpanic_error_box TITLE TEXT [PARENT]
// PARENT is the X11 id of the program's window (decimal): the box is then made transient for
// it, so that a window manager keeps it above that window, also after a click on the window.
// The program shows its error boxes through this small single-threaded program: SDL shows an X11
// box from a fork of the calling process, and in the many-threaded program that fork can stop
// for good on a lock another thread held at that moment, so the box would never come up.
//
// SIGTERM, SIGINT and SIGHUP (the program sends SIGTERM when it is asked to end while the box is
// up) close the box: SDL's fork of this process, which shows it, ends with this process, which
// ends only once that fork has been reaped, so that nothing of the box is left. The box also
// ends when the thread that started it does (the program was killed, or crashed).
#include <SDL.h>
#include <SDL_syswm.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace {

pid_t g_box_program = 0;     // this process, as the forks of it can tell it apart
bool g_leads_group = false;  // in a process group of its own, which its forks share

// Runs in this process and in SDL's fork of it (which inherits it).
void on_end_signal(int sig) {
    if (::getpid() != g_box_program) ::_exit(128 + sig);  // the fork: its box closes with it
    // Passed on to the fork (this process's own copy stays blocked, as it is being handled),
    // which is then reaped. Without a group of its own the fork cannot be reached, and this
    // process ends at once.
    if (g_leads_group) {
        ::kill(-g_box_program, sig);
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
    }
    ::_exit(128 + sig);
}

void end_with_the_program() {
    g_box_program = ::getpid();
    // The program starts it in a group of its own; started otherwise (by hand) it makes one.
    if (::getpgrp() != g_box_program) ::setpgid(0, 0);
    g_leads_group = ::getpgrp() == g_box_program;
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    // SIGTERM when the thread that started the box ends; SDL must not take the signals over.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// Whether a window manager runs on the display: without one nothing restacks windows, so the
// box mapped last stays above the program's window anyway.
bool window_manager_running() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    bool running = false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        running = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                     &format, &count, &after, &data) == Success &&
                  count == 1;
        if (data != nullptr) XFree(data);
    }
    XCloseDisplay(display);
    return running;
}

// The program's window as an SDL window of this process, or null when PARENT is no window id.
SDL_Window* parent_window(const char* text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long id = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || id == 0) {
        std::fprintf(stderr, "pondpanic_error_box: \"%s\" is no window id; the box has no parent\n", text);
        return nullptr;
    }
    // Without a window manager SDL would place the box from the parent's position counted twice
    // (beside the window, or off the screen); centred on the screen it is above the window too.
    if (!window_manager_running()) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "pondpanic_error_box: no video: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
    if (window == nullptr) std::fprintf(stderr, "pondpanic_error_box: window %s not found: %s\n", text, SDL_GetError());
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "Usage: pondpanic_error_box <title> <text> [<parent window id>]\n");
        return 2;
    }
    end_with_the_program();
    SDL_Window* parent = argc == 4 ? parent_window(argv[3]) : nullptr;
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[1], argv[2], parent);
    if (shown != 0) std::fprintf(stderr, "pondpanic_error_box: the box could not be shown: %s\n", SDL_GetError());
    if (parent != nullptr) SDL_DestroyWindow(parent);  // the program's window itself stays
    SDL_Quit();
    return shown != 0 ? 1 : 0;
}
