/*
 * Carries one UI event as a type tag plus a variant payload with that type's data. The static
 * makers in the event record pair the two, so a receiver can test the tag and then take the
 * matching alternative; Update, like the default None, travels with an empty payload. The tag also
 * picks a bit for event masks, and the phase, button and action numbers reach mods in the callback
 * record.
 */
#pragma once
// The element event record handed to widgets and mod callbacks.

#include <cstdint>
#include <string>
#include <variant>

#include "tarvoui/style.hpp"

namespace tarvoui {

// Mods read these numbers from the first word of the callback record, so renumbering breaks them.
// Values must stay below 32 to fit event_flag.
enum class EventType : std::uint32_t {
  None = 0, Click = 1, Focus = 2, Hover = 3, Enable = 4, Drag = 5, Text = 6, Update = 7,
  Navigate = 8, MouseButton = 9, MenuAction = 10
};
// Click gives 1 << 1 = 2 and Text gives 1 << 6 = 64, so flags can be combined with a bitwise or.
constexpr std::uint32_t event_flag(EventType t) { return 1u << static_cast<std::uint32_t>(t); }

enum class DragPhase : std::uint32_t { Start = 1, Move = 2, End = 3 };
enum class MouseButton : std::uint32_t { Left = 0, Right = 1, Middle = 2 };
enum class MenuAction : std::uint32_t { None = 0, Accept, Apply, Back, Toggle, TabLeft, TabRight };

struct EventClick { float x, y; };
struct EventFocus { bool active; };
struct EventHover { bool active; };
struct EventEnable { bool active; };
struct EventDrag { float x, y; DragPhase phase; };
struct EventText { std::string text; };
struct EventNavigate { NavDirection direction; };
struct EventMouseButton { float x, y; MouseButton button; bool pressed; };
struct EventMenuAction { MenuAction action; };

using EventPayload = std::variant<EventClick, EventFocus, EventHover, EventEnable, EventDrag, EventText,
                                  EventNavigate, EventMouseButton, EventMenuAction, std::monostate>;

struct Event {
  EventType type = EventType::None;
  // Needed because a default-built variant holds its first alternative, which here is EventClick.
  EventPayload payload = std::monostate{};

  static Event click(float x, float y) { return {EventType::Click, EventClick{x, y}}; }
  static Event focus(bool a) { return {EventType::Focus, EventFocus{a}}; }
  static Event hover(bool a) { return {EventType::Hover, EventHover{a}}; }
  static Event enable(bool a) { return {EventType::Enable, EventEnable{a}}; }
  static Event drag(float x, float y, DragPhase p) { return {EventType::Drag, EventDrag{x, y, p}}; }
  static Event text(std::string t) { return {EventType::Text, EventText{std::move(t)}}; }
  static Event update() { return {EventType::Update, std::monostate{}}; }
  static Event navigate(NavDirection d) { return {EventType::Navigate, EventNavigate{d}}; }
  static Event mouse_button(float x, float y, MouseButton b, bool pressed) {
    return {EventType::MouseButton, EventMouseButton{x, y, b, pressed}};
  }
  static Event menu_action(MenuAction a) { return {EventType::MenuAction, EventMenuAction{a}}; }
};

}  // namespace tarvoui
