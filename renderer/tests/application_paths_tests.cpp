/*
 * Checks how the data folder is set, which file paths follow from it and where it lies by default.
 * The first three tests compare path values built from fixed strings; the last changes the process
 * environment, so it creates its guards before the first setenv and lets their destructors undo
 * the changes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "qx64/file_dialog.hpp"

namespace fs = std::filesystem;

namespace {

// Copies the old value, because a later setenv may invalidate the pointer getenv returned. An
// empty optional means the variable was unset, which the destructor restores with unsetenv rather
// than with an empty string.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Held as a pointer: the name must outlive the guard, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ApplicationPaths, StartsEmpty) {
    const QX64::ApplicationPaths p;
    EXPECT_TRUE(p.isEmpty());
    EXPECT_TRUE(p.gamesPath.empty() && p.userConfigurationPath.empty() && p.imguiPath.empty() && p.logPath.empty());
}

TEST(ApplicationPaths, DerivedPathsFollowTheDataFolder) {
    QX64::ApplicationPaths p;
    p.setAppDataPath("/data/qx64");
    EXPECT_FALSE(p.isEmpty());
    EXPECT_EQ(p.appDataPath, fs::path("/data/qx64"));
    EXPECT_EQ(p.gamesPath, fs::path("/data/qx64/games"));
    EXPECT_EQ(p.userConfigurationPath, fs::path("/data/qx64/qx64.json"));
    EXPECT_EQ(p.imguiPath, fs::path("/data/qx64/qx64-imgui.ini"));
    EXPECT_EQ(p.logPath, fs::path("/data/qx64/qx64.log"));
}

TEST(ApplicationPaths, EmptyPathKeepsTheDerivedOnes) {
    QX64::ApplicationPaths p;
    p.setAppDataPath("/data/qx64");
    p.setAppDataPath("");
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.logPath, fs::path("/data/qx64/qx64.log"));
    EXPECT_EQ(p.gamesPath, fs::path("/data/qx64/games"));
}

TEST(ApplicationPaths, DefaultFolderIsTheUsersDataFolderJoinedWithTheId) {
    EnvGuard xdg("XDG_DATA_HOME");
    EnvGuard home("HOME");
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(QX64::ApplicationPaths::defaultAppDataPath("qx64"), fs::path("/xdg/data/qx64"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(QX64::ApplicationPaths::defaultAppDataPath("qx64"), fs::path("/home/someone/.local/share/qx64"));
}

}  // namespace
