/*
 * Lays out a settings page as an optional header bar, a body and an optional footer bar, and gives
 * callers the containers to fill. The page itself handles no events; a derived page overrides
 * process_event() for that and puts its own content into the left and right sides. BindingButton
 * is independent of the page classes: it shows one binding text or icon, can be switched into a
 * recording look, and reports presses through callbacks.
 */
#pragma once
// The skeleton of a settings page (header bar, body with two columns, footer bar) and the
// button that shows one binding of a game input.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvoui/element.hpp"

namespace tarvoui {

class Container;
class Svg;

class ConfigHeaderFooter : public Element {
public:
  // One class serves both bars. The is_header choice is not kept in a member, so it counts only
  // during construction and a bar cannot switch roles later.
  ConfigHeaderFooter(ResourceId id, Element* parent, bool is_header);
  std::string_view get_type_name() const override { return "ConfigHeaderFooter"; }
  Container* get_left() const { return left_; }
  Container* get_right() const { return right_; }

private:
  Container* left_ = nullptr;
  Container* right_ = nullptr;
};

class ConfigBody : public Element {
public:
  ConfigBody(ResourceId id, Element* parent);
  std::string_view get_type_name() const override { return "ConfigBody"; }
  Element* get_left() const { return left_; }
  Element* get_right() const { return right_; }

private:
  Element* left_ = nullptr;
  Element* right_ = nullptr;
};

class ConfigPage : public Element {
public:
  // With the default of 0 the caller asks for no events; a derived page that overrides
  // process_event() passes the ones it needs.
  ConfigPage(ResourceId id, Element* parent, std::uint32_t events_enabled = 0);
  std::string_view get_type_name() const override { return "ConfigPage"; }
  ConfigHeaderFooter* show_header();
  void hide_header();
  ConfigHeaderFooter* show_footer();
  void hide_footer();
  ConfigHeaderFooter* get_header() const { return header_; }
  ConfigBody* get_body() const { return body_; }
  ConfigHeaderFooter* get_footer() const { return footer_; }

private:
  // Starts null, as does the footer, so use the pointer show_header() returns or check
  // get_header() before using it.
  ConfigHeaderFooter* header_ = nullptr;
  ConfigBody* body_ = nullptr;
  ConfigHeaderFooter* footer_ = nullptr;
};

class BindingButton : public Element {
public:
  BindingButton(ResourceId id, Element* parent, std::string_view binding);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "BindingButton"; }
  // "UNKNOWN" shows the question icon; any other text (also empty) shows as text.
  void set_binding(std::string_view binding);
  void set_recording(bool recording);
  bool is_recording() const { return recording_; }
  const std::string& get_binding() const { return binding_; }
  // The callback gets no argument, so one that serves several buttons must capture which binding
  // it stands for.
  void add_pressed_callback(std::function<void()> callback);
  Element* get_label() const { return label_; }
  Svg* get_unknown_icon() const { return unknown_icon_; }
  Element* get_recording_overlay() const { return recording_overlay_; }
  Element* get_recording_dot() const { return recording_dot_; }

private:
  // Kept apart from binding_, so the stored text need not change while recording is shown.
  bool recording_ = false;
  // An owned string, so the view given to the constructor or to set_binding() need not outlive the
  // call.
  std::string binding_;
  Element* label_ = nullptr;
  Svg* unknown_icon_ = nullptr;
  Element* recording_overlay_ = nullptr;
  Element* recording_dot_ = nullptr;
  Element* recording_ring_holder_ = nullptr;
  Svg* recording_ring_ = nullptr;
  Style hover_style_{ResourceId{}};
  Style focus_style_{ResourceId{}};
  Style disabled_style_{ResourceId{}};
  std::vector<std::function<void()>> pressed_callbacks_;
};

}  // namespace tarvoui
