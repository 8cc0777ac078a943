/*
 * Ties each UI resource object to an engine element and keeps the two in step. Properties,
 * attributes and events pass through to the engine element when it still exists, and the object
 * keeps its own record of styles, states, children and focus groups. Engine events come in through
 * one listener, are translated under the right context, and go both to registered callbacks and to
 * the object's own processing. An element either made its engine element or merely wraps an
 * existing one, and teardown differs between the two. Because the engine may drop an element on
 * its own, the pointer to it has to be checked before use.
 */
#include "tarvoui/element.hpp"

#include <algorithm>
#include <stdexcept>

#include "tarvoui/engine/controls.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

using engine::Property;
using engine::PropertyId;

// Lives on the engine element this object made; when the engine drops that element on its
// own (a parent's markup replaced, a parent's element destroyed) the wrapper forgets it.
struct Element::BaseLink final : engine::ElementExtension {
  explicit BaseLink(Element* owner) : owner(owner) {}
  ~BaseLink() override {
    if (owner != nullptr) {
      owner->base_ = nullptr;
      owner->base_link_ = nullptr;
    }
  }
  // Set to null by the wrapper's destructor when the wrapper goes first, so this link then writes
  // nothing back.
  Element* owner;
};

// Needs base_ to be set. The engine element owns the link; base_link_ only points at it.
void Element::link_base() {
  auto link = std::make_unique<BaseLink>(this);
  base_link_ = link.get();
  base_->set_extension(engine::ExtensionSlot::Widget, std::move(link));
}

// Needs an open context, whose document creates the engine element. With a usable parent,
// ownership moves into the parent's engine element and owned_base_ becomes null; otherwise this
// object keeps it. The destructor relies on that difference.
Element::Element(ResourceId id, Element* parent, std::uint32_t events_enabled, std::string tag, bool can_set_text)
    : Style(id), can_set_text_(can_set_text) {
  listener_.owner = this;
  ContextId ctx = get_current_context();
  engine::Document* doc = ctx.get_document();
  owned_base_ = doc->create_element(tag);
  base_ = owned_base_.get();
  link_base();
  if (parent != nullptr && parent->base_ != nullptr) {
    base_ = parent->base_->append_child(std::move(owned_base_));
    attach_to_parent(parent);
  }
  set_display(Display::Block);
  set_property(PropertyId::BoxSizing, Property::keyword(engine::kw::BorderBox));
  enable_events(events_enabled);
}

Element::Element(ResourceId id, Element* parent) : Element(id, parent, 0, "div", false) {}

// Wraps an engine element made elsewhere: there is no ownership and no link, and destruction
// neither removes that element nor destroys the listed children.
Element::Element(ResourceId id, engine::Element* existing) : Style(id), base_(existing), wrapper_(true) {
  listener_.owner = this;
}

// Destroys the listed children, leaves the parent's and focus group's lists, then cuts the ties to
// the engine element. The link and listeners must go before the engine element can, since both
// point back into this object.
Element::~Element() {
  if (!wrapper_) {
    if (!children_.empty()) {
      ContextId ctx = get_current_context();
      // Emptied first because each child's destructor erases itself from its parent's children_,
      // which would disturb the loop.
      std::vector<Element*> children = std::exchange(children_, {});
      for (Element* child : children) ctx.destroy_resource(child);
    }
  }
  // Unlisted children are not destroyed here, only orphaned, so that their own destructors do not
  // reach into this object.
  for (Element* child : unlisted_children_) child->parent_ = nullptr;
  if (parent_ != nullptr) {
    // Listed as loose under a document: a constructor that throws destroys the element without
    // destroy_resource, so it leaves the list here.
    if (parent_->wrapper_) ContextId::forget_loose_element(this);
    std::erase(parent_->children_, this);
    std::erase(parent_->unlisted_children_, this);
    // Done while parent_ is still set, because the search for the group climbs through it.
    if (Element* group = get_focus_group()) std::erase(group->nav_children_, this);
  }
  if (base_link_ != nullptr) base_link_->owner = nullptr;
  if (base_ != nullptr) {
    for (const std::string& type : subscribed_) engine::remove_event_listener(*base_, type, &listener_);
  }
  // Only for an engine element that was made here and handed to a parent. An element still held in
  // owned_base_ is released with that member instead.
  if (!wrapper_ && base_ != nullptr && owned_base_ == nullptr && base_->parent() != nullptr) {
    std::unique_ptr<engine::Element> detached = base_->parent()->remove_child(base_);
    base_ = nullptr;
  }
}

