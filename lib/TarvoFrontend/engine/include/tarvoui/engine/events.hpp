#pragma once
// Input events: listeners, capture/target/bubble dispatch, hit testing, hover, focus and blur,
// clicks, drags, wheel, keys, tab order and nav-* navigation.
#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/element.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace tarvoui::engine {

namespace input {

// Key identifiers. The arrow keys are 90 to 93 (left, up, right, down).
enum KeyIdentifier : int {
    KI_UNKNOWN = 0,
    KI_SPACE = 1,
    KI_0 = 2, KI_1, KI_2, KI_3, KI_4, KI_5, KI_6, KI_7, KI_8, KI_9,
    KI_A = 12, KI_B, KI_C, KI_D, KI_E, KI_F, KI_G, KI_H, KI_I, KI_J, KI_K, KI_L, KI_M,
    KI_N, KI_O, KI_P, KI_Q, KI_R, KI_S, KI_T, KI_U, KI_V, KI_W, KI_X, KI_Y, KI_Z,
    KI_OEM_1 = 38, KI_OEM_PLUS, KI_OEM_COMMA, KI_OEM_MINUS, KI_OEM_PERIOD, KI_OEM_2, KI_OEM_3,
    KI_OEM_4, KI_OEM_5, KI_OEM_6, KI_OEM_7, KI_OEM_8, KI_OEM_102,
    KI_NUMPAD0 = 51, KI_NUMPAD1, KI_NUMPAD2, KI_NUMPAD3, KI_NUMPAD4, KI_NUMPAD5, KI_NUMPAD6,
    KI_NUMPAD7, KI_NUMPAD8, KI_NUMPAD9, KI_NUMPADENTER, KI_MULTIPLY, KI_ADD, KI_SEPARATOR,
    KI_SUBTRACT, KI_DECIMAL, KI_DIVIDE, KI_OEM_NEC_EQUAL,
    KI_BACK = 69, KI_TAB, KI_CLEAR, KI_RETURN, KI_PAUSE, KI_CAPITAL, KI_ESCAPE,
    KI_PRIOR = 76, KI_NEXT, KI_END, KI_HOME, KI_INSERT, KI_DELETE, KI_HELP, KI_SELECT,
    KI_PRINT, KI_EXECUTE, KI_SNAPSHOT, KI_APPS, KI_POWER, KI_SLEEP,
    KI_LEFT = 90, KI_UP = 91, KI_RIGHT = 92, KI_DOWN = 93,
    KI_F1 = 94, KI_F2, KI_F3, KI_F4, KI_F5, KI_F6, KI_F7, KI_F8, KI_F9, KI_F10, KI_F11, KI_F12,
    KI_F13, KI_F14, KI_F15, KI_F16, KI_F17, KI_F18, KI_F19, KI_F20, KI_F21, KI_F22, KI_F23, KI_F24,
    KI_NUMLOCK = 118, KI_SCROLL,
    KI_LSHIFT = 120, KI_RSHIFT, KI_LCONTROL, KI_RCONTROL, KI_LMENU, KI_RMENU, KI_LMETA, KI_RMETA,
};

enum KeyModifier : int {
    KM_CTRL = 1 << 0,
    KM_SHIFT = 1 << 1,
    KM_ALT = 1 << 2,
    KM_META = 1 << 3,
    KM_CAPSLOCK = 1 << 4,
    KM_NUMLOCK = 1 << 5,
    KM_SCROLLLOCK = 1 << 6,
};

} // namespace input

enum class EventPhase : std::uint8_t { None = 0, Capture = 1, Target = 2, Bubble = 4 };

using EventValue = std::variant<int, float, std::string>;
using EventParameters = std::map<std::string, EventValue, std::less<>>;

class Event {
public:
    Event(std::string type, Element* target, EventParameters params, bool bubbles)
        : type_(std::move(type)), target_(target), params_(std::move(params)), bubbles_(bubbles) {}

    const std::string& type() const { return type_; }
    Element* target() const { return target_; }
    Element* current_element() const { return current_; }
    EventPhase phase() const { return phase_; }
    bool bubbles() const { return bubbles_; }

    void stop_propagation() { propagating_ = false; }
    void stop_immediate_propagation() { propagating_ = false; immediate_ = false; }
    bool is_propagating() const { return propagating_; }
    bool is_immediate_propagating() const { return immediate_; }

