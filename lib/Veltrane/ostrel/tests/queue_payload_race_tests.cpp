// ThreadSanitizer still reports a race on what moves through a concurrentqueue: the project's
// suppressions drop only reports whose racing access is the queue's own code (its slot handed
// back through a fence the sanitizer does not model), not one in a payload's code that the queue
// merely calls. The deliberate race runs in a child process under the project's suppression
// file, which must report it; the same child under a suppression of every report with a frame in
// the queue's header (the rule this replaced) reports nothing, which shows what is at stake.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <concurrentqueue/concurrentqueue.h>

#include "tarvo/testing/temp_folder.hpp"
#include "tarvo/testing/tied_child.hpp"

namespace {

namespace fs = std::filesystem;

// A payload that points at a buffer and takes the buffer's first word as it moves (as a frame
// that carries a checksum of its pixels would). Its moves are calls of their own, as a payload's
// moves of any size are, so that the racing access is the payload's code.
struct Frame {
    int* pixels = nullptr;
    int checksum = 0;
    Frame() = default;
    explicit Frame(int* p) : pixels(p) {}
    [[gnu::noinline]] Frame(Frame&& other) noexcept : pixels(other.pixels), checksum(other.pixels ? *other.pixels : 0) {}
    [[gnu::noinline]] Frame& operator=(Frame&& other) noexcept {
        pixels = other.pixels;
        checksum = pixels != nullptr ? *pixels : 0;
        return *this;
    }
};

// The fault: the producer writes the buffer after handing the frame over, while the consumer's
// dequeue reads it through the frame's move. The consumer waits for the write through a relaxed
// flag, which orders nothing for the sanitizer: the report comes whatever the timing.
TEST(QueuedPayload, DISABLED_ARaceOnAQueuedPayload) {
    moodycamel::ConcurrentQueue<Frame> queue;
    int pixels = 0;
    std::atomic<bool> written{false};
    std::thread producer([&] {
        queue.enqueue(Frame(&pixels));
        pixels = 1;
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed)) {
    }
    Frame frame;
    while (!queue.try_dequeue(frame)) {
    }
    producer.join();
    EXPECT_EQ(frame.pixels, &pixels);
}

#if defined(__SANITIZE_THREAD__)
constexpr bool thread_sanitizer = true;
#else
constexpr bool thread_sanitizer = false;
#endif

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(QueuedPayload, ARaceOnAQueuedPayloadIsReported) {
    if (!thread_sanitizer) GTEST_SKIP() << "needs the ThreadSanitizer build";
    const tarvo::testing::TempFolder folder{"ostrel-queue-race"};
    const fs::path& dir = folder.path();
    const fs::path wide = dir / "wide.supp";
    std::ofstream(wide) << "race:concurrentqueue/concurrentqueue.h\n";
    struct Case {
        const char* name;
        fs::path suppressions;
        bool reported;
    } cases[] = {
        {"the project's suppressions", fs::path(TARVO_SOURCE_DIR) / "scripts/sanitizers/tsan.supp", true},
        {"every report with a frame in the queue's header suppressed", wide, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarvo::testing::TiedProgram run;
        run.argv = {"/proc/self/exe", "--gtest_filter=QueuedPayload.DISABLED_ARaceOnAQueuedPayload",
                    "--gtest_also_run_disabled_tests"};
        run.env = {{"TSAN_OPTIONS", "halt_on_error=1 exitcode=66 suppressions=" + c.suppressions.string()}};
        run.output = dir / "out";
        std::string error;
        tarvo::testing::TiedChild child = tarvo::testing::spawn_tied(run, error);
        ASSERT_TRUE(child.running()) << error;
        child.wait();
        const std::string out = read_file(dir / "out");
        ASSERT_TRUE(WIFEXITED(child.status())) << out;
        if (c.reported) {
            EXPECT_EQ(WEXITSTATUS(child.status()), 66) << out;
            EXPECT_NE(out.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << out;
            // The racing read is the payload's move, called from the queue's dequeue.
            const std::size_t summary = out.find("SUMMARY: ThreadSanitizer: data race ");
            ASSERT_NE(summary, std::string::npos) << out;
            EXPECT_NE(out.substr(summary, out.find('\n', summary) - summary).find("queue_payload_race_tests.cpp:"),
                      std::string::npos)
                << out;
            EXPECT_NE(out.find("concurrentqueue.h"), std::string::npos) << out;
        } else {
            EXPECT_EQ(WEXITSTATUS(child.status()), 0) << out;
            EXPECT_EQ(out.find("WARNING: ThreadSanitizer"), std::string::npos) << out;
        }
    }
}

}  // namespace
