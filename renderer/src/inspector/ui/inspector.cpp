// The inspector's Dear ImGui context and back-ends. The Vulkan back-end is compiled with its own
// function pointers (loaded through the instance's vkGetInstanceProcAddr), so it never touches
// the loader state that the rest of the renderer shares.
#include "qx64/inspector/inspector.hpp"

#include <imgui.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "backends/imgui_impl_sdl.h"
#include "backends/imgui_impl_vulkan.h"
#include "qx64/inspector/debug_draw.hpp"
#include "tarvo/platform/display.hpp"
#include "varne/vulkan/vulkan_backend.hpp"

namespace QX64 {

namespace {

// Dear ImGui keeps a pointer to its settings file name: it lives here, process-wide, so that it
// outlives the call that set it.
std::string g_iniPath;

std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

void vulkanResultCallback(VkResult result) { Inspector::checkVulkanResult(static_cast<std::int32_t>(result)); }

PFN_vkVoidFunction vulkanLoader(const char* name, void* userData) {
    return reinterpret_cast<PFN_vkVoidFunction>(Inspector::loadVulkanFunction(name, userData));
}

}  // namespace

// The Vulkan device handle with the render pass and descriptor pool made for Dear ImGui.
struct Inspector::VulkanResources {
    VkDevice device = VK_NULL_HANDLE;
    VkInstance instance = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    bool backendStarted = false;

