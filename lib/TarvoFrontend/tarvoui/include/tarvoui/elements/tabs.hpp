#pragma once
// A horizontal bar of tab buttons, one of them active and underlined.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tarvoui/element.hpp"

namespace tarvoui {

class Label;

class Tab : public Element {
public:
  Tab(ResourceId id, Element* parent, int index, std::string_view text, std::function<void(int)> pressed);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "Tab"; }
  void set_active(bool active);
  bool is_active() const { return active_; }
  bool is_visible_tab() const { return visible_; }
  void set_visible_tab(bool visible) { visible_ = visible; }
  Element* get_indicator() const { return indicator_; }
  Label* get_label() const { return label_; }

private:
  Style hover_style_{ResourceId{}};
  Style checked_style_{ResourceId{}};
  Style focus_style_{ResourceId{}};
  Style disabled_style_{ResourceId{}};
  int index_;
  bool active_ = false;
  std::function<void(int)> pressed_callback_;
  Label* label_ = nullptr;
  Element* indicator_ = nullptr;
  bool visible_ = true;
};

class TabSet : public Element {
public:
  TabSet(ResourceId id, Element* parent);
  std::string_view get_type_name() const override { return "TabSet"; }
  int add_tab(std::string_view text);
  // An index past the tabs, or the active one, changes nothing; a negative one leaves none active.
  void set_active_tab(int index, bool notify);
  int get_active_tab() const { return active_index_; }
  void focus_active_tab();
  // The next visible tab from `from` in steps of +1 or -1, wrapping; -1 when none is visible.
  int find_visible_tab(int from, int step) const;
  void set_tab_visible(int index, bool visible);
  void set_change_callback(std::function<void(int)> callback) { change_callback_ = std::move(callback); }
  const std::vector<Tab*>& get_tabs() const { return tabs_; }

private:
  std::vector<Tab*> tabs_;
  std::function<void(int)> change_callback_;
  int active_index_ = -1;
};

}  // namespace tarvoui
