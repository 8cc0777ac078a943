/*
 * Hands out Vulkan device memory for buffers and images, either as a slice of a larger block or as
 * a VkDeviceMemory of its own. A create call makes the resource, asks Vulkan for its memory
 * requirements, picks a memory type by scoring property flags, takes memory from a pool or
 * directly from the device, and binds it. A pool serves one memory type and guards its list of
 * blocks with its own mutex, while the allocator's mutex covers the counters and the table of
 * general pools. Where both locks are held the allocator's comes first, so code running under a
 * pool's lock must not take it.
 */
#include "varne/vulkan/vulkan_memory.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace varne::vkmem {

namespace {

// Bits in required decide whether a memory type qualifies at all, while preferred and unwanted
// only rank the types that do.
struct UsageFlags {
    VkMemoryPropertyFlags required;
    VkMemoryPropertyFlags preferred;
    VkMemoryPropertyFlags unwanted;
};

// DeviceLocal requires nothing, so a resource that may not live in device-local memory still gets
// some type instead of failing. GpuUpload requires all three of its flags, and on a device without
// such a type the search ends in NoMemoryType.
UsageFlags usageFlags(MemoryUsage usage) {
    switch (usage) {
    case MemoryUsage::DeviceLocal:
        return {0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT};
    case MemoryUsage::Upload:
        return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0,
                VK_MEMORY_PROPERTY_HOST_CACHED_BIT};
    case MemoryUsage::Readback:
        return {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                VK_MEMORY_PROPERTY_HOST_CACHED_BIT, 0};
    case MemoryUsage::GpuUpload:
        return {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                    VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                0, 0};
    // With no flags at all each type scores the same 8, so the lowest index that typeBits and
    // neverWanted let through wins, unless extraRequired narrows the choice.
    case MemoryUsage::Unknown:
        break;
    }
    return {0, 0, 0};
}

// Protected memory is out of the host's reach and lazily allocated memory may back only transient
// attachment images, so such types are passed over unless the caller names the very bit in
// extraRequired.
constexpr VkMemoryPropertyFlags neverWanted =
    VK_MEMORY_PROPERTY_PROTECTED_BIT | VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD | VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;

}  // namespace

VkMemoryPropertyFlags requiredFlags(MemoryUsage usage) { return usageFlags(usage).required; }

uint32_t findMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties &properties, uint32_t typeBits,
                             MemoryUsage usage, VkMemoryPropertyFlags extraRequired) {
    const UsageFlags f = usageFlags(usage);
    const VkMemoryPropertyFlags required = f.required | extraRequired;
    uint32_t best = NoMemoryType;
    // For DeviceLocal, a type that is only device-local scores 16 + 8 = 24, one that is also
    // host-visible 16 + 7 = 23, and plain host-visible memory 0 + 7 = 7.
    int bestScore = -1;
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < 32; ++i) {
        if ((typeBits & (1u << i)) == 0) continue;
        const VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
        if ((flags & required) != required) continue;
        if ((flags & neverWanted & ~required) != 0) continue;
        // Preferred flags count most, then the absence of unwanted ones; ties keep the lower index.
        const int score = std::popcount(flags & f.preferred) * 16 + (8 - std::popcount(flags & f.unwanted));
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------

struct MemoryBlock {
    // One of freeList and ring is set when the block is made, and its presence decides how offsets
    // are handed out and returned. Allocations point at their MemoryBlock, so it must keep its
    // address while allocationCount is above zero; the pool holds blocks by pointer, which lets
    // its list grow without moving them.
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void *mapped = nullptr;
    std::unique_ptr<FreeListBlock> freeList;
    std::unique_ptr<LinearRingBlock> ring;
    uint32_t allocationCount = 0;
};

MemoryPool::MemoryPool(VulkanMemoryAllocator &allocator, uint32_t memoryTypeIndex, bool linear,
                       uint32_t minBlockCount, uint32_t maxBlockCount, VkDeviceSize blockSize)
    : allocator_(allocator), memoryTypeIndex_(memoryTypeIndex), linear_(linear), minBlockCount_(minBlockCount),
      maxBlockCount_(maxBlockCount), blockSize_(blockSize),
      // Custom pools use full blocks; general memory starts small and grows.
      nextBlockSize_(minBlockCount > 0 || maxBlockCount > 0 || linear ? blockSize : std::max<VkDeviceSize>(blockSize / 8, 1u << 20)) {}

// Blocks go back to the device whatever their allocationCount says, so the allocations of a pool
// must be freed before the pool is.
MemoryPool::~MemoryPool() {
    for (auto &block : blocks_) allocator_.freeDeviceMemory(block->memory, block->mapped != nullptr);
}

uint32_t MemoryPool::blockCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(blocks_.size());
}

