#pragma once
// The base of every widget and page: wraps one engine element, keeps state styles and
// re-applies them as states change, owns its children through its context, turns engine
// events into element events, passes its enabled state down and records focus groups for
// arrow-key navigation.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "tarvoui/element_events.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/style.hpp"
#include "tarvoui/event_pump.hpp"
#include "tarvoui/ui_events.hpp"

namespace tarvoui {

using ElementValue = std::variant<std::uint32_t, float, double, std::monostate>;

// Focus group kinds.
inline constexpr std::uint32_t focus_group_by_position = 1;
inline constexpr std::uint32_t focus_group_vertical = 2;
inline constexpr std::uint32_t focus_group_horizontal = 3;
inline constexpr std::uint32_t focus_group_rows = 4;
inline constexpr std::uint32_t focus_group_columns = 5;

class Element : public Style {
public:
  Element(ResourceId id, Element* parent, std::uint32_t events_enabled, std::string tag, bool can_set_text);
  Element(ResourceId id, Element* parent);
  // Wraps an engine element that this object neither made nor owns.
  Element(ResourceId id, engine::Element* existing);
  ~Element() override;

  void set_property(engine::PropertyId id, const engine::Property& property) override;
  void remove_property(engine::PropertyId id) override;
  bool is_element() const override { return true; }
  virtual bool handle_navigation_key(engine::Event& event);
  virtual void process_event(const Event& event) {}
  virtual ElementValue get_input_value() const { return std::monostate{}; }
  virtual void set_input_value(const ElementValue& value) {}
  virtual std::string_view get_type_name() const { return "Element"; }
  virtual void set_text(std::string_view text);

  // --- Tree ----------------------------------------------------------------------------------
  engine::Element* base() const { return base_; }
  Element* get_parent() const { return parent_; }
  const std::vector<Element*>& get_children() const { return children_; }
  void clear_children();
  bool remove_child(ResourceId id, bool destroy);
  void set_parent(Element* new_parent);
  void enable_events(std::uint32_t flags);
  std::uint32_t get_events_enabled() const { return events_enabled_; }
  bool is_wrapper() const { return wrapper_; }

  const std::string& get_id() const { return id_; }
  void set_id(std::string id);
  const std::string& get_debug_name() const { return debug_name_; }
  void set_debug_name(std::string name) { debug_name_ = std::move(name); }

  // --- Text and attributes ---------------------------------------------------------------------
  void queue_text(std::string_view markup);
  static std::string escape_text(std::string_view text);
  void set_attribute(std::string_view name, std::string_view value);
  void set_src(std::string_view path) { set_attribute("src", path); }
  std::string get_input_text() const;
  void set_input_text(std::string_view text) { set_attribute("value", text); }
  void set_select_value(std::string_view value);
  Element find_child_by_tag(std::string_view tag) const;
  bool is_pseudo_class_set(std::string_view name) const;
  std::uint32_t get_input_value_u32() const;
  float get_input_value_float() const;

  // --- States, styles and enabling ---------------------------------------------------------------
  // State names must outlive the element (literals).
  void add_style(Style* style, std::initializer_list<std::string_view> names);
  void add_style(Style* style, std::string_view name);
  void set_style_enabled(std::string_view name, bool enabled);
  // What an enable event changes on a pressable element: the "disabled" state, the pointer
  // cursor and whether it takes focus.
  void apply_enabled_state(bool enabled);
  bool has_style_name(std::string_view name) const { return active_states_.count(name) != 0; }
  void apply_styles();
  void set_enabled(bool enabled);
  bool is_enabled() const { return enabled_ && !disabled_by_parent_; }

  // --- Focus, navigation, geometry ---------------------------------------------------------------
  void focus();
  void blur();
  void scroll_into_view(bool smooth);
  void enable_focus();
  void set_as_focus_group(std::uint32_t kind);
  void set_focus_group_wrap(bool wrap) { focus_group_wraps_ = wrap; }
  void set_preferred_nav_target(bool preferred) { preferred_nav_target_ = preferred; }
  bool is_focus_group() const { return focus_group_; }
  bool focus_group_wraps() const { return focus_group_wraps_; }
  std::uint32_t focus_group_kind() const { return focus_group_kind_; }
  bool is_preferred_nav_target() const { return preferred_nav_target_; }
  Element* get_focus_group() const;
  // 2 cannot take focus (hidden, disabled or focus none), 1 a tab stop, 0 focusable but no stop.
  int get_focus_state() const;
  void collect_focus_candidates(Element* group, Element* current);
  std::vector<Element*>& navigation_children() { return nav_children_; }
  const std::vector<Element*>& navigation_children() const { return nav_children_; }

  float get_absolute_left() const;
  float get_absolute_top() const;
  float get_offset_top() const;
  float get_scroll_top() const;
  float get_client_width() const;
  float get_client_height() const;

  // --- Events and callbacks ------------------------------------------------------------------
  void queue_update();
  void register_callback(std::uint32_t context, std::uint32_t callback, std::uint32_t userdata);
  void handle_event(const Event& event);

  Element(Element&& other) = delete;

protected:
  bool is_disabled_applied() const { return disabled_applied_; }
  // The answers most pressable elements give to state events: focus sets the "focus" state and,
  // when gained, queues an update (which pulses the focus colour); hover sets the "hover" state
  // while the element is enabled; enable applies the enabled state. follow_hover_and_enable is
  // true when the event was one of those two.
  void follow_pulsing_focus(const Event& event);
  bool follow_hover_and_enable(const Event& event);
  void follow_enable(const Event& event);

private:
  struct Listener final : engine::EventListener {
    Element* owner = nullptr;
    void process_event(engine::Event& event) override { owner->on_engine_event(event); }
  };

  struct BaseLink;
  void link_base();
  void subscribe(std::string_view type);
  void attach_to_parent(Element* parent);
  void on_engine_event(engine::Event& event);
  void apply_to_base(const Style& style);
  void update_disabled(bool parent_disabled);
  void gather_focusable(Element* group);

  engine::Element* base_ = nullptr;
  std::unique_ptr<engine::Element> owned_base_;
  std::uint32_t events_enabled_ = 0;
  std::vector<Style*> styles_;
  std::vector<std::uint32_t> styles_counter_;
  std::unordered_set<std::string_view> active_states_;
  std::unordered_multimap<std::string_view, std::size_t> state_styles_;
  std::vector<UICallback> callbacks_;
  Element* parent_ = nullptr;
  std::vector<Element*> children_;
  // Elements made under this one while it sets its own text: not owned, but told when this
  // element goes so that they never reach back to it.
  std::vector<Element*> unlisted_children_;
  BaseLink* base_link_ = nullptr;
  std::string id_;
  std::string debug_name_;
  bool wrapper_ = false;
  bool enabled_ = true;
  bool disabled_applied_ = false;
  bool disabled_by_parent_ = false;
  bool can_set_text_ = false;
  bool focus_group_ = false;
  bool focus_group_wraps_ = false;
  std::uint32_t focus_group_kind_ = focus_group_by_position;
  bool preferred_nav_target_ = false;
  std::vector<Element*> nav_children_;
  Listener listener_;
  std::vector<std::string> subscribed_;
};

}  // namespace tarvoui
