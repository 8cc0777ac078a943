// Whether a Wayland session could be reached, from the environment a user starts the program in:
// the compositor's socket is looked up as the Wayland client library looks it up, so that the
// program tries Wayland only where the library would find a socket to connect to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tarvo/platform/display.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* Variables[] = {"WAYLAND_SOCKET", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};

// A socket address holds a path of 107 bytes and its terminating NUL.
constexpr std::size_t longest_socket_path = 107;

// The test's folder lies in the temporary folder, whose path may be longer than a socket address
// holds. Its sockets are bound, and the environment names them, through a short name of the
// folder: "/proc/self/fd/<n>", a descriptor of it the test holds open (as a compositor's runtime
// folder has a short path). The folder and all in it go with the test.
class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < std::size(Variables); ++i) {
            if (const char* v = std::getenv(Variables[i])) saved[i] = v;
        }
        std::error_code error;
        if (!fs::is_directory("/proc/self/fd", error))
            GTEST_SKIP() << "no /proc/self/fd: the test's sockets have no path short enough for a socket address";
        fd = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << folder.path() << ": " << std::strerror(errno);
        dir = "/proc/self/fd/" + std::to_string(fd);
        // Runtime folders whose "wayland-0" has a path of the longest a socket address holds, and
        // of one byte more.
        const std::size_t around = longest_socket_path - (dir.size() + std::strlen("/") + std::strlen("/wayland-0"));
        fits = std::string(around, 'f');
        over = std::string(around + 1, 'o');
        for (const char* name : {"runtime", "empty"}) fs::create_directories(folder / name);
        ASSERT_NO_FATAL_FAILURE(listen_at("runtime", "wayland-0"));
        ASSERT_NO_FATAL_FAILURE(listen_at("runtime", "wayland-7"));
        ASSERT_NO_FATAL_FAILURE(listen_at(".", "elsewhere.sock"));
        std::ofstream(folder / "runtime" / "not-a-socket") << "a plain file";
        for (const std::string& name : {fits, over}) {
            fs::create_directories(folder / name);
            ASSERT_NO_FATAL_FAILURE(listen_at(name, "wayland-0"));
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(Variables); ++i) {
            if (saved[i])
                ::setenv(Variables[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(Variables[i]);
        }
        if (fd >= 0) ::close(fd);
    }
    // A socket file `name` in the test's folder `sub`, as a compositor leaves it (bound; nothing
    // needs to answer), bound by a short path through a descriptor of that folder.
    void listen_at(const std::string& sub, const std::string& name) {
        const int at = ::open((folder / sub).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(at, 0) << folder / sub << ": " << std::strerror(errno);
        const std::string path = "/proc/self/fd/" + std::to_string(at) + "/" + name;
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int socket_error = errno;
        int bound = -1, error = 0;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket >= 0 && path.size() < sizeof address.sun_path) {
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            error = errno;
        }
        if (socket >= 0) ::close(socket);
        ::close(at);
        ASSERT_GE(socket, 0) << std::strerror(socket_error);
        ASSERT_LT(path.size(), sizeof address.sun_path) << path;
        ASSERT_EQ(bound, 0) << folder / sub / name << " as " << path << ": " << std::strerror(error);
    }
    std::optional<std::string> saved[std::size(Variables)];
    const tarvo::testing::TempFolder folder{"tarvo-wl"};
    int fd = -1;
    std::string dir;         // the test's folder by its short name
    std::string fits, over;  // names of the runtime folders of the longest socket path and one more
};

TEST_F(WaylandSession, FoundWhereTheClientLibraryWouldConnect) {
    struct Case {
        std::string what;
        // WAYLAND_SOCKET, WAYLAND_DISPLAY, XDG_RUNTIME_DIR: unset when none; "@" stands for the
        // test's folder.
        std::optional<std::string> socket, display, runtime;
        bool possible;
    };
    const Case cases[] = {
        {"nothing set", {}, {}, {}, false},
        {"a socket handed down", "5", {}, {}, true},
        {"an empty WAYLAND_SOCKET", "", {}, {}, false},
        {"no display named, wayland-0 in the runtime folder", {}, {}, "@/runtime", true},
        {"no display named, no wayland-0 in the runtime folder", {}, {}, "@/empty", false},
        {"a plain name in the runtime folder", {}, "wayland-7", "@/runtime", true},
        {"a plain name without XDG_RUNTIME_DIR", {}, "wayland-0", {}, false},
        {"a plain name with an empty XDG_RUNTIME_DIR", {}, "wayland-0", "", false},
        {"a plain name with a relative XDG_RUNTIME_DIR", {}, "wayland-0", "runtime", false},
        {"a plain name missing from the runtime folder", {}, "wayland-3", "@/runtime", false},
        {"a plain name that is no socket", {}, "not-a-socket", "@/runtime", false},
        {"an empty name", {}, "", "@/runtime", false},
        {"an absolute path to a socket, without XDG_RUNTIME_DIR", {}, "@/elsewhere.sock", {}, true},
        {"an absolute path to a socket outside the runtime folder", {}, "@/elsewhere.sock", "@/empty", true},
        {"an absolute path where no socket is", {}, "@/missing.sock", "@/runtime", false},
        {"an absolute path to a folder", {}, "@/runtime", "@/runtime", false},
        // The library cannot connect to a socket whose path (with its NUL) does not fit a socket
        // address: it says so and gives up, the socket there or not.
        {"a socket in the runtime folder by a path of 107 bytes", {}, {}, "@/" + fits, true},
        {"a socket in the runtime folder by a path of 108 bytes", {}, {}, "@/" + over, false},
        {"a plain name in the runtime folder by a path of 108 bytes", {}, "wayland-0", "@/" + over, false},
        {"an absolute path to a socket of 107 bytes", {}, "@/" + fits + "/wayland-0", {}, true},
        {"an absolute path to a socket of 108 bytes", {}, "@/" + over + "/wayland-0", "@/runtime", false},
        // The library joins the folder and the name with a '/' of its own, also after one the
        // folder ends with.
        {"a runtime folder ending in '/', its socket's path of 108 bytes as joined", {}, {}, "@/" + fits + "/", false},
    };
    const auto in_dir = [&](std::string value) {
        if (const auto at = value.find('@'); at != std::string::npos) value.replace(at, 1, dir);
        return value;
    };
    ASSERT_EQ(in_dir("@/" + fits + "/wayland-0").size(), longest_socket_path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string>* values[] = {&c.socket, &c.display, &c.runtime};
        for (std::size_t i = 0; i < std::size(Variables); ++i) {
            if (*values[i])
                ::setenv(Variables[i], in_dir(**values[i]).c_str(), 1);
            else
                ::unsetenv(Variables[i]);
        }
        EXPECT_EQ(tarvo::platform::wayland_session_possible(), c.possible);
    }
}

}  // namespace