// On failure the blocks made so far stay in blocks_, and the destructor frees them when createPool
// drops the pool.
VkResult MemoryPool::reserveMinimum() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (blocks_.size() < minBlockCount_) {
        auto block = std::make_unique<MemoryBlock>();
        VkResult res = allocator_.allocateDeviceMemory(memoryTypeIndex_, blockSize_, VK_NULL_HANDLE, VK_NULL_HANDLE,
                                                       block->memory, block->mapped);
        if (res != VK_SUCCESS) return res;
        block->size = blockSize_;
        if (linear_) block->ring = std::make_unique<LinearRingBlock>(blockSize_);
        else block->freeList = std::make_unique<FreeListBlock>(blockSize_);
        blocks_.push_back(std::move(block));
    }
    return VK_SUCCESS;
}

VkResult MemoryPool::allocate(VkDeviceSize size, VkDeviceSize alignment, Allocation &out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto place = [&](MemoryBlock &block) {
        uint64_t offset = 0;
        const bool ok = block.ring ? block.ring->allocate(size, alignment, offset)
                                   : block.freeList->allocate(size, alignment, offset);
        if (!ok) return false;
        block.allocationCount++;
        out.memory = block.memory;
        out.offset = offset;
        out.size = size;
        out.mappedData = block.mapped ? static_cast<uint8_t *>(block.mapped) + offset : nullptr;
        out.memoryTypeIndex = memoryTypeIndex_;
        out.pool = this;
        out.block = &block;
        return true;
    };
    for (auto &block : blocks_) {
        if (place(*block)) return VK_SUCCESS;
    }
    if (maxBlockCount_ != 0 && blocks_.size() >= maxBlockCount_) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    if (size > blockSize_) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // The growth step may be smaller than the request, in which case the block is made to fit it
    // exactly: with a step of 32 MiB, a 100 MiB request gets a 100 MiB block, and the step still
    // doubles to 64 MiB.
    VkDeviceSize newSize = std::max<VkDeviceSize>(nextBlockSize_, size);
    auto block = std::make_unique<MemoryBlock>();
    VkResult res = allocator_.allocateDeviceMemory(memoryTypeIndex_, newSize, VK_NULL_HANDLE, VK_NULL_HANDLE,
                                                   block->memory, block->mapped);
    if (res != VK_SUCCESS) return res;
    block->size = newSize;
    if (linear_) block->ring = std::make_unique<LinearRingBlock>(newSize);
    else block->freeList = std::make_unique<FreeListBlock>(newSize);
    // A general pool with a block size of 256 MiB starts at 32 MiB and goes on with 64, 128 and
    // 256. The step moves only after the device allocation succeeded, so a failed attempt is
    // retried at the same size.
    nextBlockSize_ = std::min<VkDeviceSize>(nextBlockSize_ * 2, blockSize_);
    blocks_.push_back(std::move(block));
    if (!place(*blocks_.back())) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    return VK_SUCCESS;
}

