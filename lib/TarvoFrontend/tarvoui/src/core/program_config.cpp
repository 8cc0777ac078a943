/*
 * Holds the program's name and ID as two process-wide strings, which must be set non-empty before
 * anything reads them.
 */
#include "tarvoui/program_config.hpp"

#include <stdexcept>

namespace tarvoui::programconfig {
namespace {
// A function-local static is built on first use, so the setters work even during static
// initialisation elsewhere.
std::string& program_name() {
  static std::string name;
  return name;
}
std::string& program_id() {
  static std::string id;
  return id;
}
}  // namespace

// Assigning through a temporary copy keeps set_x(get_x()) well defined.
void set_program_name(std::string_view name) { program_name() = std::string(name); }
void set_program_id(std::string_view id) { program_id() = std::string(id); }

// An empty string counts as unset and throws.
const std::string& get_program_name() {
  if (program_name().empty()) {
    throw std::runtime_error("Program name has not been set. Run tarvoui::programconfig::set_program_name(...) first.");
  }
  return program_name();
}

const std::string& get_program_id() {
  if (program_id().empty()) {
    throw std::runtime_error("Program ID has not been set. Run tarvoui::programconfig::set_program_id(...) first.");
  }
  return program_id();
}

}  // namespace tarvoui::programconfig
