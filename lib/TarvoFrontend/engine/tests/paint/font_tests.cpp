// FreeType fonts: face matching, metrics, kerning, fallback faces and the glyph atlas.
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/engine/font_engine.hpp"
#include "paint_test_support.hpp"
#include "tarvo/testing/outside_needs.hpp"

#include <gtest/gtest.h>

using namespace tarvoui::engine;
using paint_test::font_path;

namespace {

// Each TEST_F gets its own fixture object, so faces, handles and atlas textures do not carry over
// between tests. Three DejaVu Sans faces are loaded: regular, bold and oblique. There is no bold
// oblique, and the matching test depends on that gap.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"})
            TARVO_REQUIRE_OUTSIDE(font_path(face));
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can take the
        // three faces as loaded.
        ASSERT_TRUE(fonts.load_face(font_path("DejaVuSans.ttf")));
        ASSERT_TRUE(fonts.load_face(font_path("DejaVuSans-Bold.ttf")));
        ASSERT_TRUE(fonts.load_face(font_path("DejaVuSans-Oblique.ttf")));
    }
    FontEngine fonts;
};

} // namespace

TEST(FontUtf8, DecodesAndReplacesInvalidSequences) {
    struct Case {
        std::string text;
        std::u32string want;
    };
    // The first four rows are valid sequences of one to four bytes. In the invalid rows the number
    // of U+FFFD marks shows how far one call moves: the overlong pair C0 80 gives two marks, one
    // per byte, while the lone C3 gives one.
    const Case cases[] = {
        {"Ab", U"Ab"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x9C\x81", U"\u2701"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xC3", U"\uFFFD"},               // truncated
        {"\xC0\x80", U"\uFFFD\uFFFD"},     // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\xFFz", U"\uFFFDz"},
    };
    for (const Case& c : cases) {
        std::u32string got;
        // The loop has no step of its own: utf8_next moves pos through the reference. A call that
        // left pos unchanged would hang the test instead of failing it.
        for (std::size_t pos = 0; pos < c.text.size();) got += utf8_next(c.text, pos);
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST_F(FontTest, MatchesWeightAndStyle) {
    struct Case {
        std::uint16_t weight;
        FontStyle style;
        std::uint16_t want_weight;
        FontStyle want_style;
    };
    // Only weights 400 and 700 exist, so 300 and 500 go to 400, while 600 and 900 go to 700. The
    // last row shows that style outranks weight: a 700 italic request takes the 400 oblique face
    // rather than the upright bold one.
    const Case cases[] = {
        {400, FontStyle::Normal, 400, FontStyle::Normal}, {700, FontStyle::Normal, 700, FontStyle::Normal},
        {600, FontStyle::Normal, 700, FontStyle::Normal}, {500, FontStyle::Normal, 400, FontStyle::Normal},
        {300, FontStyle::Normal, 400, FontStyle::Normal}, {900, FontStyle::Normal, 700, FontStyle::Normal},
        {400, FontStyle::Italic, 400, FontStyle::Italic}, {700, FontStyle::Italic, 400, FontStyle::Italic},
    };
    for (const Case& c : cases) {
        const FontFaceHandle h = fonts.resolve({"DejaVu Sans", 20, c.weight, c.style});
        // Handle 0 means that no face was found, so the test stops before asking for the
        // properties of such a handle.
        ASSERT_NE(h, 0u);
        EXPECT_EQ(fonts.face_weight(h), c.want_weight) << c.weight;
        EXPECT_EQ(fonts.face_style(h), c.want_style) << c.weight;
        EXPECT_EQ(fonts.face_pixel_size(h), 20);
    }
    // Family names match without regard to case, and the first known name of a list wins.
    EXPECT_EQ(fonts.face_family(fonts.resolve({"nothing, \"dejavu sans\"", 12, 400, FontStyle::Normal})),
              "DejaVu Sans");
    // Same request, same handle.
    EXPECT_EQ(fonts.resolve({"DejaVu Sans", 20, 700, FontStyle::Normal}),
              fonts.resolve({"DejaVu Sans", 20, 700, FontStyle::Normal}));
}

TEST_F(FontTest, MetricsScaleWithSizeAndBoldIsWider) {
    const FontFaceHandle small = fonts.resolve({"DejaVu Sans", 10, 400, FontStyle::Normal});
    const FontFaceHandle big = fonts.resolve({"DejaVu Sans", 40, 400, FontStyle::Normal});
    const FontFaceMetrics ms = fonts.metrics(small), mb = fonts.metrics(big);
    EXPECT_GT(ms.ascent, 0);
    EXPECT_GT(ms.descent, 0);
    // The sizes are 40 and 10, so the ratio should be near 4. The tolerance accepts 3.5 to 4.5, as
    // line heights need not scale exactly.
    EXPECT_NEAR(mb.line_height / ms.line_height, 4.0f, 0.5f);
    EXPECT_GT(mb.x_height, 0);
    EXPECT_LT(mb.x_height, mb.ascent);

    const float w = fonts.string_width(big, "Hello", 0);
    // A loose range rather than an exact width: 80 to 140 pixels for five letters is 16 to 28 per
    // letter at size 40.
    EXPECT_GT(w, 80);
    EXPECT_LT(w, 140);
    const FontFaceHandle bold = fonts.resolve({"DejaVu Sans", 40, 700, FontStyle::Normal});
    EXPECT_GT(fonts.string_width(bold, "Hello", 0), w);
    // Letter spacing is added after each character.
    EXPECT_FLOAT_EQ(fonts.string_width(big, "Hello", 2.5f), w + 5 * 2.5f);
    // Spacing belongs to characters, so an empty string stays at 0 even with a spacing of 3.
    EXPECT_FLOAT_EQ(fonts.string_width(big, "", 3), 0);
    // Handle 0 measures as 0, so callers may pass on a failed resolve without a check of their
    // own.
    EXPECT_FLOAT_EQ(fonts.string_width(0, "Hello", 0), 0);
}

TEST_F(FontTest, KerningPullsPairsTogether) {
    const FontFaceHandle h = fonts.resolve({"DejaVu Sans", 40, 400, FontStyle::Normal});
    const float k = fonts.kerning(h, U'A', U'V');
    EXPECT_LT(k, 0);
    // A single letter has no neighbour and so no kerning. The pair must therefore be the sum of
    // both widths plus the negative k, which shows that string_width applies the same value that
    // kerning reports.
    EXPECT_FLOAT_EQ(fonts.string_width(h, "AV", 0),
                    fonts.string_width(h, "A", 0) + fonts.string_width(h, "V", 0) + k);
}

TEST(FontFallback, MissingCharactersComeFromTheFallbackFace) {
    // DejaVu Serif has no U+2701 (scissors); DejaVu Sans has it.
    FontEngine plain;
    ASSERT_TRUE(plain.load_face(font_path("DejaVuSerif.ttf")));
    const FontFaceHandle serif_only = plain.resolve({"DejaVu Serif", 30, 400, FontStyle::Normal});
    // The width that results when no loaded face has the character. It is kept as the baseline
    // that the fallback result must differ from.
    const float missing = plain.string_width(serif_only, "\u2701", 0);

    FontEngine with_fallback;
    ASSERT_TRUE(with_fallback.load_face(font_path("DejaVuSerif.ttf")));
    // The second argument marks the face as a fallback. It can still be resolved by its own family
    // name, as the lookup of DejaVu Sans below does.
    ASSERT_TRUE(with_fallback.load_face(font_path("DejaVuSans.ttf"), true));
    const FontFaceHandle serif = with_fallback.resolve({"DejaVu Serif", 30, 400, FontStyle::Normal});
    // Adding a fallback must not change which face a request for the serif family resolves to.
    EXPECT_EQ(with_fallback.face_family(serif), "DejaVu Serif");
    const FontFaceHandle sans = with_fallback.resolve({"DejaVu Sans", 30, 400, FontStyle::Normal});
    const float from_fallback = with_fallback.string_width(serif, "\u2701", 0);
    EXPECT_FLOAT_EQ(from_fallback, with_fallback.string_width(sans, "\u2701", 0));
    // Guards the comparison above: the width has to come from a real glyph, not from the
    // missing-character case measured in the engine without a fallback.
    EXPECT_NE(from_fallback, missing);
    // Characters the serif face has still come from it.
    EXPECT_FLOAT_EQ(with_fallback.string_width(serif, "g", 0), plain.string_width(serif_only, "g", 0));
}

TEST(FontLoading, BadFilesAndEmptyEngines) {
    FontEngine fonts;
    EXPECT_FALSE(fonts.load_face("/nonexistent/font.ttf"));
    EXPECT_FALSE(fonts.load_face_from_memory({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}));
    // Neither failed load may leave a half-registered face behind, or the resolve below would find
    // something to return.
    EXPECT_EQ(fonts.face_count(), 0u);
    EXPECT_EQ(fonts.resolve({"DejaVu Sans", 12, 400, FontStyle::Normal}), 0u);
    // An unknown family falls back to the first regular face loaded.
    ASSERT_TRUE(fonts.load_face(font_path("DejaVuSans.ttf"), false, std::string("Body")));
    // The third argument of load_face replaces the family name stored in the font file, so the
    // face answers as "Body" and not as "DejaVu Sans".
    EXPECT_EQ(fonts.face_family(fonts.resolve({"Unknown", 12, 400, FontStyle::Normal})), "Body");
}

TEST_F(FontTest, TextGeometryUsesOneAtlasTextureAndRebuildsItForNewGlyphs) {
    CpuRenderer r(200, 60);
    const FontFaceHandle h = fonts.resolve({"DejaVu Sans", 24, 400, FontStyle::Normal});
    std::vector<TextGeometry> geo;
    fonts.generate_text(r, h, "Hi there", {4, 30}, {255, 255, 255, 255}, 0, geo);
    ASSERT_EQ(geo.size(), 1u);
    // "Hi there" has eight characters; without the space, seven quads of four vertices remain,
    // which makes 28.
    EXPECT_EQ(geo[0].vertices.size(), 7u * 4); // the space has no bitmap
    EXPECT_EQ(r.texture_count(), 1u);
    const TextureHandle first = geo[0].texture;

    // Same glyphs again: no new texture.
    std::vector<TextGeometry> again;
    // Every letter of "there" already occurs in "Hi there", so the atlas has nothing to add and
    // the handle must stay the same.
    fonts.generate_text(r, h, "there", {4, 30}, {255, 255, 255, 255}, 0, again);
    EXPECT_EQ(again[0].texture, first);
    // A new glyph makes the page texture anew and releases the old one.
    std::vector<TextGeometry> more;
    fonts.generate_text(r, h, "Q", {4, 30}, {255, 255, 255, 255}, 0, more);
    // Q was not in the earlier strings, so the atlas page changes. Geometry made before this call,
    // such as geo and again, still names the released texture and must be generated anew before it
    // is drawn.
    EXPECT_NE(more[0].texture, first);
    EXPECT_EQ(r.texture_count(), 1u);
    fonts.release_textures(r);
    EXPECT_EQ(r.texture_count(), 0u);
}

TEST_F(FontTest, GoldenTextInTwoWeights) {
    CpuRenderer r(180, 64);
    r.clear({32, 32, 40, 255});
    const FontFaceHandle regular = fonts.resolve({"DejaVu Sans", 20, 400, FontStyle::Normal});
    const FontFaceHandle bold = fonts.resolve({"DejaVu Sans", 20, 700, FontStyle::Normal});
    std::vector<TextGeometry> geo;
    // Both calls share one list, so the picture depends on generate_text appending to geo: if it
    // cleared the list, the regular line would be lost.
    fonts.generate_text(r, regular, "Regular AV", {6, 24}, {230, 230, 230, 255}, 0, geo);
    fonts.generate_text(r, bold, "Bold Text", {6, 52}, {255, 200, 80, 255}, 0, geo);
    // The text positions are already in the vertices, so the draw offset stays 0, 0.
    for (const auto& g : geo) r.render_geometry(g.vertices, g.indices, g.texture, 0, 0);
    EXPECT_TRUE(paint_test::matches_golden(r.target(), "text_two_weights"));
}
