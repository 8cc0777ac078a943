// The Vulkan back-end of the varne hardware interface.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <volk.h>

#include "varne/render_interface.hpp"
#include "varne/vulkan/vulkan_memory.hpp"
#include "varne/vulkan/vulkan_tables.hpp"

namespace varne {

// Declared ahead because the structs below point at one another: VulkanQueue holds command queue
// pointers, while command queues point back at their VulkanQueue.
class VulkanDevice;
class VulkanCommandQueue;
class VulkanSwapChain;
class VulkanPool;

// Prints "<call> failed with error code 0x%X.\n" on standard error. Failures of the back-end's
// own allocator keep their established call names in these lines (vmaCreateBuffer,
// vmaCreateImage, vmaMapMemory, vmaFindMemoryTypeIndex, vmaCreatePool), so that tools and
// users reading the log see the same text whichever allocator is built in.
void reportVulkanError(const char *call, VkResult result);
// True when `result` is a success; otherwise reports the failed call and leaves `handle` null.
template <typename Handle>
bool vulkanMade(VkResult result, const char *call, Handle &handle) {
    // Only VK_SUCCESS passes. Positive codes such as VK_INCOMPLETE or VK_SUBOPTIMAL_KHR take the
    // failure path as well, so calls that may return them with a usable result should not go
    // through this helper.
    if (result == VK_SUCCESS) return true;
    reportVulkanError(call, result);
    // A failed create call need not leave a usable value in its output, so the handle is cleared
    // here and later tests against VK_NULL_HANDLE can be relied on. Nothing is destroyed by this.
    handle = VK_NULL_HANDLE;
    return false;
}

// Optional diagnostics hook: when set before createVulkanInterface, the instance enables
// VK_EXT_debug_utils (if the loader offers it) and routes its messages to this callback.
using VulkanDebugCallback = void (*)(VkDebugUtilsMessageSeverityFlagBitsEXT severity, const char *message,
                                     void *userData);
// The callback is a plain function pointer and cannot capture anything; state it needs travels
// through userData, which must stay valid for as long as messages can arrive.
void setVulkanDebugCallback(VulkanDebugCallback callback, void *userData);

struct VulkanInterface : RenderInterface {
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo appInfo{};
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
    // Stays null when no messenger was made, for instance when the loader lacks
    // VK_EXT_debug_utils. The test fixture checks it, because a silent log would otherwise look
    // like a run without errors.
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;

    VulkanInterface();
    ~VulkanInterface() override;
    std::unique_ptr<RenderDevice> createDevice(const std::string &preferredDeviceName) override;
    // Returns a reference into the interface, so it must not be kept beyond the interface's life.
    const std::vector<std::string> &getDeviceNames() const override { return deviceNames; }
    const RenderInterfaceCapabilities &getCapabilities() const override { return capabilities; }
};

// One native queue, which several VulkanCommandQueue objects can share. Vulkan requires the host
// to synchronise access to a VkQueue, so submissions and presents from different command queues
// have to take this mutex.
struct VulkanQueue {
    VkQueue vk = VK_NULL_HANDLE;
    // Held by pointer because std::mutex can be neither copied nor moved, while a VulkanQueue has
    // to be movable to live in the vector of its family.
    std::unique_ptr<std::mutex> mutex;
    // Plain pointers without ownership: a command queue must be taken out of this set before it is
    // destroyed.
    std::unordered_set<VulkanCommandQueue *> virtualQueues;
};

struct VulkanQueueFamily {
    std::vector<VulkanQueue> queues;
};

// The centre of the back-end: it creates the other objects, and most of them keep a plain pointer
// back to it. They must therefore be destroyed before the device, and the device before its
// interface, which is the order the test fixture follows.
struct VulkanDevice : RenderDevice {
    VkDevice vk = VK_NULL_HANDLE;
    VulkanInterface *renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties{};
    // Members are destroyed after the destructor body has run. Since a VkDevice must outlive the
    // memory and buffers made from it, this and nullBuffer have to be released by hand, nullBuffer
    // first, before the body destroys vk.
    std::unique_ptr<vkmem::VulkanMemoryAllocator> allocator;
    uint32_t queueFamilyIndices[3] = {0, 0, 0};  // graphics, compute, copy
    // Command queues hold a VulkanQueue pointer that refers to an element inside these vectors.
    // Adding or removing elements while a command queue exists could move the storage and leave
    // that pointer dangling.
    std::vector<VulkanQueueFamily> queueFamilies;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtPipelineProperties{};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationProperties{};
    std::unique_ptr<RenderBuffer> nullBuffer;
    bool loadStoreOpNone = false;
    bool nullDescriptorSupported = false;
    // 8-bit indices are an optional Vulkan feature, so an index buffer of that type can be bound
    // only where the device has enabled it.
    bool indexTypeUint8 = false;
    // Partially bound, variable-count descriptor arrays are enabled (boundless ranges need them).
    bool descriptorIndexingEnabled = false;
    // The loss state is atomic so that one thread can note a failed call while another asks
    // isLost, without a common lock. The printed flag is separate from deviceLost, so that the
    // message can be claimed once even if several calls fail at the same time.
    std::atomic<bool> deviceLost{false};
    std::atomic<int64_t> lostDeviceDeadline{0};
    std::atomic<bool> lostDeviceMessagePrinted{false};

