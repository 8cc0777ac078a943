#pragma once
// What the interpreter's render-to-RAM side is made from: the GPU objects of the application
// that it uses from the gfx thread.

#include "varne/render_types.hpp"

namespace varne {
class RenderDevice;
}

namespace QX64 {

class RenderWorker;
class ShaderLibrary;
class RasterShaderCache;
class TextureCache;

struct FramebufferSyncServices {
    varne::RenderDevice* device = nullptr;
    RenderWorker* worker = nullptr;  // the framebuffer worker, used from the gfx thread only
    const ShaderLibrary* shaderLibrary = nullptr;
    RasterShaderCache* rasterShaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    varne::RenderMultisampling multisampling;
};

}  // namespace QX64
