#pragma once
// A console RAM image with console threads whose entries are test lambdas, a log that the
// threads append to in the order they run, and the end of every thread at tear-down.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>  // brings LightweightSemaphore and its macros

#include "ostrel/messages.hpp"
#include "ostrel/threads.hpp"
#include "tarvo/kit_testing.hpp"

namespace ostrel_test {

using Body = std::function<void(std::uint8_t* rdram, std::uint32_t arg)>;

// Entries by console address, filled before the threads that run them are created.
inline std::map<std::uint32_t, Body>& entries() {
    static std::map<std::uint32_t, Body> e;
    return e;
}

inline void run_test_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t sp, std::uint32_t arg) {
    entries().at(entry)(rdram, arg);
}

// A queue nobody sends to: a thread that receives on it gives way for good.
inline constexpr std::uint32_t park_queue = 0x80300000u;
inline constexpr std::uint32_t park_slots = 0x80300100u;

// Runs `fn` on a fresh host thread marked as a game thread (like the Game Start Thread: it
// touches queues directly but carries no console thread).
inline void on_game_thread(const std::function<void()>& fn) {
    std::thread t([&] {
        ostrel::mark_game_thread();
        fn();
    });
    t.join();
}

class ConsoleThreads : public ::testing::Test {
protected:
    void SetUp() override {
        entries().clear();
        ostrel::set_entry_runner(&run_test_entry);
        ostrel::osCreateMesgQueue(ram, park_queue, park_slots, 1);
    }
    void TearDown() override {
        ostrel::testing::end_all_console_threads();
        ostrel::set_entry_runner(nullptr);
        entries().clear();
    }

    static std::uint32_t record(int i) { return 0x80100000u + 0x200u * static_cast<std::uint32_t>(i); }
    static std::uint32_t entry_address(int i) { return 0x80200000u + 0x10u * static_cast<std::uint32_t>(i); }
    static std::uint32_t stack(int i) { return 0x80280000u + 0x1000u * static_cast<std::uint32_t>(i); }

    // Creates console thread i (record(i)); its body runs when it is first given the processor.
    void create(std::uint8_t* rdram, int i, std::int32_t id, std::int32_t priority, Body body,
                std::uint32_t arg = 0) {
        entries()[entry_address(i)] = std::move(body);
        ostrel::osCreateThread(rdram, record(i), id, entry_address(i), arg, stack(i), priority);
    }

    void log(std::string what) {
        std::lock_guard lock(log_mutex_);
        log_.push_back(std::move(what));
    }
    std::vector<std::string> logged() {
        std::lock_guard lock(log_mutex_);
        return log_;
    }

    // Ends a thread's part in a scenario. While others still have to log, it gives way for good
    // (a receive on a queue nobody sends to); the last one reports the scenario done and idles.
    void park(std::uint8_t* rdram, std::size_t expected_entries) {
        if (logged().size() >= expected_entries) {
            done_.signal();
            ostrel::idle_thread_loop(rdram);
        }
        ostrel::osRecvMesg(rdram, park_queue, 0, ostrel::OS_MESG_BLOCK);
        ADD_FAILURE() << "a parked thread ran again";
        ostrel::idle_thread_loop(rdram);
    }

    // Reports the scenario done without parking (the caller keeps the processor).
    void park_signal() { done_.signal(); }

    // Waits until the last thread parked (a minute guards a hang).
    ::testing::AssertionResult finished(std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) {
        if (done_.wait(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "scenario did not finish; log so far has " << logged().size()
                                             << " entries";
    }

    tarvo::kit::testing::ConsoleRam ram;

private:
    std::mutex log_mutex_;
    std::vector<std::string> log_;
    moodycamel::LightweightSemaphore done_;
};

}  // namespace ostrel_test