    VulkanDevice(VulkanInterface *renderInterface, const std::string &preferredDeviceName);
    ~VulkanDevice() override;

    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc &desc) override;
    std::unique_ptr<RenderShader> createShader(const void *data, uint64_t size, const char *entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc &desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc &desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc &desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc &desc,
                                                             const RenderPipeline *previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc &desc) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc &desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc &desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc &desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc &desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo &buildInfo, const RenderBottomLevelASMesh *meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo &buildInfo, const RenderTopLevelASInstance *instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo &tableInfo, const RenderShaderBindingGroups &groups,
                                   const RenderPipeline *pipeline, RenderDescriptorSet **descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities &getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription &getDescription() const override { return description; }
    RenderSampleCounts getSampleCountsSupported(RenderFormat format) const override;
    // Frame capture is not offered by this back-end: both calls do nothing and return false, so
    // callers have to cope with a refusal.
    bool beginCapture() override { return false; }
    bool endCapture() override { return false; }
    bool isLost() override;

    // Sets deviceLost for a VK_ERROR_DEVICE_LOST result, printing the line once per device.
    void noteResult(const char *call, VkResult result);
    // The simulated-loss deadline test shared by isLost and buffer mapping.
    bool simulatedLossReached();
    // Picks among the three entries of queueFamilyIndices, so their order (graphics, compute,
    // copy) must stay in step with this mapping.
    uint32_t familyIndexFor(RenderCommandListType type) const;
};

// A buffer can be made by the device or by a VulkanPool, hence the two pointers. The allocation
// belongs to the allocator behind them, so the buffer has to be destroyed while its device, and
// its pool if it has one, still exist.
struct VulkanBuffer : RenderBuffer {
    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    VulkanPool *pool = nullptr;
    vkmem::Allocation *allocation = nullptr;
    RenderBufferDesc desc;
    // Remembers how the buffer was last used. A Vulkan barrier needs both an earlier and a later
    // side, while barriers() is given one set of stages. NONE means that there is no earlier use
    // to wait for.
    RenderBarrierStages barrierStages = RenderBarrierStage::NONE;

