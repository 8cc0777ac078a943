/*
 * Keeps the list of settings and tabs and builds the settings dialog from it. The calls have a
 * fixed order: create the tabs and their options, then finalize() to load the stored values, then
 * init_modal() to hand the tabs to a new dialog. Everything hangs on one Registry object, which
 * reset_registry() replaces. The main volume is also kept in an atomic copy outside it, so that it
 * can be read without going through the settings. install_page_hooks connects the rest of the UI
 * to the dialog and copes with the dialog not existing yet.
 */
#include "tarvoui/menus/config_registry.hpp"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tab_state.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/start.hpp"
#include "tarvoinput/controls_file.hpp"
#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/prompt.hpp"
#include "tarvoui/menus/config_page.hpp"
#include "tarvoui/menus/general_tab.hpp"
#include "tarvoui/menus/mod_menu.hpp"
#include "tarvoui/menus/options_page.hpp"
#include "tarvoui/ui_pages.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui::config {

namespace cfg = tarvo::config;

namespace {

struct Entry {
  std::string id;
  std::unique_ptr<cfg::Config> config;  // owned; its address never changes
};

// A tab as it waits for the dialog. init_modal goes through these records once, so a tab has to be
// added before that call to appear.
struct TabRecord {
  std::string name;
  std::string id;
  TabPageBuilder builder;
  TabCloseCheck close_check;
  TabCloseAction close_action;
};

// The modal pointer is null until init_modal, and the registry does not own what it points to. The
// loaded flag is what init_modal checks to enforce the order of calls.
struct Registry {
  std::vector<Entry> configs;
  std::vector<TabRecord> tabs;
  bool loaded = false;
  TabbedModal* modal = nullptr;
  bool sound_created = false;
};

Registry& registry() {
  // Created on first use, so tabs may be registered from any point of the start-up without
  // depending on the order in which static objects are built.
  static Registry r;
  return r;
}

constexpr double default_volume = 100.0;
std::atomic<double> g_main_volume{default_volume};

// Returns null for an unknown id, where get_config throws. If an id was added twice, the first
// entry is found.
cfg::Config* find_config(const std::string& id) {
  for (Entry& e : registry().configs) {
    if (e.id == id) return e.config.get();
  }
  return nullptr;
}

TabbedModal* require_modal() {
  TabbedModal* m = registry().modal;
  if (m == nullptr) throw std::runtime_error("Config modal has not been initialized.");
  return m;
}

// The question asked when a tab with unapplied changes is left; false keeps the tab.
bool config_tab_close_check(const std::string& display_name, const std::string& id, TabCloseContext why) {
  cfg::Config& c = get_config(id);
  // Leaving is allowed at once when the settings need no confirmation or nothing is pending.
  if (!c.get_requires_confirmation() || !c.has_pending_changes()) return true;
  open_choice_prompt(
      display_name + " options have unapplied changes.", "Would you like to apply or discard the changes?", "Apply",
      "Discard",
      [id, why] {
        get_config(id).save();
        // The check has already answered false by the time the user chooses, so a dialog that was
        // being closed must be closed again from here. After any other reason the user stays on
        // the tab.
        if (why == TabCloseContext::ModalClose) require_modal()->close();
      },
      [id, why] {
        get_config(id).revert_temp_config();
        if (why == TabCloseContext::ModalClose) require_modal()->close();
      },
      ButtonStyle::Success, ButtonStyle::Danger, true);
  // The prompt answers later through its callbacks, so for now the tab is kept.
  return false;
}

}  // namespace

namespace detail {
double checked_number(const void* json_value, double min, double max, double fallback) {
  // The pointer must refer to an nlohmann::json object; the cast cannot check this.
  const auto& j = *static_cast<const nlohmann::json*>(json_value);
  if (!j.is_number()) return fallback;
  const double v = j.get<double>();
  // Only NaN differs from itself. It would pass both range checks below, because every comparison
  // with it is false. Other values are clamped: with a range of 0 to 100, 150 becomes 100 and -5
  // becomes 0, while a text such as "80" has already given the fallback.
  if (v != v) return fallback;
  if (v < min) return min;
  if (v > max) return max;
  return v;
}
}  // namespace detail

