#include "tarvo/platform/save_dialog.hpp"

namespace tarvo::platform {

std::vector<std::string> zenity_save_arguments(const std::vector<FileFilter>& filters,
                                               const std::filesystem::path& default_path) {
    std::vector<std::string> args = zenity_arguments(filters, default_path, false, false);
    args.insert(args.begin() + 1, "--save");
    return args;
}

DialogResult save_file_dialog(const std::vector<FileFilter>& filters, const std::filesystem::path& default_path,
                              std::optional<std::filesystem::path> program) {
    DialogResult result;
    const std::filesystem::path zenity = program ? *program : find_program_in_path("zenity");
    if (zenity.empty()) {
        result.status = DialogStatus::Unavailable;
        result.error = "no dialog available: the \"zenity\" program was not found in PATH";
        return result;
    }
    ProcessResult p = run_program(zenity, zenity_save_arguments(filters, default_path), true);
    if (!p.started) {
        result.status = DialogStatus::Unavailable;
        result.error = "no dialog available: " + p.error;
        return result;
    }
    if (p.exit_status == 0) {
        result.paths = parse_zenity_output(p.standard_output, false);
        if (result.paths.empty()) {
            result.status = DialogStatus::Failed;
            result.error = "zenity reported a choice but printed no path";
        } else {
            result.status = DialogStatus::Ok;
        }
    } else if (p.exit_status == 1) {
        result.status = DialogStatus::Cancelled;
    } else {
        result.status = DialogStatus::Failed;
        result.error = p.exit_status < 0 ? "zenity " + p.error : "zenity ended with status " + std::to_string(p.exit_status);
    }
    return result;
}

}  // namespace tarvo::platform
