#pragma once
// Draws the picture the video interface shows into the bound swap-chain framebuffer: one
// full-screen triangle that samples the shown image over the VI's framebuffer area, fitted into
// the window with the console's 4:3 picture shape (wider when the frame was rendered wider),
// with the VI's gamma, placed where the VI's horizontal and vertical ranges put it on the
// television's picture (a game that starts its picture late gets a border, unless black borders
// are removed: then the part the VI covers fills the window instead). The second field's line
// offset is not applied yet: `fieldLines` is carried for it.

#include <cstdint>
#include <memory>

#include "qx64/user_configuration.hpp"
#include "qx64/vi.hpp"
#include "varne/render_interface.hpp"

namespace QX64 {

class ShaderLibrary;
class VideoInterfaceDescriptorSet;

class VIRenderer {
public:
    struct DrawParameters {
        std::uint32_t fieldLines = 0;
        varne::RenderDevice* device = nullptr;
        varne::RenderCommandList* commandList = nullptr;
        varne::RenderSwapChain* swapChain = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        varne::RenderTexture* image = nullptr;  // null: a black frame
        varne::RenderFormat imageFormat = varne::RenderFormat::UNKNOWN;
        float resolutionScale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        std::uint32_t downsample = 1;
        std::uint32_t width = 0, height = 0;  // the image's texture size in pixels
        UserConfiguration::Filtering filtering = UserConfiguration::Filtering::AntiAliasedPixelScaling;
        const VI* vi = nullptr;
        bool removeBlackBorders = false;
    };

    // The part of the window the picture covers, in pixels.
    struct Viewport {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };

    VIRenderer();
    ~VIRenderer();
    VIRenderer(const VIRenderer&) = delete;
    VIRenderer& operator=(const VIRenderer&) = delete;

    // The picture of `pictureAspect` (width / height) fitted into a window of the given size
    // and centred; the whole window when either size is 0.
    static Viewport fitViewport(std::uint32_t windowWidth, std::uint32_t windowHeight, float pictureAspect);
    // The part of the television picture `screen` that the VI's ranges cover: the standard
    // ranges (NTSC 108 to 748 by 37 to 511, PAL 128 to 768 by 95 to 569; half lines
    // vertically) span the whole of it. A VI without ranges covers all of it.
    static Viewport placeInPicture(const VI& vi, const Viewport& screen);
    // Where the game picture lands in a window of the given size: the console's 4:3 picture
    // (wider by the horizontal over the vertical render scale when that is above 1), fitted and
    // placed by the VI's ranges; with `removeBlackBorders` the part the ranges cover is fitted
    // into the window on its own, keeping its shape. The presentation and the inspector's
    // right-click pick both place the picture with this. Downsampling changes how many image
    // pixels cover the picture, not where it lies, so it takes no part here.
    static Viewport gameViewport(const VI& vi, std::uint32_t windowWidth, std::uint32_t windowHeight, float scaleX,
                                 float scaleY, bool removeBlackBorders);

    // Records the draw into `params.commandList`, whose swap-chain framebuffer is bound and
    // whose image is in SHADER_READ. Nothing is drawn without an image, a VI or pipelines.
    void draw(const DrawParameters& params);

private:
    // One descriptor set per sampler kind (nearest, linear), made on first use for `device`.
    std::unique_ptr<VideoInterfaceDescriptorSet> nearestSet_, linearSet_;
    varne::RenderDevice* setsDevice_ = nullptr;
};

}  // namespace QX64
