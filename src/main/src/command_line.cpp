#include "pondpanic/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pondpanic/input_script.hpp"
#include "tarvo/platform/crash.hpp"

namespace pondpanic {
namespace {

CommandLine g_command_line;

// A decimal number as strtod reads it; text that is no number gives 0.
double parse_seconds(const char* text) { return std::strtod(text, nullptr); }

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
            int w = 0, h = 0;
            const int fields = std::sscanf(argv[++i], "%dx%d", &w, &h);
            // A size that is no window size (zero or negative) is ignored like one that does not parse.
            if (fields >= 1 && w > 0) line.window_width = w;
            if (fields >= 2 && h > 0) line.window_height = h;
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