cfg::Config& create_config_tab(const std::string& display_name, const std::string& id, bool requires_applying) {
  Registry& r = registry();
  r.configs.push_back({id, std::make_unique<cfg::Config>(display_name, id, requires_applying)});
  // The reference points to the separately allocated object and not into the vector, so it stays
  // valid when more configs are added, until reset_registry() destroys them.
  cfg::Config& created = *r.configs.back().config;
  add_tab(
      display_name, id,
      [id](ContextId context, Element* parent) {
        // The builder runs later, when the page is made, and looks the config up by id then.
        cfg::Config* c = find_config(id);
        if (c == nullptr) throw std::runtime_error("No config with ID '" + id + "' has been added to the config modal.");
        context.create_element<ConfigPageOptionsMenu>(parent, c, true);
      },
      [display_name, id](TabCloseContext why) { return config_tab_close_check(display_name, id, why); },
      [id](TabCloseContext) {
        cfg::Config& c = get_config(id);
        // Settings without confirmation are saved when the tab is left. The others are saved or
        // reverted by the question in config_tab_close_check, so nothing is written here.
        if (!c.get_requires_confirmation()) c.save();
      });
  return created;
}

void add_tab(const std::string& display_name, const std::string& id, TabPageBuilder builder, TabCloseCheck close_check,
             TabCloseAction close_action) {
  registry().tabs.push_back({display_name, id, std::move(builder), std::move(close_check), std::move(close_action)});
}

cfg::Config& get_config(const std::string& id) {
  cfg::Config* c = find_config(id);
  if (c == nullptr) throw std::runtime_error("Could not find config with ID '" + id + "'.");
  return *c;
}

bool is_finalized() { return registry().loaded; }

void finalize() {
  Registry& r = registry();
  if (r.loaded) throw std::runtime_error("Configurations have already been loaded.");
  // Options, deserializers and change callbacks should be in place by now, because loading is what
  // uses the stored values. The flag is set last, so an exception during loading leaves the
  // registry unfinalized.
  for (Entry& e : r.configs) e.config->load();
  tarvoinput::load_controls(tarvo::get_config_path() / "controls.json");
  r.loaded = true;
}

void init_modal() {
  Registry& r = registry();
  if (!r.loaded) throw std::runtime_error("Configurations have not been loaded. Call tarvoui::config::finalize() first.");
  if (r.modal != nullptr) throw std::runtime_error("Config modal has already been initialized.");
  TabbedModal* modal = create_tabbed_modal(ModalType::Fullscreen);
  // Stored before any page is built, so that code run by the tabs can already reach the dialog
  // through get_modal().
  r.modal = modal;
  ContextId context = modal->get_context();
  // The context must be open while the header buttons are created and is closed again at the end.
  context.open();
  for (const TabRecord& t : r.tabs) modal->add_tab(t.name, t.id, t.builder, t.close_check, t.close_action);
  modal->select_tab(0);
  Container* right = modal->get_header()->get_right();
  auto* quit = context.create_element<IconButton>(right, std::string("icons/Quit.svg"), ButtonStyle::Plain, 56u);
  quit->add_pressed_callback([] {
    // A running game is left only after a question; without one the program exits directly.
    if (tarvo::is_game_started()) {
      open_quit_game_prompt();
    } else {
      tarvo::request_exit();
    }
  });
  auto* close = context.create_element<IconButton>(right, std::string("icons/X.svg"), ButtonStyle::Plain, 56u);
  close->add_pressed_callback([modal] { modal->close(); });
  context.close();
}

ContextId get_modal_context() { return require_modal()->get_context(); }

TabbedModal* get_modal() { return require_modal(); }

// For callers that can do without a dialog: this returns null where get_modal() throws.
TabbedModal* find_modal() { return registry().modal; }

void open() { require_modal()->open(); }

void open_tab(const std::string& id) {
  TabbedModal* m = registry().modal;
  if (m == nullptr) throw std::runtime_error("No tab with ID '" + id + "' has been added to the config modal.");
  // Only selects the tab. Showing the dialog takes a separate call to open().
  m->select_tab_by_id(id);
}

