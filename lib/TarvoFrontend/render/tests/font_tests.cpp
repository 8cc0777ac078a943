// The UI's fonts as the build leaves them: every controller glyph that a binding's text uses
// is drawn by the prompt font, and the text and emoji faces load.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tarvo/utf8.hpp"
#include "tarvoinput/game_input.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/font_engine.hpp"

namespace {

const std::string font_dir = TARVOUI_FONT_OUTPUT_DIR;

class PromptFontTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, (font_dir + "/promptfont/promptfont.ttf").c_str(), 0, &face), 0);
  }
  void TearDown() override {
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // The glyph's outline has ink (a drawing that lost its shapes would give an empty glyph).
  bool has_ink(char32_t code) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) return false;
    return face->glyph->outline.n_points > 0;
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TEST_F(PromptFontTest, EveryControllerBindingTextIsDrawn) {
  EXPECT_STREQ(face->family_name, "promptfont");
  std::vector<tarvoinput::InputField> fields;
  for (int b = 0; b <= 20; ++b) fields.push_back({tarvoinput::InputType::ControllerDigital, b});
  for (int a = 1; a <= 6; ++a) {
    fields.push_back({tarvoinput::InputType::ControllerAnalog, a});
    fields.push_back({tarvoinput::InputType::ControllerAnalog, -a});
  }
  for (const tarvoinput::InputField& f : fields) {
    const std::string text = f.to_string();
    ASSERT_NE(text, "UNKNOWN") << int(f.input_type) << " " << f.input_id;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const char32_t c = tarvo::utf8_next(text, pos);
      EXPECT_TRUE(has_ink(c)) << "no drawing for U+" << std::hex << std::uppercase << std::uint32_t(c);
    }
  }
}

// Every key a keyboard binding can hold that has a name of its own (the others show the
// question mark): each character of its text is drawn by the prompt font, not left to a
// fallback face or to nothing.
TEST_F(PromptFontTest, EveryKeyboardBindingTextIsDrawn) {
  int named = 0;
  for (int scancode = 0; scancode < 512; ++scancode) {
    const std::string text = tarvoinput::InputField{tarvoinput::InputType::Keyboard, scancode}.to_string();
    if (text == "UNKNOWN") continue;
    ++named;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const char32_t c = tarvo::utf8_next(text, pos);
      EXPECT_TRUE(has_ink(c)) << "scancode " << scancode << ": no drawing for U+" << std::hex << std::uppercase
                              << std::uint32_t(c);
    }
  }
  EXPECT_GE(named, 80);
}

TEST(UiFonts, TextAndEmojiFacesLoadAndPromptGlyphsPaint) {
  tarvoui::engine::FontEngine fonts;
  EXPECT_TRUE(fonts.load_face(font_dir + "/NotoColorEmoji.ttf", true));
  EXPECT_TRUE(fonts.load_face(font_dir + "/promptfont/promptfont.ttf"));
  EXPECT_TRUE(fonts.load_face(font_dir + "/DejaVuSans.ttf"));
  EXPECT_TRUE(fonts.load_face(font_dir + "/DejaVuSans-Bold.ttf"));
  tarvoui::engine::FontRequest request;
  request.family = "promptfont";
  request.size = 32;
  const tarvoui::engine::FontFaceHandle face = fonts.resolve(request);
  EXPECT_EQ(fonts.face_family(face), "promptfont");

  tarvoui::engine::CpuRenderer cpu(240, 48);
  cpu.clear({0, 0, 0, 255});
  std::vector<tarvoui::engine::TextGeometry> geometry;
  const std::string line = tarvoinput::InputField{tarvoinput::InputType::ControllerDigital, 0}.to_string() +
                           tarvoinput::InputField{tarvoinput::InputType::ControllerDigital, 11}.to_string() +
                           tarvoinput::InputField{tarvoinput::InputType::ControllerAnalog, 5}.to_string();
  fonts.generate_text(cpu, face, line, {4, 36}, {255, 255, 255, 255}, 0, geometry);
  ASSERT_FALSE(geometry.empty());
  for (const auto& g : geometry) cpu.render_geometry(g.vertices, g.indices, g.texture, 0, 0);
  const std::filesystem::path saved = TARVO_TEST_OUTPUT_DIR;  // where the pages asked for go
  if (std::getenv("TARVO_UI_SAVE_PAGES") != nullptr) {
    std::filesystem::create_directories(saved);
    cpu.save_png((saved / "prompt_glyphs.png").string());
  }
  int lit = 0;
  for (std::size_t i = 0; i < cpu.target().pixels.size(); i += 4) lit += cpu.target().pixels[i] > 128;
  EXPECT_GT(lit, 200);
  fonts.release_textures(cpu);

  // A sheet of every keyboard binding's text, for the eye (saved when asked).
  if (std::getenv("TARVO_UI_SAVE_PAGES") != nullptr) {
    request.size = 48;
    const tarvoui::engine::FontFaceHandle big = fonts.resolve(request);
    tarvoui::engine::CpuRenderer sheet(1600, 700);
    sheet.clear({30, 30, 40, 255});
    float x = 8, y = 56;
    for (int scancode = 0; scancode < 512; ++scancode) {
      const std::string text = tarvoinput::InputField{tarvoinput::InputType::Keyboard, scancode}.to_string();
      if (text == "UNKNOWN") continue;
      const float w = fonts.string_width(big, text, 0);
      if (x + w > 1590) {
        x = 8;
        y += 60;
      }
      std::vector<tarvoui::engine::TextGeometry> g;
      fonts.generate_text(sheet, big, text, {x, y}, {255, 255, 255, 255}, 0, g);
      for (const auto& t : g) sheet.render_geometry(t.vertices, t.indices, t.texture, 0, 0);
      x += w + 16;
    }
    sheet.save_png((saved / "prompt_keys.png").string());
    fonts.release_textures(sheet);
  }
}

}  // namespace