    VulkanBuffer(VulkanDevice *device, VulkanPool *pool, const RenderBufferDesc &desc);
    ~VulkanBuffer() override;
    void *map(uint32_t subresource, const RenderRange *readRange) override;
    void unmap(uint32_t subresource, const RenderRange *writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    // Names are dropped: validation messages will not show the name passed here.
    void setName(const std::string &) override {}
    uint64_t getDeviceAddress() const override;
    bool reservedFlag() const override { return true; }
};

// Vulkan does not keep the buffer alive for its view, so the view must be destroyed, and work that
// reads through it finished, before the buffer goes.
struct VulkanBufferFormattedView : RenderBufferFormattedView {
    VkBufferView vk = VK_NULL_HANDLE;
    VulkanBuffer *buffer = nullptr;
    VulkanBufferFormattedView(VulkanBuffer *buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;
};

// An image with its default view and the state that barriers need. It either has memory of its own
// or wraps an image that belongs to someone else, as swap chain images do; ownership tells the two
// apart.
struct VulkanTexture : RenderTexture {
    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange imageSubresourceRange{};
    VulkanDevice *device = nullptr;
    VulkanPool *pool = nullptr;
    vkmem::Allocation *allocation = nullptr;
    // The layout the image is taken to be in now. A Vulkan layout transition has to name the old
    // layout, so this must be updated with each transition that is recorded. It follows recording
    // order, not execution order: lists that use the same texture have to be submitted in the
    // order they were recorded.
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    RenderBarrierStages barrierStages = RenderBarrierStage::NONE;
    // False for a default-constructed texture, the form suited to swap chain images. Those are
    // freed together with the VkSwapchainKHR, and destroying one by itself would break Vulkan's
    // rules.
    bool ownership = false;
    RenderTextureDesc desc;

