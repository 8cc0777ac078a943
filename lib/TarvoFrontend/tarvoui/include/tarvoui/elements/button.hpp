#pragma once
// Push buttons in seven colour schemes (text, round icon, pill), a plain pressable and
// draggable area, and the pulsing highlight colour of focused widgets.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarvoui/button_style.hpp"
#include "tarvoui/element.hpp"
#include "tarvoui/engine/geometry.hpp"

namespace tarvoui {

class Label;
class Svg;

// Per-channel blend of two packed colours (red in the lowest byte), truncated toward zero.
std::uint32_t lerp_color(std::uint32_t a, std::uint32_t b, float t);
// Triangle wave between SecondaryL (at the start and end of each period) and Secondary.
std::uint32_t get_pulse_color(std::uint32_t period_ms);
// The same at a given time in milliseconds since start (the wave itself, for tests).
std::uint32_t pulse_color_at(std::uint64_t ms, std::uint32_t period_ms);
std::uint32_t pack_color(engine::Colourb c);
engine::Colourb unpack_color(std::uint32_t c);
// While `element` has the "focus" state: `focus_style` takes the pulse colour of the period, the
// element's styles are applied again and another update is queued to go on pulsing.
void pulse_focus_style(Element& element, Style& focus_style, std::uint32_t period_ms);

class Button : public Element {
public:
  Button(ResourceId id, Element* parent, const std::string& text, ButtonStyle style = ButtonStyle::Primary,
         std::uint32_t size = 72);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "Button"; }
  void set_text(std::string_view text) override;
  void set_style(ButtonStyle style);
  void add_pressed_callback(std::function<void()> callback);
  ButtonStyle get_style() const { return style_; }
  Label* get_label() const { return label_; }

protected:
  ButtonStyle style_;
  std::uint32_t size_;
  Style hover_style_;
  Style focus_style_;
  Style disabled_style_;
  Style hover_disabled_style_;
  std::vector<std::function<void()>> pressed_callbacks_;
  Label* label_ = nullptr;
};

class IconButton : public Element {
public:
  IconButton(ResourceId id, Element* parent, const std::string& icon, ButtonStyle style = ButtonStyle::Primary,
             std::uint32_t size = 56);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "IconButton"; }
  void set_style(ButtonStyle style);
  void add_pressed_callback(std::function<void()> callback);
  Svg* get_icon() const { return icon_; }

private:
  ButtonStyle style_;
  std::uint32_t size_;
  Style hover_style_;
  Style focus_style_;
  Style disabled_style_;
  Style hover_disabled_style_;
  std::vector<std::function<void()>> pressed_callbacks_;
  Svg* icon_ = nullptr;
};

class PillButton : public Element {
public:
  // An empty text gives no Label; an empty path no icon.
  PillButton(ResourceId id, Element* parent, const std::string& text, const std::string& icon,
             ButtonStyle style = ButtonStyle::Primary, std::uint32_t size = 56);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "PillButton"; }
  void set_style(ButtonStyle style);
  void add_pressed_callback(std::function<void()> callback);
  Svg* get_icon() const { return icon_; }
  Label* get_label() const { return label_; }

private:
  ButtonStyle style_;
  std::uint32_t size_;
  Style hover_style_;
  Style focus_style_;
  Style disabled_style_;
  Style hover_disabled_style_;
  std::vector<std::function<void()>> pressed_callbacks_;
  Svg* icon_ = nullptr;
  Label* label_ = nullptr;
};

class Clickable : public Element {
public:
  Clickable(ResourceId id, Element* parent, bool draggable);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "Clickable"; }
  void add_pressed_callback(std::function<void(float x, float y)> callback);
  void add_dragged_callback(std::function<void(float x, float y, DragPhase phase)> callback);

private:
  std::vector<std::function<void(float, float)>> pressed_callbacks_;
  std::vector<std::function<void(float, float, DragPhase)>> dragged_callbacks_;
};

}  // namespace tarvoui
