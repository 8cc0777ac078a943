#include "tarvo/platform/save_dialog.hpp"

namespace tarvo::platform {

std::vector<std::string> zenity_save_arguments(const std::vector<FileFilter>& filters,
                                               const std::filesystem::path& default_path) {
    std::vector<std::string> args = zenity_arguments(filters, default_path, false, false, {}, dialog_size_for_told_screen());
    args.insert(args.begin() + 1, "--save");
    return args;
}

DialogResult save_file_dialog(const std::vector<FileFilter>& filters, const std::filesystem::path& default_path,
                              std::optional<std::filesystem::path> program) {
    const std::filesystem::path zenity = program ? *program : find_program_in_path("zenity");
    return run_zenity_dialog(zenity, zenity_save_arguments(filters, default_path), false);
}

}  // namespace tarvo::platform
