#pragma once
// The single-line text field, plain or password; editing is the engine's own input element.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvoui/element.hpp"

namespace tarvoui {

class TextInput : public Element {
public:
  TextInput(ResourceId id, Element* parent, bool plain = true);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "TextInput"; }
  // Shows and stores the text; tells no callback.
  void set_text(std::string_view text) override;
  const std::string& get_text() const { return text_; }
  void add_text_changed_callback(std::function<void(const std::string&)> callback);
  void set_focus_callback(std::function<void(bool)> callback) { focus_callback_ = std::move(callback); }

private:
  std::string text_;
  std::vector<std::function<void(const std::string&)>> text_changed_callbacks_;
  std::function<void(bool)> focus_callback_;
  Style focus_style_{ResourceId{}};
};

}  // namespace tarvoui
