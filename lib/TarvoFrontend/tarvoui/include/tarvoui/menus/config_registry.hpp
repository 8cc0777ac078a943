#pragma once
// Every settings area of the program is a tarvo::config::Config, kept here in registration
// order under its id and stored as "<id>.json" in the configuration folder, and every area is a
// tab of one tabbed dialog, the config modal. Tabs with pages of their own (controls, mods) are
// registered here too. Order of use at start-up: register configs and tabs, `finalize` (loads
// every config and the controls), then `init_modal` from the UI's start-up.
//
// Registration and `finalize` run on the main thread before the UI and the game start; the
// modal and its pages are used in the UI frame with the UI mutex held. Misuse of that order or
// an unknown id throws std::runtime_error with a fixed text.

#include <functional>
#include <string>

#include "tarvo/config.hpp"
#include "tarvoui/elements/modal.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {
struct UiPageHooks;
}

namespace tarvoui::config {

using TabPageBuilder = std::function<void(ContextId, Element*)>;
using TabCloseCheck = std::function<bool(TabCloseContext)>;
using TabCloseAction = std::function<void(TabCloseContext)>;

// Makes the config and a tab showing it as an options page. `requires_applying`: edits wait
// for Apply (else each edit applies at once and the file is written when the tab is left).
// The reference stays valid for the rest of the program.
tarvo::config::Config& create_config_tab(const std::string& display_name, const std::string& id,
                                         bool requires_applying);
void add_tab(const std::string& display_name, const std::string& id, TabPageBuilder builder, TabCloseCheck close_check,
             TabCloseAction close_action);
// The first config registered under `id`.
tarvo::config::Config& get_config(const std::string& id);
bool is_finalized();
void finalize();
void init_modal();
ContextId get_modal_context();
TabbedModal* get_modal();
// The modal, or null before init_modal.
TabbedModal* find_modal();
void open();
// Selects the tab; an id no tab has selects nothing.
void open_tab(const std::string& id);

// The "sound" area with its one option, "main_volume" (0 to 100 %).
tarvo::config::Config& create_sound_tab(const std::string& display_name);
bool is_sound_tab_created();
// Safe on any thread: the applied volume is mirrored into an atomic by the option's change
// callback.
double get_main_volume();

// Fills the config modal's entries of the UI runtime's page hooks (and the general options the
// frame reads, once the general tab exists).
void install_page_hooks(UiPageHooks& hooks);

// Forgets every config, tab and the modal (whose context goes with the UI's contexts): for
// tests, and for a UI that is started again.
void reset_registry();

}  // namespace tarvoui::config
