#pragma once
// The program's own command line: unattended boot, the input script, the window size and the
// stack dumper. The runtime never sees these arguments.

#include <optional>

namespace pondpanic {

struct CommandLine {
    bool boot_requested = false;
    double boot_delay_seconds = 0.0;
    int window_width = 1600;
    int window_height = 1200;
    std::optional<double> stacks_delay_seconds;  // "--stacks": start the stack dumper
};

// Scans argv[1..argc) for "--boot", "--boot-after <s>", "--input <file>", "--window <W>x<H>" and
// "--stacks <s>". Unknown arguments are ignored, as is an option whose value is missing.
// "--input" reads its file into the input script at once; "--stacks" starts the stack dumper
// when `start_stack_dumper` is set.
CommandLine parse_command_line(int argc, const char* const* argv, bool start_stack_dumper = true);

// The parsed command line of this run (the defaults until main parsed it).
const CommandLine& command_line();
void set_command_line(const CommandLine& line);

}  // namespace pondpanic
