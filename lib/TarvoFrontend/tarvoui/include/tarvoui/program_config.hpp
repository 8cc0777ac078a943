#pragma once
// The program's name (titles message boxes and the launcher) and id (names the per-user data
// folder). Set once by the program's entry before any other thread starts; read-only after.

#include <string>
#include <string_view>

namespace tarvoui::programconfig {

void set_program_name(std::string_view name);
void set_program_id(std::string_view id);
// Throw std::runtime_error while the text is empty (never set, or set to "").
const std::string& get_program_name();
const std::string& get_program_id();

}  // namespace tarvoui::programconfig
