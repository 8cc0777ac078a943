#pragma once
// The program's own command line: unattended boot, the input script, the window size and the
// stack dumper. The runtime never sees these arguments.

#include <optional>
#include <string>
#include <vector>

namespace pondpanic {

struct CommandLine {
    bool boot_requested = false;
    double boot_delay_seconds = 0.0;
    // The window size "--window" gave, each part that parsed; the window is placed from them
    // (place_window).
    std::optional<int> window_width;
    std::optional<int> window_height;
    std::optional<double> stacks_delay_seconds;  // "--stacks": start the stack dumper
    // One line for each argument that is unknown, lacks its value or whose value does not parse:
    // what is wrong with it, then the usage. Such an argument is otherwise ignored as before.
    std::vector<std::string> problems;
};

inline constexpr const char* command_line_usage =
    "Usage: PondPanicTarvoed [--boot] [--boot-after <seconds>] [--input <file>] "
    "[--window <width>x<height>] [--stacks <seconds>] [--help]";

// What "--help" prints: the usage and a line on each option.
std::string command_line_help();
// Whether an argument asks for the help ("--help" or "-h"); the program then prints it and ends
// with status 0 before anything else (no option of the line takes effect).
bool asks_for_help(int argc, const char* const* argv);

// Where the window goes on a display.
struct WindowArea {
    int x = 0, y = 0, w = 0, h = 0;
};
inline constexpr int default_window_width = 1600;
inline constexpr int default_window_height = 1200;
// Room kept for a window manager's frame: its title bar above the window, a border elsewhere.
inline constexpr int window_frame_top = 48;
inline constexpr int window_frame_side = 8;
// The window on a display whose usable area (without panels) is `usable`, its frame inside it.
// Without a size: 1600x1200 where that fits, else the largest size of that aspect (4:3) that
// fits. A width or height alone keeps that aspect; a size given is kept even when it does not
// fit. The window with its frame is centred, but never so that its title bar leaves the top or
// left edge. The position is where a window manager puts the frame's corner (ICCCM's north-west
// gravity), the window's own corner without one.
WindowArea place_window(std::optional<int> width, std::optional<int> height, const WindowArea& usable);
// Scans argv[1..argc) for "--boot", "--boot-after <s>", "--input <file>", "--window <W>x<H>" and
// "--stacks <s>". Unknown arguments are ignored, as is an option whose value is missing; each
// is named in `problems`. A number of seconds is read as strtod reads it (no number gives 0;
// one that is infinite or not a number drops the option). "--input" reads its file into the
// input script at once; "--stacks" starts the stack dumper when `start_stack_dumper` is set.
CommandLine parse_command_line(int argc, const char* const* argv, bool start_stack_dumper = true);

// The parsed command line of this run (the defaults until main parsed it).
const CommandLine& command_line();
void set_command_line(const CommandLine& line);

}  // namespace pondpanic
