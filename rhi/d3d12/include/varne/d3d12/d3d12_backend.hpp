// The Direct3D 12 back-end of varne, over vkd3d (Direct3D 12 implemented on Vulkan). vkd3d has no
// DXGI and reads no DXIL, so adapters are the one device vkd3d makes, pipelines report themselves
// unavailable and swap chains are never made (see docs/rendering-interface.md).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varne/block_allocator.hpp"
#include "varne/d3d12/d3d12_backend_constants.hpp"
#include "varne/d3d12/d3d12_native.hpp"
#include "varne/d3d12/d3d12_tables.hpp"
#include "varne/render_interface.hpp"

namespace varne {

// Declared ahead because the heap allocator, the heap pools and the buffer take pointers to these
// before they are defined.
class D3D12Device;
class D3D12Pool;

// The Direct3D 12 interface; an empty handle when vkd3d cannot make a device here.
std::unique_ptr<RenderInterface> createD3D12Interface();

class D3D12Interface : public RenderInterface {
public:
    D3D12Interface();
    ~D3D12Interface() override = default;
    std::unique_ptr<RenderDevice> createDevice(const std::string &preferredDeviceName = {}) override;
    // Returns a reference to a member, as getCapabilities does, so the result must not outlive the
    // interface.
    const std::vector<std::string> &getDeviceNames() const override { return deviceNames; }
    const RenderInterfaceCapabilities &getCapabilities() const override { return capabilities; }
    bool isValid() const { return valid; }

    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
    bool tearingSupported = false;  // no DXGI: presents never tear
    // False from the start, so an interface counts as unusable until this is set.
    bool valid = false;
};

// One slot range of a descriptor heap; a heap of the device's four.
class D3D12DescriptorHeapAllocator {
public:
    D3D12DescriptorHeapAllocator(D3D12Device *device, uint32_t descriptorCount, D3D12_DESCRIPTOR_HEAP_TYPE type);
    ~D3D12DescriptorHeapAllocator();
    // Without a heap the block allocator is not asked. The caller gets the block allocator's own
    // kNoSpace instead, so one comparison covers both cases and has to come before the index is
    // used.
    uint32_t allocate(uint32_t count) { return heap != nullptr ? blocks.allocate(count) : kNoSpace; }
    // There is no heap test here: a kNoSpace from a failed allocate would be passed on as if it
    // were an offset.
    void free(uint32_t offset, uint32_t count) { blocks.free(offset, count); }
    D3D12_CPU_DESCRIPTOR_HANDLE getCPUHandleAt(uint32_t index) const;
    D3D12_GPU_DESCRIPTOR_HANDLE getGPUHandleAt(uint32_t index) const;
    uint32_t freeCount() const { return blocks.freeCount(); }

    static constexpr uint32_t kNoSpace = d3d12::DescriptorBlockAllocator::kNoSpace;
    ID3D12DescriptorHeap *heap = nullptr;
    uint32_t capacity = 0;
    D3D12Device *device = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE cpuStart{};
    // Direct3D 12 gives GPU handles to shader-visible heaps, which can be of the view or sampler
    // type; render-target and depth heaps have none.
    D3D12_GPU_DESCRIPTOR_HANDLE gpuStart{};
    // The device decides the step between two descriptors, by heap type, so it is asked for at run
    // time. With a step of 32, index 3 lies 96 bytes after the start.
    uint32_t descriptorSize = 0;
    d3d12::DescriptorBlockAllocator blocks;
};

// Placed resources of one heap type and resource category, sub-allocated from heaps with the same
// block sub-allocators the Vulkan back-end uses (best-fit free list, or a ring for linear pools).
class D3D12HeapPool {
public:
    // Heap tier 1 keeps buffers, plain textures and render/depth-target textures in separate heaps.
    enum class Category : uint32_t { Buffers = 0, Textures = 1, TargetTextures = 2 };
    // Stays with the resource it was made for, because free wants the whole record back. The
    // default value has a null pool and stands for a resource that holds no pool range.
    struct Allocation {
        D3D12HeapPool *pool = nullptr;
        ID3D12Heap *heap = nullptr;
        uint64_t offset = 0;
        // FreeListBlock::free trusts the size its caller passes and keeps none of its own. A size
        // other than the allocated one would leave freeBytes_ and the merged ranges wrong.
        uint64_t size = 0;
        uint32_t block = 0;
    };

