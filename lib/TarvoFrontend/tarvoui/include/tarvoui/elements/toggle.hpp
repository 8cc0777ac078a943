/*
 * Holds an on/off state and shows it by the knob's offset and by one of two sets of styles, off
 * and on. Changes go through the virtual set_checked_internal(), so set_checked() on an IconToggle
 * runs the override that knows about the icons. The colours come from virtual getters too;
 * IconToggle replaces only the unchecked ones and shares the checked ones with Toggle.
 */
#pragma once
// On/off switches: a rounded frame whose knob slides from left (off) to right (on), and the
// same with an icon on each side and its own off colours.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tarvoui/element.hpp"
#include "tarvoui/theme.hpp"

namespace tarvoui {

class PseudoBorder;
class FocusBorder;
class Svg;

struct ToggleColors {
  ThemeColor border;
  ThemeColor hover_background;
  ThemeColor knob;
  ThemeColor knob_disabled;
};

class Toggle : public Element {
public:
  Toggle(ResourceId id, Element* parent, bool large);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "Toggle"; }
  // While Toggle's constructor runs, a virtual call reaches Toggle's own version, not
  // IconToggle's. Off colours of a derived class therefore have to be applied after the base is
  // built.
  virtual ToggleColors get_unchecked_colors() const;
  virtual ToggleColors get_checked_colors() const;
  virtual void set_checked_internal(bool checked, bool animate, bool force, bool notify);

  // Passes false for animate, force and notify, so it asks for a change without a slide and
  // without telling the callbacks.
  void set_checked(bool checked) { set_checked_internal(checked, false, false, false); }
  bool is_checked() const { return checked_; }
  void add_checked_callback(std::function<void(bool)> callback);
  float get_knob_offset() const { return knob_offset_; }
  Element* get_knob() const { return knob_; }
  PseudoBorder* get_inner_outline() const { return outline_; }
  bool is_large() const { return large_; }

protected:
  // The four styles of one element in one state: plain, hover, focus, disabled.
  struct StyleGroup {
    Style plain{ResourceId{}}, hover{ResourceId{}}, focus{ResourceId{}}, disabled{ResourceId{}};
    // Maps 0 to plain, 1 to hover and 2 to focus; any other index, negative ones included, gives
    // disabled, so a wrong index is not caught.
    Style& operator[](int i) { return i == 0 ? plain : i == 1 ? hover : i == 2 ? focus : disabled; }
  };
  void apply_colors(bool on);
  // Const, so it only works out the offset for a state; knob_offset_ has to be written separately.
  float target_offset(bool on) const;
  void set_state_on_parts(std::string_view name, bool enabled);

  Element* knob_ = nullptr;
  PseudoBorder* outline_ = nullptr;
  FocusBorder* focus_ring_ = nullptr;
  float knob_offset_ = 0.0f;
  std::int64_t animation_clock_ = 0;
  std::vector<std::function<void(bool)>> checked_callbacks_;
  // Three parts times two states, with four styles in each group, make 24 styles per toggle.
  StyleGroup frame_off_, knob_off_, outline_off_, frame_on_, knob_on_, outline_on_;
  bool checked_ = false;
  bool large_;
};

class IconToggle : public Toggle {
public:
  IconToggle(ResourceId id, Element* parent, std::string_view off_icon, std::string_view on_icon, bool large);
  std::string_view get_type_name() const override { return "IconToggle"; }
  ToggleColors get_unchecked_colors() const override;
  void set_checked_internal(bool checked, bool animate, bool force, bool notify) override;
  Svg* get_off_icon() const { return off_icon_; }
  Svg* get_on_icon() const { return on_icon_; }

private:
  Svg* off_icon_ = nullptr;
  Svg* on_icon_ = nullptr;
};

}  // namespace tarvoui
