/*
 * Shows a configuration as a page: a scrolling list of option rows on the left, the description of
 * the focused or hovered option on the right, and a footer with an Apply button when the
 * configuration requires confirmation. Rows call back into the page to show a description or to
 * write an edit to the configuration. Changes flow the other way on Update events, when the page
 * reads the configuration's recorded updates, refreshes the matching rows and clears the record.
 */
#include "tarvoui/menus/options_page.hpp"

#include <cstdio>
#include <utility>

#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/container.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

namespace cfg = tarvo::config;

namespace {
constexpr std::uint32_t page_events =
    event_flag(EventType::MenuAction) | event_flag(EventType::Update) | event_flag(EventType::Hover);
constexpr std::size_t description_typography_row = 7;
}  // namespace

// The rows are made before description_ exists, which is why describe_option() and
// show_description() return early while it is null. The footer comes last and only with
// confirmation, so apply_button_ must be tested for null elsewhere.
ConfigPageOptionsMenu::ConfigPageOptionsMenu(ResourceId id, Element* parent, cfg::Config* config, bool queue_texts)
    : ConfigPage(id, parent, page_events), config_(config), queue_texts_(queue_texts) {
  set_as_focus_group(focus_group_vertical);
  render_config_options();
  description_ = get_current_context().create_element<Element>(get_body()->get_right(), 0u, std::string("p"), true);
  description_->apply_label_style(get_typography(description_typography_row));
  description_->set_line_height(28.0f, Unit::Dp);
  description_->set_padding(8.0f, Unit::Dp);
  show_description({});
  if (config_->get_requires_confirmation()) render_confirmation_footer();
}

// The text is treated as markup on the direct path, so characters special to markup in a
// description are not shown literally. An empty string clears the panel.
void ConfigPageOptionsMenu::show_description(const std::string& markup) {
  if (description_ == nullptr) return;
  if (queue_texts_) {
    description_->queue_text(markup);
  } else if (engine::Element* base = description_->base()) {
    base->set_inner_markup(markup);
  }
}

// Rebuilds the left column from nothing. rows_ holds plain pointers to elements under that column,
// so clearing the children and clearing rows_ belong together.
void ConfigPageOptionsMenu::render_config_options() {
  Element* column = get_body()->get_left();
  column->clear_children();
  column->set_padding(0.0f, Unit::Dp);
  column->set_display(Display::Block);
  column->set_position(Position::Relative);
  column->set_height(100.0f, Unit::Percent);

  ContextId context = get_current_context();
  Element* scroll = context.create_element<Element>(column, 0u, std::string("div"), false);
  scroll->set_display(Display::Block);
  scroll->set_width(100.0f, Unit::Percent);
  // Equal minimum and maximum heights pin the box to the column's height, so a long list scrolls
  // inside it instead of stretching it.
  scroll->set_min_height(100.0f, Unit::Percent);
  scroll->set_max_height(100.0f, Unit::Percent);
  scroll->set_padding(16.0f, Unit::Dp);
  scroll->set_overflow_y(Overflow::Auto);
  scroll->set_as_focus_group(focus_group_vertical);

  rows_.clear();
  on_describe_ = [this](const std::string& option_id) { describe_option(option_id); };
  on_change_ = [this](const std::string& option_id, cfg::ConfigValueVariant value) {
    change_option(option_id, std::move(value));
  };

  // A copy: a change callback may add to the configuration while the rows are made.
  const std::vector<cfg::ConfigOption> options = config_->get_config_schema().options;
  // The loop position i becomes the row's option index, so it must match the configuration's own
  // numbering.
  for (std::size_t i = 0; i < options.size(); ++i) {
    const cfg::ConfigOption& o = options[i];
    ConfigOptionElement* row = nullptr;
    switch (o.type) {
      case cfg::ConfigOptionType::Enum:
        row = context.create_element<ConfigOptionEnum>(scroll, o.id, i, config_, on_change_, on_describe_);
        break;
      case cfg::ConfigOptionType::Number:
        row = context.create_element<ConfigOptionNumber>(scroll, o.id, i, config_, on_change_, on_describe_);
        break;
      case cfg::ConfigOptionType::String:
        row = context.create_element<ConfigOptionString>(scroll, o.id, i, config_, on_change_, on_describe_);
        break;
      case cfg::ConfigOptionType::Bool:
        row = context.create_element<ConfigOptionBool>(scroll, o.id, i, config_, on_change_, on_describe_);
        break;
      case cfg::ConfigOptionType::None:
        break;
    }
    // The configuration's add operations make only the four kinds above.
    if (row == nullptr) continue;
    // Brings the new row in line with the configuration at once, since the text and toggle rows do
    // not set their widget's enabled state in their constructors.
    row->update_enabled();
    row->update_hidden();
    rows_.push_back(row);
  }
}

