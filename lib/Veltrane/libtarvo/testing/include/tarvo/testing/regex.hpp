#pragma once

// <regex> for the tests. GCC 12 at -O1 with the sanitizers takes the std::function inside
// std::regex's automaton states for uninitialised when a state is moved (the move touches it only
// for the opcode that has one): a false report inside the library, silenced for the library's own
// lines only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
