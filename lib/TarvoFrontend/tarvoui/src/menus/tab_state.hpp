#pragma once
// Between the registry and the tabs it holds: each tab forgets its own state when the
// registry is reset.

namespace tarvoui::config::detail {

void reset_general_tab_state();
void reset_graphics_tab_state();

// A number option's stored value, checked: a JSON number inside [min, max] is kept, one
// outside is clamped to the nearer end; anything else (text, bool, missing) gives `fallback`.
double checked_number(const void* json_value, double min, double max, double fallback);

}  // namespace tarvoui::config::detail