void ConfigPageOptionsMenu::render_confirmation_footer() {
  ConfigHeaderFooter* footer = show_footer();
  footer->set_as_focus_group(focus_group_horizontal);
  apply_button_ = get_current_context().create_element<Button>(footer->get_right(), std::string("Apply"),
                                                               ButtonStyle::Secondary, 72u);
  // Starts disabled; from then on the button follows has_pending_changes(), which is asked again
  // after each edit, each save and on Update events.
  apply_button_->set_enabled(false);
  apply_button_->set_preferred_nav_target(true);
  apply_button_->add_pressed_callback([this] {
    config_->save();
    apply_button_->set_enabled(config_->has_pending_changes());
  });
}

void ConfigPageOptionsMenu::describe_option(const std::string& option_id) {
  if (description_ == nullptr) return;
  // Remembered so that process_option_updates() can refresh the panel if this option's description
  // changes while it is shown.
  described_option_ = option_id;
  show_description(config_->get_option_by_id(option_id).description);
}

void ConfigPageOptionsMenu::change_option(const std::string& option_id, cfg::ConfigValueVariant value) {
  config_->set_option_value(option_id, value);
  if (config_->get_requires_confirmation() && apply_button_ != nullptr) {
    apply_button_->set_enabled(config_->has_pending_changes());
  }
}

void ConfigPageOptionsMenu::process_event(const Event& event) {
  switch (event.type) {
    case EventType::MenuAction:
      // Does the same save as the Apply button. The button is not touched here; the next Update
      // event brings it back in step.
      if (std::get<EventMenuAction>(event.payload).action == MenuAction::Apply &&
          config_->get_requires_confirmation()) {
        config_->save();
      }
      break;
    case EventType::Update:
      // Catches pending changes that did not come through change_option(), and calls set_enabled()
      // only when the state really differs.
      if (apply_button_ != nullptr && apply_button_->is_enabled() != config_->has_pending_changes()) {
        apply_button_->set_enabled(config_->has_pending_changes());
      }
      process_option_updates();
      break;
    case EventType::Hover:
      if (!std::get<EventHover>(event.payload).active) show_description({});
      break;
    default:
      break;
  }
}

void ConfigPageOptionsMenu::process_option_updates() {
  queue_update();
  // Iterates over a copy, because refreshing a row can run widget callbacks that write to the
  // configuration.
  const auto updates = config_->option_updates;
  for (const auto& [index, kinds] : updates) {
    if (index >= config_->option_count()) continue;
    const std::string& option_id = config_->get_option(index).id;
    ConfigOptionElement* row = nullptr;
    // Rows are matched by id, not by position: an option of type None gets no row, so positions in
    // rows_ can fall behind option indices. An option added after the rows were built finds no
    // match and is only logged.
    for (ConfigOptionElement* r : rows_) {
      if (r->get_option_id() == option_id) {
        row = r;
        break;
      }
    }
    if (row == nullptr) {
      std::printf("Failed to update conf option: '%s'\n", option_id.c_str());
      continue;
    }
    // Null for the other row kinds, so error texts and disabled choices, which only enum rows
    // display, are skipped for them.
    auto* enum_row = dynamic_cast<ConfigOptionEnum*>(row);
    for (cfg::ConfigOptionUpdateType kind : kinds) {
      switch (kind) {
        case cfg::ConfigOptionUpdateType::Disabled:
          row->update_enabled();
          break;
        case cfg::ConfigOptionUpdateType::Hidden:
          row->update_hidden();
          break;
        case cfg::ConfigOptionUpdateType::Error:
          if (enum_row != nullptr) enum_row->update_error_text();
          break;
        case cfg::ConfigOptionUpdateType::EnumOptionsDisabled:
          if (enum_row != nullptr) enum_row->update_value_enabled();
          break;
        case cfg::ConfigOptionUpdateType::Value:
          row->update_value();
          break;
        case cfg::ConfigOptionUpdateType::Description:
          // Only the option described last may rewrite the panel; a new description for another
          // option is read when that one is next focused or hovered.
          if (description_ != nullptr && described_option_ == option_id) {
            show_description(config_->get_option(index).description);
          }
          break;
      }
    }
  }
  // Done once after the loop, so updates already applied are not repeated on the next pass.
  config_->clear_option_updates();
}

}  // namespace tarvoui