// Children of an element that accepts text go into the unlisted list, so clear_children,
// update_disabled and the focus walks, which go through children_, do not reach them. A wrapper
// parent also gets the child registered with the context as loose.
void Element::attach_to_parent(Element* parent) {
  parent_ = parent;
  if (!parent->can_set_text_) parent->children_.push_back(this);
  else parent->unlisted_children_.push_back(this);
  if (parent->wrapper_) get_current_context().add_loose_element(this);
}

// Writes to the engine at once and also keeps the value in this object's Style, from which
// apply_styles can put it back after a state style has overridden it.
void Element::set_property(PropertyId id, const Property& property) {
  if (base_ != nullptr) base_->set_property(id, property);
  Style::set_property(id, property);
}

void Element::remove_property(PropertyId id) {
  if (base_ != nullptr) base_->remove_property(id);
  Style::remove_property(id);
}

// By default no key is used, so on_engine_event goes on to send a Navigate event for arrow keys.
// Document overrides this to move focus.
bool Element::handle_navigation_key(engine::Event&) { return false; }

void Element::set_id(std::string id) {
  id_ = std::move(id);
  if (base_ != nullptr) base_->set_id(id_);
}

void Element::clear_children() {
  if (children_.empty()) return;
  ContextId ctx = get_current_context();
  // Taken out of the member first, as in the destructor, because destroyed children erase
  // themselves from the list.
  std::vector<Element*> children = std::exchange(children_, {});
  for (Element* child : children) ctx.destroy_resource(child);
}

// Looks only among listed children and returns false when none has this id.
bool Element::remove_child(ResourceId id, bool destroy) {
  ContextId ctx = get_current_context();
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](Element* c) { return c->get_resource_id() == id; });
  if (it == children_.end()) return false;
  Element* child = *it;
  children_.erase(it);
  if (destroy) ctx.destroy_resource(child);
  return true;
}

// Moves an element that already has a parent, and does nothing when either side lacks an engine
// element. The same engine element is carried over rather than recreated, so its listeners and
// link go with it.
void Element::set_parent(Element* new_parent) {
  if (parent_ == nullptr || new_parent == nullptr || base_ == nullptr || new_parent->base_ == nullptr) return;
  get_current_context();
  auto it = std::find_if(parent_->children_.begin(), parent_->children_.end(),
                         [&](Element* c) { return c->get_resource_id() == get_resource_id(); });
  if (it != parent_->children_.end()) parent_->children_.erase(it);
  std::erase(parent_->unlisted_children_, this);
  std::unique_ptr<engine::Element> detached =
      parent_->base_ != nullptr ? parent_->base_->remove_child(base_) : nullptr;
  if (detached == nullptr) return;
  base_ = new_parent->base_->append_child(std::move(detached));
  attach_to_parent(new_parent);
}

// Registers each event type once, so repeated enable_events calls do not make an event arrive
// twice. The recorded names also tell the destructor which listeners to remove.
void Element::subscribe(std::string_view type) {
  if (base_ == nullptr) return;
  if (std::find(subscribed_.begin(), subscribed_.end(), type) != subscribed_.end()) return;
  engine::add_event_listener(*base_, type, &listener_);
  subscribed_.emplace_back(type);
}

