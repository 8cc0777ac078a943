#include "pondpanic/command_line.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "pondpanic/input_script.hpp"
#include "tarvo/platform/crash.hpp"

namespace pondpanic {
namespace {

CommandLine g_command_line;

// A decimal number as strtod reads it; text that is no number gives 0.
double parse_seconds(const char* text) { return std::strtod(text, nullptr); }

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

// "<width>x<height>" or "<width>": each part that is a window size (above zero) replaces the default.
void parse_window_size(const char* text, CommandLine& line) {
    const char* p = text;
    const std::optional<int> w = read_int(p);
    if (p == text) return;
    if (w && *w > 0) line.window_width = *w;
    if (*p != 'x') return;
    ++p;
    if (const std::optional<int> h = read_int(p); h && *h > 0) line.window_height = *h;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, bool start_stack_dumper) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--boot") == 0) {
            line.boot_requested = true;
        } else if (std::strcmp(arg, "--boot-after") == 0 && has_value) {
            line.boot_requested = true;
            line.boot_delay_seconds = parse_seconds(argv[++i]);
        } else if (std::strcmp(arg, "--input") == 0 && has_value) {
            input_script().load_file(argv[++i]);
        } else if (std::strcmp(arg, "--window") == 0 && has_value) {
            // A size that is no window size (zero, negative or past an int) is ignored like one
            // that does not parse.
            parse_window_size(argv[++i], line);
        } else if (std::strcmp(arg, "--stacks") == 0 && has_value) {
            line.stacks_delay_seconds = parse_seconds(argv[++i]);
            if (start_stack_dumper) tarvo::platform::start_stack_dumper(*line.stacks_delay_seconds);
        }
    }
    return line;
}

const CommandLine& command_line() { return g_command_line; }
void set_command_line(const CommandLine& line) { g_command_line = line; }

}  // namespace pondpanic
