#pragma once
// Error report and fatal exit: how errors reach the user and how the process ends
// when it cannot go on.

#include <string_view>

namespace ostrel {

// Receives error texts meant for the user (the program shows them in a message box).
using ErrorCallback = void (*)(std::string_view text);

// Installs the callback that report_error passes texts to; nullptr removes it.
void set_error_callback(ErrorCallback callback);

// Prints "<text>\n" to standard error and, when a callback is installed, passes the text to it.
// Safe from any thread; takes no lock.
void report_error(std::string_view text);

// Prints "Exiting with exit status '<status>'. Function <function>, at file <path>:<line>\n"
// to standard error and ends the process at once, without static destructors or joins.
[[noreturn]] void exit_with_status(const char* source_path, int line, const char* function, int status);

}  // namespace ostrel

// Ends the process naming the caller's own location. `path` is the repository-relative
// source path of the caller, e.g. "lib/Veltrane/ostrel/src/events".
#define OSTREL_EXIT_WITH_STATUS(path, status) ::ostrel::exit_with_status(path, __LINE__, __func__, status)
