#pragma once
// Where the program keeps its files, where it finds its assets, and the file dialogs through
// which the user picks files and folders.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/platform/dialogs.hpp"

namespace tarvo {

// The program data folder: the working directory when a file or folder named "portable.txt"
// exists there, else the per-user local data folder joined with `program_id` (the UI's
// program id, "PondPanicTarvoed" for this program), else an empty path when the per-user
// folder cannot be found. Does not create the folder. Errors other than "no such file" while
// looking for "portable.txt" raise std::filesystem::filesystem_error.
std::filesystem::path get_program_data_folder(std::string_view program_id);
// The program data folder, found as get_program_data_folder finds it and made ready for use: made
// with its missing parents (never a home folder that does not exist) and tried with a file made
// and removed. Empty when it cannot be, with `error` then the text that tells the user which
// folder and why (naming the file that stands where it or a folder above it must be, or the link
// there that leads to nothing; a link to a folder is used as that folder).
std::filesystem::path prepare_program_data_folder(std::string_view program_id, std::string& error);
// Whether the data folder is the working directory, as get_program_data_folder finds it: a file
// or folder "portable.txt" is there. Errors are those of get_program_data_folder.
bool is_portable_installation();

// The configuration folder (settings, saves, the stored cartridge image, mods, and the log of
// what helper programs write, child_programs_log_name). Set once by the program at start-up
// from get_program_data_folder.
void set_config_path(const std::filesystem::path& path);
inline constexpr const char* child_programs_log_name = "child-programs.log";
std::filesystem::path get_config_path();

// The base of the program's own files: empty, so they are found relative to the working
// directory.
std::filesystem::path get_asset_base_path();
// The base joined with "assets" and then `name` ("assets" itself for an empty name).
std::filesystem::path get_assets_path(std::string_view name);

// Shows the open-file dialog, titled `title` (what is being chosen), and blocks until it is
// closed. `callback` runs once on the calling thread before this returns: (true, path) when a
// file was chosen, (false, empty) on cancel or failure. When no dialog program is available the
// user is told through the error report.
using FileDialogCallback = std::function<void(bool success, const std::filesystem::path& path)>;
using MultipleFileDialogCallback = std::function<void(bool success, const std::vector<std::filesystem::path>& paths)>;
void open_file_dialog(const FileDialogCallback& callback, const std::string& title,
                      const std::vector<platform::FileFilter>& filters = {},
                      const std::filesystem::path& default_path = {});
// The same with several files chosen at once; the list is in the dialog's order.
void open_file_dialog_multiple(const MultipleFileDialogCallback& callback, const std::string& title,
                               const std::vector<platform::FileFilter>& filters = {},
                               const std::filesystem::path& default_path = {});
// The folder picker.
void pick_folder_dialog(const FileDialogCallback& callback, const std::filesystem::path& default_path = {});

// Opens a folder in the desktop's file manager; failures are printed as "[WARN] " lines.
bool open_folder(const std::filesystem::path& folder);

}  // namespace tarvo
