#pragma once
// The right-hand side of the mod menu: the selected mod's thumbnail, name, version, authors
// and description, its enable toggle with a status line saying why it is locked, and the
// "Configure" button. The mod menu fills it and owns what its two controls do.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tarvo/mod_context.hpp"
#include "tarvoui/element.hpp"

namespace tarvoui {

class Button;
class Container;
class Image;
class Label;
class ScrollContainer;
class Toggle;

class ModDetailsPanel : public Element {
public:
  ModDetailsPanel(ResourceId id, Element* parent);
  ~ModDetailsPanel() override;
  std::string_view get_type_name() const override { return "ModDetailsPanel"; }

  void set_mod_details(const tarvo::mods::ModDetails& details, const std::string& thumbnail, bool enabled,
                       bool toggle_allowed, bool locked, bool configure_allowed, std::int32_t reason);
  void set_enable_callback(std::function<void(bool)> callback) { enable_callback_ = std::move(callback); }
  void set_configure_callback(std::function<void()> callback) { configure_callback_ = std::move(callback); }
  void disable_toggle();

  const tarvo::mods::ModDetails& get_details() const { return details_; }
  Image* get_thumbnail() const { return thumbnail_; }
  Label* get_name_label() const { return name_label_; }
  Label* get_version_label() const { return version_label_; }
  Label* get_description_label() const { return description_label_; }
  Label* get_authors_label() const { return authors_label_; }
  Toggle* get_enable_toggle() const { return enable_toggle_; }
  Label* get_status_label() const { return status_label_; }
  Button* get_configure_button() const { return configure_button_; }

private:
  tarvo::mods::ModDetails details_;
  Container* thumbnail_column_ = nullptr;
  Image* thumbnail_ = nullptr;
  Container* header_ = nullptr;
  Container* title_column_ = nullptr;
  Label* name_label_ = nullptr;
  Label* version_label_ = nullptr;
  ScrollContainer* body_ = nullptr;
  Label* description_label_ = nullptr;
  Label* authors_label_ = nullptr;
  Container* footer_ = nullptr;
  Container* controls_group_ = nullptr;
  Toggle* enable_toggle_ = nullptr;
  Label* status_label_ = nullptr;
  Button* configure_button_ = nullptr;
  std::function<void(bool)> enable_callback_;
  std::function<void()> configure_callback_;
};

// "Authors:" followed by the names, the first after a blank and the others after ", ".
std::string format_mod_authors(const std::vector<std::string>& authors);

}  // namespace tarvoui