    ~VulkanResources() {
        if (renderPass != VK_NULL_HANDLE) vkDestroyRenderPass(device, renderPass, nullptr);
        if (descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, descriptorPool, nullptr);
    }
};

Inspector::Inspector(varne::RenderDevice* device, varne::RenderSwapChain* swapChain, std::int32_t graphicsApi,
                     SDL_Window* sdlWindow)
    : device_(device), swapChain_(swapChain), graphicsApi_(graphicsApi), sdlWindow_(sdlWindow) {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGui::StyleColorsDark();
    // Without a settings path Dear ImGui writes nothing.
    ImGui::GetIO().IniFilename = nullptr;

    // Win32 has no meaning here: the SDL2 back-end is the only platform back-end.
    if (sdlWindow_ != nullptr) platformStarted_ = ImGui_ImplSDL2_InitForVulkan(sdlWindow_);

    if (graphicsApi_ == GraphicsApiVulkan && device_ != nullptr && swapChain_ != nullptr) startVulkan();
    if (!vulkan_) {
        // No render back-end: the font atlas is still built, as every frame needs it.
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
}

void Inspector::startVulkan() {
    auto* vkDevice = static_cast<varne::VulkanDevice*>(device_);
    auto* vkSwapChain = static_cast<varne::VulkanSwapChain*>(swapChain_);
    varne::VulkanCommandQueue* queue = vkSwapChain->commandQueue;
    const VkFormat format = vkSwapChain->pickedSurfaceFormat.format;
    if (queue == nullptr || queue->queue == nullptr || format == VK_FORMAT_UNDEFINED) {
        std::fprintf(stderr, "QX64: the inspector has no swap chain to draw into\n");
        return;
    }
    auto resources = std::make_unique<VulkanResources>();
    resources->device = vkDevice->vk;
    resources->instance = vkDevice->renderInterface->instance;
    if (!ImGui_ImplVulkan_LoadFunctions(&vulkanLoader, &resources->instance)) {
        std::fprintf(stderr, "QX64: the inspector's Vulkan functions could not be loaded\n");
        return;
    }
    resources->descriptorPool =
        varne::createVulkanDescriptorPool(vkDevice, {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}}, false);
    resources->renderPass = varne::createVulkanRenderPass(vkDevice, &format, 1, VK_FORMAT_UNDEFINED,
                                                          VK_SAMPLE_COUNT_1_BIT);
    if (resources->descriptorPool == VK_NULL_HANDLE || resources->renderPass == VK_NULL_HANDLE) return;

    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = resources->instance;
    info.PhysicalDevice = vkDevice->physicalDevice;
    info.Device = vkDevice->vk;
    info.QueueFamily = queue->familyIndex;
    info.Queue = queue->queue->vk;
    info.DescriptorPool = resources->descriptorPool;
    info.MinImageCount = 2;
    info.ImageCount = 2;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.CheckVkResultFn = &vulkanResultCallback;
    if (!ImGui_ImplVulkan_Init(&info, resources->renderPass)) return;
    resources->backendStarted = true;

    // The font texture is uploaded once, by a command list of its own on the swap chain's queue.
    std::unique_ptr<varne::RenderCommandList> list = queue->createCommandList();
    std::unique_ptr<varne::RenderCommandFence> fence = device_->createCommandFence();
    auto* vkList = static_cast<varne::VulkanCommandList*>(list.get());
    if (vkList == nullptr || vkList->vk == VK_NULL_HANDLE || fence == nullptr) {
        std::fprintf(stderr, "QX64: the inspector's font upload could not be recorded\n");
        ImGui_ImplVulkan_Shutdown();
        return;
    }
    list->begin();
    const bool recorded = ImGui_ImplVulkan_CreateFontsTexture(vkList->vk);
    list->end();
    if (recorded) {
        const varne::RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    if (!recorded) {
        std::fprintf(stderr, "QX64: the inspector's font texture could not be made\n");
        ImGui_ImplVulkan_Shutdown();
        return;
    }
    vulkan_ = std::move(resources);
}

Inspector::~Inspector() {
    std::lock_guard lock(mutex_);
    ImGui::SetCurrentContext(context_);
    if (vulkan_) {
        // Nothing the back-end owns is still in use by the GPU: the font upload was waited for,
        // and whoever records `draw` keeps the inspector alive until that frame has finished
        // (the present thread holds the inspector lock until its fence). A device-wide wait here
        // would race the other threads' queue submissions.
        ImGui_ImplVulkan_Shutdown();
        vulkan_.reset();
    }
    if (platformStarted_ && !tarvo::platform::display_connection_lost()) {
        ImGui_ImplSDL2_Shutdown();
    } else if (platformStarted_) {
        // With the display gone its cursors went with it, and freeing them could wait in Xlib for
        // good: SDL keeps them to the process's end. Only the back-end's own record is freed (a
        // plain record: nothing of it has a destructor).
        ImGuiIO& io = ImGui::GetIO();
        void* record = io.BackendPlatformUserData;
        io.BackendPlatformUserData = nullptr;
        io.BackendPlatformName = nullptr;
        ImGui::MemFree(record);
    }
    // Destroying the context writes the settings file when a path is set.
    ImGui::DestroyContext(context_);
    context_ = nullptr;
}

void Inspector::setIniPath(const std::wstring& path) {
    std::lock_guard lock(mutex_);
    ImGui::SetCurrentContext(context_);
    g_iniPath = toUtf8(path);
    ImGui::GetIO().IniFilename = g_iniPath.empty() ? nullptr : g_iniPath.c_str();
    if (!g_iniPath.empty()) ImGui::LoadIniSettingsFromDisk(g_iniPath.c_str());
}

void Inspector::newFrame() {
    mutex_.lock();
    ImGui::SetCurrentContext(context_);
    // The back-end reads the pointer and sets the cursor through the window system: only while
    // the thread that pumps its events is out of it, and never after the display is gone.
    std::unique_lock<std::mutex> display_calls;
    if (platformStarted_) display_calls = tarvo::platform::try_lock_display_calls();
    const bool stepped = display_calls.owns_lock() && !tarvo::platform::display_connection_lost() &&
                         tarvo::platform::call_into_display([](void*) { ImGui_ImplSDL2_NewFrame(); }, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    if (!stepped) {
        // Without a window (or without its window system this frame), Dear ImGui still needs a
        // display size and a time step.
        if (io.DisplaySize.x <= 0.0f || io.DisplaySize.y <= 0.0f) {
            io.DisplaySize = swapChain_ != nullptr
                                 ? ImVec2(float(swapChain_->getWidth()), float(swapChain_->getHeight()))
                                 : ImVec2(640.0f, 480.0f);
        }
        io.DeltaTime = 1.0f / 60.0f;
    }
    // The buttons' events since the last frame: a press is down in this frame (a release that
    // came with it shows in the next); a release alone shows now, where the back-end could not
    // read the buttons. A stepped back-end read the buttons held now.
    for (int button = 0; button < 3; ++button) {
        if (pressedSinceFrame_[button]) {
            io.MouseDown[button] = true;
            pressedSinceFrame_[button] = false;
        } else if (releasedSinceFrame_[button]) {
            if (!stepped) io.MouseDown[button] = false;
            releasedSinceFrame_[button] = false;
        }
    }
    if (pressPlaceKnown_) io.MousePos = ImVec2(pressX_, pressY_);
    pressPlaceKnown_ = false;
    if (vulkan_) ImGui_ImplVulkan_NewFrame();
    ImGui::NewFrame();
    currentDebugDraw().beginFrame();
}

void Inspector::endFrame() {
    ImGui::Render();
    currentDebugDraw().endFrame();
    mutex_.unlock();
}

void Inspector::draw(varne::RenderCommandList* commandList) {
    std::lock_guard lock(mutex_);
    if (!vulkan_ || commandList == nullptr) return;
    ImGui::SetCurrentContext(context_);
    ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || !data->Valid) return;
    auto* list = static_cast<varne::VulkanCommandList*>(commandList);
    if (list->vk == VK_NULL_HANDLE || list->beginFramebufferRenderPass() == VK_NULL_HANDLE) return;
    ImGui_ImplVulkan_RenderDrawData(data, list->vk);
}

bool Inspector::handleEvent(const SDL_Event& event) {
    // The frame being built must not see its input change: wait for its end.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        {
            std::lock_guard held(heldEventsMutex_);
            ++heldEvents_;
        }
        heldEventsChanged_.notify_all();
        lock.lock();
    }
    if (!platformStarted_) return false;
    ImGui::SetCurrentContext(context_);
    const ImGuiIO& io = ImGui::GetIO();
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        const int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                           : event.button.button == SDL_BUTTON_RIGHT  ? 1
                           : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                      : -1;
        if (button >= 0 && event.type == SDL_MOUSEBUTTONUP) releasedSinceFrame_[button] = true;
        if (button >= 0 && event.type == SDL_MOUSEBUTTONDOWN) {
            pressedSinceFrame_[button] = true;
            releasedSinceFrame_[button] = false;
            if (!pressPlaceKnown_) {
                pressX_ = float(event.button.x);
                pressY_ = float(event.button.y);
                pressPlaceKnown_ = true;
            }
        }
        // Presses are kept here, not in the back-end, which would take one again in its next
        // stepped frame (a second click); it does not take releases (it reads the buttons held).
        // A release goes where its press went, wherever the pointer is by then: the game never
        // sees the release of a press it did not get, nor misses that of one it got.
        const std::size_t sdlButton = event.button.button;
        if (sdlButton >= std::size(pressTaken_)) return event.type == SDL_MOUSEBUTTONDOWN && io.WantCaptureMouse;
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            pressTaken_[sdlButton] = io.WantCaptureMouse;
            return pressTaken_[sdlButton];
        }
        return std::exchange(pressTaken_[sdlButton], false);
    }
    if (!ImGui_ImplSDL2_ProcessEvent(&event)) return false;
    switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return io.WantCaptureKeyboard;
    default:
        return false;
    }
}

void Inspector::waitForHeldEvents(std::uint64_t count) {
    std::unique_lock lock(heldEventsMutex_);
    heldEventsChanged_.wait(lock, [&] { return heldEvents_ >= count; });
}

void Inspector::checkVulkanResult(std::int32_t code) {
    if (code == 0) return;
    std::fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", static_cast<unsigned>(code));
}

void* Inspector::loadVulkanFunction(const char* name, void* userData) {
    const VkInstance instance = userData != nullptr ? *static_cast<const VkInstance*>(userData) : VK_NULL_HANDLE;
    return reinterpret_cast<void*>(vkGetInstanceProcAddr(instance, name));
}

}  // namespace QX64
