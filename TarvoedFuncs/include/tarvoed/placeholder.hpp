#pragma once
// Placeholders stand for translated functions and runtime entry points that are not
// written yet; reaching one ends the program.

#include "tarvo/kit.hpp"

#include <span>

namespace tarvoed {
// Functions and entry points still standing as placeholders.
struct Placeholder {
    const char* name;
    tarvo::TranslatedFunc func;
};
std::span<const Placeholder> placeholders();

[[noreturn]] void placeholder_reached(const char* name);
[[noreturn]] void runtime_placeholder_reached(const char* name);
}  // namespace tarvoed

#define TARVO_PLACEHOLDER(name) \
    TARVO_FUNC(name) { ::tarvoed::placeholder_reached(#name); }
#define TARVO_RUNTIME_PLACEHOLDER(name)                                                          \
    extern "C" void name(std::uint8_t*, ::tarvo::cpu_context*) {                              \
        ::tarvoed::runtime_placeholder_reached(#name);                                           \
    }