    VulkanTexture() = default;
    VulkanTexture(VulkanDevice *device, VulkanPool *pool, const RenderTextureDesc &desc);
    ~VulkanTexture() override;
    // Kept apart from the destructor so that the view can be dropped while the image lives on. The
    // view has to go before its image does.
    void releaseImageView();
    VkResult createImageView(VkFormat format);
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc &desc) override;
    void setName(const std::string &) override {}
    // Aspect of barriers and copies: depth (and stencil for D32_FLOAT_S8_UINT) or colour.
    VkImageAspectFlags barrierAspect() const;
};

struct VulkanTextureView : RenderTextureView {
    VkImageView vk = VK_NULL_HANDLE;
    VulkanTexture *texture = nullptr;
    RenderTextureViewDesc desc;
    // aspect 0: depth for depth targets, else colour.
    VulkanTextureView(VulkanTexture *texture, const RenderTextureViewDesc &desc, VkImageAspectFlags aspect = 0);
    ~VulkanTextureView() override;
};

// Holds no buffer and no allocation. Vulkan places an acceleration structure inside an existing
// buffer, so the caller must keep that buffer alive for as long as the structure is used.
struct VulkanAccelerationStructure : RenderAccelerationStructure {
    VkAccelerationStructureKHR vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    VulkanAccelerationStructure(VulkanDevice *device, const RenderAccelerationStructureDesc &desc);
    ~VulkanAccelerationStructure() override;
};

// Besides the native layout, this keeps what is needed to turn the flat descriptorIndex of the set
// calls into a Vulkan binding and an array element within it, since Vulkan addresses descriptors
// by that pair.
struct VulkanDescriptorSetLayout {
    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayoutBinding> setBindings;
    std::vector<uint32_t> descriptorIndexBases;
    std::vector<uint32_t> descriptorBindingIndices;
    VulkanDevice *device = nullptr;
    VulkanDescriptorSetLayout(VulkanDevice *device, const RenderDescriptorSetDesc &desc);
    ~VulkanDescriptorSetLayout();
};

// Owns its set layouts, which are distinct objects from the one inside each VulkanDescriptorSet.
// Vulkan accepts a set with this layout only if the two are defined identically, so both have to
// be built from matching descriptions.
struct VulkanPipelineLayout : RenderPipelineLayout {
    VkPipelineLayout vk = VK_NULL_HANDLE;
    // The rangeIndex of the push constant calls refers to an entry here. The entry supplies what
    // the caller does not pass, such as the stage flags that vkCmdPushConstants asks for.
    std::vector<VkPushConstantRange> pushConstantRanges;
    std::vector<std::unique_ptr<VulkanDescriptorSetLayout>> descriptorSetLayouts;
    VulkanDevice *device = nullptr;
    VulkanPipelineLayout(VulkanDevice *device, const RenderPipelineLayoutDesc &desc);
    ~VulkanPipelineLayout() override;
};

struct VulkanShader : RenderShader {
    VkShaderModule vk = VK_NULL_HANDLE;
    // A copy of the caller's string. Vulkan wants the entry point when a pipeline is created, not
    // when the module is, so the name must outlast the constructor call.
    std::string entryPointName;
    VulkanDevice *device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;
    VulkanShader(VulkanDevice *device, const void *data, uint64_t size, const char *entryPointName,
                 RenderShaderFormat format);
    ~VulkanShader() override;
    void setName(const std::string &) override {}
};

struct VulkanSampler : RenderSampler {
    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    VulkanSampler(VulkanDevice *device, const RenderSamplerDesc &desc);
    ~VulkanSampler() override;
};

// The part common to the three pipeline kinds, deliberately unrelated to RenderPipeline: the
// concrete types inherit from both. RenderPipeline is their second base, so its pointer may differ
// in address from the VulkanPipeline pointer of the same object. Code that is given a
// RenderPipeline must cross over with dynamic_cast or through the concrete type; reinterpret_cast
// would yield a wrong address.
struct VulkanPipeline {
    enum class Type : uint32_t { Unknown = 0, Compute = 1, Graphics = 2, Raytracing = 3 };
    VulkanDevice *device = nullptr;
    // Tells the kinds apart without a cast, which matters when binding, because Vulkan has a
    // separate bind point for each.
    Type type = Type::Unknown;
    VulkanPipeline(VulkanDevice *device, Type type) : device(device), type(type) {}
    virtual ~VulkanPipeline() = default;
    virtual VkPipeline nativePipeline() const = 0;
};

struct VulkanComputePipeline : VulkanPipeline, RenderPipeline {
    VkPipeline vk = VK_NULL_HANDLE;
    VulkanComputePipeline(VulkanDevice *device, const RenderComputePipelineDesc &desc);
    ~VulkanComputePipeline() override;
    VkPipeline nativePipeline() const override { return vk; }
    void setName(const std::string &) const override {}
    // Named programs exist for ray tracing pipelines alone; here the name is ignored and a
    // value-initialised program comes back.
    RenderPipelineProgram getProgram(const std::string &) const override { return {}; }
    bool reservedFlag() const override { return true; }
};

struct VulkanGraphicsPipeline : VulkanPipeline, RenderPipeline {
    VkPipeline vk = VK_NULL_HANDLE;
    // Vulkan builds a graphics pipeline against a render pass, although no framebuffer is known
    // yet. A pass with the same formats and sample count as the later framebuffer's is compatible,
    // so the two need not be the same object.
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VulkanGraphicsPipeline(VulkanDevice *device, const RenderGraphicsPipelineDesc &desc);
    ~VulkanGraphicsPipeline() override;
    VkPipeline nativePipeline() const override { return vk; }
    void setName(const std::string &) const override {}
    RenderPipelineProgram getProgram(const std::string &) const override { return {}; }
    bool reservedFlag() const override { return true; }
};

// FNV-1a over the bytes of a program name.
struct ProgramNameHash {
    // Each byte is XORed in before the multiplication; the reverse order would be FNV-1 and give
    // other values. For "a" the low byte of the start value, 0x25, becomes 0x25 ^ 0x61 = 0x44, and
    // the product is 0xaf63dc4c8601ec8c.
    size_t operator()(const std::string &name) const {
        uint64_t h = 0xcbf29ce484222325ull;
        // Read as unsigned char because a plain char may be signed: a byte such as 0xE9 would then
        // be sign-extended and flip the upper 56 bits of h as well.
        for (unsigned char c : name) {
            h ^= c;
            // The product is meant to overflow: unsigned arithmetic wraps modulo 2^64, which is
            // part of the hash.
            h *= 0x100000001b3ull;
        }
        // Where size_t has 32 bits this keeps the lower half, which is enough for choosing a
        // bucket; equal hashes are still told apart by comparing the names.
        return static_cast<size_t>(h);
    }
};

struct VulkanRaytracingPipeline : VulkanPipeline, RenderPipeline {
    VkPipeline vk = VK_NULL_HANDLE;
    std::unordered_map<std::string, RenderPipelineProgram, ProgramNameHash> nameProgramMap;
    // Vulkan returns shader group handles by first group and count. setShaderBindingTableInfo is
    // given just the pipeline, so counts like this have to be stored with it.
    uint32_t groupCount = 0;
    uint32_t descriptorSetCount = 0;
    // The shader groups as built from the description (kept for inspection).
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> shaderGroups;
    VulkanRaytracingPipeline(VulkanDevice *device, const RenderRaytracingPipelineDesc &desc);
    ~VulkanRaytracingPipeline() override;
    VkPipeline nativePipeline() const override { return vk; }
    void setName(const std::string &) const override {}
    RenderPipelineProgram getProgram(const std::string &name) const override;
    bool reservedFlag() const override { return true; }
};

// Each set carries a layout and a descriptor pool of its own. Destroying a pool also frees the
// sets allocated from it, so vk needs no separate free. The object must stay alive until the
// command lists that bind it have finished on the GPU.
struct VulkanDescriptorSet : RenderDescriptorSet {
    VkDescriptorSet vk = VK_NULL_HANDLE;
    std::unique_ptr<VulkanDescriptorSetLayout> setLayout;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    VulkanDescriptorSet(VulkanDevice *device, const RenderDescriptorSetDesc &desc);
    ~VulkanDescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer *buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView *bufferStructuredView,
                   const RenderBufferFormattedView *bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture *texture, RenderTextureLayout textureLayout,
                    const RenderTextureView *textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler *sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure *accelerationStructure) override;

private:
    // False (nothing written) when the set does not exist or the index is outside it.
    bool prepareWrite(uint32_t descriptorIndex, VkWriteDescriptorSet &write) const;
};

