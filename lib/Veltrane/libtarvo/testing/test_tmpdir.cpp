// tarvo_test_tmpdir COMMAND [ARGUMENTS...]
// Runs a test with a temporary folder of its own: TMPDIR (and TEST_TMPDIR, GoogleTest's) name a
// folder made fresh for this run of the test (mkdtemp: a name no other run, of this user or
// another, can hold) inside the temporary folder the launcher was given. When the test ends,
// however it ends, the folder goes with all it holds, read-only parts included.
//
// How the launcher ends is how the test ended: the same status, whatever it is (148 is a status,
// not a signal), or the same signal. The test runs in a process group of its own; HUP, INT, QUIT
// and TERM sent to the launcher are passed on to that group, and once the test has ended and its
// folder is gone the launcher ends by the signal it got.
//
// A launcher stopped by SIGKILL (CTest's time-out kills it and its process tree with it) cannot
// clean up after itself: a keeper process, started beside the test outside the launcher's tree,
// notices the launcher's end without its word, stops the test's process group (TERM, then KILL if
// it is still there after a grace period) and removes the folder.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr const char* kName = "tarvo_test_tmpdir";
constexpr int kForwarded[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
// How long a test stopped by the keeper gets to end on SIGTERM before it is killed.
constexpr int kGraceMilliseconds = 5000;

volatile sig_atomic_t g_test_group = 0;  // the test's process group while it may be signalled
volatile sig_atomic_t g_stop_signal = 0;  // the first signal the launcher was stopped with

void forward(int sig) {
  if (g_stop_signal == 0) g_stop_signal = sig;
  const int saved = errno;
  if (g_test_group > 0) ::kill(-g_test_group, sig);
  errno = saved;
}

void say(const std::string& text) {
  const std::string line = std::string(kName) + ": " + text + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

std::string error_text(int error) { return std::strerror(error); }

// Removes the folder and all it holds; read-only or closed folders inside are opened up first.
// Returns false and says why when something could not be removed.
bool remove_tree(int parent_fd, const char* name, const std::string& shown) {
  struct stat info {};
  if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    say("cannot look at " + shown + ": " + error_text(errno));
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT) return true;
    say("cannot remove " + shown + ": " + error_text(errno));
    return false;
  }
  if ((info.st_mode & S_IRWXU) != S_IRWXU) ::fchmodat(parent_fd, name, info.st_mode | S_IRWXU, 0);
  const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    say("cannot open " + shown + ": " + error_text(errno));
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    say("cannot read " + shown + ": " + error_text(errno));
    ::close(fd);
    return false;
  }
  bool removed = true;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    removed = remove_tree(fd, entry->d_name, shown + "/" + entry->d_name) && removed;
  }
  ::closedir(dir);
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return removed;
  say("cannot remove " + shown + ": " + error_text(errno));
  return false;
}

bool remove_folder(const std::string& path) { return remove_tree(AT_FDCWD, path.c_str(), path); }

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Waits until the process behind pidfd has ended, or the time has passed (-1: no bound).
// Returns whether it ended.
bool wait_ended(int pidfd, pid_t pid, int milliseconds) {
  if (pidfd >= 0) {
    pollfd entry{pidfd, POLLIN, 0};
    for (;;) {
      const int ready = ::poll(&entry, 1, milliseconds);
      if (ready > 0) return true;
      if (ready == 0) return false;
      if (errno != EINTR) break;
    }
  }
  // Without a pidfd: look every 10 ms whether the process is still there.
  for (int waited = 0; milliseconds < 0 || waited < milliseconds; waited += 10) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    ::usleep(10000);
  }
  return false;
}

// The keeper: ends quietly when the launcher sends its word; when the launcher ends without it,
// stops the test's process group and removes the folder.
[[noreturn]] void keep(int word_fd, pid_t test, int test_pidfd, const std::string& folder) {
  for (const int sig : kForwarded) ::signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::setpgid(0, 0);  // not stopped with the launcher's group
  // Holds none of the output pipes the launcher's caller waits on.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
  }
  char word = 0;
  ssize_t got;
  do {
    got = ::read(word_fd, &word, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) ::_exit(0);
  ::kill(-test, SIGTERM);
  if (!wait_ended(test_pidfd, test, kGraceMilliseconds)) {
    ::kill(-test, SIGKILL);
    wait_ended(test_pidfd, test, -1);
  }
  ::kill(-test, SIGKILL);  // what the test left running in its group
  remove_folder(folder);
  ::_exit(0);
}

