#pragma once
// The renderer's slots for the UI's render hooks: the UI hands them over once (through its
// register call) and the application calls them during set-up, end and device-loss recovery.
// A hook that was never set reads as null and is skipped.

#include <cstdint>

namespace varne {
class RenderInterface;
class RenderDevice;
class RenderCommandList;
class RenderFramebuffer;
}  // namespace varne

namespace QX64 {

using UICreateHook = void (*)(varne::RenderInterface* renderInterface, varne::RenderDevice* device);
using UIDrawHook = void (*)(varne::RenderCommandList* commandList, varne::RenderFramebuffer* framebuffer);
using UIDestroyHook = void (*)();
// With a null pair the UI detaches its render objects from the device that is going away.
using UIReattachHook = void (*)(varne::RenderInterface* renderInterface, varne::RenderDevice* device);

void setUIRenderHooks(UICreateHook create, UIDrawHook draw, UIDestroyHook destroy);
void setUIReattachHook(UIReattachHook reattach);
UICreateHook getUICreateHook();
UIDrawHook getUIDrawHook();
UIDestroyHook getUIDestroyHook();
UIReattachHook getUIReattachHook();

// Progress of the raster shaders being built: how many are left (queued or building) and how
// many builds have finished so far. Called on the shader threads and on the thread that submits
// draws, one call at a time; the UI copies the numbers and shows them on its own thread.
using UIShaderProgressHook = void (*)(std::uint32_t shadersLeft, std::uint32_t shadersBuilt);
void setUIShaderProgressHook(UIShaderProgressHook hook);
UIShaderProgressHook getUIShaderProgressHook();

// Progress of texture packs loading: replacement images loaded so far and in all. Called on the
// thread that loads the packs (the gfx thread), one call at a time.
using UITexturePackProgressHook = void (*)(std::uint32_t texturesLoaded, std::uint32_t texturesTotal);
void setUITexturePackProgressHook(UITexturePackProgressHook hook);
UITexturePackProgressHook getUITexturePackProgressHook();

}  // namespace QX64