// Replaces the flags but only ever adds subscriptions. Navigate and MenuAction share keydown, so
// on_engine_event checks the flags again to tell them apart. Enable and Update have no engine
// event here: update_disabled raises the first, and queue_update requests the second.
void Element::enable_events(std::uint32_t flags) {
  events_enabled_ = flags;
  if (flags & event_flag(EventType::Click)) subscribe("click");
  if (flags & event_flag(EventType::MouseButton)) {
    subscribe("mousedown");
    subscribe("mouseup");
  }
  if (flags & event_flag(EventType::Focus)) {
    subscribe("focus");
    subscribe("blur");
  }
  if (flags & event_flag(EventType::Hover)) {
    subscribe("mouseover");
    subscribe("mouseout");
  }
  if (flags & event_flag(EventType::Drag)) {
    subscribe("drag");
    subscribe("dragstart");
    subscribe("dragend");
  }
  if (flags & event_flag(EventType::Text)) subscribe("change");
  if (flags & (event_flag(EventType::Navigate) | event_flag(EventType::MenuAction))) subscribe("keydown");
}

// The text is escaped, so markup characters in it show up literally, and it is handed to the
// context's queue rather than applied here.
void Element::set_text(std::string_view text) {
  if (!can_set_text_) return;
  get_current_context().queue_set_text(this, escape_text(text));
}

// Like set_text but without escaping: the caller's markup is passed on as it is.
void Element::queue_text(std::string_view markup) {
  if (!can_set_text_) return;
  get_current_context().queue_set_text(this, std::string(markup));
}

// Each special character grows into an entity and a newline into a line break element, so A&B,
// three characters, comes out as seven. The reserved size is therefore only a lower bound.
std::string Element::escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br/>"; break;
      default: out += c;
    }
  }
  return out;
}

void Element::set_attribute(std::string_view name, std::string_view value) {
  if (base_ != nullptr) base_->set_attribute(name, value);
}

// An empty result can mean an empty value, no value attribute or no engine element.
std::string Element::get_input_text() const {
  const std::string* v = base_ != nullptr ? base_->get_attribute("value") : nullptr;
  return v != nullptr ? *v : std::string();
}

void Element::set_select_value(std::string_view value) {
  if (base_ == nullptr || base_->tag() != "select") return;
  if (auto* select = dynamic_cast<engine::ElementSelect*>(base_)) select->set_value(value);
}

// Returns a non-owning wrapper with resource id 0 around the first match, so letting it go leaves
// the engine's child in place. Throws when nothing matches, and also when there is no engine
// element.
Element Element::find_child_by_tag(std::string_view tag) const {
  if (base_ != nullptr) {
    for (const auto& child : base_->all_children()) {
      if (child->tag() == tag) return Element(ResourceId{0}, child.get());
    }
  }
  throw std::runtime_error("Select element has no child with the specified tag name");
}

bool Element::is_pseudo_class_set(std::string_view name) const {
  return base_ != nullptr && base_->is_pseudo_class_set(name);
}

// Converts whichever number the variant holds, so a float loses its fraction (3.7 gives 3), and
// the fourth alternative reads as 0. The throw is reached only by a variant that holds no value.
std::uint32_t Element::get_input_value_u32() const {
  const ElementValue v = get_input_value();
  switch (v.index()) {
    case 0: return std::get<0>(v);
    case 1: return static_cast<std::uint32_t>(std::get<1>(v));
    case 2: return static_cast<std::uint32_t>(std::get<2>(v));
    case 3: return 0;
  }
  throw std::bad_variant_access();
}

float Element::get_input_value_float() const {
  const ElementValue v = get_input_value();
  switch (v.index()) {
    case 0: return static_cast<float>(std::get<0>(v));
    case 1: return std::get<1>(v);
    case 2: return static_cast<float>(std::get<2>(v));
    case 3: return 0.0f;
  }
  throw std::bad_variant_access();
}

// --- State styles -----------------------------------------------------------------------------

