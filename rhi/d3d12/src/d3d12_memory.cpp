/*
 * Suballocates GPU memory: large D3D12 heaps are cut into ranges in which buffers and textures are
 * placed. createResource tries a pool first and falls back to a committed resource with a heap of
 * its own when placing doesn't suit. The pools come from two sources, the device's shared general
 * pools and the caller's D3D12Pool, and both create them on first use. The Allocation filled in by
 * createResource must be given back to its pool after the resource is released, and the pool must
 * outlive it.
 */
#include <cstdio>

#include "varne/d3d12/d3d12_backend.hpp"

namespace varne {

// Makes no heap yet; blocks appear through reserve or the first allocate. A maxBlockCount of 0
// means no limit.
D3D12HeapPool::D3D12HeapPool(D3D12Device *device, D3D12_HEAP_TYPE heapType, Category category, bool linear,
                             uint64_t blockSize, uint32_t maxBlockCount)
    : device_(device), heapType_(heapType), category_(category), linear_(linear), blockSize_(blockSize),
      maxBlockCount_(maxBlockCount) {}

D3D12HeapPool::~D3D12HeapPool() {
    for (Block &b : blocks_) d3d12::release(b.heap);
}

// Sorts a resource by the kind of heap it may live in. Buffers, ordinary textures and
// render-target or depth textures are kept apart because heaps of resource heap tier 1 can't mix
// them.
D3D12HeapPool::Category D3D12HeapPool::categoryOf(const D3D12_RESOURCE_DESC &desc) {
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) return Category::Buffers;
    if (desc.Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL))
        return Category::TargetTextures;
    return Category::Textures;
}

// Appends one heap with its bookkeeping. It takes no lock itself, so the caller must hold mutex_.
// Returns false at the block limit or when the heap can't be created, leaving blocks_ unchanged.
bool D3D12HeapPool::addBlock() {
    if (maxBlockCount_ != 0 && blocks_.size() >= maxBlockCount_) return false;
    D3D12_HEAP_DESC desc{};
    desc.SizeInBytes = blockSize_;
    desc.Properties.Type = heapType_;
    desc.Properties.CreationNodeMask = 1;
    desc.Properties.VisibleNodeMask = 1;
    desc.Alignment = D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT;
    switch (category_) {
    case Category::Buffers: desc.Flags = D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS; break;
    case Category::Textures: desc.Flags = D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES; break;
    case Category::TargetTextures: desc.Flags = D3D12_HEAP_FLAG_ALLOW_ONLY_RT_DS_TEXTURES; break;
    }
    ID3D12Heap *heap = nullptr;
    const HRESULT hr = device_->d3d->CreateHeap(&desc, IID_ID3D12Heap, reinterpret_cast<void **>(&heap));
    if (FAILED(hr)) {
        std::fprintf(stderr, "CreateHeap failed with error code 0x%lX.\n", d3d12::code(hr));
        return false;
    }
    Block block;
    block.heap = heap;
    // Exactly one of ring and freeList is set, and allocate and free pick the algorithm by testing
    // freeList.
    if (linear_)
        block.ring = std::make_unique<LinearRingBlock>(blockSize_);
    else
        block.freeList = std::make_unique<FreeListBlock>(blockSize_);
    blocks_.push_back(std::move(block));
    return true;
}

// Grows the pool to at least count blocks and never shrinks it. If it fails part-way, the blocks
// made so far stay and remain usable.
bool D3D12HeapPool::reserve(uint32_t count) {
    std::lock_guard lock(mutex_);
    while (blocks_.size() < count)
        if (!addBlock()) return false;
    return true;
}

uint32_t D3D12HeapPool::blockCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(blocks_.size());
}

// Finds a range by first fit over the blocks in order. The first pass tries the existing blocks;
// if none has room, one block is added and the second pass scans again. Returns false for size 0,
// for a size above one block, and when no block can be added; out is then left untouched.
bool D3D12HeapPool::allocate(uint64_t size, uint64_t alignment, Allocation &out) {
    if (size == 0 || size > blockSize_) return false;
    std::lock_guard lock(mutex_);
    for (size_t pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < blocks_.size(); ++i) {
            Block &b = blocks_[i];
            uint64_t offset = 0;
            const bool ok = b.freeList ? b.freeList->allocate(size, alignment, offset)
                                       : b.ring->allocate(size, alignment, offset);
            if (!ok) continue;
            // The block's index is stored so that free can find it again. That works because
            // blocks are only ever appended while the pool lives.
            out = {this, b.heap, offset, size, static_cast<uint32_t>(i)};
            return true;
        }
        if (pass == 0 && !addBlock()) return false;
    }
    return false;
}

// The free list needs offset and size to take a range back, while the ring identifies it by offset
// alone. An allocation must be returned once only, and after its resource has been released.
void D3D12HeapPool::free(const Allocation &allocation) {
    std::lock_guard lock(mutex_);
    if (allocation.block >= blocks_.size()) return;
    Block &b = blocks_[allocation.block];
    if (b.freeList)
        b.freeList->free(allocation.offset, allocation.size);
    else
        b.ring->free(allocation.offset);
}

