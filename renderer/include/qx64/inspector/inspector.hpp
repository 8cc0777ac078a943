#pragma once
// The renderer's developer UI: owns the Dear ImGui context with its SDL2 platform back-end and
// (on Vulkan) its render back-end, brackets each UI frame (newFrame ... endFrame), records the
// finished frame into the present command list (draw) and takes SDL events for Dear ImGui.
//
// The UI frame is built on the Gfx Thread, drawn on the present thread and fed events on the
// thread that pumps SDL events; the inspector's mutex keeps the three apart, so Dear ImGui's
// state is never read or written by two of them at once.

#include <SDL2/SDL.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct ImGuiContext;

namespace varne {
class RenderDevice;
class RenderSwapChain;
class RenderCommandList;
}  // namespace varne

namespace QX64 {

class Inspector {
public:
    // Graphics API values: 0 Direct3D 12 (no render back-end on this platform), 1 Vulkan; any
    // other value starts no render back-end either, and `draw` then records nothing.
    static constexpr std::int32_t GraphicsApiD3D12 = 0;
    static constexpr std::int32_t GraphicsApiVulkan = 1;

    Inspector(varne::RenderDevice* device, varne::RenderSwapChain* swapChain, std::int32_t graphicsApi,
              SDL_Window* sdlWindow);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // Makes `path` (converted to UTF-8 into a process-wide string) Dear ImGui's settings file.
    void setIniPath(const std::wstring& path);

    // Starts a UI frame and leaves the inspector's mutex locked until endFrame.
    void newFrame();
    void endFrame();

    // Records the last finished frame into `commandList`, which records inside the render pass
    // of a swap-chain framebuffer (set with setFramebuffer). The caller keeps the inspector alive
    // until the GPU has finished that command list.
    void draw(varne::RenderCommandList* commandList);

    // Hands an SDL event to Dear ImGui; true when it took the event and wants that kind of input
    // (mouse events: it wants the mouse; key events: the keyboard; anything else false).
    // Waits while a UI frame is being built, so the frame never sees its input change.
    bool handleEvent(const SDL_Event& event);
    // Returns once `count` events in all have found the inspector busy (a frame being built or
    // drawn) and waited for it.
    void waitForHeldEvents(std::uint64_t count);

    // The result callback of the Vulkan back-end: a failure is printed, nothing else.
    static void checkVulkanResult(std::int32_t code);
    // The Vulkan back-end's function loader: vkGetInstanceProcAddr(*(VkInstance*)userData, name).
    static void* loadVulkanFunction(const char* name, void* userData);

    bool hasRenderBackend() const { return vulkan_ != nullptr; }
    std::int32_t graphicsApi() const { return graphicsApi_; }
    ImGuiContext* context() const { return context_; }
    // Held from newFrame to endFrame, during draw and during handleEvent.
    std::mutex& mutex() { return mutex_; }
    varne::RenderDevice* device() const { return device_; }
    varne::RenderSwapChain* swapChain() const { return swapChain_; }

private:
    struct VulkanResources;
    void startVulkan();

    varne::RenderDevice* device_ = nullptr;
    varne::RenderSwapChain* swapChain_ = nullptr;
    std::int32_t graphicsApi_ = -1;
    SDL_Window* sdlWindow_ = nullptr;
    std::unique_ptr<VulkanResources> vulkan_;
    ImGuiContext* context_ = nullptr;
    bool platformStarted_ = false;
    std::mutex mutex_;
    // The mouse buttons (Dear ImGui's order: left, right, middle) pressed and released since
    // the last frame, and where the first of those presses went down, from their events: the
    // frame after a press sees it as a click, at that place, also when the window system could
    // not be asked that frame for the pointer and the buttons (the event pump or a present was
    // inside it) and wherever the pointer went since. Guarded by `mutex_`.
    bool pressedSinceFrame_[3] = {};
    bool releasedSinceFrame_[3] = {};
    bool pressPlaceKnown_ = false;
    float pressX_ = 0.0f, pressY_ = 0.0f;
    // By SDL's button number: whether the inspector took that button's last press (it then
    // takes its release too). Guarded by `mutex_`.
    bool pressTaken_[6] = {};
    std::mutex heldEventsMutex_;
    std::condition_variable heldEventsChanged_;
    std::uint64_t heldEvents_ = 0;
};

}  // namespace QX64
