/*
 * Holds the theme's colour and typography tables and builds the base stylesheet from them. Colours
 * are read by index or enum; register_theme_color_keywords gives the same names to the engine as
 * colour keywords, which the stylesheet relies on for names such as Text and PrimaryL.
 * get_base_stylesheet builds the sheet on first use with the primary font family and hands out the
 * cached text after that.
 */
#include "tarvoui/theme.hpp"

#include <array>
#include <cctype>
#include <string>

#include "tarvoui/engine/colour.hpp"
#include "tarvoui/ui_host.hpp"

namespace tarvoui {
namespace {

// This table and palette_names expand the same colour list, so an index means the same colour in
// both, and a colour added to the list reaches both.
constexpr std::array<engine::Colourb, theme_color_count> palette = {{
#define TARVOUI_THEME_VALUE(name, r, g, b, a) engine::Colourb{r, g, b, a},
    TARVOUI_THEME_COLORS(TARVOUI_THEME_VALUE)
#undef TARVOUI_THEME_VALUE
}};

constexpr std::array<std::string_view, theme_color_count> palette_names = {{
#define TARVOUI_THEME_NAME(name, r, g, b, a) #name,
    TARVOUI_THEME_COLORS(TARVOUI_THEME_NAME)
#undef TARVOUI_THEME_NAME
}};

constexpr std::array<Typography, typography_count> typography = {{
    {68, 68, 4.76f, 700, 0},
    {52, 52, 3.64f, 700, 0},
    {36, 36, 2.52f, 700, 0},
    {36, 36, 3.96f, 700, 0},
    {28, 28, 3.08f, 700, 0},
    {20, 20, 2.8f, 700, 0},
    {18, 18, 2.52f, 400, 0},
    {20, 20, 0, 400, 0},
}};

// Bare declarations with no selector, so this must be placed between an opening brace and its
// closing one.
constexpr std::string_view nav_auto_block =
    "  nav-up: auto;\n"
    "  nav-right: auto;\n"
    "  nav-down: auto;\n"
    "  nav-left: auto;\n"
    "  tab-index: auto;\n"
    "  focus: auto;\n";

std::string fixed_element_rules() {
  std::string s;
  s += "\n*, *:before, *:after {\n  box-sizing: border-box;\n}\n";
  s += "\ndiv, p, h1 { display: block; }\n";
  s += "\nem { font-style: italic; }\n";
  s += "strong { font-weight: bold; }\n";
  s += "select { text-align: left; }\n";
  s += "\np { text-align: left; }\n";
  s += "\ninput.text,\ninput.password,\nselect,\ntextarea {\n  height: auto;\n}\n";
  s += "\ninput.radio {\n  flex: 0;\n  width: 0dp;\n";
  s += nav_auto_block;
  s += "}\n";
  s += "\ninput.checkbox {\n  width: 20dp;\n  height: 20dp;\n";
  s += nav_auto_block;
  s += "}\n";
  s += "\nscrollbarvertical, scrollbarhorizontal {\n  margin: 0;\n  border: 0;\n}\n";
  s += "scrollbarvertical slidertrack, scrollbarhorizontal slidertrack {\n  background: PrimaryL;\n  opacity: 0.05;\n}\n";
  s += "scrollbarvertical sliderbar, scrollbarhorizontal sliderbar {\n  border-radius: 5dp;\n  background: PrimaryL;\n"
       "  opacity: 0.1;\n}\n";
  // Excluding :active keeps hover from competing with the pressed rule: the bar is 0.1 at rest,
  // 0.2 under the pointer and 0.3 while pressed.
  s += "scrollbarvertical sliderbar:hover:not(:active), scrollbarhorizontal sliderbar:hover:not(:active) {\n"
       "  opacity: 0.2;\n}\n";
  s += "scrollbarvertical sliderbar:active, scrollbarhorizontal sliderbar:active {\n  opacity: 0.3;\n}\n";
  s += "scrollbarvertical sliderarrowdec, scrollbarvertical sliderarrowinc, scrollbarhorizontal sliderarrowdec, "
       "scrollbarhorizontal sliderarrowinc {\n  width: 0;\n  height: 0;\n}\n";
  s += "\nscrollbarvertical {\n  width: 12dp;\n}\n";
  s += "scrollbarvertical slidertrack {\n  width: 12dp;\n}\n";
  s += "scrollbarvertical sliderbar {\n  width: 12dp;\n}\n";
  s += "\nscrollbarhorizontal {\n  height: 12dp;\n}\n";
  s += "scrollbarhorizontal slidertrack {\n  height: 12dp;\n}\n";
  s += "scrollbarhorizontal sliderbar {\n  height: 12dp;\n}\n";
  return s;
}

std::string base_stylesheet_cache;

}  // namespace

// An index past the end gives Transparent, so the returned reference is valid for any input.
const engine::Colourb& get_theme_color(std::size_t index) {
  return index < theme_color_count ? palette[index] : palette[static_cast<std::size_t>(ThemeColor::Transparent)];
}
const engine::Colourb& get_theme_color(ThemeColor color) { return get_theme_color(static_cast<std::size_t>(color)); }

std::string_view get_theme_color_name(std::size_t index) {
  return index < theme_color_count ? palette_names[index] : std::string_view{};
}
std::string_view get_theme_color_name(ThemeColor color) { return get_theme_color_name(static_cast<std::size_t>(color)); }

// Past the end, the last row is returned.
const Typography& get_typography(std::size_t index) {
  return index < typography_count ? typography[index] : typography[typography_count - 1];
}

void register_theme_color_keywords() {
  for (std::size_t i = 0; i < theme_color_count; ++i) {
    std::string lower(palette_names[i]);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    engine::register_colour_keyword(lower, palette[i]);
  }
}

const std::string& get_base_stylesheet() {
  // The font family is read once; a change after the first call does not alter the cached sheet.
  if (base_stylesheet_cache.empty()) base_stylesheet_cache = build_base_stylesheet(get_primary_font_family());
  return base_stylesheet_cache;
}

std::string build_base_stylesheet(std::string_view font_family) {
  // Row 7 sets the body text. The casts below cut fractions, so 2.52 would be written as 2; a row
  // used here should hold whole sizes.
  const Typography& row = get_typography(7);
  std::string s = "body {\n  width: 100%;\n  height: 100%;\n  color: Text;\n  font-size: ";
  s += std::to_string(static_cast<long long>(row.font_size));
  s += "dp;\n  letter-spacing: ";
  s += std::to_string(static_cast<long long>(row.letter_spacing));
  s += "dp;\n  line-height: ";
  s += std::to_string(static_cast<long long>(row.line_height));
  s += "dp;\n  font-style: ";
  s += row.italic != 0 ? "italic" : "normal";
  s += ";\n  font-weight: ";
  s += std::to_string(row.font_weight);
  s += ";\n  font-family: \"";
  s += font_family;
  s += "\";\n}\n";
  s += fixed_element_rules();
  return s;
}

}  // namespace tarvoui