void Element::add_style(Style* style, std::initializer_list<std::string_view> names) {
  const std::size_t index = styles_.size();
  std::uint32_t inactive = 0;
  for (std::string_view name : names) {
    state_styles_.emplace(name, index);
    if (!active_states_.count(name)) ++inactive;
  }
  styles_.push_back(style);
  styles_counter_.push_back(inactive);
}

void Element::add_style(Style* style, std::string_view name) { add_style(style, {name}); }

void Element::apply_enabled_state(bool enabled) {
  set_style_enabled("disabled", !enabled);
  set_cursor(enabled ? Cursor::Pointer : Cursor::None);
  set_focus(enabled);
}

// The event must carry a focus payload, or std::get throws. Gaining focus also requests an update;
// losing it does not.
void Element::follow_pulsing_focus(const Event& event) {
  const bool active = std::get<EventFocus>(event.payload).active;
  set_style_enabled("focus", active);
  if (active) queue_update();
}

// Returns true when the event was a hover or enable event and has been dealt with. Hovering a
// disabled element leaves the hover state off.
bool Element::follow_hover_and_enable(const Event& event) {
  if (event.type == EventType::Hover) {
    set_style_enabled("hover", std::get<EventHover>(event.payload).active && is_enabled());
    return true;
  }
  if (event.type != EventType::Enable) return false;
  follow_enable(event);
  return true;
}

void Element::follow_enable(const Event& event) { apply_enabled_state(std::get<EventEnable>(event.payload).active); }

void Element::set_style_enabled(std::string_view name, bool enabled) {
  const bool active = active_states_.count(name) != 0;
  // Stopping on an unchanged state keeps the counters balanced; enabling the same name twice would
  // otherwise subtract twice.
  if (enabled == active) return;
  if (enabled) active_states_.insert(name);
  else active_states_.erase(name);
  auto [first, last] = state_styles_.equal_range(name);
  for (auto it = first; it != last; ++it) {
    if (enabled) --styles_counter_[it->second];
    else ++styles_counter_[it->second];
  }
  apply_styles();
}

void Element::apply_to_base(const Style& style) {
  if (base_ == nullptr) return;
  for (const auto& [id, property] : style.properties()) {
    // Properties that already hold the wanted value are not written to the engine again.
    const Property* local = base_->get_local_property(id);
    if (local == nullptr || !local->same_value(property)) base_->set_property(id, property);
  }
}

// Own properties go first, which puts back values that an ended state had overridden. Active
// styles follow in the order they were added, so on a shared property the later one wins.
void Element::apply_styles() {
  apply_to_base(*this);
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    if (styles_counter_[i] == 0 && styles_[i] != nullptr) apply_to_base(*styles_[i]);
  }
}

void Element::set_enabled(bool enabled) {
  enabled_ = enabled;
  update_disabled(disabled_by_parent_);
}

// An element is disabled when it was switched off itself or sits under a disabled parent. The two
// flags are kept apart, so a child switched off on its own stays disabled when its parent is
// enabled again.
void Element::update_disabled(bool parent_disabled) {
  disabled_by_parent_ = parent_disabled;
  const bool disabled = parent_disabled || !enabled_;
  // With the effective state unchanged, listed children need no new value either, so the walk
  // stops here.
  if (disabled == disabled_applied_) return;
  disabled_applied_ = disabled;
  if (base_ != nullptr) {
    if (disabled) base_->set_attribute("disabled", "");
    else base_->remove_attribute("disabled");
  }
  if (events_enabled_ & event_flag(EventType::Enable)) handle_event(Event::enable(!disabled));
  for (Element* child : children_) child->update_disabled(disabled);
}

// --- Focus and navigation ----------------------------------------------------------------------

void Element::focus() {
  if (base_ != nullptr) engine::focus_element(*base_);
}

void Element::blur() {
  if (base_ != nullptr) engine::blur_element(*base_);
}

