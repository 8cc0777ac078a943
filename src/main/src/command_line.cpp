#include "pondpanic/command_line.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "pondpanic/input_script.hpp"
#include "tarvo/platform/crash.hpp"

namespace pondpanic {
namespace {

CommandLine g_command_line;

void complain(CommandLine& line, const std::string& problem) {
    line.problems.push_back(problem + ". " + command_line_usage);
}

// A decimal number as strtod reads it (text that is no number gives 0), or nothing for a value
// that is no length of time at all (infinite, not a number). Anything but a whole, finite
// number of seconds of at least 0 is reported.
std::optional<double> parse_seconds(const char* option, const char* text, CommandLine& line) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    const bool whole = end != text && *end == '\0';
    if (!whole || !std::isfinite(v) || v < 0.0)
        complain(line, std::string("Option \"") + option + "\" takes a number of seconds, not \"" + text + "\"");
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// A decimal int at p (leading blanks and a sign allowed), p moved past it. No number leaves p
// where it was; a number too large for an int is read but answers nothing.
std::optional<int> read_int(const char*& p) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return std::nullopt;
    p = end;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

// "<width>x<height>" or "<width>": each part that is a window size (above zero) replaces the
// default. Anything else in the text is reported.
void parse_window_size(const char* text, CommandLine& line) {
    const char* p = text;
    bool sound = true;
    const std::optional<int> w = read_int(p);
    if (w && *w > 0)
        line.window_width = *w;
    else
        sound = false;
    if (p != text && *p == 'x') {
        ++p;
        const char* height = p;
        if (const std::optional<int> h = read_int(p); h && *h > 0)
            line.window_height = *h;
        else
            sound = false;
        if (p == height) sound = false;
    }
    if (*p != '\0') sound = false;
    if (!sound)
        complain(line, std::string("Option \"--window\" takes <width>x<height> or <width>, sizes above 0, not \"") +
                           text + "\"");
}

bool is_help(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

bool takes_value(const char* arg) {
    for (const char* option : {"--boot-after", "--input", "--window", "--stacks"})
        if (std::strcmp(arg, option) == 0) return true;
    return false;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, bool start_stack_dumper) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--boot") == 0) {
            line.boot_requested = true;
        } else if (is_help(arg)) {
            // Answered before the line is read (asks_for_help).
        } else if (takes_value(arg) && i + 1 >= argc) {
            // The last argument: its value is missing, and the option does nothing.
            complain(line, std::string("Option \"") + arg + "\" needs a value");
        } else if (std::strcmp(arg, "--boot-after") == 0) {
            if (const std::optional<double> s = parse_seconds(arg, argv[++i], line)) {
                line.boot_requested = true;
                line.boot_delay_seconds = *s;
            }
        } else if (std::strcmp(arg, "--input") == 0) {
            input_script().load_file(argv[++i]);
        } else if (std::strcmp(arg, "--window") == 0) {
            // A size that is no window size (zero, negative or past an int) is ignored and
            // reported, as one that does not parse is.
            parse_window_size(argv[++i], line);
        } else if (std::strcmp(arg, "--stacks") == 0) {
            if (const std::optional<double> s = parse_seconds(arg, argv[++i], line)) {
                line.stacks_delay_seconds = *s;
                if (start_stack_dumper) tarvo::platform::start_stack_dumper(*s);
            }
        } else {
            complain(line, std::string("Unknown option \"") + arg + "\"");
        }
    }
    return line;
}

std::string command_line_help() {
    return std::string(command_line_usage) +
           "\n\n"
           "  --boot                     start the game at once when a valid ROM is stored\n"
           "  --boot-after <seconds>     the same after that many seconds of the launcher\n"
           "  --input <file>             play a script of controller states into the game\n"
           "  --window <width>x<height>  the window's size; a width alone keeps the 4:3 shape\n"
           "                             (by default 1600x1200, or the largest 4:3 size that fits)\n"
           "  --stacks <seconds>         print the call stack of every thread once, after that long\n"
           "  --help, -h                 print this and end\n";
}

bool asks_for_help(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (is_help(argv[i])) return true;
        if (takes_value(argv[i])) ++i;  // "--input --help" names a file
    }
    return false;
}

WindowArea place_window(std::optional<int> width, std::optional<int> height, const WindowArea& usable) {
    const int room_w = usable.w - 2 * window_frame_side;
    const int room_h = usable.h - window_frame_top - window_frame_side;
    WindowArea area;
    if (width && height) {
        area.w = *width, area.h = *height;
    } else if (width) {
        area.w = *width;
        area.h = std::max(1, static_cast<int>(static_cast<long long>(*width) * default_window_height / default_window_width));
    } else if (height) {
        area.h = *height;
        area.w = std::max(1, static_cast<int>(static_cast<long long>(*height) * default_window_width / default_window_height));
    } else if (default_window_width <= room_w && default_window_height <= room_h) {
        area.w = default_window_width, area.h = default_window_height;
    } else {
        // Whole steps of 4x3 pixels keep the aspect exact; a display too small for any gets 4x3.
        const int steps = std::max(1, std::min(room_w / 4, room_h / 3));
        area.w = steps * 4, area.h = steps * 3;
    }
    // The position is the frame's corner under a window manager (the window's own without one).
    area.x = usable.x + std::max(0, (room_w - area.w) / 2);
    area.y = usable.y + std::max(0, (room_h - area.h) / 2);
    return area;
}

const CommandLine& command_line() { return g_command_line; }
void set_command_line(const CommandLine& line) { g_command_line = line; }

}  // namespace pondpanic
