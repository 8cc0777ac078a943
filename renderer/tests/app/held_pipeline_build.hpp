#pragma once
// An ubershader pipeline build the test holds, and a frame on a thread of its own (as the Gfx
// Thread serves it) that runs while the build is held: the program asked to end while its
// pipelines are still being built.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "qx64/gpu/raster_shader_cache.hpp"

namespace qx64apptest {

// A gate the test holds: an ubershader creation thread stops at it right before it builds, as a
// build that stays in the driver would. Every build is held from construction until `open`, and
// listed until `uninstall` (or the destructor). The sets made meanwhile build on CreationThreads
// threads whatever the machine, so each thread's list holds several pipelines: the thread held
// at pipeline 0 has 2, 4 and 6 still to build once it is let go.
class HeldPipelineBuild {
public:
    static constexpr std::uint32_t CreationThreads = 2;

    HeldPipelineBuild() {
        current() = this;
        QX64::setUbershaderBuildHook(hold);
        QX64::setUbershaderThreadCountOverride(CreationThreads);
    }
    ~HeldPipelineBuild() {
        if (current() == this) uninstall();
    }
    HeldPipelineBuild(const HeldPipelineBuild&) = delete;
    HeldPipelineBuild& operator=(const HeldPipelineBuild&) = delete;

    // Returns once the first build has begun (and is held).
    void waitForFirstBuild() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !begun_.empty(); });
    }
    // Lets the held builds, and any later ones, go on.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool isOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }
    // Builds are neither held nor listed from here on (every creation thread has ended by now),
    // and sets made later take the machine's thread count again.
    void uninstall() {
        QX64::setUbershaderThreadCountOverride(0);
        QX64::setUbershaderBuildHook(nullptr);
        current() = nullptr;
    }
    // The pipelines whose build began, in order.
    std::vector<std::uint32_t> begun() {
        std::lock_guard lock(mutex_);
        return begun_;
    }

private:
    static HeldPipelineBuild*& current() {
        static HeldPipelineBuild* gate = nullptr;
        return gate;
    }
    static void hold(std::uint32_t index) {
        HeldPipelineBuild& gate = *current();
        std::unique_lock lock(gate.mutex_);
        gate.begun_.push_back(index);
        gate.changed_.notify_all();
        gate.changed_.wait(lock, [&] { return gate.open_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<std::uint32_t> begun_;
};

// `frame` on a thread of its own, as the Gfx Thread serves it; the constructor returns once the
// thread has started. It records whether the held build had been let go by the frame's end.
class FrameThread {
public:
    FrameThread(HeldPipelineBuild& gate, std::function<void()> frame)
        : thread_([this, &gate, frame = std::move(frame)] {
              {
                  std::lock_guard lock(mutex_);
                  started_ = true;
              }
              changed_.notify_all();
              frame();
              const bool open = gate.isOpen();
              {
                  std::lock_guard lock(mutex_);
                  done_ = true;
                  gateOpenAtEnd_ = open;
              }
              changed_.notify_all();
          }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_; });
    }
    ~FrameThread() {
        if (thread_.joinable()) thread_.join();
    }
    FrameThread(const FrameThread&) = delete;
    FrameThread& operator=(const FrameThread&) = delete;

    // Whether the frame has ended: the bound only reports a frame that still waits; the frame's
    // own end decides.
    bool endsWithin(std::chrono::seconds bound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return done_; });
    }
    void join() { thread_.join(); }
    // Whether the held build had been let go when the frame ended (false while it runs).
    bool gateOpenAtEnd() {
        std::lock_guard lock(mutex_);
        return gateOpenAtEnd_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false, done_ = false, gateOpenAtEnd_ = false;
    std::thread thread_;  // last: it starts once the members it uses exist
};

}  // namespace qx64apptest