void Element::scroll_into_view(bool smooth) {
  if (base_ != nullptr) base_->scroll_into_view_nearest(smooth);
}

void Element::enable_focus() {
  set_tab_index_auto();
  set_focus(true);
  set_nav_auto(NavDirection::Up);
  set_nav_auto(NavDirection::Down);
  set_nav_auto(NavDirection::Left);
  set_nav_auto(NavDirection::Right);
}

// Also enters the enclosing group's list, if there is one; Document rebuilds these lists on arrow
// keys.
void Element::set_as_focus_group(std::uint32_t kind) {
  focus_group_ = true;
  focus_group_kind_ = kind;
  if (Element* group = get_focus_group()) group->nav_children_.push_back(this);
}

// Starts at the parent, so a group finds the group around it and never itself.
Element* Element::get_focus_group() const {
  for (Element* e = parent_; e != nullptr; e = e->parent_) {
    if (e->focus_group_) return e;
  }
  return nullptr;
}

// Returns 2 when the element cannot take focus, 1 when it is focusable with a computed tab index
// of 1, and 0 when focus is allowed but the tab index is not 1.
int Element::get_focus_state() const {
  if (base_ == nullptr || !base_->is_visible() || !enabled_ || base_->computed().focus == 0) return 2;
  return base_->computed().tab_index == 1 ? 1 : 0;
}

// Takes the first focusable element on each branch: a child with tab index 1 is added and not
// searched further, while a hidden, disabled or focus-less child cuts off everything below it.
void Element::gather_focusable(Element* group) {
  for (Element* child : children_) {
    if (child->base_ == nullptr || !child->base_->is_visible() || !child->is_enabled()) continue;
    if (child->base_->computed().focus == 0) continue;
    if (child->base_->computed().tab_index == 1) group->nav_children_.push_back(child);
    else child->gather_focusable(group);
  }
}

// Fills the group's list in tree order; the caller must have cleared it. A nested group becomes
// one entry of the outer list and collects its descendants in its own.
void Element::collect_focus_candidates(Element* group, Element* current) {
  for (Element* child : children_) {
    const bool usable = child->base_ != nullptr && child->base_->is_visible() && child->is_enabled();
    // The current element is kept even when hidden or disabled, because find_next must locate its
    // starting point in a list.
    if (!usable && child != current) continue;
    if (child->get_focus_state() == 1 || child->focus_group_ || child == current) {
      group->nav_children_.push_back(child);
    }
    if (child->focus_group_) {
      child->nav_children_.clear();
      child->collect_focus_candidates(child, current);
      if (child->nav_children_.empty()) child->gather_focusable(child);
      // The nested group was listed before its contents were known; with nothing to focus inside,
      // it is taken out again.
      if (child->nav_children_.empty()) {
        auto it = std::find(group->nav_children_.begin(), group->nav_children_.end(), child);
        if (it != group->nav_children_.end()) group->nav_children_.erase(it);
      }
    } else {
      child->collect_focus_candidates(group, current);
    }
  }
}

float Element::get_absolute_left() const { return base_ ? base_->absolute_left() : 0.0f; }
float Element::get_absolute_top() const { return base_ ? base_->absolute_top() : 0.0f; }
float Element::get_offset_top() const { return base_ ? base_->offset_top() : 0.0f; }
float Element::get_scroll_top() const { return base_ ? base_->scroll_top() : 0.0f; }
float Element::get_client_width() const { return base_ ? base_->client_width() : 0.0f; }
float Element::get_client_height() const { return base_ ? base_->client_height() : 0.0f; }

// --- Events --------------------------------------------------------------------------------------

void Element::queue_update() { get_current_context().queue_element_update(get_resource_id()); }

void Element::register_callback(std::uint32_t context, std::uint32_t callback, std::uint32_t userdata) {
  callbacks_.push_back({context, callback, userdata});
}