    D3D12HeapPool(D3D12Device *device, D3D12_HEAP_TYPE heapType, Category category, bool linear, uint64_t blockSize,
                  uint32_t maxBlockCount);
    ~D3D12HeapPool();
    // Copying is off because the blocks hold raw heap pointers and an Allocation names its pool by
    // address. A copy would be a second owner of the same heaps.
    D3D12HeapPool(const D3D12HeapPool &) = delete;
    D3D12HeapPool &operator=(const D3D12HeapPool &) = delete;

    // False when no block has room and no new heap can be made.
    bool allocate(uint64_t size, uint64_t alignment, Allocation &out);
    void free(const Allocation &allocation);
    // Makes heaps until there are `count` of them; false when a heap could not be made.
    bool reserve(uint32_t count);
    uint32_t blockCount() const;
    // Read without the mutex, so blockSize_ has to keep the value it got at construction.
    uint64_t blockSize() const { return blockSize_; }

    // Static because the category picks the pool: a caller needs it before there is a pool to ask.
    // In Direct3D 12 a texture counts as a target when its flags allow render-target or
    // depth-stencil use.
    static Category categoryOf(const D3D12_RESOURCE_DESC &desc);

private:
    // Dropping a Block deletes its sub-allocators but not its heap, a raw COM pointer that needs
    // an explicit Release.
    struct Block {
        ID3D12Heap *heap = nullptr;
        // Takes frees in whatever order they come and joins a freed range with the free ones that
        // touch it.
        std::unique_ptr<FreeListBlock> freeList;
        // Space comes back from the two ends of the ring. A range freed in the middle is marked
        // and stays taken until its neighbours towards one end are gone too, so one long-lived
        // allocation can hold up the space around it.
        std::unique_ptr<LinearRingBlock> ring;
    };
    bool addBlock();

    D3D12Device *device_;
    D3D12_HEAP_TYPE heapType_;
    Category category_;
    bool linear_;
    uint64_t blockSize_;
    uint32_t maxBlockCount_;
    std::vector<Block> blocks_;
    // Mutable so that const methods such as blockCount can lock it as well.
    mutable std::mutex mutex_;
};

// Where a buffer or texture lives: a placed range of a pool's heap, or a committed resource.
// Makes the resource, printing the Part's error line on failure.
ID3D12Resource *createResource(D3D12Device *device, D3D12HeapPool *pool, D3D12_HEAP_TYPE heapType,
                               const D3D12_RESOURCE_DESC &desc, d3d12::ResourceStates state,
                               const D3D12_CLEAR_VALUE *clear, bool committed, D3D12HeapPool::Allocation &allocation);

// Owns what the resources share: the ID3D12Device, four descriptor heap allocators and the general
// heap pools. Buffers, textures, descriptor sets, queues and fences keep a plain pointer back to
// it, so the device must outlive them.
class D3D12Device : public RenderDevice {
public:
    D3D12Device(D3D12Interface *renderInterface, const std::string &preferredDeviceName);
    ~D3D12Device() override;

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
    bool beginCapture() override { return false; }
    bool endCapture() override { return false; }
    bool isLost() override;

    // True once the simulated loss deadline has passed (prints the loss line once).
    bool simulatedLossReached();
    // The general pool of placed resources of a heap type and category (made on first use).
    D3D12HeapPool *generalPool(D3D12_HEAP_TYPE heapType, D3D12HeapPool::Category category);

    ID3D12Device *d3d = nullptr;
    D3D12Interface *renderInterface = nullptr;
    uint32_t shaderModel = 0;
    // A Direct3D 12 command list can have one view heap and one sampler heap bound at a time.
    // Descriptor sets therefore take slot ranges from these two shared heaps instead of having
    // heaps of their own.
    std::unique_ptr<D3D12DescriptorHeapAllocator> viewHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> samplerHeapAllocator;
    // Target descriptors are not read by shaders: the command list takes their CPU handles
    // directly, so the two target heaps need no binding.
    std::unique_ptr<D3D12DescriptorHeapAllocator> colorTargetHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> depthTargetHeapAllocator;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // Ticks per second, for turning timestamps into time: at 10,000,000, a difference of 25,000
    // ticks is 2.5 ms. Starting at 1 and not 0 keeps a division by it defined.
    uint64_t timestampFrequency = 1;
    bool gpuUploadHeapPool = false;
    std::atomic<bool> removalReported{false};
    // In the form armLostDeviceTest fills in: 0 while no loss is planned, otherwise a time in
    // nanoseconds on lostDeviceClockNs.
    std::atomic<int64_t> loseDeadline{0};
    // lostDeviceDeadlinePassed sets this with an atomic exchange, so when several threads find the
    // deadline passed, one of them prints the line.
    std::atomic<bool> simulatedLossReported{false};