// Ends this process by the signal, as the test ended or as the launcher was stopped.
[[noreturn]] void end_by(int sig) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);  // the test's own core, where there is one, is the one to look at
  ::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMMAND [ARGUMENTS...]\n", kName);
    return 2;
  }
  const char* given = std::getenv("TMPDIR");
  const std::string parent = (given != nullptr && *given != '\0') ? given : "/tmp";
  std::string folder = parent + "/tarvo-test.XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    say("cannot make a temporary folder in " + parent + ": " + error_text(errno));
    return 1;
  }

  // The signals passed on are held from here until the test's group exists, so that none is lost
  // or reaches the wrong process; the test gets the mask and dispositions the launcher was given.
  sigset_t forwarded, original_mask;
  sigemptyset(&forwarded);
  for (const int sig : kForwarded) sigaddset(&forwarded, sig);
  ::sigprocmask(SIG_BLOCK, &forwarded, &original_mask);
  struct sigaction original[std::size(kForwarded)] = {};
  for (size_t i = 0; i < std::size(kForwarded); ++i) {
    ::sigaction(kForwarded[i], nullptr, &original[i]);
    if (original[i].sa_handler == SIG_IGN) continue;  // ignored by whoever started it (nohup): so it stays
    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    ::sigaction(kForwarded[i], &action, nullptr);
  }

  // word: the launcher's word to the keeper that it ends as it should. go: the test starts its
  // command once the keeper is out of the launcher's tree, so that nothing that kills the tree
  // once the test runs reaches the keeper.
  int word[2], go[2];
  if (::pipe2(word, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) {
    say("cannot make a pipe: " + error_text(errno));
    remove_folder(folder);
    return 1;
  }
  const pid_t test = ::fork();
  if (test < 0) {
    say("cannot start the test: " + error_text(errno));
    remove_folder(folder);
    return 1;
  }
  if (test == 0) {
    for (size_t i = 0; i < std::size(kForwarded); ++i) ::sigaction(kForwarded[i], &original[i], nullptr);
    ::sigprocmask(SIG_SETMASK, &original_mask, nullptr);
    ::setpgid(0, 0);
    // A test never reads the terminal; one that tried from its own group would be stopped.
    if (::isatty(STDIN_FILENO)) {
      const int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0 && null != STDIN_FILENO) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
      }
    }
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("TEST_TMPDIR", folder.c_str(), 1);
    ::close(go[1]);
    char start = 0;
    while (::read(go[0], &start, 1) < 0 && errno == EINTR) {
    }
    ::execvp(argv[1], argv + 1);
    say(std::string("cannot run ") + argv[1] + ": " + error_text(errno));
    ::_exit(127);
  }
  ::setpgid(test, test);  // both sides set it, so it exists whichever runs first
  // The test is this process's child and not yet waited for: its pid names it until then.
  const int test_pidfd = open_pidfd(test);
  // The keeper is started through a child that ends at once: no longer the launcher's child, it is
  // out of reach of a caller that kills the launcher's process tree (CTest's time-out does).
  const pid_t starter = ::fork();
  if (starter == 0) {
    const pid_t keeper = ::fork();
    if (keeper != 0) ::_exit(keeper < 0 ? 1 : 0);
    ::close(word[1]);
    ::close(go[0]);
    ::close(go[1]);
    keep(word[0], test, test_pidfd, folder);
  }
  ::close(word[0]);
  int started = 0;
  if (starter > 0) {
    while (::waitpid(starter, &started, 0) < 0 && errno == EINTR) {
    }
  }
  const bool keeper = starter > 0 && WIFEXITED(started) && WEXITSTATUS(started) == 0;
  if (!keeper) say("cannot start the keeper (the folder stays if this launcher is killed)");
  ::close(go[0]);
  const char start = 's';
  [[maybe_unused]] const ssize_t told = ::write(go[1], &start, 1);
  ::close(go[1]);

  g_test_group = test;
  ::sigprocmask(SIG_UNBLOCK, &forwarded, nullptr);
  // Waited for without reaping first: while the test's pid is not reaped no other process can
  // take it, so a signal passed on reaches the test's group and no other.
  siginfo_t ended{};
  while (::waitid(P_PID, static_cast<id_t>(test), &ended, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      say("cannot wait for the test: " + error_text(errno));
      break;
    }
  }
  ::sigprocmask(SIG_BLOCK, &forwarded, nullptr);
  g_test_group = 0;
  int status = 0;
  while (::waitpid(test, &status, 0) < 0 && errno == EINTR) {
  }
  if (test_pidfd >= 0) ::close(test_pidfd);
  // Stopped: what the test left running in its group goes with it (the group's id stays taken, and
  // so names no other process, while any member is left).
  if (g_stop_signal != 0) ::kill(-test, SIGKILL);

  const bool removed = remove_folder(folder);
  if (keeper) {
    const char done = 'd';
    [[maybe_unused]] const ssize_t written = ::write(word[1], &done, 1);
  }
  ::close(word[1]);
  if (g_stop_signal != 0) end_by(g_stop_signal);
  if (WIFSIGNALED(status)) end_by(WTERMSIG(status));
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  if (!removed && code == 0) return 1;
  return code;
}
