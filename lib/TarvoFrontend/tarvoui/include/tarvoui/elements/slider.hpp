#pragma once
// A horizontal value slider: a value label, then a track with a rail and a round knob. The
// user moves it by pressing or dragging on the track, or with left and right navigation.

#include <cstdint>
#include <functional>
#include <vector>

#include "tarvoui/element.hpp"

namespace tarvoui {

class Label;
class Clickable;

enum class SliderType : std::uint32_t { Float = 0, Percent = 1, Integer = 2 };

class Slider : public Element {
public:
  Slider(ResourceId id, Element* parent, SliderType type);
  void process_event(const Event& event) override;
  ElementValue get_input_value() const override { return value_; }
  void set_input_value(const ElementValue& value) override;
  std::string_view get_type_name() const override { return "Slider"; }

  // Snaps and shows the value without telling the callbacks.
  void set_value(double value);
  double get_value() const { return value_; }
  // These take effect when the value is next set.
  void set_min_value(double v) { min_ = v; }
  void set_max_value(double v) { max_ = v; }
  void set_step_value(double v) { step_ = v; }
  void set_precision(int digits) { precision_ = digits; }
  void add_value_changed_callback(std::function<void(double)> callback);
  void set_focus_callback(std::function<void(bool)> callback) { focus_callback_ = std::move(callback); }

  Label* get_value_label() const { return value_label_; }
  Clickable* get_track() const { return track_; }
  Clickable* get_rail() const { return rail_; }
  Clickable* get_knob() const { return knob_; }
  // The knob's offset along the rail in per cent, as last placed.
  double get_knob_percent() const { return knob_percent_; }

private:
  void apply_value(double value, bool force, bool notify);
  void apply_position(float mouse_x);

  SliderType type_;
  Label* value_label_ = nullptr;
  Clickable* track_ = nullptr;
  Clickable* rail_ = nullptr;
  Clickable* knob_ = nullptr;
  double value_ = 50.0;
  double min_ = 0.0;
  double max_ = 100.0;
  double step_ = 0.0;
  int precision_ = 0;
  double knob_percent_ = 0.0;
  std::vector<std::function<void(double)>> value_changed_callbacks_;
  std::function<void(bool)> focus_callback_;
};

// The label text of a value for a slider type (Float uses the precision).
std::string format_slider_value(SliderType type, double value, int precision);

}  // namespace tarvoui
