/*
 * Copies a framebuffer's colour target from the GPU into a mapped buffer and reduces it to one
 * 16-bit pixel per console pixel. The target is looked up and checked for coverage first, so a
 * failure there returns before any GPU work is recorded. Every failure returns an empty vector
 * with the reason in `problem`, which is cleared on entry.
 */
#include "target_readback.hpp"

#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>

#include "qx64/app/application.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/gpu/render_worker.hpp"

namespace qx64pixels {

std::vector<std::uint16_t> readColorTarget(QX64::Application& app, const Image& image, std::string& problem) {
    problem.clear();
    QX64::RenderWorker readback(app.device.get(), "Pixel Readback", varne::RenderCommandListType::DIRECT);
    // Held until the function returns, because `t` refers into the shared target map through the
    // copy and the sampling.
    std::lock_guard lock(app.sharedState->targetsMutex);
    auto& targets = app.sharedState->renderTargetManager.targets;
    // The key has no height in it, so a match may still be too short for the image; the check
    // below covers that.
    const auto found = targets.find(
        QX64::RenderTargetKey(image.address, image.width, image.siz, QX64::RenderTarget::ColorUsage).hash());
    std::ostringstream why;
    if (found == targets.end() || found->second->isEmpty()) {
        why << "the framebuffer at 0x" << std::hex << image.address << " has no render target";
        problem = why.str();
        return {};
    }
    QX64::RenderTarget& t = *found->second;
    // Maps a console pixel's centre to a target texel: at scale 2, pixel 3 gives 3.5 * 2 = texel
    // 7.
    const auto at = [](std::uint32_t v, float scale) { return std::uint32_t((float(v) + 0.5f) * scale); };
    // Zero sizes are tested first, since the unsigned `width - 1` would wrap. Checking the last
    // column and row is enough, as `at` grows with its argument.
    if (image.width == 0 || image.height == 0 || at(image.width - 1, t.resolutionScale.x) >= t.width ||
        at(image.height - 1, t.resolutionScale.y) >= t.height) {
        why << "the render target of the framebuffer at 0x" << std::hex << image.address << " is " << std::dec
            << t.width << " x " << t.height << " at a scale of " << t.resolutionScale.x << " x "
            << t.resolutionScale.y << ": it does not cover the framebuffer";
        problem = why.str();
        return {};
    }
    const bool wide = t.format == varne::RenderFormat::R16G16B16A16_UNORM;
    const std::uint32_t texelBytes = wide ? 8 : 4;
    varne::RenderTexture* texture = t.getResolvedTexture();
    auto buffer =
        app.device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(std::uint64_t(texelBytes) * t.width * t.height));
    {
        QX64::RenderWorkerExecution execution(&readback);
        const varne::RenderTextureBarrier toCopy{texture, varne::RenderTextureLayout::COPY_SOURCE};
        readback.commandList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        // The row length is `t.width` texels without padding, which the texel offset below relies
        // on.
        readback.commandList->copyTextureRegion(
            varne::RenderTextureCopyLocation::PlacedFootprint(buffer.get(), t.format, t.width, t.height, 1, t.width),
            varne::RenderTextureCopyLocation::Subresource(texture));
        const varne::RenderTextureBarrier toRead{texture, varne::RenderTextureLayout::SHADER_READ};
        readback.commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    }
    const auto* p = static_cast<const std::uint8_t*>(buffer->map());
    if (p == nullptr) {
        problem = "the readback buffer could not be mapped";
        return {};
    }
    std::vector<std::uint16_t> picture(std::size_t(image.width) * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* texel =
                p + (std::size_t(at(y, t.resolutionScale.y)) * t.width + at(x, t.resolutionScale.x)) * texelBytes;
            std::uint32_t c5[3];
            for (int c = 0; c < 3; ++c) {
                std::uint32_t c8 = texel[c];
                if (wide) {
                    std::uint16_t v;
                    std::memcpy(&v, texel + 2 * c, 2);
                    // Rounding to 8 bits before the shift matters: 2000 becomes 8 and then 1,
                    // where 2000 >> 11 would give 0.
                    c8 = std::uint32_t(std::lround(v * 255.0 / 65535.0));
                }
                c5[c] = c8 >> 3;
            }
            picture[std::size_t(y) * image.width + x] = console::rgba16(c5[0], c5[1], c5[2], 1);
        }
    buffer->unmap();
    return picture;
}

}  // namespace qx64pixels
