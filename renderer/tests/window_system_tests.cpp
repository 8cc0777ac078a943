// The window-manager probe on a test X server (Xvfb): what the root window says about the
// manager, and that the probe's own X errors stay with the probe. The test plays the manager by
// setting the properties a running one keeps (its check window and what it supports).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "../src/window_system.hpp"

// Last: Xlib's macros (None, Success...) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Every XSetErrorHandler call of this program comes here first (the renderer's library is
// linked into it): the handler belongs to the whole process, and the probe must leave it alone.
std::atomic<int> g_handlerChanges{0};

}  // namespace

extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    using Set = XErrorHandler (*)(XErrorHandler);
    static const Set real = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    ++g_handlerChanges;
    return real(handler);
}

namespace {

// The process's own handler: X errors that reach it are the program's, not the probe's.
std::atomic<int> g_processErrors{0};
int countProcessError(Display*, XErrorEvent*) {
    ++g_processErrors;
    return 0;
}

class WindowManagerProbe : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
        check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        supported = XInternAtom(display, "_NET_SUPPORTED", False);
        fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        window = SDL_CreateWindow("probe", 0, 0, 320, 240, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        XSetErrorHandler(countProcessError);
    }
    void TearDown() override {
        if (window != nullptr) SDL_DestroyWindow(window);
        if (display != nullptr) {
            XDeleteProperty(display, root, check);
            XDeleteProperty(display, root, supported);
            XCloseDisplay(display);
        }
    }
    void setWindow(Window on, Window value) {
        XChangeProperty(display, on, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    }
    void setSupported(std::vector<Atom> atoms) {
        XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }

    Display* display = nullptr;
    Window root = 0;
    Atom check = 0, supported = 0, fullScreen = 0, above = 0;
    SDL_Window* window = nullptr;
};

TEST_F(WindowManagerProbe, TheRootWindowTellsAndTheProbesErrorsStayWithIt) {
    enum class Manager { Absent, Running, RunningWithoutFullScreen, Ended };
    struct Case {
        const char* name;
        Manager manager;
        bool managesFullScreen;
    };
    const Case cases[] = {
        {"no manager", Manager::Absent, false},
        {"a running manager that does full screen", Manager::Running, true},
        {"a running manager without full screen", Manager::RunningWithoutFullScreen, false},
        // Reading the gone check window is an X error: the probe's own.
        {"a manager that has ended, its check window gone", Manager::Ended, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XDeleteProperty(display, root, check);
        XDeleteProperty(display, root, supported);
        if (c.manager != Manager::Absent) {
            const Window manager = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
            setWindow(root, manager);
            setWindow(manager, manager);
            setSupported(c.manager == Manager::RunningWithoutFullScreen ? std::vector<Atom>{above}
                                                                        : std::vector<Atom>{above, fullScreen});
            if (c.manager == Manager::Ended) XDestroyWindow(display, manager);
        }
        XSync(display, False);
        g_processErrors = 0;
        g_handlerChanges = 0;
        EXPECT_EQ(QX64::windowSystemManagesFullScreen(window), c.managesFullScreen);
        EXPECT_EQ(g_handlerChanges.load(), 0) << "the process's X error handler was swapped";
        XSync(display, False);
        SDL_PumpEvents();  // whatever reached SDL's connection is read
        EXPECT_EQ(g_processErrors.load(), 0);
    }
}

}  // namespace
