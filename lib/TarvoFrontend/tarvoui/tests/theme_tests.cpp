/*
 * Checks the theme's fixed data and the stylesheet text built from it. Palette colours are looked
 * up by enumerator or index and matched with their names, and the same names must work as colour
 * keywords once registered. The stylesheet tests compare the generated text, its caching and the
 * rules that come out of the parser.
 */
#include <gtest/gtest.h>

#include <string>

#include "tarvoui/engine/colour.hpp"
#include "tarvoui/engine/style_sheet.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_host.hpp"

namespace {

using tarvoui::ThemeColor;
using tarvoui::engine::Colourb;

TEST(Theme, PaletteEntries) {
  struct Case {
    ThemeColor color;
    std::string_view name;
    Colourb value;
  };
  const Case cases[] = {
      {ThemeColor::Background1, "Background1", {2, 7, 18, 255}},
      {ThemeColor::ModalOverlay, "ModalOverlay", {2, 7, 18, 229}},
      {ThemeColor::Text, "Text", {242, 242, 242, 255}},
      {ThemeColor::TextInactive, "TextInactive", {255, 255, 255, 153}},
      {ThemeColor::PrimaryL, "PrimaryL", {167, 191, 241, 255}},
      {ThemeColor::SecondaryD, "SecondaryD", {224, 141, 0, 255}},
      {ThemeColor::WarningL, "WarningL", {255, 254, 143, 255}},
      {ThemeColor::DangerD, "DangerD", {163, 16, 0, 255}},
      {ThemeColor::SuccessL, "SuccessL", {155, 247, 151, 255}},
      {ThemeColor::BorderSolid, "BorderSolid", {255, 255, 255, 153}},
      {ThemeColor::ElevatedBorderHard, "ElevatedBorderHard", {182, 194, 221, 255}},
      {ThemeColor::Transparent, "Transparent", {0, 0, 0, 0}},
      {ThemeColor::AD, "AD", {32, 32, 172, 255}},
      {ThemeColor::BW75, "BW75", {191, 191, 191, 255}},
      {ThemeColor::Player1, "Player1", {0, 185, 253, 255}},
      {ThemeColor::Player8, "Player8", {255, 186, 118, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tarvoui::get_theme_color(c.color), c.value) << c.name;
    EXPECT_EQ(tarvoui::get_theme_color_name(c.color), c.name);
  }
  // These two pin the numbering: an entry added or removed before either one would shift it.
  EXPECT_EQ(static_cast<int>(ThemeColor::Transparent), 64);
  EXPECT_EQ(static_cast<int>(ThemeColor::Player8), 92);
}

// Every "…A5" to "…A80" entry repeats its family's base colour with the fixed alphas.
TEST(Theme, AlphaVariantsRepeatTheirBase) {
  // The alphas are 5, 20, 30, 50 and 80 percent of 255, rounded: 5 percent is 12.75, which becomes
  // 13. A name ending in A50 does not end in A5, so no name matches two suffixes.
  const std::pair<std::string_view, std::uint8_t> suffixes[] = {{"A5", 13}, {"A20", 51}, {"A30", 77}, {"A50", 128}, {"A80", 204}};
  int checked = 0;
  for (std::size_t i = 0; i < tarvoui::theme_color_count; ++i) {
    const std::string_view name = tarvoui::get_theme_color_name(i);
    for (const auto& [suffix, alpha] : suffixes) {
      // The length check skips a name that is nothing but the suffix, since it would leave no base
      // name to look up.
      if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
      const std::string_view base = name.substr(0, name.size() - suffix.size());
      std::size_t bi = 0;
      while (bi < tarvoui::theme_color_count && tarvoui::get_theme_color_name(bi) != base) ++bi;
      ASSERT_LT(bi, tarvoui::theme_color_count) << name;
      Colourb expect = tarvoui::get_theme_color(bi);
      expect.a = alpha;
      EXPECT_EQ(tarvoui::get_theme_color(i), expect) << name;
      ++checked;
    }
  }
  // Eight families with five variants each make 40. Without this count the test would also pass if
  // no name matched at all.
  EXPECT_EQ(checked, 40);  // eight families
}

TEST(Theme, TypographyRows) {
  EXPECT_FLOAT_EQ(tarvoui::get_typography(0).font_size, 68);
  EXPECT_FLOAT_EQ(tarvoui::get_typography(3).letter_spacing, 3.96f);
  EXPECT_EQ(tarvoui::get_typography(6).font_weight, 400u);
  EXPECT_FLOAT_EQ(tarvoui::get_typography(7).font_size, 20);
  EXPECT_FLOAT_EQ(tarvoui::get_typography(7).letter_spacing, 0);
}

TEST(Theme, BaseStylesheet) {
  const std::string sheet = tarvoui::build_base_stylesheet("Chiara Sans");
  const std::string body =
      "body {\n  width: 100%;\n  height: 100%;\n  color: Text;\n  font-size: 20dp;\n  letter-spacing: 0dp;\n"
      "  line-height: 20dp;\n  font-style: normal;\n  font-weight: 400;\n  font-family: \"Chiara Sans\";\n}\n";
  ASSERT_TRUE(sheet.starts_with(body));
  const std::string rules = sheet.substr(body.size());
  // The length after the body rule is pinned, so adding or removing text in the fixed rules means
  // changing this number too.
  EXPECT_EQ(rules.size(), 1523u);
  EXPECT_EQ(rules.front(), '\n');
  EXPECT_TRUE(rules.ends_with("scrollbarhorizontal sliderbar {\n  height: 12dp;\n}\n"));
  EXPECT_NE(rules.find("\ndiv, p, h1 { display: block; }\n\nem { font-style: italic; }\nstrong"), std::string::npos);

  EXPECT_TRUE(tarvoui::build_base_stylesheet("").find("  font-family: \"\";\n}\n") != std::string::npos);

  // Built once: a later family change does not alter it.
  const std::string first = tarvoui::get_base_stylesheet();
  // Adding to the current family name makes sure the new one differs, so an unchanged sheet shows
  // that the stored text is reused.
  tarvoui::register_primary_font("fonts/Other.ttf", tarvoui::get_primary_font_family() + "Other");
  EXPECT_EQ(tarvoui::get_base_stylesheet(), first);
  // The family is cut out of the cached sheet: the text up to and including the opening quote is
  // 14 characters long, and the name ends before the closing quote. Building a sheet with that
  // name must give the same text again.
  EXPECT_EQ(first, tarvoui::build_base_stylesheet(first.substr(first.find("font-family: \"") + 14,
                                                               first.find("\";\n}") - first.find("font-family: \"") - 14)));

  // Every rule and declaration parses once the palette names are colour keywords.
  tarvoui::register_theme_color_keywords();
  std::vector<tarvoui::engine::StyleSheetError> errors;
  auto parsed = tarvoui::engine::StyleSheet::parse(sheet, "tarvoui base styles", &errors);
  for (const auto& e : errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
  // One rule per selector: body, then the 36 selectors of the fixed rules.
  EXPECT_EQ(parsed->rules().size(), 37u);
}

TEST(Theme, PaletteNamesAreColourKeywords) {
  // Registering here as well lets this test run on its own.
  tarvoui::register_theme_color_keywords();
  struct Case {
    std::string_view text;
    ThemeColor color;
  };
  // The mixed spellings show that case does not matter: "primaryl" and "MODALOVERLAY" must find
  // PrimaryL and ModalOverlay.
  const Case cases[] = {{"Text", ThemeColor::Text}, {"primaryl", ThemeColor::PrimaryL},
                        {"MODALOVERLAY", ThemeColor::ModalOverlay}, {"Player7", ThemeColor::Player7}};
  for (const Case& c : cases) {
    auto parsed = tarvoui::engine::parse_colour(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, tarvoui::get_theme_color(c.color)) << c.text;
  }
}

}  // namespace
