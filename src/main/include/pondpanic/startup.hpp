#pragma once
// The program's main: puts the system together for this one game in a fixed order and runs
// the runtime until the program ends.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarvo/start.hpp"

namespace tarvoui {
class LauncherMenu;
}

namespace pondpanic {

inline constexpr const char* program_version_text = "0.1.17";
inline constexpr const char* program_id_text = "PondPanicTarvoed";
// The UI's text family and its faces, looked up in the assets folder.
inline constexpr const char* ui_font_family = "DejaVu Sans";
inline constexpr const char* ui_font_file = "DejaVuSans.ttf";
inline constexpr const char* ui_bold_font_file = "DejaVuSans-Bold.ttf";

// Runs the program: 0 after a normal run, 1 when its own version text does not parse or the
// runtime could not reserve console memory.
int program_main(int argc, char** argv);

// The runtime configuration the program runs with: its callbacks for the window, renderer,
// audio, input, errors and threads, and the given version.
tarvo::RuntimeConfig make_runtime_config(const tarvo::Version& version);

// The launcher's page for the program's game (its init callback): the game's entries,
// centred, with the default captions.
void build_launcher_page(tarvoui::LauncherMenu* menu);

// The steps of program_main, by name, in the order they ran (for diagnostics and tests).
std::vector<std::string> startup_trace();

// "--boot" and "--boot-after": the boot is due on the first launcher update at least the
// delay after the first update (not after the process start), and only once.
class BootRequest {
public:
    BootRequest(bool requested, double delay_seconds) : requested_(requested), delay_(delay_seconds) {}
    bool due(std::chrono::steady_clock::time_point now);

private:
    bool requested_;
    double delay_;
    bool done_ = false;
    std::optional<std::chrono::steady_clock::time_point> first_update_;
};

// Whether `folder` holds the program's assets: an "assets" directory with the UI's text font
// in it. The source tree's "assets" holds only the sources of the UI's files; the build puts the
// whole set, fonts included, in the "assets" folder beside the executable.
bool holds_program_assets(const std::filesystem::path& folder);

// The folder that becomes the working directory: none when `cwd` holds the program's assets;
// else the executable's folder when it holds them; else none.
std::optional<std::filesystem::path> working_directory_choice(const std::filesystem::path& cwd,
                                                              const std::filesystem::path& executable);

}  // namespace pondpanic