    // Covers the list of pools while one is made on first use; allocation inside a pool goes by
    // that pool's own mutex.
    std::mutex generalPoolsMutex;
    // Held by pointer so that a pool keeps its address, which allocations store, when the vector
    // grows. The upload heap type (2) with Textures (1) gives index 2 * 3 + 1 = 7. The factor is
    // the number of categories, so a new category changes it.
    std::vector<std::unique_ptr<D3D12HeapPool>> generalPools;  // index heapType * 3 + category

    static constexpr uint64_t kGeneralBlockSize = 64ull << 20;
    static constexpr uint32_t kViewHeapSize = 65536;
    // Direct3D 12 limits a shader-visible sampler heap to 2048 descriptors, so this cannot be
    // raised far.
    static constexpr uint32_t kSamplerHeapSize = 1024;
    static constexpr uint32_t kTargetHeapSize = 16384;
};

class D3D12Buffer : public RenderBuffer {
public:
    D3D12Buffer(D3D12Device *device, const RenderBufferDesc &desc);
    // The resource has to be released before its range goes back to the pool, or a new resource
    // could be placed over the same bytes while this one still exists.
    ~D3D12Buffer() override;
    // Direct3D 12 can map a buffer in an upload or readback heap, but not one in a default heap.
    void *map(uint32_t subresource, const RenderRange *readRange) override;
    void unmap(uint32_t subresource, const RenderRange *writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string &name) override;
    uint64_t getDeviceAddress() const override;
    bool reservedFlag() const override { return true; }

    ID3D12Resource *resource = nullptr;
    d3d12::ResourceStates resourceStates = D3D12_RESOURCE_STATE_COMMON;
    D3D12Device *device = nullptr;
    D3D12HeapPool::Allocation allocation;  // pool null: committed
    RenderBufferDesc desc;

    // For a buffer made from a caller's pool. When it is placed, allocation.pool points to heaps
    // that the D3D12Pool owns, so that pool must outlive the buffer.
    D3D12Buffer(D3D12Device *device, D3D12Pool *pool, const RenderBufferDesc &desc);
};

// Makes no Direct3D call: Direct3D 12 has descriptors in place of view objects, so the format and
// the buffer are enough to write one later. The buffer is not owned and must outlive the view.
class D3D12BufferFormattedView : public RenderBufferFormattedView {
public:
    D3D12BufferFormattedView(D3D12Buffer *buffer, RenderFormat format) : format(format), buffer(buffer) {}
    RenderFormat format;
    D3D12Buffer *buffer;
};

class D3D12Texture : public RenderTexture {
public:
    D3D12Texture(D3D12Device *device, const RenderTextureDesc &desc);
    ~D3D12Texture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc &desc) override;
    void setName(const std::string &name) override;

    ID3D12Resource *resource = nullptr;
    // One state for the whole texture, with no record per mip level or layer. It also belongs to
    // the resource and not to a command list, so lists that change the same texture have to run in
    // the order they were recorded.
    d3d12::ResourceStates resourceStates = D3D12_RESOURCE_STATE_COMMON;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
    D3D12Device *device = nullptr;
    D3D12HeapPool::Allocation allocation;  // pool null: committed
    RenderTextureDesc desc;

    D3D12Texture(D3D12Device *device, D3D12Pool *pool, const RenderTextureDesc &desc);
};

class D3D12TextureView : public RenderTextureView {
public:
    D3D12TextureView(D3D12Texture *texture, const RenderTextureViewDesc &desc);
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    D3D12Texture *texture = nullptr;
    RenderTextureViewDesc desc;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    // First level and layer with their counts: mipSlice 2 and mipLevels 3 cover levels 2, 3 and 4.
    uint32_t mipLevels = 0, mipSlice = 0, arraySize = 0, arrayIndex = 0;
    // Direct3D 12 packs a 3-bit source for each of the four channels and sets bit 12. The identity
    // mapping is 0 + 1 * 8 + 2 * 64 + 3 * 512 + 4096 = 5768. The 0 here lacks that bit and is no
    // valid mapping, so it must be replaced before a shader view is written.
    uint32_t shader4ComponentMapping = 0;
};

