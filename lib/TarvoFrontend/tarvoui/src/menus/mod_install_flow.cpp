#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/mod_context.hpp"
#include "tarvo/mod_install.hpp"
#include "tarvoui/menus/mod_menu.hpp"
#include "tarvoui/ui_pages.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

namespace {

// A staged batch of the installer: its files wait beside their places in the mods folder
// until the batch is finished or cancelled, once.
class StagedModInstall final : public PendingModInstall {
public:
  explicit StagedModInstall(const std::vector<std::filesystem::path>& paths) {
    tarvo::mods::start_mod_installation(paths, batch_);
    for (const tarvo::mods::StagedMod& staged : batch_.staged) {
      entries_.push_back({staged.mod_id, staged.display_name, staged.version, staged.target_path,
                          staged.replaces_existing});
    }
  }
  ~StagedModInstall() override = default;

  const std::vector<std::string>& errors() const override { return batch_.errors; }
  const std::vector<ModInstallEntry>& entries() const override { return entries_; }

  void finish() override {
    if (done_) return;
    done_ = true;
    std::vector<std::string> failures;
    tarvo::mods::finish_mod_installation(batch_, failures);
    // A file that could not be put in place is not installed: the user is told which.
    show_mod_install_errors(failures);
  }
  void cancel() override {
    if (done_) return;
    done_ = true;
    std::vector<std::string> ignored;
    tarvo::mods::cancel_mod_installation(batch_, ignored);
  }

private:
  tarvo::mods::InstallBatch batch_;
  std::vector<ModInstallEntry> entries_;
  bool done_ = false;
};

}  // namespace

void install_mod_install_hooks(UiPageHooks& hooks) {
  hooks.start_mod_install = [](const std::vector<std::filesystem::path>& paths) -> std::shared_ptr<PendingModInstall> {
    return std::make_shared<StagedModInstall>(paths);
  };
  hooks.find_opened_mod_by_file_name = [](std::string_view file_name) -> std::optional<OpenedModInfo> {
    const std::string mod_id = tarvo::mods::get_mod_id_from_filename(std::filesystem::path(std::string(file_name)));
    if (mod_id.empty()) return std::nullopt;
    const std::optional<tarvo::mods::ModDetails> details = tarvo::mods::get_mod_details(mod_id);
    if (!details) return std::nullopt;
    return OpenedModInfo{details->display_name, details->mod_id, details->version};
  };
  hooks.close_all_mods = [] { tarvo::mods::close_mods(); };
}

}  // namespace tarvoui
