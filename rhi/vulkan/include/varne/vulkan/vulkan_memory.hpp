// The Vulkan back-end's own device-memory allocator.
//
// - memory-type choice per heap type (device-local, upload, readback, GPU upload);
// - dedicated allocations (asked for, required or preferred by the driver, or too large for a block);
// - block sub-allocation with a good-fit free list, or in ring order for linear pools
//   (varne/block_allocator.hpp);
// - persistent mapping: every host-visible block is mapped once for its whole life.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <volk.h>

#include "varne/block_allocator.hpp"

namespace varne::vkmem {

enum class MemoryUsage : uint32_t {
    Unknown,     // no preference
    DeviceLocal, // GPU only
    Upload,      // host-visible, written sequentially by the host
    Readback,    // host-visible, read back at random by the host
    GpuUpload,   // device-local and host-visible
};

constexpr uint32_t NoMemoryType = UINT32_MAX;

// Picks the memory type for a usage among the types allowed by typeBits: every required flag
// present, then the most preferred flags, then the fewest unwanted flags. NoMemoryType when none fits.
uint32_t findMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties &properties, uint32_t typeBits,
                             MemoryUsage usage, VkMemoryPropertyFlags extraRequired = 0);

// Required flags of a usage (host-visible usages need coherent memory: the allocator never flushes).
VkMemoryPropertyFlags requiredFlags(MemoryUsage usage);

class MemoryPool;
struct MemoryBlock;

struct Allocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    void *mappedData = nullptr;  // persistent mapping of host-visible memory, else null
    uint32_t memoryTypeIndex = NoMemoryType;
    bool dedicated = false;
    MemoryPool *pool = nullptr;
    MemoryBlock *block = nullptr;
};

struct AllocationRequest {
    MemoryUsage usage = MemoryUsage::Unknown;
    VkMemoryPropertyFlags extraRequired = 0;
    bool dedicated = false;
    MemoryPool *pool = nullptr;           // custom pool, or null for general memory
    VkDeviceSize minAlignment = 0;
};

struct AllocatorStats {
    uint32_t blockCount = 0;
    uint32_t dedicatedCount = 0;
    uint32_t allocationCount = 0;
};

class VulkanMemoryAllocator;

// A set of blocks of one memory type. General memory keeps one pool per memory type.
class MemoryPool {
public:
    MemoryPool(VulkanMemoryAllocator &allocator, uint32_t memoryTypeIndex, bool linear, uint32_t minBlockCount,
               uint32_t maxBlockCount, VkDeviceSize blockSize);
    ~MemoryPool();
    MemoryPool(const MemoryPool &) = delete;
    MemoryPool &operator=(const MemoryPool &) = delete;

    uint32_t memoryTypeIndex() const { return memoryTypeIndex_; }
    bool linear() const { return linear_; }
    VkDeviceSize blockSize() const { return blockSize_; }
    uint32_t blockCount() const;
    // Makes the minimum block count; false when device memory ran out.
    VkResult reserveMinimum();

private:
    friend class VulkanMemoryAllocator;
    VkResult allocate(VkDeviceSize size, VkDeviceSize alignment, Allocation &out);
    void free(Allocation &allocation);

    VulkanMemoryAllocator &allocator_;
    uint32_t memoryTypeIndex_;
    bool linear_;
    uint32_t minBlockCount_;
    uint32_t maxBlockCount_;  // 0: no limit
    VkDeviceSize blockSize_;
    VkDeviceSize nextBlockSize_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<MemoryBlock>> blocks_;
};

class VulkanMemoryAllocator {
public:
    VulkanMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, bool bufferDeviceAddress,
                          VkDeviceSize preferredBlockSize = 64ull << 20);
    ~VulkanMemoryAllocator();
    VulkanMemoryAllocator(const VulkanMemoryAllocator &) = delete;
    VulkanMemoryAllocator &operator=(const VulkanMemoryAllocator &) = delete;

    VkResult createBuffer(const VkBufferCreateInfo &info, const AllocationRequest &request, VkBuffer &buffer,
                          Allocation *&allocation);
    VkResult createImage(const VkImageCreateInfo &info, const AllocationRequest &request, VkImage &image,
                         Allocation *&allocation);
    void destroyBuffer(VkBuffer buffer, Allocation *allocation);
    void destroyImage(VkImage image, Allocation *allocation);

    // VK_ERROR_FEATURE_NOT_PRESENT when no memory type fits.
    VkResult findMemoryTypeIndex(MemoryUsage usage, uint32_t typeBits, uint32_t &typeIndex) const;
    VkResult createPool(uint32_t memoryTypeIndex, bool linear, uint32_t minBlockCount, uint32_t maxBlockCount,
                        MemoryPool *&pool);
    void destroyPool(MemoryPool *pool);

    const VkPhysicalDeviceMemoryProperties &memoryProperties() const { return memoryProperties_; }
    VkDeviceSize preferredBlockSize(uint32_t memoryTypeIndex) const;
    AllocatorStats stats() const;

private:
    friend class MemoryPool;
    VkResult allocateMemory(const VkMemoryRequirements &requirements, bool requiresDedicated,
                            bool prefersDedicated, const AllocationRequest &request, VkBuffer buffer, VkImage image,
                            Allocation *&allocation);
    // Allocates and binds the memory of a just-made buffer (or image, when buffer is null) as its
    // requirements ask; on failure nothing stays allocated and the caller destroys the handle.
    VkResult allocateAndBind(const AllocationRequest &request, VkBuffer buffer, VkImage image, Allocation *&allocation);
    VkResult allocateDeviceMemory(uint32_t typeIndex, VkDeviceSize size, VkBuffer dedicatedBuffer,
                                  VkImage dedicatedImage, VkDeviceMemory &memory, void *&mapped);
    void freeDeviceMemory(VkDeviceMemory memory, bool mapped);
    void freeAllocation(Allocation *allocation);
    MemoryPool &generalPool(uint32_t typeIndex);

    VkPhysicalDevice physicalDevice_;
    VkDevice device_;
    bool bufferDeviceAddress_;
    VkDeviceSize preferredBlockSize_;
    VkDeviceSize bufferImageGranularity_;
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<MemoryPool>> generalPools_;  // one per memory type, made on first use
    uint32_t dedicatedCount_ = 0;
    uint32_t allocationCount_ = 0;
};

}  // namespace varne::vkmem
