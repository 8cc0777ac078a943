#include "tarvoui/engine/font_metrics.hpp"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace tarvoui::engine {

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    if (c >= 0xF0 && c < 0xF8) len = 4;
    else if (c >= 0xE0) len = c < 0xF0 ? 3 : 1;
    else if (c >= 0xC0) len = 2;
    if (i + len > s.size()) len = 1;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { len = 1; break; }
    }
    i += len;
    ++n;
  }
  return n;
}

// Handle layout: size in 1/64 px in the low 32 bits, weight above, style bit on top.
FontFaceHandle FixedFontMetrics::resolve(const FontRequest& r) {
  const auto size64 = static_cast<std::uint64_t>(std::lround(std::clamp(r.size, 0.0f, 65536.0f) * 64.0f)) & 0xFFFFFFFFu;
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
  const float advance = size * (advance_em_ + (weight >= 600 ? bold_extra_em_ : 0.0f)) + letter_spacing;
  return advance * static_cast<float>(utf8_length(utf8));
}

}  // namespace tarvoui::engine
