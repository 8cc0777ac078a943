#pragma once
// The desktop's file dialogs as the renderer's tools use them, with a process-wide flag that
// is set while one is shown so that window input is not handed to the inspector meanwhile.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace QX64 {

struct FileDialog {
    // One file-type filter: the name shown and the accepted extensions, comma-separated
    // ("png,jpg"); an entry holding a '*' is taken as a pattern as it is.
    struct Filter {
        std::string name;
        std::string spec;
    };

    enum class Result : int { Error = 0, Okay = 1, Cancel = 2 };

    static std::atomic<bool> dialogOpen;

    // Okay when a dialog program is available, else Error. The dialogs run as a separate
    // program, so nothing else needs setting up or shutting down.
    static Result initialize();
    static void finish();

    // The chosen folder or file; empty when the user cancelled or no dialog could be shown
    // (the reason is printed on standard error).
    static std::filesystem::path pickFolder();
    static std::filesystem::path openFile(const std::vector<Filter>& filters);
    static std::filesystem::path saveFile(const std::vector<Filter>& filters);
};

// The renderer's data folder and the files kept in it.
struct ApplicationPaths {
    std::filesystem::path appDataPath;
    std::filesystem::path gamesPath;
    std::filesystem::path userConfigurationPath;
    std::filesystem::path imguiPath;
    std::filesystem::path logPath;

    // Stores `path`; when it is not empty the four derived paths follow it, otherwise they keep
    // their previous values.
    void setAppDataPath(const std::filesystem::path& path);
    bool isEmpty() const { return appDataPath.empty(); }
    // The user's local data folder joined with `applicationId` ("qx64"); empty when the user's
    // folder cannot be found.
    static std::filesystem::path defaultAppDataPath(const std::string& applicationId);
};

}  // namespace QX64
