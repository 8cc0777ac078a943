#pragma once
// The UI's fixed palette of 93 named colours, its eight typography rows, border sizes and
// the generated base style sheet every document starts from.

#include <cstdint>
#include <string>
#include <string_view>

#include "tarvoui/engine/geometry.hpp"

namespace tarvoui {

#define TARVOUI_THEME_COLORS(X)                                                                  \
  X(Background1, 2, 7, 18, 255) X(Background2, 7, 15, 34, 255) X(Background3, 18, 24, 38, 255)     \
  X(BGOverlay, 182, 194, 221, 26) X(ModalOverlay, 2, 7, 18, 229) X(BGShadow, 0, 0, 0, 89)          \
  X(BGShadow2, 2, 7, 18, 184) X(Text, 242, 242, 242, 255) X(TextActive, 245, 245, 245, 255)        \
  X(TextDim, 204, 204, 204, 255) X(TextInactive, 255, 255, 255, 153)                               \
  X(TextA5, 242, 242, 242, 13) X(TextA20, 242, 242, 242, 51) X(TextA30, 242, 242, 242, 77)         \
  X(TextA50, 242, 242, 242, 128) X(TextA80, 242, 242, 242, 204)                                    \
  X(Primary, 29, 93, 226, 255) X(PrimaryL, 167, 191, 241, 255) X(PrimaryD, 0, 38, 117, 255)        \
  X(PrimaryA5, 29, 93, 226, 13) X(PrimaryA20, 29, 93, 226, 51) X(PrimaryA30, 29, 93, 226, 77)      \
  X(PrimaryA50, 29, 93, 226, 128) X(PrimaryA80, 29, 93, 226, 204)                                  \
  X(Secondary, 247, 158, 8, 255) X(SecondaryL, 255, 215, 148, 255) X(SecondaryD, 224, 141, 0, 255) \
  X(SecondaryA5, 247, 158, 8, 13) X(SecondaryA20, 247, 158, 8, 51) X(SecondaryA30, 247, 158, 8, 77) \
  X(SecondaryA50, 247, 158, 8, 128) X(SecondaryA80, 247, 158, 8, 204)                              \
  X(Warning, 255, 254, 0, 255) X(WarningL, 255, 254, 143, 255) X(WarningD, 197, 163, 2, 255)       \
  X(WarningA5, 255, 254, 0, 13) X(WarningA20, 255, 254, 0, 51) X(WarningA30, 255, 254, 0, 77)      \
  X(WarningA50, 255, 254, 0, 128) X(WarningA80, 255, 254, 0, 204)                                  \
  X(Danger, 255, 53, 31, 255) X(DangerL, 255, 149, 138, 255) X(DangerD, 163, 16, 0, 255)           \
  X(DangerA5, 255, 53, 31, 13) X(DangerA20, 255, 53, 31, 51) X(DangerA30, 255, 53, 31, 77)         \
  X(DangerA50, 255, 53, 31, 128) X(DangerA80, 255, 53, 31, 204)                                    \
  X(Success, 40, 238, 32, 255) X(SuccessL, 155, 247, 151, 255) X(SuccessD, 18, 157, 12, 255)       \
  X(SuccessA5, 40, 238, 32, 13) X(SuccessA20, 40, 238, 32, 51) X(SuccessA30, 40, 238, 32, 77)      \
  X(SuccessA50, 40, 238, 32, 128) X(SuccessA80, 40, 238, 32, 204)                                  \
  X(Border, 255, 255, 255, 51) X(BorderSoft, 255, 255, 255, 26) X(BorderHard, 255, 255, 255, 77)   \
  X(BorderSolid, 255, 255, 255, 153) X(Elevated, 182, 194, 221, 26)                                \
  X(ElevatedSoft, 182, 194, 221, 13) X(ElevatedBorder, 182, 194, 221, 204)                         \
  X(ElevatedBorderHard, 182, 194, 221, 255) X(Transparent, 0, 0, 0, 0)                             \
  X(A, 51, 51, 255, 255) X(AL, 178, 178, 255, 255) X(AD, 32, 32, 172, 255)                         \
  X(AA5, 51, 51, 255, 13) X(AA20, 51, 51, 255, 51) X(AA30, 51, 51, 255, 77)                        \
  X(AA50, 51, 51, 255, 128) X(AA80, 51, 51, 255, 204)                                              \
  X(White, 255, 255, 255, 255) X(WhiteA5, 255, 255, 255, 13) X(WhiteA20, 255, 255, 255, 51)        \
  X(WhiteA30, 255, 255, 255, 77) X(WhiteA50, 255, 255, 255, 128) X(WhiteA80, 255, 255, 255, 204)   \
  X(BW05, 13, 13, 13, 255) X(BW10, 26, 26, 26, 255) X(BW25, 64, 64, 64, 255)                       \
  X(BW50, 128, 128, 128, 255) X(BW75, 191, 191, 191, 255) X(BW90, 229, 229, 229, 255)              \
  X(Player1, 0, 185, 253, 255) X(Player2, 253, 76, 0, 255) X(Player3, 253, 194, 0, 255)            \
  X(Player4, 147, 253, 0, 255) X(Player5, 0, 253, 164, 255) X(Player6, 253, 0, 189, 255)           \
  X(Player7, 140, 74, 255, 255) X(Player8, 255, 186, 118, 255)

enum class ThemeColor : std::uint32_t {
#define TARVOUI_THEME_ENUM(name, r, g, b, a) name,
  TARVOUI_THEME_COLORS(TARVOUI_THEME_ENUM)
#undef TARVOUI_THEME_ENUM
  Count
};
inline constexpr std::size_t theme_color_count = static_cast<std::size_t>(ThemeColor::Count);
static_assert(theme_color_count == 93);

struct Typography {
  float font_size;       // dp
  float line_height;     // dp
  float letter_spacing;  // dp
  std::uint32_t font_weight;
  std::uint32_t italic;  // non-zero: italic
};
inline constexpr std::size_t typography_count = 8;

inline constexpr float theme_border_width = 1.1f;
inline constexpr float theme_border_radius_small = 8.0f;
inline constexpr float theme_border_radius_medium = 12.0f;
inline constexpr float theme_border_radius_large = 16.0f;

// Callers pass members of ThemeColor (indices 0 to 92); other indices give Transparent.
const engine::Colourb& get_theme_color(ThemeColor color);
const engine::Colourb& get_theme_color(std::size_t index);
std::string_view get_theme_color_name(ThemeColor color);
std::string_view get_theme_color_name(std::size_t index);
// Indices 0 to 7; others give row 7 (body text).
const Typography& get_typography(std::size_t index);

// Makes the 93 names colour keywords of every style sheet (case-insensitive).
void register_theme_color_keywords();

// The base style sheet: a body rule from typography row 7 and the primary font family,
// then fixed element rules. Built on the first call; the same text afterwards.
const std::string& get_base_stylesheet();
// The same text built afresh for a family name (what the first call caches).
std::string build_base_stylesheet(std::string_view font_family);

}  // namespace tarvoui
