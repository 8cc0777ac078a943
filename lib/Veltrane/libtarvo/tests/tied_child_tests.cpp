// The test support's tied children: a program a test starts ends when the test process ends,
// however it ends (SIGKILL included), and it holds none of the test's descriptors (CTest's pipe
// among them), so a killed test leaves nothing that keeps CTest waiting.
#include "tarvo/testing/tied_child.hpp"
#include "tarvo/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using tarvo::testing::TempFolder;
using tarvo::testing::TiedProgram;

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A process of the test (as a test process is to CTest) starts a program through the helper
// and is then killed with SIGKILL: the program ends at once. Seen through the program's only
// writer of a FIFO closing, and through its wait status (this process adopts it as a subreaper):
// no sleep, no polling.
TEST(TiedChild, EndsWhenTheProcessThatStartedItIsKilled) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const TempFolder folder{"tarvo-tied-killed"};
    const fs::path& dir = folder.path();
    const fs::path out = dir / "out";
    ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
    // Opened before any writer: without O_NONBLOCK the open would wait for one.
    const int reader = ::open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);

    const pid_t middle = tarvo::testing::fork_tied();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        // The program's output is the FIFO: once it runs, it is the FIFO's only writer.
        TiedProgram program;
        program.argv = {"/bin/sh", "-c", "echo up; exec sleep 1000000"};
        program.output = out;
        std::string error;
        tarvo::testing::TiedChild child = tarvo::testing::spawn_tied(program, error);
        const pid_t pid = child.pid();
        (void)!::write(report[1], &pid, sizeof pid);
        for (;;) ::pause();  // until killed; the child's destructor never runs
    }
    ::close(report[1]);
    pid_t program = -1;
    ASSERT_EQ(::read(report[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
    ::close(report[0]);
    ASSERT_GT(program, 0) << "the helper could not start the program";
    // Its first line: it runs, and holds the FIFO.
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
    char line[3] = {};
    ASSERT_EQ(::read(reader, line, 3), 3);
    EXPECT_EQ(std::string(line, 3), "up\n");

    ASSERT_EQ(::kill(middle, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(middle, &status, 0), middle);

    // The FIFO's end: the program has gone. A minute only bounds a failure (the program lives on).
    pollfd p{reader, POLLIN, 0};
    const int ready = ::poll(&p, 1, 60000);
    if (ready == 0) {
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
    }
    ASSERT_EQ(ready, 1) << "the program outlived the process that started it";
    char rest = 0;
    EXPECT_EQ(::read(reader, &rest, 1), 0) << "end of file: no writer is left";
    ::close(reader);
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// The program gets standard input from /dev/null, its output in its file, the descriptors passed
// to it as 3, 4..., and nothing else of this process (no descriptor left open without close-on-
// exec, as a pipe to CTest would be).
TEST(TiedChild, GetsOnlyItsOwnDescriptors) {
    const TempFolder folder{"tarvo-tied-fds"};
    const fs::path& dir = folder.path();
    const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(leaked, 0);
    int passed[2];
    ASSERT_EQ(::pipe(passed), 0);
    struct Case {
        std::vector<int> pass;
        const char* fds;
    } cases[] = {{{}, "0\n1\n2\n"}, {{passed[1]}, "0\n1\n2\n3\n"}};
    for (const Case& c : cases) {
        TiedProgram program;
        // The shell's descriptors, as another process lists them.
        program.argv = {"/bin/sh", "-c", "ls /proc/$$/fd; echo to-err >&2"};
        program.output = dir / "out";
        program.pass_fds = c.pass;
        std::string error;
        tarvo::testing::TiedChild child = tarvo::testing::spawn_tied(program, error);
        ASSERT_TRUE(child.running()) << error;
        child.wait();
        EXPECT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0);
        EXPECT_EQ(read_file(dir / "out"), std::string(c.fds) + "to-err\n");
    }
    ::close(leaked);
    ::close(passed[0]);
    ::close(passed[1]);
}

// A program that cannot be started is an error that says why, and nothing runs.
TEST(TiedChild, AProgramThatCannotStartIsAnError) {
    const TempFolder folder{"tarvo-tied-missing"};
    const fs::path& dir = folder.path();
    struct Case {
        TiedProgram program;
        const char* says;
    } cases[] = {
        {{{"tarvo-no-such-program"}, {{"PATH", dir.string()}}, {}, {}, {}}, "is not on PATH"},
        {{{(dir / "not-executable").string()}, {}, {}, {}, {}}, "could not start"},
        {{{"/bin/true"}, {}, dir / "no-such-folder", {}, {}}, "could not start"},
    };
    std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
    for (const Case& c : cases) {
        std::string error;
        tarvo::testing::TiedChild child = tarvo::testing::spawn_tied(c.program, error);
        EXPECT_FALSE(child.running());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A stand-in that waits on the life line ends once the line is let go (as when the test process
// ends), not before.
TEST(LifeLine, AStandInWaitingOnItEndsWithIt) {
    const TempFolder folder{"tarvo-tied-line"};
    const fs::path& dir = folder.path();
    auto line = std::make_unique<tarvo::testing::LifeLine>(dir / "line");
    ASSERT_TRUE(line->ok());
    const fs::path ready = dir / "ready";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    TiedProgram program;
    program.argv = {"/bin/sh", "-c", line->shell_wait_after("echo up > '" + ready.string() + "'") + "; echo ended"};
    program.output = dir / "out";
    std::string error;
    tarvo::testing::TiedChild child = tarvo::testing::spawn_tied(program, error);
    ASSERT_TRUE(child.running()) << error;
    {
        std::ifstream up(ready);  // it runs, and holds the line
        std::string word;
        up >> word;
        EXPECT_EQ(word, "up");
    }
    EXPECT_FALSE(child.exited());
    line.reset();
    child.wait();
    EXPECT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0);
    EXPECT_EQ(read_file(dir / "out"), "ended\n");
}

}  // namespace
