/*
 * Tests the file dialogs without showing one. Opening files and picking folders go through a
 * replaceable dialogs object, so a scripted one answers and records what it was asked. Saving
 * starts a zenity program found through PATH, so those tests point PATH at a temporary folder,
 * which holds either a small shell script or nothing. Both routes also check that the global
 * dialogOpen flag is down again afterwards, whatever the outcome.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "qx64/file_dialog.hpp"
#include "tarvo/platform/dialogs.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace fs = std::filesystem;
using tarvo::platform::DialogResult;
using tarvo::platform::DialogStatus;
using tarvo::platform::FileFilter;

namespace {

// Scripted dialogs: answer with `answer`, remember the filters and whether the flag was set.
struct Script {
    DialogResult answer;
    std::vector<FileFilter> filters;
    bool flagDuringDialog = false;
    int calls = 0;
};

// The platform takes ownership of this object, so it works on a Script that stays in the fixture,
// where the test can set answers and read the record.
class ScriptedDialogs final : public tarvo::platform::FileDialogs {
public:
    explicit ScriptedDialogs(Script* script) : script_(script) {}
    DialogResult open_file(const std::string&, const std::vector<FileFilter>& filters, const fs::path&) override { return answer(filters); }
    DialogResult open_files(const std::string&, const std::vector<FileFilter>& filters, const fs::path&) override { return answer(filters); }
    DialogResult pick_folder(const fs::path&) override { return answer({}); }

private:
    DialogResult answer(const std::vector<FileFilter>& filters) {
        ++script_->calls;
        script_->filters = filters;
        // Read inside the call, the one moment when the flag should be up; the test itself regains
        // control after it has been cleared.
        script_->flagDuringDialog = QX64::FileDialog::dialogOpen.load();
        return script_->answer;
    }
    Script* script_;
};

class FileDialogTest : public testing::Test {
protected:
    void SetUp() override { tarvo::platform::set_file_dialogs(std::make_unique<ScriptedDialogs>(&script_)); }
    // Runs before `script_` is destroyed, so the scripted dialogs are replaced while their pointer
    // is still valid.
    void TearDown() override { tarvo::platform::set_file_dialogs(nullptr); }
    Script script_;
};

TEST_F(FileDialogTest, ChosenPathsAreReturnedAndTheFlagIsSetOnlyMeanwhile) {
    script_.answer = {DialogStatus::Ok, {"/home/user/pack.qxz"}, ""};
    EXPECT_EQ(QX64::FileDialog::openFile({{"Packs", "qxz"}}), fs::path("/home/user/pack.qxz"));
    EXPECT_TRUE(script_.flagDuringDialog);
    EXPECT_FALSE(QX64::FileDialog::dialogOpen.load());

    script_.answer = {DialogStatus::Ok, {"/home/user/dumps"}, ""};
    EXPECT_EQ(QX64::FileDialog::pickFolder(), fs::path("/home/user/dumps"));
    EXPECT_TRUE(script_.flagDuringDialog);
    EXPECT_FALSE(QX64::FileDialog::dialogOpen.load());
}

TEST_F(FileDialogTest, CancelAndFailureGiveEmptyResults) {
    struct Case {
        DialogStatus status;
        bool message;
    } cases[] = {{DialogStatus::Cancelled, false}, {DialogStatus::Unavailable, true}, {DialogStatus::Failed, true}};
    for (const Case& c : cases) {
        // The message is set for every status, so the cancelled case proves that it is held back
        // there: cancelling is the user's choice and not an error.
        script_.answer = {c.status, {}, "no zenity here"};
        testing::internal::CaptureStderr();
        EXPECT_TRUE(QX64::FileDialog::openFile({}).empty());
        EXPECT_TRUE(QX64::FileDialog::pickFolder().empty());
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.find("no zenity here") != std::string::npos, c.message) << errors;
        EXPECT_FALSE(QX64::FileDialog::dialogOpen.load());
    }
}

TEST_F(FileDialogTest, FilterSpecsBecomePatternsInOrder) {
    script_.answer = {DialogStatus::Cancelled, {}, ""};
    QX64::FileDialog::openFile({{"Images", "png, jpg,,dds"}, {"Everything", "*"}, {"Dumps", "frames*.bin"}});
    ASSERT_EQ(script_.filters.size(), 3u);
    EXPECT_EQ(script_.filters[0].name, "Images");
    // The spec is split at commas, blanks are trimmed, the empty piece between the two commas is
    // dropped, and "*." is put before each extension. A spec that already holds a star is kept as
    // it stands, as the next two show.
    EXPECT_EQ(script_.filters[0].patterns, (std::vector<std::string>{"*.png", "*.jpg", "*.dds"}));
    EXPECT_EQ(script_.filters[1].patterns, (std::vector<std::string>{"*"}));
    EXPECT_EQ(script_.filters[2].patterns, (std::vector<std::string>{"frames*.bin"}));

    QX64::FileDialog::openFile({});
    EXPECT_TRUE(script_.filters.empty());  // no filters: the dialog shows every file
    EXPECT_EQ(script_.calls, 2);
}

// The save dialog runs zenity from PATH; a stand-in answers here.
class SaveFileDialogTest : public testing::Test {
protected:
    void SetUp() override {
        // The temporary folder replaces PATH instead of being added to it, so an installed zenity
        // cannot be found and open a real dialog.
        if (const char* p = std::getenv("PATH")) oldPath_ = p;
        ::setenv("PATH", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        if (oldPath_) ::setenv("PATH", oldPath_->c_str(), 1);
        else ::unsetenv("PATH");
    }
    // Writes a script that stores its arguments one per line in args.txt, prints `output` and
    // exits with `status`. It needs nothing from PATH: the shell is named by its full path and
    // printf is built into it. `output` goes between single quotes and so must not contain one.
    void fakeZenity(const std::string& output, int status) {
        std::ofstream out(dir_ / "zenity");
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args.txt").string() << "'\nprintf '%s' '" << output
            << "'\nexit " << status << "\n";
        // Closed before it is run: the text has to be on disk, and Linux refuses to execute a file
        // still open for writing.
        out.close();
        fs::permissions(dir_ / "zenity", fs::perms::owner_all);
    }
    tarvo::testing::TempFolder dir_{"qx64-save"};
    std::optional<std::string> oldPath_;
};

TEST_F(SaveFileDialogTest, ChosenNameAndCancel) {
    // Zenity ends the name with a newline, which must not become part of the returned path.
    fakeZenity("/tmp/frames.bin\n", 0);
    EXPECT_EQ(QX64::FileDialog::initialize(), QX64::FileDialog::Result::Okay);
    EXPECT_EQ(QX64::FileDialog::saveFile({{"Frame dump", "bin"}}), fs::path("/tmp/frames.bin"));
    std::ifstream args(dir_ / "args.txt");
    std::string all((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
    // The newline ends the argument, so a longer option that starts with the same letters would
    // not match.
    EXPECT_NE(all.find("--save\n"), std::string::npos) << all;
    EXPECT_NE(all.find("--file-filter=Frame dump | *.bin"), std::string::npos) << all;

    // Exit status 1 with no output is how zenity reports a cancelled dialog.
    fakeZenity("", 1);
    EXPECT_TRUE(QX64::FileDialog::saveFile({}).empty());
    EXPECT_FALSE(QX64::FileDialog::dialogOpen.load());
}

// No script is written, so the search through PATH finds no program.
TEST_F(SaveFileDialogTest, NoDialogProgram) {
    EXPECT_EQ(QX64::FileDialog::initialize(), QX64::FileDialog::Result::Error);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(QX64::FileDialog::saveFile({}).empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("zenity"), std::string::npos);
    EXPECT_FALSE(QX64::FileDialog::dialogOpen.load());
    QX64::FileDialog::finish();
}

}  // namespace
