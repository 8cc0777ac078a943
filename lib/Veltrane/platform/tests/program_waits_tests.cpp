// Waits for helper programs (error boxes, file dialogs) end when the process is asked to end: the
// program waited for is stopped and reaped, and nothing it started is left running. Each case
// runs in a child process of the test, which adopts whatever its helper programs leave behind (a
// child subreaper) and so can tell whether anything of them is left. The case's process is tied
// to the test process, and the stand-in programs wait on the test's life line where they would
// sleep (tarvo/testing/tied_child.hpp): whatever a case leaves ends with the test, however the
// test ends, instead of holding CTest's pipe open.
#include "tarvo/platform/dialogs.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvo/testing/tied_child.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

using namespace tarvo::platform;
namespace fs = std::filesystem;

namespace {

// The exit flag of these cases, raised as the runtime raises its own.
std::atomic<std::uint8_t> exit_flag{0};
void ask_to_end() {
    exit_flag.fetch_or(1);
    end_waits_while_set(exit_flag);
}

// Runs `body` in a child process and expects it to pass. The child ends with SIGALRM if it hangs
// (a wait that never ends), which fails the test instead of holding the suite; what its helper
// programs left behind (their pids in the file "left" of the case's folder) is then killed here.
// The stand-ins' life line lies in the case's folder (see life_line).
void in_child(const std::function<void(const fs::path& dir)>& body) {
    const tarvo::testing::TempFolder folder{"tarvo-waits"};
    const fs::path& dir = folder.path();
    tarvo::testing::LifeLine line(dir / "line");
    ASSERT_TRUE(line.ok());
    const pid_t pid = tarvo::testing::fork_tied();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::alarm(60);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        body(dir);
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    const pid_t waited = ::waitpid(pid, &status, 0);
    pid_t left = 0;
    if (std::ifstream in(dir / "left"); in >> left && left > 0 && ::kill(left, SIGKILL) == 0)
        ADD_FAILURE() << "process " << left << " was left running";
    ASSERT_EQ(waited, pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the case's process ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the failures above";
}

// The FIFO a stand-in reads where it would sleep: it waits until the test process (and the case's)
// ends. Passed to the scripts as their third argument.
fs::path life_line(const fs::path& dir) { return dir / "line"; }

// The helper program's "I am up" line: read from a FIFO, so that the wait is ended while the
// program is surely running.
fs::path make_fifo(const fs::path& dir) {
    const fs::path fifo = dir / "ready";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    return fifo;
}
void wait_until_up(const fs::path& fifo) {
    std::ifstream in(fifo);  // opens once the program opens its end
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "up");
}

// Nothing of the helper programs is left: no child of this process, reaped or not.
void expect_no_child_left() {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// What a helper program left behind came to this process when the program ended (its pid in the
// file `left`), and it ends by the SIGTERM sent to the program's group.
void expect_left_child_terminated(const fs::path& left) {
    pid_t orphan = 0;
    std::ifstream(left) >> orphan;
    ASSERT_GT(orphan, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(orphan, &status, 0), orphan);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

struct StandIn {
    const char* name;
    const char* script;  // $1: the FIFO, $2: a file for the pid of what it leaves behind, $3: the life line
    bool capture;
    bool leaves_child;
};
std::ostream& operator<<(std::ostream& os, const StandIn& s) { return os << s.name; }

const StandIn stand_ins[] = {
    {"NeverAnswers", "printf partial; echo up > \"$1\"; read -r _ < \"$3\"", false, false},
    {"NeverAnswersWithItsOutputRead", "printf partial; echo up > \"$1\"; read -r _ < \"$3\"", true, false},
    // Only SIGKILL ends it, once the grace period has passed.
    {"IgnoresTheTerminationSignal", "trap '' TERM; echo up > \"$1\"; read -r _ < \"$3\"", false, false},
    // A box that shows itself from a process of its own, as SDL's X11 box does.
    {"LeavesAChildBehind", "read -r _ < \"$3\" >/dev/null 2>&1 & echo $! > \"$2\"; echo up > \"$1\"; wait", false, true},
    {"LeavesAChildBehindWithItsOutputRead", "printf partial; read -r _ < \"$3\" >/dev/null 2>&1 & echo $! > \"$2\"; echo up > \"$1\"; wait",
     true, true},
};

class WaitForAHelper : public ::testing::TestWithParam<StandIn> {};

TEST_P(WaitForAHelper, EndsWhenTheWaitsEndAndLeavesNothingRunning) {
    const StandIn& c = GetParam();
    in_child([&](const fs::path& dir) {
        const fs::path fifo = make_fifo(dir), left = dir / "left";
        ProcessResult result;
        std::thread waiter([&] {
            result = run_program("/bin/sh", {"-c", c.script, "stand-in", fifo.string(), left.string(), life_line(dir).string()},
                                 c.capture);
        });
        wait_until_up(fifo);
        EXPECT_FALSE(waits_for_programs_ended());
        ask_to_end();
        waiter.join();

        EXPECT_TRUE(waits_for_programs_ended());
        EXPECT_TRUE(result.started) << result.error;
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.exit_status, -1);
        if (c.capture) {
            EXPECT_EQ(result.standard_output, "partial");
        }
        if (c.leaves_child) expect_left_child_terminated(left);
        expect_no_child_left();
    });
}

INSTANTIATE_TEST_SUITE_P(Platform, WaitForAHelper, ::testing::ValuesIn(stand_ins),
                         [](const ::testing::TestParamInfo<StandIn>& info) { return std::string(info.param.name); });

// A program started without waiting (the box the UI frame draws beside) is waited for the same
// way.
TEST(WaitForAStartedProgram, EndsWhenTheWaitsEnd) {
    in_child([](const fs::path& dir) {
        const fs::path fifo = make_fifo(dir);
        const StartedProgram box = start_program("/bin/sh", {"-c", "echo up > \"$1\"; read -r _ < \"$2\"", "box", fifo.string(),
                                                                 life_line(dir).string()});
        ASSERT_TRUE(box.started) << box.error;
        wait_until_up(fifo);
        std::thread ender(ask_to_end);
        int status = 7;
        EXPECT_FALSE(wait_for_program(box, &status));
        ender.join();
        EXPECT_EQ(status, -1);
        expect_no_child_left();
    });
}

// Once the waits have ended nothing is started: a box would only flash up, a dialog could not
// be answered.
TEST(WaitForAHelper, NothingStartsOnceTheWaitsHaveEnded) {
    in_child([](const fs::path& dir) {
        ask_to_end();
        ask_to_end();  // a second exit request changes nothing
        const fs::path mark = dir / "ran";
        const ProcessResult r = run_program("/bin/sh", {"-c", "touch \"$1\"", "box", mark.string()}, false);
        EXPECT_FALSE(r.started);
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(fs::exists(mark));
        // A file dialog closed by the program's end is a dialog closed without a choice.
        const fs::path zenity = dir / "zenity";
        std::ofstream(zenity) << "#!/bin/sh\ntouch '" << mark.string() << "'\necho /chosen/file\n";
        fs::permissions(zenity, fs::perms::owner_all);
        const DialogResult d = make_zenity_file_dialogs(zenity)->open_file("Choose", {}, {});
        EXPECT_EQ(d.status, DialogStatus::Cancelled);
        EXPECT_TRUE(d.paths.empty());
        EXPECT_FALSE(fs::exists(mark));
        expect_no_child_left();
    });
}

// A dialog open when the program ends answers Cancelled, and the dialog is gone.
TEST(WaitForAHelper, AnOpenFileDialogIsCancelled) {
    in_child([](const fs::path& dir) {
        const fs::path fifo = make_fifo(dir), zenity = dir / "zenity";
        std::ofstream(zenity) << "#!/bin/sh\necho up > '" << fifo.string() << "'\nread -r _ < '" << life_line(dir).string()
                               << "'\n";
        fs::permissions(zenity, fs::perms::owner_all);
        DialogResult d;
        std::thread waiter([&] { d = make_zenity_file_dialogs(zenity)->open_file("Choose", {}, {}); });
        wait_until_up(fifo);
        ask_to_end();
        waiter.join();
        EXPECT_EQ(d.status, DialogStatus::Cancelled);
        expect_no_child_left();
    });
}

// A flag cleared again (as tests of the runtime clear its exit flag) lets programs run and be
// waited for again, and a later request ends the waits again.
TEST(WaitForAHelper, ClearedFlagLetsProgramsRunAgain) {
    in_child([](const fs::path& dir) {
        ask_to_end();
        EXPECT_TRUE(waits_for_programs_ended());
        exit_flag.store(0);
        EXPECT_FALSE(waits_for_programs_ended());
        const ProcessResult answered = run_program("/bin/sh", {"-c", "printf yes; exit 4"}, true);
        EXPECT_FALSE(answered.stopped);
        EXPECT_EQ(answered.exit_status, 4);
        EXPECT_EQ(answered.standard_output, "yes");

        const fs::path fifo = make_fifo(dir);
        ProcessResult result;
        std::thread waiter([&] { result = run_program("/bin/sh", {"-c", "echo up > \"$1\"; read -r _ < \"$2\"", "box", fifo.string(),
                                                           life_line(dir).string()},
                                          false);
        });
        wait_until_up(fifo);
        ask_to_end();
        waiter.join();
        EXPECT_TRUE(result.stopped);
        expect_no_child_left();
    });
}

// Without an exit request a program is waited for until it answers, whatever it does first.
TEST(WaitForAStartedProgram, AnAnswerIsWaitedFor) {
    const StartedProgram p = start_program("/bin/sh", {"-c", "exec 1>&-; exit 5"});
    ASSERT_TRUE(p.started) << p.error;
    int status = 0;
    EXPECT_TRUE(wait_for_program(p, &status));
    EXPECT_EQ(status, 5);
    EXPECT_FALSE(waits_for_programs_ended());
}

// Stopping a program that leaves a child in its group stops that child too, without an exit
// request (the UI's shutdown closing a box it drew beside).
TEST(StopProgram, StopsWhatTheProgramLeftInItsGroup) {
    in_child([](const fs::path& dir) {
        const fs::path fifo = make_fifo(dir), left = dir / "left";
        const StartedProgram p = start_program(
            "/bin/sh", {"-c", "read -r _ < \"$3\" >/dev/null 2>&1 & echo $! > \"$2\"; echo up > \"$1\"; wait", "box",
                        fifo.string(), left.string(), life_line(dir).string()});
        ASSERT_TRUE(p.started) << p.error;
        wait_until_up(fifo);
        stop_program(p);
        expect_left_child_terminated(left);
        expect_no_child_left();
        EXPECT_FALSE(waits_for_programs_ended());
    });
}

}  // namespace

namespace {

// A thread of a case, which tells when it has ended.
class CaseThread {
public:
    template <class F>
    explicit CaseThread(F&& body)
        : ended_(done_.get_future()), thread_([this, body = std::forward<F>(body)]() mutable {
              body();
              done_.set_value();
          }) {}
    // Joins it once it has ended; when that takes longer than ten seconds, fails naming `what` and
    // ends every wait, so that it can be joined all the same.
    void join(const char* what) {
        if (ended_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << what << " did not end";
            ask_to_end();
        }
        thread_.join();
    }

private:
    std::promise<void> done_;
    std::future<void> ended_;
    std::thread thread_;
};

// One thread's stop ends that thread's wait alone (the UI closing the dialog it runs beside the
// frame, while the program goes on): its program is stopped and reaped, what it left in its group
// too; another thread's wait goes on until its program answers.
TEST(WaitStop, EndsOnlyTheWaitsOfItsThread) {
    in_child([](const fs::path& dir) {
        const fs::path fifo = make_fifo(dir), left = dir / "left";
        const fs::path other_up = dir / "other-up", go = dir / "go";
        ASSERT_EQ(::mkfifo(other_up.c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
        // Held open here, so that the other program's read ends (at the end of the file) when
        // this process ends, whatever happens before.
        const int go_fd = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(go_fd, 0);
        WaitStop stop;
        ProcessResult stopped, answered;
        CaseThread with_stop([&] {
            const WaitStopScope scope(stop);
            stopped = run_program("/bin/sh",
                                  {"-c", "printf partial; read -r _ < \"$3\" >/dev/null 2>&1 & echo $! > \"$2\"; echo up > \"$1\"; wait",
                                   "dialog", fifo.string(), left.string(), life_line(dir).string()},
                                  true);
        });
        CaseThread without([&] {
            answered = run_program("/bin/sh", {"-c", "echo up > \"$1\"; read -r _ < \"$2\"; exit 6", "other", other_up.string(), go.string()},
                                   false);
        });
        wait_until_up(fifo);
        wait_until_up(other_up);
        stop.request();
        with_stop.join("the wait whose stop was requested");
        EXPECT_TRUE(stopped.started) << stopped.error;
        EXPECT_TRUE(stopped.stopped);
        EXPECT_EQ(stopped.standard_output, "partial");
        expect_left_child_terminated(left);
        EXPECT_FALSE(waits_for_programs_ended());
        // The other program still runs, and its wait still waits: it answers now.
        EXPECT_EQ(::write(go_fd, "go\n", 3), 3);
        without.join("the other thread's wait, once its program answered,");
        ::close(go_fd);
        EXPECT_FALSE(answered.stopped);
        EXPECT_EQ(answered.exit_status, 6);
        expect_no_child_left();
    });
}

// Once its thread's stop was requested nothing more is waited for on that thread.
TEST(WaitStop, NothingStartsOnItsThreadOnceRequested) {
    in_child([](const fs::path& dir) {
        const fs::path mark = dir / "ran";
        WaitStop stop;
        stop.request();
        ProcessResult r;
        std::thread t([&] {
            const WaitStopScope scope(stop);
            r = run_program("/bin/sh", {"-c", "touch \"$1\"", "box", mark.string()}, false);
        });
        t.join();
        EXPECT_FALSE(r.started);
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(fs::exists(mark));
        // Elsewhere programs still run.
        EXPECT_EQ(run_program("/bin/sh", {"-c", "touch \"$1\"", "box", mark.string()}, false).exit_status, 0);
        EXPECT_TRUE(fs::exists(mark));
        expect_no_child_left();
    });
}

}  // namespace
