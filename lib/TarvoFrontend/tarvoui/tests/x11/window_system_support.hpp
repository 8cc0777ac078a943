#pragma once
// The UI's calls into the window system on a real X server, as other threads meet them: a thread
// inside the window system (the event pump, holding the display-calls lock), a thread parked
// waiting for that lock, and a display lost.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/platform/display.hpp"

namespace windowsystemtest {

// Holds the display-calls lock on a thread of its own (as the event pump does) until released.
class BusyWindowSystem {
public:
    BusyWindowSystem()
        : thread_([this] {
              std::unique_lock<std::mutex> calls = tarvo::platform::lock_display_calls();
              std::unique_lock<std::mutex> lock(mutex_);
              lock_address_ = calls.mutex();
              held_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return released_; });
          }) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~BusyWindowSystem() { release(); }
    BusyWindowSystem(const BusyWindowSystem&) = delete;
    BusyWindowSystem& operator=(const BusyWindowSystem&) = delete;
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // Where the display-calls lock is: a thread that waits for it sleeps on this address.
    const void* lock_address() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lock_address_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    const void* lock_address_ = nullptr;
    std::thread thread_;
};

// Whether thread `tid` of this process sleeps waiting for the lock at `address`, as /proc shows
// its system call: futex (x86-64: 202) on that address.
inline bool parked_on(pid_t tid, const void* address) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (fields.size() < 2 || fields[0] != "202") return false;
    return std::stoull(fields[1], nullptr, 16) == reinterpret_cast<std::uintptr_t>(address);
}

// Runs `call` on a thread of its own while `busy` holds the display-calls lock, and answers
// whether it returned without waiting for the lock: false as soon as the thread is seen parked
// in it (the lock is then given up, so the call ends too).
template <typename Call>
bool returns_while_busy(BusyWindowSystem& busy, Call call) {
    std::mutex mutex;
    std::condition_variable changed;
    pid_t tid = 0;
    bool returned = false;
    std::thread caller([&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            tid = static_cast<pid_t>(::syscall(SYS_gettid));
        }
        changed.notify_all();
        call();
        {
            std::lock_guard<std::mutex> lock(mutex);
            returned = true;
        }
        changed.notify_all();
    });
    bool parked = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return tid != 0; });
        const pid_t caller_tid = tid;
        const void* const address = busy.lock_address();
        // Looked at again every millisecond until it returned or sleeps in the lock.
        while (!returned && !(parked = parked_on(caller_tid, address)))
            changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    busy.release();
    caller.join();
    return !parked;
}

// A hidden window on the test's X server, with SDL's video.
class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("window system", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window_ = nullptr;
};

}  // namespace windowsystemtest
