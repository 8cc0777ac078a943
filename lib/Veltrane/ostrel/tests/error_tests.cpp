/*
 * Checks that error text goes to stderr with a newline added and, if a callback is set, to the
 * callback without it, and that exit_with_status prints its location before it ends the process.
 */
#include "ostrel/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string g_seen;
// The text is copied, since a view is good only as long as the characters it refers to.
void remember(std::string_view text) { g_seen.assign(text); }
}  // namespace

TEST(ReportError, PrintsAndPassesTextToCallback) {
    ostrel::set_error_callback(&remember);
    ::testing::internal::CaptureStderr();
    ostrel::report_error("Error opening stored ROM! Please restart this program.");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error opening stored ROM! Please restart this program.\n");
    EXPECT_EQ(g_seen, "Error opening stored ROM! Please restart this program.");
    ostrel::set_error_callback(nullptr);
}

TEST(ReportError, WithoutCallbackOnlyPrints) {
    g_seen.clear();
    ostrel::set_error_callback(nullptr);
    ::testing::internal::CaptureStderr();
    ostrel::report_error("plain");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "plain\n");
    EXPECT_TRUE(g_seen.empty());
}

TEST(ExitWithStatus, PrintsLocationAndEndsAtOnce) {
    // The statement runs in a child process, so the test program itself goes on after the exit.
    EXPECT_EXIT(ostrel::exit_with_status("lib/Veltrane/ostrel/src/events", 42, "gfx_thread_func", 3),
                ::testing::ExitedWithCode(3),
                "^Exiting with exit status '3'\\. Function gfx_thread_func, at file lib/Veltrane/ostrel/src/events:42\n$");
}