// Refers to its textures without owning them, so attachments must outlive the framebuffer. The
// depth view is the exception: it is owned here, apart from the texture's own imageView, and goes
// away with the framebuffer.
struct VulkanFramebuffer : RenderFramebuffer {
    VulkanDevice *device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    std::vector<const VulkanTexture *> colorAttachments;
    const VulkanTexture *depthAttachment = nullptr;
    std::unique_ptr<VulkanTextureView> depthAttachmentView;
    bool depthAttachmentReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;
    VulkanFramebuffer(VulkanDevice *device, const RenderFramebufferDesc &desc);
    ~VulkanFramebuffer() override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
};

// Results reach the CPU in two steps: queryResults refreshes the results vector, and getResults
// returns a pointer into it. Without a fresh queryResults call, after the GPU has finished, the
// reader sees old values.
struct VulkanQueryPool : RenderQueryPool {
    VulkanDevice *device = nullptr;
    std::vector<uint64_t> results;
    VkQueryPool vk = VK_NULL_HANDLE;
    VulkanQueryPool(VulkanDevice *device, uint32_t queryCount);
    ~VulkanQueryPool() override;
    void queryResults() override;
    const uint64_t *getResults() const override { return results.data(); }
    // The count is taken from the results vector, so that vector must keep one element per query
    // even before anything has been read back.
    uint32_t getCount() const override { return static_cast<uint32_t>(results.size()); }
};

// Vulkan wants a fence to be unsignalled and not in use when it is submitted, so one fence can
// track a single pending submission at a time.
struct VulkanCommandFence : RenderCommandFence {
    VkFence vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    explicit VulkanCommandFence(VulkanDevice *device);
    ~VulkanCommandFence() override;
    bool isSignaled() const override;
};

// Used for acquiring and presenting, which Vulkan allows with binary semaphores only: a signal is
// consumed by one wait, and it must not be signalled again before that wait.
struct VulkanCommandSemaphore : RenderCommandSemaphore {
    VkSemaphore vk = VK_NULL_HANDLE;
    VulkanDevice *device = nullptr;
    explicit VulkanCommandSemaphore(VulkanDevice *device);
    ~VulkanCommandSemaphore() override;
};

// Buffers and textures created here keep a pointer to the pool and an allocation from it, so they
// must be destroyed before the pool is.
struct VulkanPool : RenderPool {
    // Despite its name this is not a Vulkan handle but an object of the back-end's own allocator.
    vkmem::MemoryPool *vk = nullptr;
    VulkanDevice *device = nullptr;
    VulkanPool(VulkanDevice *device, const RenderPoolDesc &desc);
    ~VulkanPool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc &desc) override;
};

