// The program started on a bare X server without a desktop session, as over "ssh -X", in a kiosk
// or in CI: no XDG_RUNTIME_DIR and no Wayland compositor. It comes up to the launcher, and its
// output holds no complaint of a library about the session it does not need.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Success...) would clash with the names above.
#include "desktop_support.hpp"

namespace {

using namespace desktoptest;
namespace fs = std::filesystem;

TEST(QuietStart, ABareXServerWithoutASessionBringsNoComplaints) {
    // The program inherits this environment: no session's runtime folder, no compositor.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("WAYLAND_DISPLAY");
    const tarvo::testing::TempFolder home_folder{"pondpanic-quiet-start"};
    const fs::path& home = home_folder.path();
    Desktop desktop;
    ASSERT_NE(desktop.display(), nullptr);
    const fs::path log = home / "program.log";  // standard output and standard error
    Child program = launch(home,
                           user_env(home, {{"SDL_AUDIODRIVER", "dummy"}}),
                           {PONDPANIC_PROGRAM}, log);
    Found window;
    std::vector<Band> entries;
    const bool launcher =
        wait_for_launcher(desktop, program, std::chrono::steady_clock::now() + std::chrono::seconds(120), window, entries);
    program.stop();
    const std::string output = read_file(log);
    ASSERT_TRUE(launcher) << "the launcher was not drawn:\n" << output;
    EXPECT_NE(output.find("Device Name: "), std::string::npos) << "the graphics device was made:\n" << output;
    EXPECT_EQ(output.find("XDG_RUNTIME_DIR"), std::string::npos) << output;
    EXPECT_EQ(output.find("wayland"), std::string::npos) << output;
}

}  // namespace
