/*
 * Shows folder, open and save dialogs through the platform layer and reduces each outcome to one
 * path, empty when nothing was picked. Each dialog call holds a shared atomic open flag while it
 * runs, and the open and save calls also convert their filters first. A separate part derives the
 * application's file locations from one data folder.
 */
#include "qx64/file_dialog.hpp"

#include <cstdio>

#include "tarvo/platform/dialogs.hpp"
#include "tarvo/platform/save_dialog.hpp"

namespace QX64 {
namespace {

const std::filesystem::path GamesName = "games";
const std::filesystem::path UserConfigurationName = "qx64.json";
const std::filesystem::path ImguiName = "qx64-imgui.ini";
const std::filesystem::path LogName = "qx64.log";

// Splits each comma-separated spec into patterns, trimming spaces and tabs and dropping empty
// items. An item without a '*' gets "*." in front, so "json, tar.*,," becomes "*.json" and
// "tar.*".
std::vector<tarvo::platform::FileFilter> toPlatformFilters(const std::vector<FileDialog::Filter>& filters) {
    std::vector<tarvo::platform::FileFilter> out;
    out.reserve(filters.size());
    for (const FileDialog::Filter& f : filters) {
        tarvo::platform::FileFilter pf{f.name, {}};
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = f.spec.find(',', start);
            std::string item = f.spec.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const std::size_t first = item.find_first_not_of(" \t");
            const std::size_t last = item.find_last_not_of(" \t");
            item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
            if (!item.empty()) pf.patterns.push_back(item.find('*') != std::string::npos ? item : "*." + item);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        out.push_back(std::move(pf));
    }
    return out;
}

// Sets the open flag for the dialog's whole life, also when the dialog call throws.
class OpenFlag {
public:
    OpenFlag() { FileDialog::dialogOpen.exchange(true); }
    ~OpenFlag() { FileDialog::dialogOpen.exchange(false); }
    OpenFlag(const OpenFlag&) = delete;
    OpenFlag& operator=(const OpenFlag&) = delete;
};

// Cancelling and failing both come back as an empty path; only a failure writes to stderr, so
// callers cannot tell the two apart by the result. When several paths arrive, the first is used.
std::filesystem::path takeResult(const tarvo::platform::DialogResult& r) {
    switch (r.status) {
        case tarvo::platform::DialogStatus::Ok: return r.paths.empty() ? std::filesystem::path() : r.paths.front();
        case tarvo::platform::DialogStatus::Cancelled: return {};
        default:
            std::fprintf(stderr, "QX64: the file dialog could not be shown: %s\n", r.error.c_str());
            return {};
    }
}

}  // namespace

std::atomic<bool> FileDialog::dialogOpen{false};

FileDialog::Result FileDialog::initialize() {
    // The result depends only on finding zenity on the search path; the dialog calls below do not
    // check it.
    return tarvo::platform::find_program_in_path("zenity").empty() ? Result::Error : Result::Okay;
}

void FileDialog::finish() {}

std::filesystem::path FileDialog::pickFolder() {
    OpenFlag flag;
    return takeResult(tarvo::platform::file_dialogs().pick_folder({}));
}

std::filesystem::path FileDialog::openFile(const std::vector<Filter>& filters) {
    OpenFlag flag;
    return takeResult(tarvo::platform::file_dialogs().open_file("Open File", toPlatformFilters(filters), {}));
}

std::filesystem::path FileDialog::saveFile(const std::vector<Filter>& filters) {
    OpenFlag flag;
    return takeResult(tarvo::platform::save_file_dialog(toPlatformFilters(filters), {}));
}

void ApplicationPaths::setAppDataPath(const std::filesystem::path& path) {
    appDataPath = path;
    // An empty path clears appDataPath but leaves the derived paths at their earlier values.
    if (path.empty()) return;
    gamesPath = path / GamesName;
    userConfigurationPath = path / UserConfigurationName;
    imguiPath = path / ImguiName;
    logPath = path / LogName;
}

std::filesystem::path ApplicationPaths::defaultAppDataPath(const std::string& applicationId) {
    const std::filesystem::path base = tarvo::platform::local_app_data_folder();
    // Without this test an empty base would yield just the id, normally a path relative to the
    // working directory.
    if (base.empty()) return {};
    return base / applicationId;
}

}  // namespace QX64