    const EventParameters& parameters() const { return params_; }
    void set_parameter(std::string name, EventValue v) { params_[std::move(name)] = std::move(v); }
    bool has_parameter(std::string_view name) const { return params_.find(name) != params_.end(); }
    // Numbers convert between int and float; a missing or text parameter gives the default.
    int get_int(std::string_view name, int def = 0) const;
    float get_float(std::string_view name, float def = 0) const;
    std::string get_string(std::string_view name, std::string def = {}) const;

    // Used by the dispatcher.
    void set_phase(EventPhase p) { phase_ = p; }
    void set_current(Element* e) { current_ = e; }

private:
    std::string type_;
    Element* target_;
    Element* current_ = nullptr;
    EventPhase phase_ = EventPhase::None;
    EventParameters params_;
    bool bubbles_;
    bool propagating_ = true;
    bool immediate_ = true;
};

class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void process_event(Event& event) = 0;
};

// Adds a listener (not owned; remove it before it dies). A listener added for the capture
// phase hears the event on its way down; otherwise at the target and on the way up.
void add_event_listener(Element& element, std::string_view type, EventListener* listener, bool capture = false);
void remove_event_listener(Element& element, std::string_view type, EventListener* listener, bool capture = false);
// A listener owned by the element.
void add_event_callback(Element& element, std::string_view type, std::function<void(Event&)> callback,
                        bool capture = false);

// Element kinds that react to events themselves (text fields, selects) implement this; it
// runs after the listeners, on the target and then each ancestor, unless propagation stopped.
class DefaultActionHook {
public:
    virtual ~DefaultActionHook() = default;
    virtual void process_default_action(Event& event) = 0;
};

// Dispatches through capture (root to parent), target and, when it bubbles, bubble phases.
// Returns false when a listener stopped propagation.
bool dispatch_event(Element& target, std::string_view type, EventParameters params = {}, bool bubbles = true);

// --- Focus and navigation ------------------------------------------------------------------------

// Gives keyboard focus (blur to the old element, focus to the new one; ":focus" follows).
// Refused for elements that are not visible or whose focus property is none.
bool focus_element(Element& element);
// Removes focus from the element (and from its descendants holding it); focus returns to its
// document.
void blur_element(Element& element);
Element* get_focus_element(Context& context);
// Shows a document in front of the others; with focus, gives focus to its first element that
// carries "autofocus" and can take it, else to the document itself.
void show_document(Document& document, bool focus = true);
Element* get_hover_element(Context& context);

// An element that Tab stops at: visible, focus not none and tab-index auto.
bool is_tab_stop(const Element& element);
Element* search_focus_subtree(Element& element, bool forward);
// The element that Tab (forward) or Shift+Tab moves to from current, wrapping around.
Element* find_next_tab_element(Element& current, bool forward);
enum class NavDirection { Up = 0, Right = 1, Down = 2, Left = 3 };
// Where the nav-* property of the element in that direction leads: nullptr for none (or an id
// that names nothing focusable); auto picks the nearest focusable element in that direction.
Element* find_navigation_target(Element& current, NavDirection direction);

// --- Input into a context ----------------------------------------------------------------------
// Each answers true when no element took the event (the mouse is over no element, or no key
// listener stopped it), false when the document consumed it.

bool process_mouse_move(Context& context, float x, float y, int modifiers);
bool process_mouse_button_down(Context& context, int button, int modifiers);
bool process_mouse_button_up(Context& context, int button, int modifiers);
// Positive delta scrolls down.
bool process_mouse_wheel(Context& context, float delta, int modifiers);
bool process_mouse_leave(Context& context);
// Hit-tests the last mouse position again (after layout or documents changed under a mouse
// that did not move), with the same hover events as a move.
void refresh_hover(Context& context);
bool process_key_down(Context& context, input::KeyIdentifier key, int modifiers);
bool process_key_up(Context& context, input::KeyIdentifier key, int modifiers);
bool process_text_input(Context& context, std::string_view utf8);

// The topmost element under a point of the context (pointer-events, transforms, clipping and
// visibility considered), or null.
Element* hit_test(Context& context, Vector2f point);

} // namespace tarvoui::engine
