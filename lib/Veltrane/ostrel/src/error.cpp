/*
 * Prints errors and exit notices to stderr, hands error text to a replaceable callback and ends
 * the process on request.
 */
#include "ostrel/error.hpp"

#include "tarvo/platform/platform.hpp"

#include <atomic>
#include <cstdio>

namespace ostrel {
namespace {
std::atomic<ErrorCallback> g_error_callback{nullptr};
}

void set_error_callback(ErrorCallback callback) {
    g_error_callback.store(callback, std::memory_order_release);
}

void report_error(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    // Loaded once, so the pointer tested is the one called even if another thread replaces it
    // meanwhile.
    if (ErrorCallback cb = g_error_callback.load(std::memory_order_acquire)) cb(text);
}

void exit_with_status(const char* source_path, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function,
                 source_path, line);
    tarvo::platform::exit_immediately(status);
}

}  // namespace ostrel
