/*
 * Opens the one Direct3D 12 device vkd3d offers, records what it can do, and serves as the factory
 * for the back-end's other objects. createD3D12Interface probes for a device once; createDevice
 * then opens its own, whose constructor checks it, fills the capabilities, makes four descriptor
 * heaps and measures the timestamp frequency. Failure travels as state: a null d3d or an unset
 * valid flag makes the creating function return null. Descriptor sets and framebuffers hold slots
 * in the device's heaps, so they must go before it. isLost combines real removal with a simulated
 * loss that resource creation also consults.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <volk.h>

#include "varne/d3d12/d3d12_backend.hpp"
#include "varne/lost_device_test.hpp"

namespace varne {
namespace {

// What vkd3d's device tells of the Vulkan device under it, in the adapter's terms.
struct AdapterInfo {
    std::string name;
    uint32_t vendor = 0;
    // Copied as Vulkan reports it. Each vendor packs this number in its own way, so it can't be
    // compared between vendors.
    uint64_t driverVersion = 0;
    // In bytes. Stays 0 unless Vulkan reports a discrete GPU, so 0 means "no dedicated memory
    // known" and not an error.
    uint64_t dedicatedVideoMemory = 0;
};

// Reaches through vkd3d to the Vulkan physical device and queries that directly. The device is
// only borrowed: no reference is added or released. If the Vulkan loader or either query function
// is missing, the result is the name "Unknown" with zeros, which callers treat as a usable answer.
AdapterInfo describe(ID3D12Device *device) {
    AdapterInfo info;
    info.name = "Unknown";
    // volk has to load the Vulkan loader first, because vkGetInstanceProcAddr is a function
    // pointer that is null until then.
    if (volkInitialize() != VK_SUCCESS || vkGetInstanceProcAddr == nullptr) return info;
    VkInstance instance = vkd3d_instance_get_vk_instance(vkd3d_instance_from_device(device));
    VkPhysicalDevice physical = vkd3d_get_vk_physical_device(device);
    // Looked up locally so the Vulkan back-end's loaded functions stay untouched.
    auto properties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
        vkGetInstanceProcAddr(instance, "vkGetPhysicalDeviceProperties"));
    auto memory = reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(
        vkGetInstanceProcAddr(instance, "vkGetPhysicalDeviceMemoryProperties"));
    // Both pointers are checked before either is used, so a failed lookup never leaves a
    // half-filled record.
    if (properties == nullptr || memory == nullptr) return info;
    VkPhysicalDeviceProperties p{};
    properties(physical, &p);
    info.name = p.deviceName;
    info.vendor = p.vendorID;
    info.driverVersion = p.driverVersion;
    // Integrated GPUs also flag heaps as device-local, but that memory is shared with the system,
    // so only discrete GPUs are counted.
    if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) {
        VkPhysicalDeviceMemoryProperties m{};
        memory(physical, &m);
        // Takes the largest device-local heap and not the sum: with heaps of 8 GiB and 256 MiB the
        // result is 8 GiB.
        for (uint32_t i = 0; i < m.memoryHeapCount; ++i)
            if (m.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
                info.dedicatedVideoMemory = std::max<uint64_t>(info.dedicatedVideoMemory, m.memoryHeaps[i].size);
    }
    return info;
}

// Returns a device on which the caller owns one reference and must call Release, or null on
// failure. The null adapter argument asks for the default adapter, and feature level 11_0 is the
// least that is accepted.
ID3D12Device *makeNativeDevice() {
    ID3D12Device *device = nullptr;
    const HRESULT hr = D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device,
                                         reinterpret_cast<void **>(&device));
    if (FAILED(hr)) return nullptr;
    return device;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------------------------

std::unique_ptr<RenderInterface> createD3D12Interface() {
    // The constructor can't return an error, so it leaves valid unset when no device could be
    // made, and that is turned into a null result here.
    auto renderInterface = std::make_unique<D3D12Interface>();
    if (!renderInterface->isValid()) return nullptr;
    return renderInterface;
}

D3D12Interface::D3D12Interface() {
    // vkd3d has no factory: the one device it can make is the one adapter.
    ID3D12Device *probe = makeNativeDevice();
    if (probe == nullptr) {
        std::fprintf(stderr, "CreateDXGIFactory2 failed with error code 0x%lX.\n", d3d12::code(E_FAIL));
        return;
    }
    // The probe is needed only for its name. It is released straight away, and createDevice opens
    // a device again later, so a successful probe doesn't guarantee that createDevice succeeds.
    deviceNames.push_back(describe(probe).name);
    probe->Release();
    capabilities.shaderFormat = RenderShaderFormat::DXIL;
    // Set last, so an interface counts as valid only once its device name and shader format are in
    // place.
    valid = true;
}

// A null d3d is the constructor's one sign of failure. Whatever the reason was, it has already
// been printed, and the unfinished object is destroyed here.
std::unique_ptr<RenderDevice> D3D12Interface::createDevice(const std::string &preferredDeviceName) {
    auto device = std::make_unique<D3D12Device>(this, preferredDeviceName);
    if (device->d3d == nullptr) return nullptr;
    return device;
}

// ---------------------------------------------------------------------------------------------
// Descriptor heaps
// ---------------------------------------------------------------------------------------------

D3D12DescriptorHeapAllocator::D3D12DescriptorHeapAllocator(D3D12Device *device, uint32_t descriptorCount,
                                                           D3D12_DESCRIPTOR_HEAP_TYPE type)
    : capacity(descriptorCount), device(device), blocks(0) {
    // D3D12 allows the shader-visible flag only on view and sampler heaps; asking for it on a
    // render-target or depth heap makes creation fail. The flag is therefore derived from the type
    // and not left to the caller.
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = type;
    desc.NumDescriptors = descriptorCount;
    const bool shaderVisible =
        type == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV || type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    desc.Flags = shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    desc.NodeMask = 0;
    const HRESULT hr =
        device->d3d->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, reinterpret_cast<void **>(&heap));
    if (FAILED(hr)) {
        std::fprintf(stderr, "CreateDescriptorHeap failed with error code 0x%lX.\n", d3d12::code(hr));
        heap = nullptr;
        // Leaves blocks at the size 0 given in the initialiser list, so no slots are registered
        // for a heap that doesn't exist.
        return;
    }
    heap->GetCPUDescriptorHandleForHeapStart(&cpuStart);
    // A heap that isn't shader-visible has no GPU address, so gpuStart is not filled for target
    // heaps and getGPUHandleAt must not be used on them.
    if (shaderVisible) heap->GetGPUDescriptorHandleForHeapStart(&gpuStart);
    // The distance between descriptors depends on the device and the heap type, so it has to be
    // asked for and can't be a constant.
    descriptorSize = device->d3d->GetDescriptorHandleIncrementSize(type);
    blocks.reset(descriptorCount);
}

D3D12DescriptorHeapAllocator::~D3D12DescriptorHeapAllocator() { d3d12::release(heap); }

// Turns a slot number into an address: slot 10 with a descriptor size of 32 lies 320 bytes after
// the start. The index isn't checked, so it must come from a successful allocation. The cast comes
// before the multiplication so that the product is computed at pointer width.
D3D12_CPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::getCPUHandleAt(uint32_t index) const {
    return {cpuStart.ptr + static_cast<SIZE_T>(index) * descriptorSize};
}

D3D12_GPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::getGPUHandleAt(uint32_t index) const {
    return {gpuStart.ptr + static_cast<UINT64>(index) * descriptorSize};
}

// ---------------------------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------------------------

D3D12Device::D3D12Device(D3D12Interface *renderInterface, const std::string &preferredDeviceName)
    : renderInterface(renderInterface) {
    // One candidate: vkd3d's device. The choice rule still runs so a name that matches nothing
    // acts as an empty name.
    ID3D12Device *candidate = makeNativeDevice();
    if (candidate == nullptr) {
        std::fprintf(stderr, "Unable to create a D3D12 device with the required features.\n");
        return;
    }
    // D3D12 can hand out the same device again for an adapter while references to it remain. After
    // a removal that would be the dead device, on which later calls fail, so it is refused here.
    const HRESULT removed = candidate->GetDeviceRemovedReason();
    if (removed != S_OK) {
        std::fprintf(stderr,
                     "D3D12: the adapter's device is still the removed one (0x%08lX): something made on it is "
                     "still alive.\n",
                     d3d12::code(removed));
        candidate->Release();
        std::fprintf(stderr, "Unable to create a D3D12 device with the required features.\n");
        return;
    }
    // The field is both input and output: it goes in as the highest model the caller knows and
    // comes back lowered to what the device supports.
    D3D12_FEATURE_DATA_SHADER_MODEL model{D3D_SHADER_MODEL_6_0};
    HRESULT hr = candidate->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &model, sizeof(model));
    // E_INVALIDARG means the runtime doesn't know the model that was asked about. That isn't
    // fatal: the device is kept and shaderModel becomes 0 below.
    if (FAILED(hr) && hr != E_INVALIDARG) {
        candidate->Release();
        std::fprintf(stderr, "Unable to create a D3D12 device with the required features.\n");
        return;
    }
    const AdapterInfo info = describe(candidate);
    const std::vector<d3d12::AdapterCandidate> candidates = {{info.name, info.dedicatedVideoMemory, false, true}};
    // The list holds one entry, so index 0 is the only acceptable answer; anything else means that
    // no adapter was chosen.
    if (d3d12::chooseAdapter(candidates, preferredDeviceName) != 0) {
        candidate->Release();
        std::fprintf(stderr, "Unable to create a D3D12 device with the required features.\n");
        return;
    }
    // Ownership passes to the object here. The failing paths above release the candidate
    // themselves, while from now on the destructor does it. The heap allocators below read d3d
    // through this pointer, so the assignment must come before them.
    d3d = candidate;
    // Must be read before hr is reused for the timestamp query further down.
    shaderModel = SUCCEEDED(hr) ? static_cast<uint32_t>(model.HighestShaderModel) : 0;

    D3D12_FEATURE_DATA_D3D12_OPTIONS2 options2{};
    const bool options2Known =
        SUCCEEDED(d3d->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS2, &options2, sizeof(options2)));
    // Needs both a successful query and a tier above "not supported"; nativeResolve below needs
    // only the successful query.
    const bool samplePositions =
        options2Known && options2.ProgrammableSamplePositionsTier > D3D12_PROGRAMMABLE_SAMPLE_POSITIONS_TIER_NOT_SUPPORTED;
    D3D12_FEATURE_DATA_D3D12_OPTIONS5 options5{};
    const bool options5Known =
        SUCCEEDED(d3d->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS5, &options5, sizeof(options5)));
    D3D12_FEATURE_DATA_ARCHITECTURE1 architecture{};
    const bool uma = SUCCEEDED(d3d->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE1, &architecture,
                                                        sizeof(architecture))) &&
                     architecture.UMA;

    description.name = info.name;
    description.vendor = info.vendor;
    description.driverVersion = info.driverVersion;
    description.dedicatedVideoMemory = info.dedicatedVideoMemory;

    capabilities.geometryShader = true;
    // The ray-tracing interfaces are not in vkd3d: whatever the tier, ray tracing is off here.
    (void)options5Known;
    capabilities.raytracing = false;
    capabilities.raytracingStateUpdate = false;
    capabilities.sampleLocations = samplePositions;
    capabilities.programmableSamplePositions = samplePositions;
    capabilities.nativeResolve = options2Known;
    capabilities.descriptorIndexing = true;
    capabilities.scalarBlockLayout = true;
    capabilities.bufferDeviceAddress = true;
    capabilities.samplerMirrorClampToEdge = true;
    capabilities.dualSourceBlending = true;
    capabilities.presentWait = true;
    capabilities.displayTiming = false;
    capabilities.maxTextureSize = 16384;
    // Strictly more than 512 MiB of dedicated memory. Devices without a discrete GPU report 0 and
    // so get false.
    capabilities.preferHDR = description.dedicatedVideoMemory > 512ull * 1024 * 1024;
    capabilities.triangleFan = false;
    capabilities.dynamicDepthBias = false;
    capabilities.uma = uma;
    capabilities.gpuUploadHeap = uma;
    capabilities.reserved = true;
    gpuUploadHeapPool = uma;

    viewHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, kViewHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    samplerHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, kSamplerHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    colorTargetHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, kTargetHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    depthTargetHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, kTargetHeapSize, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);

    {
        // A temporary direct queue, made only because D3D12 reports the timestamp frequency per
        // queue. The enclosing block destroys it before the constructor ends.
        D3D12CommandQueue queue(this, RenderCommandListType::DIRECT);
        UINT64 frequency = 0;
        hr = queue.queue != nullptr ? queue.queue->GetTimestampFrequency(&frequency) : E_FAIL;
        // A zero frequency counts as failure even if the call succeeded, since it would later be
        // used to convert ticks to time. E_FAIL is then printed in place of the success code, and
        // timestampFrequency keeps its earlier value.
        if (FAILED(hr) || frequency == 0) {
            std::fprintf(stderr, "GetTimestampFrequency failed with error code 0x%lX. Timestamps will be inaccurate.\n",
                         d3d12::code(FAILED(hr) ? hr : E_FAIL));
        } else {
            timestampFrequency = frequency;
        }
    }
}

// The heaps hold native objects made on the device, so they go first. Release returns the number
// of references that remain, which makes a non-zero value here a sign that some object outlived
// the device. With a null d3d, after a failed constructor, that step is skipped.
D3D12Device::~D3D12Device() {
    generalPools.clear();  // every placed resource is gone: the heaps go before the device
    viewHeapAllocator.reset();
    samplerHeapAllocator.reset();
    colorTargetHeapAllocator.reset();
    depthTargetHeapAllocator.reset();
    if (d3d != nullptr) {
        const ULONG left = d3d->Release();
        if (left != 0)
            std::fprintf(stderr, "D3D12: the device ended with %lu references left: something made on it is still alive.\n",
                         static_cast<unsigned long>(left));
        d3d = nullptr;
    }
}

// Builds a bit mask in which each bit's value is the sample count itself: support for 1, 2 and 4
// samples gives 1 + 2 + 4 = 7. Counts from 1 to 64 are tried in powers of two, and one is accepted
// only if it has at least one quality level. Needs a non-null d3d.
RenderSampleCounts D3D12Device::getSampleCountsSupported(RenderFormat format) const {
    RenderSampleCounts counts = 0;
    for (uint32_t count = 1; count <= 64; count *= 2) {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels{};
        levels.Format = d3d12::toDXGI(format);
        levels.SampleCount = count;
        levels.Flags = D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE;
        if (SUCCEEDED(d3d->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &levels, sizeof(levels))) &&
            levels.NumQualityLevels > 0)
            counts |= count;
    }
    return counts;
}

// Checks the simulated deadline without arming it; arming happens in isLost.
bool D3D12Device::simulatedLossReached() { return lostDeviceDeadlinePassed(loseDeadline, simulatedLossReported); }

// Asks the driver first, so a real removal takes precedence over the simulated one. Only when the
// device is healthy is the test deadline armed and then checked.
bool D3D12Device::isLost() {
    const HRESULT reason = d3d->GetDeviceRemovedReason();
    if (reason != S_OK) {
        // exchange returns the previous value, so the message is printed for the first detection
        // only, while later calls still return true.
        if (!removalReported.exchange(true))
            std::fprintf(stderr, "D3D12: the device was removed: %s (0x%08lX).\n", d3d12::removedReasonName(reason),
                         d3d12::code(reason));
        return true;
    }
    armLostDeviceTest(loseDeadline);
    return simulatedLossReached();
}

// ---------------------------------------------------------------------------------------------
// Factory slots
// ---------------------------------------------------------------------------------------------

std::unique_ptr<RenderDescriptorSet> D3D12Device::createDescriptorSet(const RenderDescriptorSetDesc &desc) {
    // This and the factories below hand back an object even when its native part could not be
    // made. A buffer, for example, then has a null resource, so a non-null result is no proof of
    // success.
    return std::make_unique<D3D12DescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> D3D12Device::createShader(const void *data, uint64_t size, const char *entryPointName,
                                                        RenderShaderFormat format) {
    return std::make_unique<D3D12Shader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> D3D12Device::createSampler(const RenderSamplerDesc &desc) {
    return std::make_unique<D3D12Sampler>(this, desc);
}

std::unique_ptr<RenderCommandQueue> D3D12Device::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<D3D12CommandQueue>(this, type);
}

std::unique_ptr<RenderBuffer> D3D12Device::createBuffer(const RenderBufferDesc &desc) {
    return std::make_unique<D3D12Buffer>(this, desc);
}

std::unique_ptr<RenderTexture> D3D12Device::createTexture(const RenderTextureDesc &desc) {
    return std::make_unique<D3D12Texture>(this, desc);
}

std::unique_ptr<RenderAccelerationStructure> D3D12Device::createAccelerationStructure(
    const RenderAccelerationStructureDesc &desc) {
    return std::make_unique<D3D12AccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> D3D12Device::createPool(const RenderPoolDesc &desc) {
    return std::make_unique<D3D12Pool>(this, desc);
}

std::unique_ptr<RenderPipelineLayout> D3D12Device::createPipelineLayout(const RenderPipelineLayoutDesc &desc) {
    return std::make_unique<D3D12PipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> D3D12Device::createCommandFence() {
    return std::make_unique<D3D12CommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> D3D12Device::createCommandSemaphore() {
    return std::make_unique<D3D12CommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> D3D12Device::createFramebuffer(const RenderFramebufferDesc &desc) {
    return std::make_unique<D3D12Framebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> D3D12Device::createQueryPool(uint32_t queryCount) {
    return std::make_unique<D3D12QueryPool>(this, queryCount);
}

// Ray tracing is not available on this platform's Direct3D 12: the build information stays empty.
void D3D12Device::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo &buildInfo, const RenderBottomLevelASMesh *,
                                            uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) {
    // Clears the record first, so values from an earlier use don't survive; only the count and the
    // two preferences are then filled in.
    buildInfo = {};
    buildInfo.meshCount = meshCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
}

void D3D12Device::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo &buildInfo, const RenderTopLevelASInstance *,
                                         uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) {
    buildInfo = {};
    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
}

void D3D12Device::setShaderBindingTableInfo(RenderShaderBindingTableInfo &tableInfo, const RenderShaderBindingGroups &,
                                            const RenderPipeline *, RenderDescriptorSet **, uint32_t) {
    tableInfo = {};
}

}  // namespace varne
