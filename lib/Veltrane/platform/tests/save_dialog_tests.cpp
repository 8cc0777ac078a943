/*
 * Checks how the save dialog builds its zenity command line and turns the program's exit status
 * and output into a result. Argument tests call the builder directly. Outcome tests run a
 * generated shell script in zenity's place, then read back the arguments it recorded in the
 * fixture's temporary folder.
 */
#include "tarvo/platform/save_dialog.hpp"
#include "tarvo/testing/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace tarvo::platform;
namespace fs = std::filesystem;

namespace {

class SaveDialog : public testing::Test {
protected:
    // A stand-in for zenity that records its arguments, prints `output` and exits with `status`.
    fs::path fakeZenity(const std::string& output, int status) {
        const fs::path script = dir_ / "zenity";
        std::ofstream out(script);
        // Each argument goes on its own line. The folder and output are pasted inside single
        // quotes, so neither may contain one.
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir_ / "args.txt").string() << "'\n"
            << "printf '%s' '" << output << "'\nexit " << status << "\n";
        // Closed before the script runs: this flushes the text, and Linux refuses to execute a
        // file still open for writing.
        out.close();
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    std::vector<std::string> recordedArgs() {
        std::ifstream in(dir_ / "args.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    const tarvo::testing::TempFolder folder_{"tarvo-save-dialog"};
    // Refers into folder_, so it must be declared after it.
    const fs::path& dir_ = folder_.path();
};

TEST_F(SaveDialog, ArgumentsAskForASaveDialogWithTheFilters) {
    EXPECT_EQ(zenity_save_arguments({{"Frames", {"*.bin"}}}, {}),
              (std::vector<std::string>{"--file-selection", "--save", "--file-filter=Frames | *.bin"}));
    EXPECT_EQ(zenity_save_arguments({}, {}), (std::vector<std::string>{"--file-selection", "--save"}));
}

// Once the screen is known the save dialog, as the open dialogs, is given a size that fits it.
TEST_F(SaveDialog, FitsTheScreenOnceItIsKnown) {
    set_dialog_screen_area(1280, 720);
    const std::vector<std::string> args = zenity_save_arguments({}, {});
    // The screen area outlives the call, so it is cleared before the check; other tests expect no
    // size arguments. Here 1280x720 gives three quarters of each side, 960x540.
    set_dialog_screen_area(0, 0);
    EXPECT_EQ(args, (std::vector<std::string>{"--file-selection", "--save", "--width=960", "--height=540"}));
}

TEST_F(SaveDialog, OutcomesByExitStatus) {
    struct Case {
        std::string output;
        int status;
        DialogStatus expected;
    } cases[] = {
        {"/tmp/out file.bin\n", 0, DialogStatus::Ok},
        {"", 1, DialogStatus::Cancelled},
        {"", 0, DialogStatus::Failed},  // a choice without a path
        {"", 5, DialogStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const DialogResult r = save_file_dialog({}, {}, fakeZenity(c.output, c.status));
        EXPECT_EQ(r.status, c.expected);
        if (c.expected == DialogStatus::Ok) {
            ASSERT_EQ(r.paths.size(), 1u);
            // The newline ending the output is dropped, while the space inside the path stays.
            EXPECT_EQ(r.paths[0], fs::path("/tmp/out file.bin"));
        } else {
            EXPECT_TRUE(r.paths.empty());
        }
        // Each run overwrites args.txt, so this sees the current case; at() throws if the script
        // recorded nothing.
        EXPECT_EQ(recordedArgs().at(1), "--save");
    }
}

TEST_F(SaveDialog, MissingProgramIsUnavailable) {
    const DialogResult r = save_file_dialog({}, {}, dir_ / "no-such-zenity");
    EXPECT_EQ(r.status, DialogStatus::Unavailable);
    EXPECT_FALSE(r.error.empty());
}

}  // namespace
