/*
 * Exercises memory, thread, clock and process functions against the running system, with the cases
 * that end a process run in a child by gtest.
 */
#include "tarvo/platform/platform.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>

using namespace tarvo::platform;

TEST(PlatformMemory, ReserveFourGiBAndCommitPrefix) {
    constexpr std::size_t reserve = 4ull << 30;
    constexpr std::size_t commit = 512ull << 20;
    void* base = reserve_address_space(reserve);
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(commit_memory(base, commit));
    auto* bytes = static_cast<unsigned char*>(base);
    // Touches the first and last committed bytes, so a commit that fell short of 512 MiB would
    // fault here.
    bytes[0] = 1;
    bytes[commit - 1] = 2;
    EXPECT_EQ(bytes[0] + bytes[commit - 1], 3);
    EXPECT_TRUE(release_address_space(base, reserve));
}

TEST(PlatformMemory, UncommittedPageFaults) {
    void* base = reserve_address_space(1 << 20);
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(commit_memory(base, page_size()));
    auto* bytes = static_cast<volatile unsigned char*>(base);
    // Page 0 is committed, so this is the first byte that must fault; volatile keeps the compiler
    // from dropping the write.
    EXPECT_DEATH({ bytes[page_size()] = 1; }, "");
    release_address_space(base, 1 << 20);
}

TEST(PlatformThreads, LongNamesAreTruncatedTo15Bytes) {
    std::string seen;
    std::thread t([&] {
        set_current_thread_name("A very long console thread name");
        seen = current_thread_name();
    });
    // The join must come before the read of seen, which the other thread writes.
    t.join();
    EXPECT_EQ(seen, "A very long con");
}

TEST(PlatformClock, MonotonicAdvancesAcrossSleep) {
    const auto a = monotonic_ns();
    sleep_ns(2'000'000);
    const auto b = monotonic_ns();
    EXPECT_GE(b - a, 2'000'000u);
}

// The static object would print during a normal exit, and the anchored pattern then fails on the
// extra text; the buffered text must still come out.
TEST(PlatformProcess, ExitImmediatelyFlushesAndSkipsDestructors) {
    EXPECT_EXIT(
        {
            struct Noisy { ~Noisy() { std::fputs("destructor ran", stderr); } };
            static Noisy noisy;
            std::fputs("flushed text", stderr);
            exit_immediately(7);
        },
        ::testing::ExitedWithCode(7), "^flushed text$");
}

TEST(PlatformProcess, ExecutablePathExists) {
    EXPECT_TRUE(std::filesystem::exists(executable_path()));
}
