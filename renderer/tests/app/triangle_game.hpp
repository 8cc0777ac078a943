#pragma once
// The double-buffered game the window tests play: 320x240 16-bit buffers, each game frame a fill
// of its buffer and then a shaded triangle (a picture, which is interpolated), a graphics task
// every third retrace (20 frames a second against 60 retraces).
#include <cstdint>
#include <vector>

#include "display_list_builder.hpp"
#include "game_frame_fixture.hpp"
#include "qx64/user_configuration.hpp"

namespace trianglegame {

constexpr std::uint32_t Width = 320, Height = 240;
constexpr std::uint32_t Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
constexpr std::uint32_t Lists[2] = {0x10000, 0x14000};
constexpr std::uint32_t ColorImages[2] = {0x100000, 0x140000};
inline const qx64test::ScreenPoint Triangle[3] = {{32, 200, {1, 0, 0}}, {288, 200, {0, 1, 0}}, {160, 32, {0, 0, 1}}};

constexpr std::uint32_t RetracesPerGameFrame = 3;  // 20 frames a second at 60 retraces

// The user's settings the game is played with: the resolution set by hand to the console's, no
// downsampling, the refresh rate set by hand to 60 (each game frame shown as three interpolated
// output frames) and no idle work.
inline void interpolateTo60(QX64::UserConfiguration& config) {
    config.resolution = QX64::UserConfiguration::Resolution::Manual;
    config.resolutionMultiplier = 1.0;
    config.downsampleMultiplier = 1;
    config.refreshRate = QX64::UserConfiguration::RefreshRate::Manual;
    config.refreshRateTarget = 60;
    config.idleWorkActive = false;
}

// One game frame into `image`: the fill `fill` (two RGBA 5551 pixels), then the shaded triangle.
inline std::vector<qx64test::Cmd> frameList(std::uint32_t image, std::uint32_t fill) {
    using namespace qx64test;
    return joined({f3d::clearedImage(image, Width, Height, fill),
                   {rdp::setCombine(rdp::ShadeOnly), f3d::setGeometryMode(0x4u | 0x200u)},
                   f3d::loadScene(Mtx, Vp, Verts, 3),
                   {f3d::triangle(0, 1, 2), rdp::fullSync(), f3d::end()}});
}

// Writes the game into console RAM: the triangle's scene, the list of each buffer `b` (filled
// with `fills[b]`) and the microcode, registered.
inline void write(std::vector<std::uint8_t>& ram, const std::uint32_t (&fills)[2]) {
    qx64test::ConsoleMemoryBuilder memory(ram);
    gameframetest::writeTriangleScene(memory, Mtx, Vp, Verts, Triangle);
    for (int b = 0; b < 2; ++b) memory.list(Lists[b], frameList(ColorImages[b], fills[b]));
    gameframetest::registerMicrocode(ram);
}

}  // namespace trianglegame