// Keeps the description and creates nothing on the device. The command list's two build methods
// are empty, so no acceleration structure data is written to the buffer, which is not owned.
class D3D12AccelerationStructure : public RenderAccelerationStructure {
public:
    D3D12AccelerationStructure(D3D12Device *device, const RenderAccelerationStructureDesc &desc)
        : device(device), buffer(desc.buffer.ref), offset(desc.buffer.offset), size(desc.size), type(desc.type) {}
    D3D12Device *device;
    const RenderBuffer *buffer;
    uint64_t offset;
    uint64_t size;
    RenderAccelerationStructureType type;
};

// A pool of its own heaps of one heap type: linear (a ring) or best fit, with its block counts.
class D3D12Pool : public RenderPool {
public:
    D3D12Pool(D3D12Device *device, const RenderPoolDesc &desc);
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc &desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc &desc) override;
    D3D12HeapPool *heapsFor(D3D12HeapPool::Category category);

    D3D12Device *device;
    RenderPoolDesc desc;
    D3D12_HEAP_TYPE heapType;
    // Indexed by the Category value, so the size has to match the number of enumerators.
    std::unique_ptr<D3D12HeapPool> categories[3];
};

class D3D12Sampler : public RenderSampler {
public:
    // The d3d12:: in the initializer is needed: inside the class the plain name finds the member
    // and not the function.
    D3D12Sampler(D3D12Device *device, const RenderSamplerDesc &desc)
        : samplerDesc(d3d12::samplerDesc(desc)), device(device), borderColor(desc.borderColor),
          shaderVisibility(desc.shaderVisibility) {}
    D3D12_SAMPLER_DESC samplerDesc;
    D3D12Device *device;
    // Static samplers in a root signature take the border colour as an enumerator and carry a
    // shader visibility. D3D12_SAMPLER_DESC has neither, so both are kept beside it.
    RenderBorderColor borderColor;
    RenderShaderVisibility shaderVisibility;
};

class D3D12Shader : public RenderShader {
public:
    D3D12Shader(D3D12Device *device, const void *data, uint64_t size, const char *entryPointName,
                RenderShaderFormat format);
    void setName(const std::string &) override {}
    // The shader's own storage, so the code does not depend on the caller's data staying alive.
    std::vector<uint8_t> code;
    std::string entryPointName;
    D3D12Device *device;
    RenderShaderFormat format;
};

class D3D12DescriptorSet : public RenderDescriptorSet {
public:
    D3D12DescriptorSet(D3D12Device *device, const RenderDescriptorSetDesc &desc);
    ~D3D12DescriptorSet() override;
    // Shaders read descriptors from the heap when the GPU runs, not when the list is recorded. A
    // slot that submitted work may still read must not be rewritten.
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer *buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView *bufferStructuredView,
                   const RenderBufferFormattedView *bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture *texture, RenderTextureLayout textureLayout,
                    const RenderTextureView *textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler *sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure *accelerationStructure) override;

    // The CPU handle of a descriptor index; none when it lies outside the set's runs.
    std::optional<D3D12_CPU_DESCRIPTOR_HANDLE> handleOf(uint32_t descriptorIndex, RenderDescriptorRangeType *type);

    D3D12Device *device;
    // The set's slots in the device's shared view heap; the next line is the same for samplers.
    // With viewFirst 100 and viewCount 4 the set holds slots 100 to 103. A count of 0 means it has
    // no slots in that heap.
    uint32_t viewFirst = 0, viewCount = 0;
    uint32_t samplerFirst = 0, samplerCount = 0;
    d3d12::DescriptorSetLayout layout;
};

class D3D12PipelineLayout : public RenderPipelineLayout {
public:
    D3D12PipelineLayout(D3D12Device *device, const RenderPipelineLayoutDesc &desc);
    ~D3D12PipelineLayout() override;
    ID3D12RootSignature *rootSignature = nullptr;
    D3D12Device *device;
    std::vector<RenderPushConstantRange> pushConstantRanges;
    // A Direct3D 12 descriptor table cannot mix samplers with views, so a set that has both needs
    // two root parameters. That is why there are two index lists, looked up by set number.
    std::vector<uint32_t> setViewRootIndices;
    std::vector<uint32_t> setSamplerRootIndices;
    // The type is kept with the root index because constant buffer, shader resource and unordered
    // access root descriptors are set by different calls.
    std::vector<std::pair<uint32_t, RenderRootDescriptorType>> rootDescriptorRootIndices;
    uint32_t setCount = 0;
    uint32_t rootCount = 0;
};