// Callbacks are only queued, while process_event runs at once, so the element's own reaction comes
// before any mod code.
void Element::handle_event(const Event& event) {
  for (const UICallback& c : callbacks_) queue_ui_callback(get_resource_id(), event, c);
  process_event(event);
}

// Engine events can arrive while another context is open. That one is closed, the context owning
// this element's document is opened for the handlers, and the earlier one is reopened at the end.
void Element::on_engine_event(engine::Event& event) {
  const ContextId previous = ContextId::close_current();
  engine::Document* doc = base_ != nullptr ? base_->owner_document() : nullptr;
  if (base_ != nullptr && base_->is_document()) doc = static_cast<engine::Document*>(base_);
  ContextId ctx = doc != nullptr ? get_context_from_document(doc) : ContextId{};
  const bool opened = ctx.slot_id != handle_none && ctx.open_if_not_open();

  const std::string& type = event.type();
  const float x = event.get_float("mouse_x", 0.0f);
  const float y = event.get_float("mouse_y", 0.0f);
  if (type == "mousedown" || type == "mouseup") {
    // A missing button reads as 3, which the range check below rejects.
    int button = event.get_int("button", 3);
    if (button >= 0 && button <= 2) {
      handle_event(Event::mouse_button(x, y, static_cast<MouseButton>(button), type == "mousedown"));
    }
  } else if (type == "click") {
    handle_event(Event::click(x, y));
  } else if (type == "drag") {
    handle_event(Event::drag(x, y, DragPhase::Move));
  } else if (type == "keydown") {
    const int key = event.get_int("key_identifier", 0);
    bool used = false;
    if (events_enabled_ & event_flag(EventType::Navigate)) {
      if (handle_navigation_key(event)) {
        used = true;
      } else {
        switch (key) {
          case engine::input::KI_LEFT: handle_event(Event::navigate(NavDirection::Left)); break;
          case engine::input::KI_UP: handle_event(Event::navigate(NavDirection::Up)); break;
          case engine::input::KI_RIGHT: handle_event(Event::navigate(NavDirection::Right)); break;
          case engine::input::KI_DOWN: handle_event(Event::navigate(NavDirection::Down)); break;
          default: break;
        }
      }
    }
    // A key used for moving focus does not also act as a menu key. An arrow that was only sent as
    // a Navigate event still can.
    if (!used && (events_enabled_ & event_flag(EventType::MenuAction))) {
      const MenuAction action = get_menu_action(key);
      if (action != MenuAction::None) handle_event(Event::menu_action(action));
    }
  }

  // Hover, focus, drag start, drag end and change count only on the element they happened to; the
  // types handled above are also taken from descendants when they bubble.
  if (event.phase() == engine::EventPhase::Target) {
    Document* root = ctx.slot_id != handle_none ? ctx.get_root_element() : nullptr;
    if (type == "mouseover") {
      handle_event(Event::hover(true));
      if (root != nullptr) root->on_element_hovered(this);
    } else if (type == "mouseout") {
      handle_event(Event::hover(false));
    } else if (type == "focus") {
      handle_event(Event::focus(true));
      // The document's own focus event must not be taken for a focus change of one of its
      // elements.
      if (root != nullptr && root != this) root->on_element_focused();
    } else if (type == "blur") {
      handle_event(Event::focus(false));
    } else if (type == "dragstart") {
      handle_event(Event::drag(x, y, DragPhase::Start));
    } else if (type == "dragend") {
      handle_event(Event::drag(x, y, DragPhase::End));
    } else if (type == "change") {
      // The flag is checked again because a subscription stays after the Text flag is taken away.
      if ((events_enabled_ & event_flag(EventType::Text)) && base_ != nullptr) {
        if (const std::string* value = base_->get_attribute("value")) handle_event(Event::text(*value));
      }
    }
  }

  // Closed only if this call opened it.
  if (opened) ctx.close();
  if (previous.slot_id != handle_none) {
    ContextId reopen = previous;
    reopen.open();
  }
}

}  // namespace tarvoui