// A virtual queue over a native one: several of these may end up on the same VulkanQueue, and then
// share its mutex and its execution order.
struct VulkanCommandQueue : RenderCommandQueue {
    // Wait semaphores hold back every command of the submission: the work after a wait may be
    // a copy or a dispatch as well as a draw.
    static constexpr VkPipelineStageFlags waitSemaphoreStages = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;

    VulkanQueue *queue = nullptr;
    VulkanDevice *device = nullptr;
    uint32_t familyIndex = 0;
    uint32_t queueIndex = 0;
    // Swap chains that present through this queue, not owned. Each also points back here, so a
    // swap chain has to be destroyed, and leave this set, before the queue is.
    std::unordered_set<VulkanSwapChain *> swapChains;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;

    VulkanCommandQueue(VulkanDevice *device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc &desc) override;
    // The lists must have been closed with end(), since Vulkan executes only finished command
    // buffers. A wait semaphore needs a signal that is already submitted, or the work may never
    // start.
    void executeCommandLists(const RenderCommandList *const *commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore *const *waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore *const *signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence *signalFence) override;
    void waitForCommandFence(RenderCommandFence *fence) override;
};

// Records between begin() and end() into a command buffer from a pool of its own. Vulkan does not
// let two threads use one pool at once, so separate lists can be recorded in parallel, but a
// single list cannot. Render passes are opened lazily, and targetFramebuffer and activeRenderPass
// carry that state from call to call.
struct VulkanCommandList : RenderCommandList {
    VkCommandBuffer vk = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanCommandQueue *commandQueue = nullptr;
    const VulkanFramebuffer *targetFramebuffer = nullptr;
    // Vulkan needs the layout whenever descriptor sets are bound or constants pushed, but those
    // calls do not take one. The layout for a bind point must therefore be set before its sets and
    // constants. Three pointers keep a change in one bind point from disturbing the others.
    const VulkanPipelineLayout *activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout *activeGraphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout *activeRaytracingPipelineLayout = nullptr;
    // Null while no pass is open. Vulkan forbids copies, dispatches, ray tracing and acceleration
    // structure builds inside a render pass, so an open one has to be ended before they are
    // recorded.
    VkRenderPass activeRenderPass = VK_NULL_HANDLE;
    bool recording = false;

    explicit VulkanCommandList(VulkanCommandQueue *commandQueue);
    ~VulkanCommandList() override;
    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier *bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier *textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo &shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline *pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout *pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout *pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) override;
    // Has no effect, as Vulkan has no root descriptors of this kind; buffers have to reach
    // graphics shaders through descriptor sets or push constants.
    void setGraphicsRootDescriptor(RenderBufferReference, uint32_t) override {}
    void setRaytracingPipelineLayout(const RenderPipelineLayout *pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView *view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView *views, uint32_t viewCount,
                          const RenderInputSlot *inputSlots) override;
    void setViewports(const RenderViewport *viewports, uint32_t count) override;
    void setScissors(const RenderRect *scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer *framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect *clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                           const RenderRect *clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation &dstLocation, const RenderTextureCopyLocation &srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox *srcBox) override;
    void copyBuffer(const RenderBuffer *dstBuffer, const RenderBuffer *srcBuffer) override;
    void copyTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) override;
    void resolveTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) override;
    void resolveTextureRegion(const RenderTexture *dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture *srcTexture, const RenderRect *srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure *dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo &buildInfo) override;
    // Reads the bottom-level structures that its instances refer to. If those are built on the GPU
    // just before, a barrier is needed between the two builds, because recording order alone does
    // not make the results visible.
    void buildTopLevelAS(const RenderAccelerationStructure *dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo &buildInfo) override;
    // A hint that is ignored, so calling it leaves the texture's contents and tracked layout as
    // they were.
    void discardTexture(const RenderTexture *) override {}
    // Vulkan requires a query to be reset before each new write, and the reset to be recorded
    // outside a render pass.
    void resetQueryPool(const RenderQueryPool *queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool *queryPool, uint32_t queryIndex) override;

    // Begins the render pass of the framebuffer set last (unless it is active) and returns it,
    // so that code outside the back-end can record its own draws into that pass; VK_NULL_HANDLE
    // when no framebuffer is set.
    VkRenderPass beginFramebufferRenderPass() {
        // Must run before the return value is read, because it may open a pass and change
        // activeRenderPass. Outside code must not end the pass itself: the list would still take
        // it for open and record into nothing.
        checkActiveRenderPass();
        return activeRenderPass;
    }