class D3D12Pipeline : public RenderPipeline {
public:
    enum class Type : uint32_t { Compute = 1, Graphics = 2, Raytracing = 3 };
    // Records the type and leaves state null, so code that binds a pipeline has to reckon with a
    // null state until one is filled in.
    D3D12Pipeline(D3D12Device *device, Type type) : device(device), type(type) {}
    ~D3D12Pipeline() override;
    void setName(const std::string &name) const override;
    RenderPipelineProgram getProgram(const std::string &) const override { return {}; }
    bool reservedFlag() const override { return true; }

    D3D12Device *device;
    Type type;
    ID3D12PipelineState *state = nullptr;
    // Graphics pipelines only.
    std::vector<RenderInputSlot> inputSlots;
    // In Direct3D 12 the exact topology and the stencil reference are set on the command list and
    // are not part of the pipeline state object. The pipeline carries them so that the list can
    // apply them.
    D3D12_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    uint32_t stencilReference = 0;
};

class D3D12Framebuffer : public RenderFramebuffer {
public:
    D3D12Framebuffer(D3D12Device *device, const RenderFramebufferDesc &desc);
    ~D3D12Framebuffer() override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }

    D3D12Device *device;
    uint32_t width = 0, height = 0;
    // Plain pointers: the textures have to outlive the framebuffer.
    std::vector<const D3D12Texture *> colorTargets;
    const D3D12Texture *depthTarget = nullptr;
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> colorHandles;
    // Heap indices that go with colorHandles: rendering takes the handles, while giving a
    // descriptor back to its allocator takes the index.
    std::vector<uint32_t> colorSlots;
    D3D12_CPU_DESCRIPTOR_HANDLE depthHandle{};
    // Means no depth slot; real slots are far smaller numbers.
    uint32_t depthSlot = 0xFFFFFFFFu;
};

class D3D12QueryPool : public RenderQueryPool {
public:
    D3D12QueryPool(D3D12Device *device, uint32_t queryCount);
    ~D3D12QueryPool() override;
    void queryResults() override;
    const uint64_t *getResults() const override { return results.data(); }
    uint32_t getCount() const override { return static_cast<uint32_t>(results.size()); }

    D3D12Device *device;
    ID3D12QueryHeap *queryHeap = nullptr;
    std::vector<uint64_t> results;
    // Direct3D 12 cannot map a query heap. The queries are resolved into this buffer by the GPU,
    // and queryResults can bring them into results once that work has finished; until then
    // getResults shows the older values.
    std::unique_ptr<RenderBuffer> readbackBuffer;
};

class D3D12CommandFence : public RenderCommandFence {
public:
    explicit D3D12CommandFence(D3D12Device *device);
    ~D3D12CommandFence() override;
    bool isSignaled() const override;
    ID3D12Fence *fence = nullptr;
    D3D12Device *device;
    // The fence can set this event on completion, which lets the waiting thread sleep instead of
    // polling.
    HANDLE event = nullptr;
    // A fence value counts as reached once the completed value is equal or higher. A first target
    // of 0 would be met on a fence that starts at 0 before the GPU had done any work.
    uint64_t fenceValue = 1;
};

// A fence as well, but meant for queues waiting on each other and not for the CPU, hence no event.
class D3D12CommandSemaphore : public RenderCommandSemaphore {
public:
    explicit D3D12CommandSemaphore(D3D12Device *device);
    ~D3D12CommandSemaphore() override;
    ID3D12Fence *fence = nullptr;
    D3D12Device *device;
    // Has to rise from one signal to the next, or a wait would be satisfied by an earlier signal.
    uint64_t semaphoreValue = 1;
};

class D3D12CommandQueue : public RenderCommandQueue {
public:
    D3D12CommandQueue(D3D12Device *device, RenderCommandListType type);
    ~D3D12CommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc &desc) override;
    // In Direct3D 12, waits and signals are queue operations that take effect in call order. The
    // waits therefore go in before the lists, and the signals after them.
    void executeCommandLists(const RenderCommandList *const *commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore *const *waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore *const *signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence *signalFence) override;
    void waitForCommandFence(RenderCommandFence *fence) override;

    ID3D12CommandQueue *queue = nullptr;
    D3D12Device *device;
    RenderCommandListType type;
};

