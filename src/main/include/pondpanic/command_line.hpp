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
    int window_width = 1600;
    int window_height = 1200;
    std::optional<double> stacks_delay_seconds;  // "--stacks": start the stack dumper
    // One line for each argument that is unknown, lacks its value or whose value does not parse:
    // what is wrong with it, then the usage. Such an argument is otherwise ignored as before.
    std::vector<std::string> problems;
};

inline constexpr const char* command_line_usage =
    "Usage: PondPanicTarvoed [--boot] [--boot-after <seconds>] [--input <file>] "
    "[--window <width>x<height>] [--stacks <seconds>]";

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
