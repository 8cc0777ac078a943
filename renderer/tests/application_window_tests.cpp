/*
 * Drives the application window against a real SDL video driver: creating or attaching a window,
 * chaining the SDL event filter, switching to full screen, and detecting moves and the refresh
 * rate. The event filter is global to SDL, so the fixture clears it around each test, and a fake
 * listener and a fake earlier filter count the user events that reach them. Full screen requests
 * from another thread wait until runWindowThreadCalls is run on the window's thread, so those
 * tests join the asking thread first and then make that call. Expected places and sizes are mostly
 * read back from SDL.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "qx64/application_window.hpp"
#include "tarvo/platform/platform.hpp"

namespace {

// Consumes events of one type and counts the user events offered to it. Tests flip `filters` while
// the window holds the listener, to show when setupSDLEventFilter looks at it.
class FakeListener final : public QX64::ApplicationWindow::Listener {
public:
    bool filters = true;
    Uint32 consumeType = SDL_USEREVENT;
    int offered = 0;
    bool usesWindowMessageFilter() override { return filters; }
    bool sdlEventFilter(SDL_Event* event) override {
        if (event->type >= SDL_USEREVENT) ++offered;  // the window's own events are not counted
        return event->type == consumeType;
    }
    bool windowMessageFilter(std::uint32_t, std::uint64_t, std::int64_t) override { return false; }
};

// The filter that was installed before the window's: counts calls and keeps everything.
int previousCalls = 0;
// Answers a user event with the int behind `userdata`, so a test can change the verdict after
// installing the filter, and a wrong userdata pointer would show up. Lower event types are kept
// without being counted, since SDL sends those by itself.
int previousFilter(void* userdata, SDL_Event* event) {
    if (event->type < SDL_USEREVENT) return 1;
    ++previousCalls;
    return *static_cast<int*>(userdata);
}

class ApplicationWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        // A filter left by an earlier test would be taken for the previous one by
        // setupSDLEventFilter.
        SDL_SetEventFilter(nullptr, nullptr);
        previousCalls = 0;
    }
    void TearDown() override { SDL_SetEventFilter(nullptr, nullptr); }

    // SDL runs the event filter inside SDL_PushEvent, on the calling thread, so the counters are
    // already up to date when this returns. A negative result, an SDL error, also gives false.
    static bool push(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        return SDL_PushEvent(&e) == 1;  // 0: a filter dropped it
    }
};

TEST_F(ApplicationWindowTest, StartsEmpty) {
    QX64::ApplicationWindow w;
    EXPECT_EQ(w.windowHandle, nullptr);
    EXPECT_EQ(w.sdlWindow, nullptr);
    EXPECT_EQ(w.refreshRate, 0u);
    EXPECT_EQ(w.appliedFullScreen(), QX64::ApplicationWindow::FullScreenKind::None);
    // The largest int marks a position not yet known. No real window sits there, so the first
    // detectWindowMoved with a window reports a move.
    EXPECT_EQ(w.lastPosition[0], 0x7FFFFFFF);
    EXPECT_EQ(w.lastPosition[1], 0x7FFFFFFF);
    EXPECT_FALSE(w.detectWindowMoved());  // no window at all
}

TEST_F(ApplicationWindowTest, OwnWindowIsCentredAtTheDefaultSize) {
    FakeListener listener;
    QX64::ApplicationWindow w;
    ASSERT_TRUE(w.setup("QX64", &listener));
    ASSERT_NE(w.sdlWindow, nullptr);
    EXPECT_EQ(w.windowHandle, w.sdlWindow);
    EXPECT_EQ(w.listener, &listener);
    int width = 0, height = 0;
    SDL_GetWindowSize(w.sdlWindow, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_NE(SDL_GetWindowFlags(w.sdlWindow) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(SDL_GetWindowFlags(w.sdlWindow) & SDL_WINDOW_VULKAN, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(w.sdlWindow), "QX64");
}

TEST_F(ApplicationWindowTest, AttachedWindowBecomesTheSdlWindowOnlyForAFilteringListener) {
    // The host window is made without going through the record, as an embedding program would do
    // it.
    SDL_Window* host = SDL_CreateWindow("host", 10, 10, 320, 240, 0);
    ASSERT_NE(host, nullptr) << SDL_GetError();
    {
        FakeListener quiet;
        quiet.filters = false;
        QX64::ApplicationWindow w;
        // The third argument is the id of the window's thread, as a later test shows by passing
        // the current one. A made-up 7 will do here, since no mode switch is asked for.
        w.setup(host, &quiet, 7);
        EXPECT_EQ(w.windowHandle, host);
        EXPECT_EQ(w.sdlWindow, nullptr);
        w.setupSDLEventFilter();
        EXPECT_FALSE(w.sdlEventFilterInstalled);
        EXPECT_TRUE(w.detectWindowMoved());  // the operations still act on the host's window
    }
    {
        FakeListener listener;
        QX64::ApplicationWindow w;
        w.setup(host, &listener, 7);
        EXPECT_EQ(w.sdlWindow, host);
    }
    // The host's window belongs to the host: the records did not destroy it.
    EXPECT_EQ(SDL_GetWindowFromID(SDL_GetWindowID(host)), host);
    SDL_DestroyWindow(host);
}

// Follows the counters through five pushes: one before the window's filter is installed, one
// consumed by the listener, and two passed on to the previous filter with different answers.
TEST_F(ApplicationWindowTest, FilterOffersEventsToTheListenerThenToThePreviousFilter) {
    int keep = 1;
    SDL_SetEventFilter(&previousFilter, &keep);
    FakeListener listener;
    listener.filters = false;
    QX64::ApplicationWindow w;
    ASSERT_TRUE(w.setup("QX64", &listener));
    w.setupSDLEventFilter();  // the listener does not filter yet: nothing installed
    EXPECT_FALSE(w.sdlEventFilterInstalled);
    EXPECT_TRUE(push(SDL_USEREVENT));
    EXPECT_EQ(listener.offered, 0);
    EXPECT_EQ(previousCalls, 1);

    listener.filters = true;
    w.setupSDLEventFilter();
    ASSERT_TRUE(w.sdlEventFilterInstalled);
    EXPECT_EQ(w.previousEventFilter, &previousFilter);
    EXPECT_EQ(w.previousEventFilterUserdata, &keep);
    // Were the window's own filter saved as the previous one here, passing an event on would call
    // itself without end.
    w.setupSDLEventFilter();  // a second call changes nothing
    EXPECT_EQ(w.previousEventFilter, &previousFilter);

    EXPECT_FALSE(push(SDL_USEREVENT));  // consumed by the listener
    EXPECT_EQ(previousCalls, 1);
    EXPECT_TRUE(push(SDL_USEREVENT + 1));  // passed on, kept by the previous filter
    EXPECT_EQ(previousCalls, 2);
    // The previous filter reads `keep` through its userdata, so this changes its verdict without
    // installing anything.
    keep = 0;
    EXPECT_FALSE(push(SDL_USEREVENT + 1));  // the previous filter's answer counts
    // The three pushes made since the filter was installed; the first push of the test went to the
    // previous filter alone.
    EXPECT_EQ(listener.offered, 3);
    // Events that were kept are still queued; they are dropped so that later tests start with an
    // empty queue.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(ApplicationWindowTest, FilterWithoutAPreviousOneKeepsUnconsumedEvents) {
    FakeListener listener;
    {
        // The listener lives outside this block, so its count can still be read after the window's
        // destructor has run.
        QX64::ApplicationWindow w;
        ASSERT_TRUE(w.setup("QX64", &listener));
        w.setupSDLEventFilter();
        EXPECT_EQ(w.previousEventFilter, nullptr);
        EXPECT_TRUE(push(SDL_USEREVENT + 2));
        EXPECT_FALSE(push(SDL_USEREVENT));
    }
    // The record is gone: SDL no longer calls into it.
    SDL_EventFilter current = nullptr;
    void* userdata = nullptr;
    // SDL_FALSE means that no filter is set at all, which is the state before the window was made.
    EXPECT_EQ(SDL_GetEventFilter(&current, &userdata), SDL_FALSE);
    const int offered = listener.offered;
    EXPECT_TRUE(push(SDL_USEREVENT));
    EXPECT_EQ(listener.offered, offered);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(ApplicationWindowTest, DestroyedRecordGivesBackThePreviousFilter) {
    int keep = 1;
    SDL_SetEventFilter(&previousFilter, &keep);
    {
        FakeListener listener;
        // Declared after the listener and so destroyed before it: the filter is taken out while
        // the listener still exists.
        QX64::ApplicationWindow w;
        ASSERT_TRUE(w.setup("QX64", &listener));
        w.setupSDLEventFilter();
    }
    SDL_EventFilter current = nullptr;
    void* userdata = nullptr;
    ASSERT_EQ(SDL_GetEventFilter(&current, &userdata), SDL_TRUE);
    EXPECT_EQ(current, &previousFilter);
    EXPECT_EQ(userdata, &keep);
}

// The display the window is on, as SDL reports it.
SDL_Rect displayOf(SDL_Window* window) {
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds);
    return bounds;
}

// No window manager runs on this test's X server: the window covers its display by itself.
TEST_F(ApplicationWindowTest, FullScreenSwitchesOnceAndRestoresTheWindowedRectangle) {
    FakeListener listener;
    QX64::ApplicationWindow w;
    ASSERT_TRUE(w.setup("QX64", &listener));
    // Moves the window away from the centre it was created at, so that restoring the saved place
    // can be told from centring again. The place is read back, because the display server may not
    // grant the exact one.
    SDL_SetWindowPosition(w.sdlWindow, 40, 30);
    int x = 0, y = 0;
    SDL_GetWindowPosition(w.sdlWindow, &x, &y);

    w.setFullScreen(true);
    ASSERT_EQ(w.appliedFullScreen(), QX64::ApplicationWindow::FullScreenKind::Covering);
    const SDL_Rect display = displayOf(w.sdlWindow);
    int width = 0, height = 0;
    SDL_GetWindowSize(w.sdlWindow, &width, &height);
    EXPECT_EQ(width, display.w);
    EXPECT_EQ(height, display.h);
    EXPECT_NE(SDL_GetWindowFlags(w.sdlWindow) & SDL_WINDOW_BORDERLESS, 0u);
    const QX64::ApplicationWindow::Rect saved = w.windowedRect;
    // The saved rectangle holds edges and not a size, so the width is right minus left: 1280 for
    // the default window.
    EXPECT_EQ(saved.left, x);
    EXPECT_EQ(saved.top, y);
    EXPECT_EQ(saved.right - saved.left, 1280);
    EXPECT_EQ(saved.bottom - saved.top, 720);
    // Saving the rectangle again now would store the covering one, and leaving full screen would
    // then restore the display's size.
    w.setFullScreen(true);  // already full screen: nothing changes
    EXPECT_EQ(w.windowedRect.left, saved.left);

    w.setFullScreen(false);
    EXPECT_EQ(w.appliedFullScreen(), QX64::ApplicationWindow::FullScreenKind::None);
    EXPECT_EQ(SDL_GetWindowFlags(w.sdlWindow) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS), 0u);
    SDL_GetWindowSize(w.sdlWindow, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    // Reuses `width` and `height` for the window's x and y.
    SDL_GetWindowPosition(w.sdlWindow, &width, &height);
    EXPECT_EQ(width, x);
    EXPECT_EQ(height, y);
}

// The renderer asks on its own thread; SDL wants the window changed on the thread that made
// it, which makes the switch at its next turn.
TEST_F(ApplicationWindowTest, FullScreenAskedElsewhereIsMadeOnTheWindowsThread) {
    FakeListener listener;
    QX64::ApplicationWindow w;
    ASSERT_TRUE(w.setup("QX64", &listener));
    // The join makes sure the request has been queued before the mode is read; without it the
    // check could pass just because the thread had not run yet.
    std::thread([&] { w.setFullScreen(true); }).join();
    EXPECT_EQ(w.appliedFullScreen(), QX64::ApplicationWindow::FullScreenKind::None) << "not on the window's thread";
    QX64::ApplicationWindow::runWindowThreadCalls();
    EXPECT_EQ(w.appliedFullScreen(), QX64::ApplicationWindow::FullScreenKind::Covering);
    // Asked twice in a row elsewhere, the window ends in the last mode asked for.
    std::thread([&] {
        // The window is covering at this point. Carried out in order, the three requests end
        // windowed; dropping the last one or reversing the order would leave it covering.
        w.setFullScreen(false);
        w.setFullScreen(true);
        w.setFullScreen(false);
    }).join();
    QX64::ApplicationWindow::runWindowThreadCalls();
    EXPECT_EQ(w.appliedFullScreen(), QX64::ApplicationWindow::FullScreenKind::None);
    int width = 0, height = 0;
    SDL_GetWindowSize(w.sdlWindow, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
}

// The host's window outlives the record, so a switch made for the dead record would be visible as
// a changed size.
TEST_F(ApplicationWindowTest, SwitchOfARecordDestroyedBeforeItsTurnIsDropped) {
    SDL_Window* host = SDL_CreateWindow("host", 10, 10, 320, 240, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(host, nullptr) << SDL_GetError();
    {
        FakeListener listener;
        QX64::ApplicationWindow w;
        // With the current thread named as the window's own, the request from the other thread has
        // to wait for runWindowThreadCalls instead of being carried out at once.
        w.setup(host, &listener, static_cast<std::uint32_t>(tarvo::platform::current_thread_id()));
        std::thread([&] { w.setFullScreen(true); }).join();
    }
    QX64::ApplicationWindow::runWindowThreadCalls();
    int width = 0, height = 0;
    SDL_GetWindowSize(host, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    SDL_DestroyWindow(host);
}

TEST_F(ApplicationWindowTest, WindowMovesAreSeenOnce) {
    FakeListener listener;
    QX64::ApplicationWindow w;
    ASSERT_TRUE(w.setup("QX64", &listener));
    EXPECT_TRUE(w.detectWindowMoved());
    EXPECT_FALSE(w.detectWindowMoved());
    int x = 0, y = 0;
    SDL_GetWindowPosition(w.sdlWindow, &x, &y);
    SDL_SetWindowPosition(w.sdlWindow, x + 25, y + 15);
    int nx = 0, ny = 0;
    SDL_GetWindowPosition(w.sdlWindow, &nx, &ny);
    // The server may refuse or adjust the move, so the expected answer is whether the reported
    // position changed, not simply true.
    EXPECT_EQ(w.detectWindowMoved(), nx != x || ny != y);
    EXPECT_FALSE(w.detectWindowMoved());
}

TEST_F(ApplicationWindowTest, RefreshRateDetection) {
    FakeListener listener;
    QX64::ApplicationWindow w;
    testing::internal::CaptureStderr();
    w.detectRefreshRate();  // no window: the monitor cannot be found
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GetMonitorInfo failed.\n");
    EXPECT_EQ(w.getRefreshRate(), 0u);

    ASSERT_TRUE(w.setup("QX64", &listener));
    w.detectRefreshRate();
    // Normalising raises a rate that ends in 9 by one, so no detected rate ends in 9; an unknown
    // rate of 0 passes too.
    EXPECT_NE(w.getRefreshRate() % 10, 9u);
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(w.sdlWindow), &mode), 0);
    // SDL reports 0 when the driver does not know the rate, which leaves nothing to compare with.
    if (mode.refresh_rate > 0) {
        EXPECT_EQ(w.getRefreshRate(), QX64::ApplicationWindow::normalizeRefreshRate(mode.refresh_rate, false));
    }
}

// An interlaced rate is doubled before the rounding: 29 interlaced gives 58, where rounding first
// would give 30 and then 60. Progressive 29 becomes 30, and 0 stays 0.
TEST(ApplicationWindowRates, Normalisation) {
    struct Case {
        std::uint32_t hz;
        bool interlaced;
        std::uint32_t rate;
    } cases[] = {{59, false, 60}, {60, false, 60},  {144, false, 144}, {30, true, 60},  {29, false, 30},
                 {119, false, 120}, {239, false, 240}, {75, false, 75},  {0, false, 0}, {29, true, 58}};
    for (const Case& c : cases) {
        EXPECT_EQ(QX64::ApplicationWindow::normalizeRefreshRate(c.hz, c.interlaced), c.rate) << c.hz << (c.interlaced ? "i" : "");
    }
}

}  // namespace
