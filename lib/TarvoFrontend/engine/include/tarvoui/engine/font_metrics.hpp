#pragma once
// What layout needs to know about fonts. The font engine implements this over real
// font faces; tests use FixedFontMetrics, whose numbers are simple and exact.

#include <cstdint>
#include <string>
#include <string_view>

#include "tarvo/utf8.hpp"

namespace tarvoui::engine {

enum class FontStyle : std::uint8_t { Normal = 0, Italic = 1 };

// One font request: family name (as written in font-family, quotes removed), size in
// pixels, CSS weight (100..900) and style.
struct FontRequest {
  std::string_view family;
  float size = 12.0f;
  std::uint16_t weight = 400;
  FontStyle style = FontStyle::Normal;
};

// An opaque handle naming a resolved face at one size; 0 means "no face".
using FontFaceHandle = std::uintptr_t;

struct FontFaceMetrics {
  float ascent = 0.0f;       // above the baseline, positive
  float descent = 0.0f;      // below the baseline, positive
  float line_height = 0.0f;  // the face's natural line spacing
  float x_height = 0.0f;
};

class FontMetrics {
public:
  virtual ~FontMetrics() = default;
  // Picks the best face for the request (weight and style matching, fallback faces).
  // May return 0 when no font is loaded at all; layout then treats text as empty.
  virtual FontFaceHandle resolve(const FontRequest& request) = 0;
  virtual FontFaceMetrics metrics(FontFaceHandle face) = 0;
  // Advance width of UTF-8 text, letter_spacing added after every character.
  virtual float string_width(FontFaceHandle face, std::string_view utf8, float letter_spacing) = 0;
  // True when string_width costs less than looking a width up in a cache; layout then
  // measures every time.
  virtual bool cheap_to_measure() const { return false; }
};

// Deterministic metrics for tests and headless use: every character (code point) is
// advance_em * size wide (bold adds bold_extra_em), ascent 0.8 em, descent 0.2 em, line
// height 1.0 em. Handles encode size and weight, so no state is kept.
class FixedFontMetrics final : public FontMetrics {
public:
  explicit FixedFontMetrics(float advance_em = 0.5f, float bold_extra_em = 0.0f)
      : advance_em_(advance_em), bold_extra_em_(bold_extra_em) {}
  FontFaceHandle resolve(const FontRequest& request) override;
  FontFaceMetrics metrics(FontFaceHandle face) override;
  float string_width(FontFaceHandle face, std::string_view utf8, float letter_spacing) override;
  bool cheap_to_measure() const override { return true; }

private:
  float advance_em_;
  float bold_extra_em_;
};

// Number of code points in UTF-8 text (invalid bytes count as one each).
using tarvo::utf8_length;

}  // namespace tarvoui::engine
