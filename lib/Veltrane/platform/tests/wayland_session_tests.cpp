// Whether a Wayland session could be reached, from the environment a user starts the program in:
// the compositor's socket is looked up as the Wayland client library looks it up, so that the
// program tries Wayland only where the library would find a socket to connect to.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < std::size(Variables); ++i) {
            if (const char* v = std::getenv(Variables[i])) saved[i] = v;
        }
        fs::create_directories(dir / "runtime");
        fs::create_directories(dir / "empty");
        listen_at(dir / "runtime" / "wayland-0");
        listen_at(dir / "runtime" / "wayland-7");
        listen_at(dir / "elsewhere.sock");
        std::ofstream(dir / "runtime" / "not-a-socket") << "a plain file";
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(Variables); ++i) {
            if (saved[i])
                ::setenv(Variables[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(Variables[i]);
        }
    }
    // A socket file at `path`, as a compositor leaves it (bound; nothing needs to answer).
    static void listen_at(const fs::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(bound, 0) << path << ": " << std::strerror(error);
    }
    std::optional<std::string> saved[std::size(Variables)];
    // The sockets' paths must fit a socket address (108 bytes): a short name.
    const tarvo::testing::TempFolder folder{"tarvo-wl"};
    const fs::path& dir = folder.path();
};

TEST_F(WaylandSession, FoundWhereTheClientLibraryWouldConnect) {
    struct Case {
        const char* what;
        // WAYLAND_SOCKET, WAYLAND_DISPLAY, XDG_RUNTIME_DIR: unset when none; "@" stands for the
        // test's folder.
        std::optional<std::string> socket, display, runtime;
        bool possible;
    } cases[] = {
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
    };
    const auto in_dir = [&](std::string value) {
        if (const auto at = value.find('@'); at != std::string::npos) value.replace(at, 1, dir.string());
        return value;
    };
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
