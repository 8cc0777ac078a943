#pragma once
// General settings for the input hooks in tests: a plain table of number options.

#include <map>
#include <string>

#include "tarvoinput/hooks.hpp"

namespace tarvoinput::testpad {

inline std::map<std::string, double>& general_options() {
    static std::map<std::string, double> options;
    return options;
}

inline bool read_general_option(const char* id, double* value) {
    auto it = general_options().find(id);
    if (it == general_options().end()) return false;
    *value = it->second;
    return true;
}

// Hooks with only the settings reader filled in.
inline InputHooks settings_hooks() {
    InputHooks h;
    h.get_general_number = read_general_option;
    return h;
}

}  // namespace tarvoinput::testpad
