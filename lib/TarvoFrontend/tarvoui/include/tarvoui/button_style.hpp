#pragma once
#include <cstdint>

namespace tarvoui {
// Colour schemes of the buttons; a value outside 0..6 is kept but changes no colours.
enum class ButtonStyle : std::uint32_t { Primary = 0, Secondary, Tertiary, Success, Warning, Danger, Plain };
}  // namespace tarvoui
