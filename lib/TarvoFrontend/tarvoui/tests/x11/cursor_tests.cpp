// The UI's cursor on a real X server: a change asked for while another thread is inside the
// window system is not lost, it is made at the next frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tarvo/platform/display.hpp"
#include "tarvoui/system_interface.hpp"

namespace {

// Holds the display-calls lock on a thread of its own (as the event pump does) until released.
class BusyWindowSystem {
public:
    BusyWindowSystem()
        : thread_([this] {
              std::unique_lock<std::mutex> calls = tarvo::platform::lock_display_calls();
              std::unique_lock<std::mutex> lock(mutex_);
              held_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return released_; });
          }) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~BusyWindowSystem() { release(); }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    std::thread thread_;
};

class Cursor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("cursor", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window_ = nullptr;
};

TEST_F(Cursor, AChangeMetWhileTheWindowSystemIsBusyIsMadeAtTheNextFrame) {
    tarvoui::SystemInterface_SDL system;
    system.set_mouse_cursor("arrow");
    SDL_Cursor* const arrow = SDL_GetCursor();
    system.set_mouse_cursor("pointer");
    SDL_Cursor* const pointer = SDL_GetCursor();
    ASSERT_NE(pointer, arrow) << "the pointer cursor is not set on a free window system";
    system.set_mouse_cursor("text");
    SDL_Cursor* const text = SDL_GetCursor();
    ASSERT_NE(text, pointer);

    BusyWindowSystem busy;
    system.set_mouse_cursor("pointer");  // the hover moved onto a button while the pump was inside
    system.apply_pending_cursor();       // a frame while it still is: nothing can be made yet
    EXPECT_EQ(SDL_GetCursor(), text);
    busy.release();
    system.apply_pending_cursor();  // the next frame
    EXPECT_EQ(SDL_GetCursor(), pointer) << "the cursor stays at the one the pointer left";
    system.apply_pending_cursor();  // made once: nothing further is set
    EXPECT_EQ(SDL_GetCursor(), pointer);
}

}  // namespace
