#pragma once
// The launcher's picture of the game: a 512 x 512 RGBA PNG drawn for this program.

#include <cstdint>
#include <span>

namespace pondpanic {
std::span<const std::uint8_t> game_thumbnail_png();
}