void MemoryPool::free(Allocation &allocation) {
    std::lock_guard<std::mutex> lock(mutex_);
    MemoryBlock *block = allocation.block;
    if (block->ring) block->ring->free(allocation.offset);
    else block->freeList->free(allocation.offset, allocation.size);
    block->allocationCount--;
    // Give an empty block back to the device, keeping the pool's minimum and one spare block of
    // general memory so that a steady allocate/free pattern does not churn device memory.
    if (block->allocationCount == 0) {
        // With blocks A and B, emptying B while A is in use keeps B as the spare. When A empties
        // too, emptyOthers is 1 and A is released, provided minBlockCount_ is below 2.
        size_t emptyOthers = 0;
        for (auto &b : blocks_) emptyOthers += (b.get() != block && b->allocationCount == 0) ? 1 : 0;
        if (blocks_.size() > minBlockCount_ && emptyOthers > 0) {
            for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
                if (it->get() == block) {
                    // The handle is read from the block before erase destroys it, and the loop
                    // must stop there because the iterator is no longer valid.
                    allocator_.freeDeviceMemory(block->memory, block->mapped != nullptr);
                    blocks_.erase(it);
                    break;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

VulkanMemoryAllocator::VulkanMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device,
                                             bool bufferDeviceAddress, VkDeviceSize preferredBlockSize)
    : physicalDevice_(physicalDevice), device_(device), bufferDeviceAddress_(bufferDeviceAddress),
      preferredBlockSize_(preferredBlockSize) {
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties_);
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(physicalDevice, &props);
    bufferImageGranularity_ = std::max<VkDeviceSize>(props.limits.bufferImageGranularity, 1);
    generalPools_.resize(memoryProperties_.memoryTypeCount);
}

// The general pools call freeDeviceMemory on this allocator while they go, so they are cleared
// while its members still exist. Custom pools are not held here and must be destroyed first.
VulkanMemoryAllocator::~VulkanMemoryAllocator() { generalPools_.clear(); }

// A 256 MiB heap gives blocks of 32 MiB, which also lowers the size above which allocateMemory
// chooses a dedicated allocation to 16 MiB.
VkDeviceSize VulkanMemoryAllocator::preferredBlockSize(uint32_t memoryTypeIndex) const {
    const uint32_t heap = memoryProperties_.memoryTypes[memoryTypeIndex].heapIndex;
    const VkDeviceSize heapSize = memoryProperties_.memoryHeaps[heap].size;
    // Small heaps get blocks of an eighth of their size.
    return heapSize <= (1ull << 30) ? alignUp(heapSize / 8, 32) : preferredBlockSize_;
}

// Pools are made on first use. The table keeps the size given in the constructor and an entry
// stays until destruction, so the reference may be used after the lock is released.
MemoryPool &VulkanMemoryAllocator::generalPool(uint32_t typeIndex) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto &pool = generalPools_[typeIndex];
    if (!pool) pool = std::make_unique<MemoryPool>(*this, typeIndex, false, 0, 0, preferredBlockSize(typeIndex));
    return *pool;
}

VkResult VulkanMemoryAllocator::findMemoryTypeIndex(MemoryUsage usage, uint32_t typeBits, uint32_t &typeIndex) const {
    typeIndex = vkmem::findMemoryTypeIndex(memoryProperties_, typeBits, usage);
    return typeIndex == NoMemoryType ? VK_ERROR_FEATURE_NOT_PRESENT : VK_SUCCESS;
}

// The caller owns the returned pool and ends it with destroyPool. A maximum of 0 means no limit,
// so it is exempt from the comparison with the minimum.
VkResult VulkanMemoryAllocator::createPool(uint32_t memoryTypeIndex, bool linear, uint32_t minBlockCount,
                                           uint32_t maxBlockCount, MemoryPool *&pool) {
    pool = nullptr;
    if (memoryTypeIndex >= memoryProperties_.memoryTypeCount) return VK_ERROR_FEATURE_NOT_PRESENT;
    if (maxBlockCount != 0 && minBlockCount > maxBlockCount) return VK_ERROR_INITIALIZATION_FAILED;
    auto made = std::make_unique<MemoryPool>(*this, memoryTypeIndex, linear, minBlockCount, maxBlockCount,
                                             preferredBlockSize(memoryTypeIndex));
    VkResult res = made->reserveMinimum();
    if (res != VK_SUCCESS) return res;
    pool = made.release();
    return VK_SUCCESS;
}

void VulkanMemoryAllocator::destroyPool(MemoryPool *pool) { delete pool; }

VkResult VulkanMemoryAllocator::allocateDeviceMemory(uint32_t typeIndex, VkDeviceSize size, VkBuffer dedicatedBuffer,
                                                     VkImage dedicatedImage, VkDeviceMemory &memory, void *&mapped) {
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = size;
    info.memoryTypeIndex = typeIndex;
    VkMemoryAllocateFlagsInfo flagsInfo{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO};
    VkMemoryDedicatedAllocateInfo dedicatedInfo{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO};
    // Points at the pNext slot that is still empty, so the flags and the dedicated info can be
    // linked alone or one behind the other.
    const void **chain = &info.pNext;
    if (bufferDeviceAddress_) {
        flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
        *chain = &flagsInfo;
        chain = const_cast<const void **>(&flagsInfo.pNext);
    }
    if (dedicatedBuffer != VK_NULL_HANDLE || dedicatedImage != VK_NULL_HANDLE) {
        dedicatedInfo.buffer = dedicatedBuffer;
        dedicatedInfo.image = dedicatedImage;
        *chain = &dedicatedInfo;
    }
    mapped = nullptr;
    VkResult res = vkAllocateMemory(device_, &info, nullptr, &memory);
    if (res != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        return res;
    }
    // Host-visible memory is mapped once, whole, and stays mapped until it is freed, because
    // Vulkan does not allow a second map of the same VkDeviceMemory. Allocations sharing a block
    // therefore get pointers into this one mapping.
    if (memoryProperties_.memoryTypes[typeIndex].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
        res = vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        if (res != VK_SUCCESS) {
            vkFreeMemory(device_, memory, nullptr);
            memory = VK_NULL_HANDLE;
            mapped = nullptr;
            return res;
        }
    }
    return VK_SUCCESS;
}

void VulkanMemoryAllocator::freeDeviceMemory(VkDeviceMemory memory, bool mapped) {
    if (memory == VK_NULL_HANDLE) return;
    if (mapped) vkUnmapMemory(device_, memory);
    vkFreeMemory(device_, memory, nullptr);
}

VkResult VulkanMemoryAllocator::allocateMemory(const VkMemoryRequirements &requirements, bool requiresDedicated,
                                               bool prefersDedicated, const AllocationRequest &request,
                                               VkBuffer buffer, VkImage image, Allocation *&allocation) {
    allocation = nullptr;
    uint32_t typeIndex = NoMemoryType;
    // A given pool fixes the memory type, so usage and extraRequired are not consulted; the
    // resource must merely accept that type.
    if (request.pool != nullptr) {
        typeIndex = request.pool->memoryTypeIndex();
        if ((requirements.memoryTypeBits & (1u << typeIndex)) == 0) return VK_ERROR_FEATURE_NOT_PRESENT;
    } else {
        typeIndex = vkmem::findMemoryTypeIndex(memoryProperties_, requirements.memoryTypeBits, request.usage,
                                               request.extraRequired);
        if (typeIndex == NoMemoryType) return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    auto out = std::make_unique<Allocation>();
    // Every slice starts on a bufferImageGranularity boundary, so a buffer and an image next to
    // each other in one block cannot share a granularity page. Taking the largest value satisfies
    // all of them as long as each is a power of two.
    const VkDeviceSize alignment =
        std::max({requirements.alignment, request.minAlignment, bufferImageGranularity_, VkDeviceSize(1)});
    // A resource that requires its own memory gets it even when a pool is named. The other
    // reasons, a request, a driver preference or a size over half a block, count only without a
    // pool.
    const bool dedicated = requiresDedicated || (request.pool == nullptr &&
                                                 (request.dedicated || prefersDedicated ||
                                                  requirements.size > preferredBlockSize(typeIndex) / 2));
    if (dedicated) {
        void *mapped = nullptr;
        VkResult res = allocateDeviceMemory(typeIndex, requirements.size, buffer, image, out->memory, mapped);
        if (res != VK_SUCCESS) return res;
        out->offset = 0;
        out->size = requirements.size;
        out->mappedData = mapped;
        out->memoryTypeIndex = typeIndex;
        out->dedicated = true;
    } else {
        MemoryPool &pool = request.pool ? *request.pool : generalPool(typeIndex);
        VkResult res = pool.allocate(requirements.size, alignment, *out);
        if (res != VK_SUCCESS) return res;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        allocationCount_++;
        if (out->dedicated) dedicatedCount_++;
    }
    allocation = out.release();
    return VK_SUCCESS;
}

void VulkanMemoryAllocator::freeAllocation(Allocation *allocation) {
    if (allocation == nullptr) return;
    if (allocation->dedicated) {
        freeDeviceMemory(allocation->memory, allocation->mappedData != nullptr);
    } else if (allocation->pool != nullptr) {
        allocation->pool->free(*allocation);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        allocationCount_--;
        if (allocation->dedicated) dedicatedCount_--;
    }
    delete allocation;
}

VkResult VulkanMemoryAllocator::allocateAndBind(const AllocationRequest &request, VkBuffer buffer, VkImage image,
                                                Allocation *&allocation) {
    // Chained behind requirements, so that the same query also tells whether the driver requires
    // or prefers a dedicated allocation.
    VkMemoryDedicatedRequirements dedicated{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 requirements{VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2, &dedicated};
    if (buffer != VK_NULL_HANDLE) {
        VkBufferMemoryRequirementsInfo2 info{VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2};
        info.buffer = buffer;
        vkGetBufferMemoryRequirements2(device_, &info, &requirements);
    } else {
        VkImageMemoryRequirementsInfo2 info{VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2};
        info.image = image;
        vkGetImageMemoryRequirements2(device_, &info, &requirements);
    }
    VkResult res = allocateMemory(requirements.memoryRequirements, dedicated.requiresDedicatedAllocation,
                                  dedicated.prefersDedicatedAllocation, request, buffer, image, allocation);
    if (res == VK_SUCCESS) {
        res = buffer != VK_NULL_HANDLE
                  ? vkBindBufferMemory(device_, buffer, allocation->memory, allocation->offset)
                  : vkBindImageMemory(device_, image, allocation->memory, allocation->offset);
    }
    // The allocation is null if allocateMemory failed and set if only the bind failed;
    // freeAllocation accepts both.
    if (res != VK_SUCCESS) {
        freeAllocation(allocation);
        allocation = nullptr;
    }
    return res;
}

namespace {

// Makes a buffer or an image with `create`, then has `bind` allocate and bind its memory; on any
// failure the handle is destroyed again and left null, and the allocation stays null.
template <typename Handle, typename Info, typename Create, typename Destroy, typename Bind>
VkResult createBound(VkDevice device, Create create, Destroy destroy, const Info &info, Handle &handle,
                     Allocation *&allocation, Bind bind) {
    handle = VK_NULL_HANDLE;
    allocation = nullptr;
    VkResult res = create(device, &info, nullptr, &handle);
    if (res != VK_SUCCESS) {
        handle = VK_NULL_HANDLE;
        return res;
    }
    res = bind(handle);
    if (res != VK_SUCCESS) {
        destroy(device, handle, nullptr);
        handle = VK_NULL_HANDLE;
    }
    return res;
}

}  // namespace

VkResult VulkanMemoryAllocator::createBuffer(const VkBufferCreateInfo &info, const AllocationRequest &request,
                                             VkBuffer &buffer, Allocation *&allocation) {
    return createBound(device_, vkCreateBuffer, vkDestroyBuffer, info, buffer, allocation,
                       [&](VkBuffer made) { return allocateAndBind(request, made, VK_NULL_HANDLE, allocation); });
}

VkResult VulkanMemoryAllocator::createImage(const VkImageCreateInfo &info, const AllocationRequest &request,
                                            VkImage &image, Allocation *&allocation) {
    return createBound(device_, vkCreateImage, vkDestroyImage, info, image, allocation,
                       [&](VkImage made) { return allocateAndBind(request, VK_NULL_HANDLE, made, allocation); });
}

// Destroying the resource first means no live buffer is left bound to memory that has been freed
// or handed to another resource.
void VulkanMemoryAllocator::destroyBuffer(VkBuffer buffer, Allocation *allocation) {
    if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device_, buffer, nullptr);
    freeAllocation(allocation);
}

void VulkanMemoryAllocator::destroyImage(VkImage image, Allocation *allocation) {
    if (image != VK_NULL_HANDLE) vkDestroyImage(device_, image, nullptr);
    freeAllocation(allocation);
}

AllocatorStats VulkanMemoryAllocator::stats() const {
    AllocatorStats s;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s.dedicatedCount = dedicatedCount_;
        s.allocationCount = allocationCount_;
        // Blocks of custom pools are not counted here, though allocations made from them are part
        // of allocationCount.
        for (const auto &pool : generalPools_) {
            if (pool) s.blockCount += pool->blockCount();
        }
    }
    return s;
}

}  // namespace varne::vkmem
