/*
 * Computes font metrics by arithmetic alone, with no font file or face table: resolve packs the
 * request into the handle itself, and the other methods unpack size and weight from its bits.
 */
#include "tarvoui/engine/font_metrics.hpp"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace tarvoui::engine {

// Handle layout: size in 1/64 px in the low 32 bits, weight above, style bit on top.
FontFaceHandle FixedFontMetrics::resolve(const FontRequest& r) {
  const auto size64 = static_cast<std::uint64_t>(std::lround(std::clamp(r.size, 0.0f, 65536.0f) * 64.0f)) & 0xFFFFFFFFu;
  // Bit 49 is always set, so the handle is nonzero even for size 0 and weight 0.
  const std::uint64_t h = size64 | (static_cast<std::uint64_t>(r.weight) << 32) |
                          (static_cast<std::uint64_t>(r.style == FontStyle::Italic) << 48) | (1ull << 49);
  return static_cast<FontFaceHandle>(h);
}

FontFaceMetrics FixedFontMetrics::metrics(FontFaceHandle face) {
  const float size = static_cast<float>(static_cast<std::uint64_t>(face) & 0xFFFFFFFFu) / 64.0f;
  return {size * 0.8f, size * 0.2f, size, size * 0.5f};
}

float FixedFontMetrics::string_width(FontFaceHandle face, std::string_view utf8, float letter_spacing) {
  const auto h = static_cast<std::uint64_t>(face);
  const float size = static_cast<float>(h & 0xFFFFFFFFu) / 64.0f;
  const unsigned weight = static_cast<unsigned>((h >> 32) & 0xFFFF);
  // letter_spacing joins the advance before the multiplication, so the last character gets it too.
  const float advance = size * (advance_em_ + (weight >= 600 ? bold_extra_em_ : 0.0f)) + letter_spacing;
  return advance * static_cast<float>(utf8_length(utf8));
}

}  // namespace tarvoui::engine