cfg::Config& create_sound_tab(const std::string& display_name) {
  registry().sound_created = true;
  // Created without confirmation, so a change is saved when the tab is left.
  cfg::Config& c = create_config_tab(display_name, "sound", false);
  c.add_percent_number_option("main_volume", "Main Volume", "Controls the main volume of the game.", default_volume);
  c.add_option_deserializer("main_volume", [](const nlohmann::json& j) {
    // A stored value that is not a number becomes the default of 100, and one outside 0 to 100 is
    // clamped. Naming the double alternative keeps the variant in the type that the callback below
    // asks for.
    return cfg::ConfigValueVariant(std::in_place_type<double>, detail::checked_number(&j, 0.0, 100.0, default_volume));
  });
  c.add_option_change_callback("main_volume", [](const cfg::ConfigValueVariant& value, const cfg::ConfigValueVariant&,
                                                 cfg::OptionChangeContext) {
    // The audio thread reads the copy; a value of another kind is a programming error.
    g_main_volume.store(std::get<double>(value), std::memory_order_relaxed);
  });
  // Gives the copy a defined value until the change callback first runs.
  g_main_volume.store(default_volume, std::memory_order_relaxed);
  return c;
}

bool is_sound_tab_created() { return registry().sound_created; }

double get_main_volume() {
  if (!registry().sound_created) {
    throw std::runtime_error("sound config has not been created yet. Call create_sound_tab() first.");
  }
  // Relaxed order is enough because the volume is a single value and no other data depends on when
  // it is seen.
  return g_main_volume.load(std::memory_order_relaxed);
}

void install_page_hooks(UiPageHooks& hooks) {
  // The hooks may be called before init_modal, so they test the pointer themselves and avoid the
  // exception of require_modal().
  hooks.get_config_modal_context = [] { return registry().modal != nullptr ? get_modal_context() : ContextId::null(); };
  hooks.open_config_modal = [] {
    if (registry().modal != nullptr) open();
  };
  hooks.open_config_tab = [](std::string_view tab) {
    if (registry().modal == nullptr) return;
    // The tab is selected before the dialog opens, so the dialog comes up on the wanted page.
    open_tab(std::string(tab));
    open();
  };
  hooks.end_open_pages = [] {
    end_mod_settings_with_program();
    if (registry().modal != nullptr) registry().modal->end_with_program();
  };
  // The modal's quit button and its unapplied-changes question ask through the prompt.
  if (!hooks.open_choice_prompt) {
    hooks.open_choice_prompt = [](ChoicePromptRequest r) {
      open_choice_prompt(r.header, r.content, r.confirm_label, r.cancel_label, std::move(r.on_confirm),
                         std::move(r.on_cancel), r.confirm_style, r.cancel_style, r.focus_on_cancel);
    };
  }
  if (!hooks.close_prompt) hooks.close_prompt = [] { close_prompt(); };
  // Installing mods tells the user through the prompt as well.
  if (!hooks.open_info_prompt) {
    hooks.open_info_prompt = [](std::string header, std::string content) { open_info_prompt(header, content); };
  }
  if (!hooks.open_notification_prompt) {
    hooks.open_notification_prompt = [](NotificationPromptRequest r) {
      open_notification_prompt(r.header, r.content, r.button_label, {}, r.button_style);
    };
  }
  // Without a general tab the answer is false and the getter is not called.
  hooks.get_debug_mode = [] { return has_general_tab() && get_debug_mode(); };
  hooks.is_background_input_enabled = [] { return has_general_tab() && is_background_input_enabled(); };
}

void reset_registry() {
  // Destroys all configs, so references from create_config_tab() and get_config() end here. The
  // dialog is only forgotten, not closed.
  registry() = Registry{};
  // The volume copy and the state of the two tabs live outside the Registry object and have to be
  // reset separately.
  g_main_volume.store(default_volume, std::memory_order_relaxed);
  detail::reset_general_tab_state();
  detail::reset_graphics_tab_state();
}

}  // namespace tarvoui::config
