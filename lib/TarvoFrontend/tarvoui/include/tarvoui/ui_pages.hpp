#pragma once
// What the UI runtime calls of the menus, prompts and mod system that sit on top of it. Each
// installs its entry points here once it is built into the program; an entry left empty does
// nothing (a query answers false, a context getter the null context).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/config.hpp"
#include "tarvo/version.hpp"
#include "tarvoui/button_style.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

struct ChoicePromptRequest {
  std::string header;
  std::string content;
  std::string confirm_label;
  std::string cancel_label;
  std::function<void()> on_confirm;
  std::function<void()> on_cancel;
  ButtonStyle confirm_style = ButtonStyle::Primary;
  ButtonStyle cancel_style = ButtonStyle::Tertiary;
  bool focus_on_cancel = true;
};
struct NotificationPromptRequest {
  std::string header;
  std::string content;
  std::string button_label;
  ButtonStyle button_style = ButtonStyle::Tertiary;
};

// One mod file about to be installed.
struct ModInstallEntry {
  std::string mod_id;
  std::string display_name;
  tarvo::Version version;
  std::filesystem::path mods_folder_path;
  bool overwrites_existing = false;
};
// A started installation: staged files wait until it is finished or cancelled.
class PendingModInstall {
public:
  virtual ~PendingModInstall() = default;
  virtual const std::vector<std::string>& errors() const = 0;
  virtual const std::vector<ModInstallEntry>& entries() const = 0;
  virtual void finish() = 0;
  virtual void cancel() = 0;
};
// An opened mod as the overwrite question names it.
struct OpenedModInfo {
  std::string display_name;
  std::string mod_id;
  tarvo::Version version;
};

struct UiPageHooks {
  // Start-up step that creates the pages: launcher, prompt context, assign-players modal and
  // configuration modal, in this order (after the base styles were loaded).
  std::function<void()> build_documents;
  std::function<ContextId()> get_launcher_context;
  std::function<void()> update_launcher;
  std::function<ContextId()> get_config_modal_context;
  std::function<void()> open_config_modal;
  std::function<void(std::string_view tab)> open_config_tab;
  // The UI ends with the program: the settings tab the user has open is left as closing the
  // dialog leaves it, so that what it keeps on closing is kept.
  std::function<void()> end_open_pages;
  // General options read by the frame ("debug_mode", "background_input_mode" == 1).
  std::function<bool()> get_debug_mode;
  std::function<bool()> is_background_input_enabled;
  // Prompts.
  std::function<void(ChoicePromptRequest)> open_choice_prompt;
  std::function<void(NotificationPromptRequest)> open_notification_prompt;
  std::function<void(std::string header, std::string content)> open_info_prompt;
  std::function<void()> close_prompt;
  // Mod system and mod menu.
  std::function<std::shared_ptr<PendingModInstall>(const std::vector<std::filesystem::path>&)> start_mod_install;
  std::function<std::optional<OpenedModInfo>(std::string_view file_name)> find_opened_mod_by_file_name;
  std::function<void()> close_all_mods;
  std::function<void(bool rescan)> update_mod_list;
  // The renderer's check of a mod option named "_tarvo_texture_pack_enabled" (an unusable one
  // is reported to the user there) and the switch of a mod's texture pack.
  std::function<bool(const tarvo::config::ConfigOption& option)> check_texture_pack_option;
  std::function<void(const std::string& mod_id, bool enabled)> set_texture_pack_enabled;
};

// Installed once during start-up, before the renderer starts.
void set_ui_page_hooks(UiPageHooks hooks);
const UiPageHooks& ui_page_hooks();

}  // namespace tarvoui
