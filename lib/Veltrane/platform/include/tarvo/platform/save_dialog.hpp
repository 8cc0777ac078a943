#pragma once
// The save-file dialog, over the same zenity program and argument rules as the open dialogs.

#include <filesystem>
#include <optional>
#include <vector>

#include "tarvo/platform/dialogs.hpp"

namespace tarvo::platform {

// Asks for the name of a file to write. Blocks until the dialog is closed. Ok with one path,
// Cancelled, or Unavailable / Failed with `error` set. The zenity program is looked up in PATH
// at each call unless `program` is given. The chosen file is not created or checked here.
DialogResult save_file_dialog(const std::vector<FileFilter>& filters, const std::filesystem::path& default_path,
                              std::optional<std::filesystem::path> program = std::nullopt);

// The argument vector save_file_dialog hands zenity (without the program name).
std::vector<std::string> zenity_save_arguments(const std::vector<FileFilter>& filters,
                                               const std::filesystem::path& default_path);

}  // namespace tarvo::platform