ID3D12Resource *createResource(D3D12Device *device, D3D12HeapPool *pool, D3D12_HEAP_TYPE heapType,
                               const D3D12_RESOURCE_DESC &desc, d3d12::ResourceStates state,
                               const D3D12_CLEAR_VALUE *clear, bool committed,
                               D3D12HeapPool::Allocation &allocation) {
    // An empty allocation marks a committed resource. The destructors of buffers and textures test
    // its pool pointer to decide whether there is a range to give back.
    allocation = {};
    // Under a simulated loss creation fails with the device-removed code, as it would on a lost
    // device, and the driver isn't called.
    if (device->simulatedLossReached()) {
        std::fprintf(stderr, "CreateResource failed with error code 0x%lX.\n", d3d12::code(d3d12::kDeviceRemoved));
        return nullptr;
    }
    ID3D12Resource *resource = nullptr;
    // Multisampled textures need a larger placement alignment: they are always committed.
    const bool multisampled = desc.SampleDesc.Count > 1;
    if (!committed && !multisampled && pool != nullptr) {
        D3D12_RESOURCE_ALLOCATION_INFO info = device->d3d->GetResourceAllocationInfo(0, 1, &desc);
        // Resources above half a block are committed, so one large resource cannot waste a heap.
        if (info.SizeInBytes != UINT64_MAX && info.SizeInBytes <= pool->blockSize() / 2 &&
            pool->allocate(info.SizeInBytes, info.Alignment, allocation)) {
            const HRESULT hr = device->d3d->CreatePlacedResource(allocation.heap, allocation.offset, &desc, d3d12::nativeStates(state), clear,
                                                                 IID_ID3D12Resource,
                                                                 reinterpret_cast<void **>(&resource));
            if (SUCCEEDED(hr)) return resource;
            // The range goes back at once, since no resource exists that would return it later. A
            // failed placement is final: the committed path isn't tried.
            pool->free(allocation);
            allocation = {};
            std::fprintf(stderr, "CreateResource failed with error code 0x%lX.\n", d3d12::code(hr));
            return nullptr;
        }
    }
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = heapType;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    const HRESULT hr = device->d3d->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, d3d12::nativeStates(state), clear,
                                                            IID_ID3D12Resource, reinterpret_cast<void **>(&resource));
    if (FAILED(hr)) {
        std::fprintf(stderr, "CreateResource failed with error code 0x%lX.\n", d3d12::code(hr));
        return nullptr;
    }
    return resource;
}

// Returns the shared pool for a heap type and category, creating it on first use under the lock.
// Three heap types times three categories give nine slots: UPLOAD has the value 2, so its row
// starts at (2 - 1) * 3 = 3. Other heap types yield null, which createResource takes as "commit
// it".
D3D12HeapPool *D3D12Device::generalPool(D3D12_HEAP_TYPE heapType, D3D12HeapPool::Category category) {
    const auto type = static_cast<uint32_t>(heapType);
    if (type < 1 || type > 3) return nullptr;  // DEFAULT, UPLOAD, READBACK
    const size_t index = (type - 1) * 3 + static_cast<uint32_t>(category);
    std::lock_guard lock(generalPoolsMutex);
    if (generalPools.size() < 9) generalPools.resize(9);
    if (!generalPools[index])
        generalPools[index] = std::make_unique<D3D12HeapPool>(this, heapType, category, false, kGeneralBlockSize, 0);
    return generalPools[index].get();
}

D3D12Pool::D3D12Pool(D3D12Device *device, const RenderPoolDesc &desc) : device(device), desc(desc) {
    heapType = d3d12::toD3D12(desc.heapType);
    if (heapType == d3d12::kHeapTypeGpuUpload) heapType = D3D12_HEAP_TYPE_UPLOAD;  // none in vkd3d
    // Only-buffer pools never make texture heaps; others make their minimum of buffer heaps.
    if (desc.minBlockCount > 0) {
        D3D12HeapPool *buffers = heapsFor(D3D12HeapPool::Category::Buffers);
        if (buffers != nullptr && !buffers->reserve(desc.minBlockCount))
            std::fprintf(stderr, "CreatePool failed with error code 0x%lX.\n", d3d12::code(E_OUTOFMEMORY));
    }
}

// Returns null for a texture category in a buffers-only pool; createResource then makes a
// committed resource. The block limit applies to each category separately, so a limit of 2 can
// allow two heaps per category.
D3D12HeapPool *D3D12Pool::heapsFor(D3D12HeapPool::Category category) {
    if (desc.allowOnlyBuffers && category != D3D12HeapPool::Category::Buffers) return nullptr;
    auto &slot = categories[static_cast<uint32_t>(category)];
    if (!slot)
        slot = std::make_unique<D3D12HeapPool>(device, heapType, category, desc.useLinearAlgorithm,
                                               D3D12Device::kGeneralBlockSize, desc.maxBlockCount);
    return slot.get();
}

}  // namespace varne