class D3D12CommandList : public RenderCommandList {
public:
    explicit D3D12CommandList(D3D12CommandQueue *queue);
    ~D3D12CommandList() override;
    // Direct3D 12 forbids resetting a command allocator while the GPU still runs commands from it.
    // This list has a single allocator, so its last submission must have finished before it is
    // recorded again.
    void begin() override;
    void end() override;
    // A transition names the state before and the state after, and Direct3D 12 rejects one where
    // they are equal. That is what resourceStates on buffers and textures is for.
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
    // Changing the root signature drops the root arguments set under the old one, so push
    // constants and descriptor sets come after this call.
    void setComputePipelineLayout(const RenderPipelineLayout *pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout *pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    // Direct3D 12 takes ray tracing arguments from the compute root signature, which fits the lack
    // of a separate ray tracing layout among the fields below.
    void setRaytracingPipelineLayout(const RenderPipelineLayout *pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView *view) override;
    // The stride is part of a Direct3D 12 vertex buffer view and not of the pipeline, so the input
    // slots are passed along with the views.
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView *views, uint32_t viewCount,
                          const RenderInputSlot *inputSlots) override;
    void setViewports(const RenderViewport *viewports, uint32_t count) override;
    void setScissors(const RenderRect *scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer *framebuffer) override;
    // Does nothing: ID3D12GraphicsCommandList has no call for it, and the bias is fixed in the
    // pipeline state.
    void setDepthBias(float, float, float) override {}
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect *clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                           const RenderRect *clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    // Direct3D 12 wants buffer rows aligned to 256 bytes in such copies: a row of 100 four-byte
    // pixels is 400 bytes and takes 512.
    void copyTextureRegion(const RenderTextureCopyLocation &dstLocation, const RenderTextureCopyLocation &srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox *srcBox) override;
    void copyBuffer(const RenderBuffer *dstBuffer, const RenderBuffer *srcBuffer) override;
    void copyTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) override;
    void resolveTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) override;
    void resolveTextureRegion(const RenderTexture *dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture *srcTexture, const RenderRect *srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure *, RenderBufferReference,
                            const RenderBottomLevelASBuildInfo &) override {}
    void buildTopLevelAS(const RenderAccelerationStructure *, RenderBufferReference, RenderBufferReference,
                         const RenderTopLevelASBuildInfo &) override {}
    // Direct3D 12 expects a colour target in the render-target state and a depth target in the
    // depth-write state here, so the barrier comes first.
    void discardTexture(const RenderTexture *texture) override;
    // Empty because Direct3D 12 queries can be written again without a reset.
    void resetQueryPool(const RenderQueryPool *, uint32_t, uint32_t) override {}
    void writeTimestamp(const RenderQueryPool *queryPool, uint32_t queryIndex) override;

    void setSamplePositions(const D3D12Texture *texture);
    void checkDescriptorHeaps();

    ID3D12GraphicsCommandList *list = nullptr;
    // The interface that adds SetSamplePositions and ResolveSubresourceRegion. It starts null, so
    // custom sample positions and region resolves depend on a test of this pointer.
    ID3D12GraphicsCommandList1 *list1 = nullptr;
    ID3D12CommandAllocator *allocator = nullptr;
    D3D12CommandQueue *queue;
    const D3D12Framebuffer *targetFramebuffer = nullptr;
    bool samplePositionsChecked = false;
    bool open = false;
    // What is bound on the list during the current recording. A reset Direct3D 12 list has no root
    // signature or pipeline layout bound, so these fields have to return to their defaults with
    // it.
    const D3D12PipelineLayout *activeComputeLayout = nullptr;
    const D3D12PipelineLayout *activeGraphicsLayout = nullptr;
    const D3D12Pipeline *activeGraphicsPipeline = nullptr;
    // Descriptor tables point into the heaps bound to the list, so the heaps must be set before a
    // set is bound. The flag saves doing it again for later sets.
    bool descriptorHeapsSet = false;
    // Matches no topology, so the first comparison with a pipeline's value differs.
    uint32_t activeTopology = 0xFFFFFFFFu;
    // Outside the 8-bit stencil range; 0 would look like a reference that had already been set.
    uint32_t activeStencilReference = 0xFFFFFFFFu;
    bool customSamplePositions = false;

private:
    // Graphics and compute have separate root arguments, and the flag picks the side. Direct3D 12
    // counts root constants in 32-bit values: byte offset 16 with size 8 means values 4 and 5.
    void pushConstants(bool graphics, const D3D12PipelineLayout *layout, uint32_t rangeIndex, const void *data,
                       uint32_t offset, uint32_t size);
    void bindSet(bool graphics, const D3D12PipelineLayout *layout, RenderDescriptorSet *set, uint32_t setIndex);
    void prepareDraw();
};

}  // namespace varne
