#pragma once
// What a render target of the renderer holds for a framebuffer, read back from the GPU as
// console pixels: the picture the present draws from, or a target made anew takes from RAM.

#include <cstdint>
#include <string>
#include <vector>

#include "pixel_suite.hpp"

namespace QX64 {
class Application;
}

namespace qx64pixels {

// The colour target of `image`, each console pixel sampled at its centre as a 16-bit pixel
// (alpha set). Empty, with `problem` saying why, when there is no such target or it does not
// cover the whole image.
std::vector<std::uint16_t> readColorTarget(QX64::Application& app, const Image& image, std::string& problem);

}  // namespace qx64pixels
