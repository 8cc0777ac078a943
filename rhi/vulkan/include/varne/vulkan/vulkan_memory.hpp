// The Vulkan back-end's own device-memory allocator.
//
// - memory-type choice per heap type (device-local, upload, readback, GPU upload);
// - dedicated allocations (asked for, required or preferred by the driver, or too large for a block);
// - block sub-allocation with a good-fit free list (segregated classes on a two-level bitmap);
// - linear pools (ring order) for upload rings;
// - persistent mapping: every host-visible block is mapped once for its whole life.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <volk.h>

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

constexpr uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// Open-addressing map from an offset to a value (linear probing, backward-shift erase), so that
// the sub-allocators find a range by its offset without a node allocation per entry.
class OffsetMap {
public:
    OffsetMap();
    // False when the key was there already (the value is left as it was).
    bool insert(uint64_t key, uint64_t value);
    // True with the value when the key is there.
    bool find(uint64_t key, uint64_t &value) const;
    // The value of a key that is there, to change in place; null when it is not there. Valid
    // until the next insert or erase.
    uint64_t *lookup(uint64_t key);
    // True (with the value) when the key was there and is now gone.
    bool erase(uint64_t key, uint64_t &value);
    size_t size() const { return count_; }

private:
    static constexpr uint64_t Empty = UINT64_MAX;
    struct Slot {
        uint64_t key;
        uint64_t value;
    };
    size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void grow();

    std::vector<Slot> slots_;
    size_t count_ = 0;
    unsigned shift_ = 0;
};

// Good-fit sub-allocation of the range [0, capacity) with segregated free lists indexed by a
// two-level bitmap: a first level per power of two and sixteen classes within each. A request
// takes the smallest of a few ranges of the first class between its own size and the lowest
// class whose every range fits it that has a fitting one, else the smallest of the first few
// ranges of that lowest non-empty class (found with a constant number of bit operations), and
// only when there is none searches the tighter classes further (a bounded number of ranges), so
// that a nearly full block still finds a range that fits and fails about as often as a best
// fit. Freed ranges merge with free neighbours at once.
class FreeListBlock {
public:
    explicit FreeListBlock(uint64_t capacity);
    // True with the chosen offset when [offset, offset + size) fits at the alignment.
    bool allocate(uint64_t size, uint64_t alignment, uint64_t &offset);
    void free(uint64_t offset, uint64_t size);
    uint64_t capacity() const { return capacity_; }
    uint64_t freeBytes() const { return freeBytes_; }
    bool empty() const { return freeBytes_ == capacity_; }
    size_t freeRangeCount() const { return starts_.size(); }

private:
    static constexpr unsigned SecondLevelBits = 4;
    static constexpr unsigned SecondLevels = 1u << SecondLevelBits;
    static constexpr unsigned FirstLevels = 64 - SecondLevelBits + 1;
    static constexpr uint32_t None = UINT32_MAX;
    // Ranges looked at in a class before one is chosen, and in the tighter classes before a
    // request is refused.
    static constexpr unsigned FirstScanLimit = 8;
    static constexpr unsigned FallbackScanLimit = 64;

    struct Range {
        uint64_t offset;
        uint64_t size;
        uint32_t prev;
        uint32_t next;
    };
    static void classOf(uint64_t size, unsigned &fl, unsigned &sl);
    bool firstNonEmptyFrom(unsigned &fl, unsigned &sl) const;
    uint32_t firstFitBelow(unsigned fl, unsigned sl, unsigned endFl, unsigned endSl, uint64_t size, uint64_t alignment,
                           unsigned limit) const;
    uint32_t newRange(uint64_t offset, uint64_t size);
    void link(uint32_t index);
    void unlink(uint32_t index);
    void insertRange(uint64_t offset, uint64_t size);
    void carve(uint32_t index, uint64_t aligned, uint64_t size);

    uint64_t capacity_;
    uint64_t freeBytes_;
    std::vector<Range> ranges_;
    std::vector<uint32_t> spare_;  // unused entries of ranges_
    uint64_t firstLevelMap_ = 0;
    uint32_t secondLevelMap_[FirstLevels] = {};
    uint32_t heads_[FirstLevels][SecondLevels];
    OffsetMap starts_;  // free range offset -> index
    OffsetMap ends_;    // free range end -> index
};

// Linear allocation in ring order: new allocations go after the newest one and wrap to the start
// once the oldest ones have been freed. Suits upload rings freed in the order they were made; a
// free in any order is found through a map and costs the same.
class LinearRingBlock {
public:
    explicit LinearRingBlock(uint64_t capacity);
    bool allocate(uint64_t size, uint64_t alignment, uint64_t &offset);
    void free(uint64_t offset);
    uint64_t capacity() const { return capacity_; }
    bool empty() const { return head_ == tail_; }
    size_t liveCount() const { return live_; }

private:
    struct Entry {
        uint64_t offset;
        uint64_t size;
        bool freed;
    };
    Entry &at(uint64_t sequence) { return entries_[sequence & (entries_.size() - 1)]; }
    void push(const Entry &entry);

    uint64_t capacity_;
    std::vector<Entry> entries_;  // circular, a power of two long; [head_, tail_) in use
    uint64_t head_ = 0;           // sequence number of the oldest entry
    uint64_t tail_ = 0;           // one past the newest
    size_t live_ = 0;
    OffsetMap sequenceOf_;        // offset of a live allocation -> its sequence number
};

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
