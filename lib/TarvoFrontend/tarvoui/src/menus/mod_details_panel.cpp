/*
 * Builds the pane with one mod's details: a header with picture, name and version, a scrolling
 * body with authors and description, and a footer with the enable toggle, a status line and the
 * configure button. The constructor creates these elements once, and set_mod_details then writes
 * new values into them whenever another mod is to be shown. Toggle changes and button presses are
 * passed on to the callbacks of the owner, which does the actual work on the mod.
 */
#include "tarvoui/menus/mod_details_panel.hpp"

#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/elements/toggle.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

// The first name follows a space and later ones a comma, so {"A", "B"} gives "Authors: A, B"; an
// empty list leaves just "Authors:".
std::string format_mod_authors(const std::vector<std::string>& authors) {
  std::string text = "Authors:";
  for (std::size_t i = 0; i < authors.size(); ++i) {
    text += i == 0 ? " " : ", ";
    text += authors[i];
  }
  return text;
}

ModDetailsPanel::ModDetailsPanel(ResourceId id, Element* parent) : Element(id, parent, 0u, "div", false) {
  ContextId ctx = get_current_context();
  set_flex(1.0f, 1.0f, 200.0f, Unit::Percent);
  set_height(100.0f, Unit::Percent);
  set_display(Display::Flex);
  set_flex_direction(FlexDirection::Column);
  set_background_color_theme(ThemeColor::BGOverlay);

  header_ = ctx.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart);
  // With no growing or shrinking and an automatic basis, the header keeps the height of its
  // content.
  header_->set_flex(0.0f, 0.0f);
  header_->set_flex_basis_auto();
  header_->set_padding(16.0f, Unit::Dp);
  header_->set_gap(16.0f, Unit::Dp);
  header_->set_background_color_theme(ThemeColor::BGShadow);
  header_->set_border_bottom_width(theme_border_width, Unit::Dp);
  header_->set_border_bottom_color_theme(ThemeColor::BorderSoft);

  thumbnail_column_ = ctx.create_element<Container>(header_, FlexDirection::Column, JustifyContent::SpaceEvenly);
  thumbnail_column_->set_flex(0.0f, 0.0f);
  thumbnail_column_->set_flex_basis_auto();
  thumbnail_ = ctx.create_element<Image>(thumbnail_column_, std::string_view());
  thumbnail_->set_width(100.0f, Unit::Dp);
  thumbnail_->set_height(100.0f, Unit::Dp);
  thumbnail_->set_background_color_theme(ThemeColor::BGOverlay);

  title_column_ = ctx.create_element<Container>(header_, FlexDirection::Column, JustifyContent::SpaceEvenly);
  title_column_->set_flex(1.0f, 1.0f);
  title_column_->set_flex_basis(100.0f, Unit::Percent);
  title_column_->set_text_align(TextAlign::Left);
  name_label_ = ctx.create_element<Label>(title_column_, LabelStyle::Huge);
  version_label_ = ctx.create_element<Label>(title_column_, LabelStyle::Large);

  body_ = ctx.create_element<ScrollContainer>(this, ScrollDirection::Vertical);
  body_->set_text_align(TextAlign::Left);
  body_->set_padding(16.0f, Unit::Dp);
  authors_label_ = ctx.create_element<Label>(body_, LabelStyle::Large);
  authors_label_->set_margin_bottom(16.0f, Unit::Dp);
  description_label_ = ctx.create_element<Label>(body_, LabelStyle::Large);

  footer_ = ctx.create_element<Container>(this, FlexDirection::Row, JustifyContent::SpaceAround);
  footer_->set_as_focus_group(focus_group_horizontal);
  footer_->set_flex(0.0f, 0.0f);
  footer_->set_flex_basis_auto();
  footer_->set_padding(16.0f, Unit::Dp);
  // Replaces the SpaceAround given at creation, so the toggle group goes to one end of the footer
  // and the button to the other.
  footer_->set_justify_content(JustifyContent::SpaceBetween);
  footer_->set_border_top_width(theme_border_width, Unit::Dp);
  footer_->set_border_top_color_theme(ThemeColor::BorderSoft);
  footer_->set_background_color_theme(ThemeColor::BGShadow);

  controls_group_ = ctx.create_element<Container>(footer_, FlexDirection::Row, JustifyContent::FlexStart);
  controls_group_->set_align_items(AlignItems::Center);
  controls_group_->set_gap(16.0f, Unit::Dp);
  enable_toggle_ = ctx.create_element<Toggle>(controls_group_, true);
  // The callback member is read when the toggle changes, not here, so the owner can set it after
  // construction; while it is unset the change goes nowhere.
  enable_toggle_->add_checked_callback([this](bool checked) {
    if (enable_callback_) enable_callback_(checked);
  });
  status_label_ = ctx.create_element<Label>(controls_group_, std::string(), LabelStyle::Small);
  status_label_->set_color_theme(ThemeColor::Primary);

  configure_button_ = ctx.create_element<Button>(footer_, "Configure", ButtonStyle::Secondary, 72u);
  configure_button_->add_pressed_callback([this] {
    if (configure_callback_) configure_callback_();
  });
}

ModDetailsPanel::~ModDetailsPanel() = default;

// The thumbnail is the name of an image source, not its bytes. The flags come ready worked out
// from the caller, and reason counts only when locked is true.
void ModDetailsPanel::set_mod_details(const tarvo::mods::ModDetails& details, const std::string& thumbnail,
                                      bool enabled, bool toggle_allowed, bool locked, bool configure_allowed,
                                      std::int32_t reason) {
  details_ = details;
  thumbnail_->set_src(thumbnail);
  name_label_->set_text(details.display_name);
  version_label_->set_text(details.version.to_string());
  authors_label_->set_text(format_mod_authors(details.authors));
  description_label_->set_text(details.description);
  enable_toggle_->set_checked(enabled);
  enable_toggle_->set_enabled(toggle_allowed);
  configure_button_->set_enabled(configure_allowed);
  status_label_->set_display(locked ? Display::Block : Display::None);
  if (locked) {
    // A nonzero reason has its own text. Zero with a locked mod is put down to another enabled mod
    // that needs this one.
    status_label_->set_text(reason != 0 ? tarvo::mods::incompatibility_reason_to_string(reason)
                                        : std::string("A currently enabled mod requires this mod"));
  }
}

// Works one way only: the toggle can become usable again with the next set_mod_details call.
void ModDetailsPanel::disable_toggle() { enable_toggle_->set_enabled(false); }

}  // namespace tarvoui