private:
    // False for a list whose command buffer could not be created, which leaves vk null; recording
    // through a null handle is not allowed.
    bool usable() const { return vk != VK_NULL_HANDLE; }
    void checkActiveRenderPass();
    void endActiveRenderPass();
    // Shared by the compute, graphics and ray tracing calls, which differ in the layout they hand
    // over and in the shader stages that may see the data.
    void setPushConstants(const VulkanPipelineLayout *layout, VkShaderStageFlags bindPointStages,
                          uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size);
    void bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout *layout,
                           RenderDescriptorSet *descriptorSet, uint32_t setIndex);
};

// Cycles through acquireTexture, rendering and present, with the acquired index passed on to
// present. The textures wrap images owned by the VkSwapchainKHR, so when it is made again, as a
// resize requires, pointers obtained earlier from getTexture should be fetched anew.
struct VulkanSwapChain : RenderSwapChain {
    RenderSwapChainDesc desc;
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VulkanCommandQueue *commandQueue = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
    VkSwapchainCreateInfoKHR createInfo{};
    VkSurfaceFormatKHR pickedSurfaceFormat{};
    // FIFO is the one present mode every Vulkan surface must support, which makes it the default.
    // The mode in use and the requested one are kept apart because a mode is fixed when a swap
    // chain is created: a change of vsync has to wait until it is created again.
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR requestedPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkCompositeAlphaFlagBitsKHR pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    bool immediatePresentModeSupported = false;
    bool mailboxPresentModeSupported = false;
    // Where present ids are used, Vulkan demands that they grow with every present of a swap chain
    // and treats 0 as no id, so the first real one is above this start value.
    uint64_t currentPresentId = 0;
    // How the window's drawable size is read (SDL's by default; a minimised window has none).
    using ClientSizeQuery = void (*)(RenderWindow window, uint32_t &width, uint32_t &height);
    static void sdlClientSize(RenderWindow window, uint32_t &width, uint32_t &height);
    // Set before the constructor's body runs, so a replacement assigned from outside affects just
    // the size queries made after construction.
    ClientSizeQuery clientSizeQuery = &VulkanSwapChain::sdlClientSize;

    VulkanSwapChain(VulkanCommandQueue *commandQueue, const RenderSwapChainDesc &desc);
    ~VulkanSwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore **waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool reservedFlag() override { return true; }
    uint32_t reservedValueA() override { return 0; }
    uint32_t reservedValueB() override { return 0; }
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    // The texture stays the property of the swap chain; callers must not delete it.
    RenderTexture *getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override { return static_cast<uint32_t>(textures.size()); }
    // Vulkan may hand out images in any order, so the index returned must be used rather than
    // counted up. The image may still be being read when this returns: rendering to it has to wait
    // on signalSemaphore.
    bool acquireTexture(RenderCommandSemaphore *signalSemaphore, uint32_t *textureIndex) override;
    RenderWindow getWindow() const override { return desc.window; }
    // Callers should check this before drawing. A minimised window can have no drawable size, and
    // Vulkan does not allow a swap chain with a zero extent.
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;

private:
    void releaseSwapChain();
};

// A render pass built from formats alone (compatible with the framebuffers of the same formats).
VkRenderPass createVulkanRenderPass(VulkanDevice *device, const VkFormat *colorFormats, uint32_t colorFormatCount,
                                    VkFormat depthFormat, VkSampleCountFlagBits sampleCount);

// A descriptor pool for one set, one pool size per entry of poolSizes.
VkDescriptorPool createVulkanDescriptorPool(VulkanDevice *device,
                                            const std::vector<std::pair<VkDescriptorType, uint32_t>> &poolSizes,
                                            bool lastRangeIsBoundless);

}  // namespace varne
