/*
 * Turns the renderer's queue, fence, semaphore and command-list calls into Direct3D 12 calls. A
 * queue makes lists; a list is recorded between begin() and end(), then handed to
 * executeCommandLists, which orders waits, work and signals on the GPU. Recording keeps a small
 * cache of what the native list already has (heaps, topology, stencil reference, sample
 * positions), filled lazily and forgotten at end(). Barriers also update the state stored on the
 * resource itself, so lists must be executed in the order they were recorded. Objects whose
 * creation failed hold null pointers, and the calls on them do nothing.
 */
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <vector>

#include "varne/d3d12/d3d12_backend.hpp"

namespace varne {
namespace {

// An unrecognised type still returns DIRECT so there is a value to return, but `known` is then
// false. The queue and list constructors test it and stop before creating anything, which leaves
// their native pointers unset.
D3D12_COMMAND_LIST_TYPE nativeType(RenderCommandListType type, bool &known) {
    known = true;
    switch (type) {
    case RenderCommandListType::DIRECT: return D3D12_COMMAND_LIST_TYPE_DIRECT;
    case RenderCommandListType::COMPUTE: return D3D12_COMMAND_LIST_TYPE_COMPUTE;
    case RenderCommandListType::COPY: return D3D12_COMMAND_LIST_TYPE_COPY;
    default: known = false; return D3D12_COMMAND_LIST_TYPE_DIRECT;
    }
}

// Per-thread scratch lists: recording allocates nothing in the steady state.
thread_local std::vector<D3D12_RESOURCE_BARRIER> t_barriers;
// Like the barrier list above, cleared and refilled by its one user. Clearing keeps the capacity,
// and being per thread it lets several lists be recorded at once without a lock.
thread_local std::vector<D3D12_VIEWPORT> t_viewports;
thread_local std::vector<D3D12_RECT> t_rects;
thread_local std::vector<D3D12_VERTEX_BUFFER_VIEW> t_vertexViews;

// The states are the numbers kept on the resource; `before` must match the state the GPU will find
// the resource in when the list runs.
D3D12_RESOURCE_BARRIER transition(ID3D12Resource *resource, d3d12::ResourceStates before, d3d12::ResourceStates after) {
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition.pResource = resource;
    // A resource carries a single stored state for all its mips and layers, so they have to move
    // together. Moving one subresource alone would make that stored state untrue for the rest.
    b.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    b.Transition.StateBefore = d3d12::nativeStates(before);
    b.Transition.StateAfter = d3d12::nativeStates(after);
    return b;
}

// Makes later unordered accesses to the resource wait for earlier ones. It is needed where the
// state stays the same, because no transition is then recorded to order two writes.
D3D12_RESOURCE_BARRIER uavBarrier(ID3D12Resource *resource) {
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    b.UAV.pResource = resource;
    return b;
}

// The returned reference is this thread's scratch list, so it holds only until the next toRects
// call on the same thread. Callers pass its data straight to a native call that reads it during
// recording. With a count of 0 `rects` is not read and may be null.
const std::vector<D3D12_RECT> &toRects(const RenderRect *rects, uint32_t count) {
    t_rects.clear();
    for (uint32_t i = 0; i < count; ++i) t_rects.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    return t_rects;
}

// This platform's Direct3D 12 has no DXGI, so there is no swap chain: the object stays empty and
// the caller keeps trying to resize, as after any failed creation.
class D3D12SwapChain : public RenderSwapChain {
public:
    // Prints a creation failure with the not-implemented code, so the log reads the same as for a
    // swap chain the system refused. The description is kept because the window and texture count
    // are still answered from it.
    explicit D3D12SwapChain(const RenderSwapChainDesc &desc) : desc(desc) {
        std::fprintf(stderr, "CreateSwapChainForHwnd failed with error code 0x%lX.\n",
                     d3d12::code(E_NOTIMPL));
    }
    bool present(uint32_t, RenderCommandSemaphore **, uint32_t) override { return false; }
    void wait() override {}
    bool reservedFlag() override { return false; }
    uint32_t reservedValueA() override { return 0; }
    uint32_t reservedValueB() override { return 0; }
    bool resize() override { return false; }
    bool needsResize() const override { return true; }
    void setVsyncEnabled(bool enabled) override { vsyncEnabled = enabled; }
    bool isVsyncEnabled() const override { return vsyncEnabled; }
    uint32_t getWidth() const override { return 0; }
    uint32_t getHeight() const override { return 0; }
    // Null for every index, even though getTextureCount below still reports the count asked for; a
    // caller looping over the count must expect null.
    RenderTexture *getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return desc.textureCount; }
    bool acquireTexture(RenderCommandSemaphore *, uint32_t *textureIndex) override {
        // The index is written even though the call fails, so a caller that ignores the result
        // does not read an unset variable.
        if (textureIndex != nullptr) *textureIndex = 0;
        return false;
    }
    RenderWindow getWindow() const override { return desc.window; }
    bool isEmpty() const override { return true; }
    uint32_t getRefreshRate() const override { return 0; }

private:
    RenderSwapChainDesc desc;
    bool vsyncEnabled = true;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fences and semaphores
// ---------------------------------------------------------------------------------------------

D3D12CommandFence::D3D12CommandFence(D3D12Device *device) : device(device) {
    // The fence starts at 0, below any value signalled later. `fenceValue` holds the next value to
    // signal, not the last one.
    const HRESULT hr = device->d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void **>(&fence));
    if (FAILED(hr)) {
        std::fprintf(stderr, "CreateFence failed with error code 0x%lX.\n", d3d12::code(hr));
        // A null fence is the mark of failure that the rest of the code tests: it counts as
        // signalled, is skipped when submitting, and a wait on it returns at once.
        fence = nullptr;
    }
    // Set by the native fence when a submission completes (see executeCommandLists).
    // waitForCommandFence does not wait on it but polls the fence's value.
    event = vkd3d_create_event();
}

D3D12CommandFence::~D3D12CommandFence() {
    d3d12::release(fence);
    if (event != nullptr) vkd3d_destroy_event(event);
}

bool D3D12CommandFence::isSignaled() const {
    // Everything signalled so far has completed (a fence never signalled counts as signalled).
    return fence == nullptr || fence->GetCompletedValue() + 1 >= fenceValue;
}

D3D12CommandSemaphore::D3D12CommandSemaphore(D3D12Device *device) : device(device) {
    // Starting at 1 rather than 0 means a GPU wait for value 1 passes at once, without any signal
    // before it.
    const HRESULT hr = device->d3d->CreateFence(1, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void **>(&fence));
    if (FAILED(hr)) {
        std::fprintf(stderr, "CreateFence failed with error code 0x%lX.\n", d3d12::code(hr));
        fence = nullptr;
    }
}

D3D12CommandSemaphore::~D3D12CommandSemaphore() { d3d12::release(fence); }

// ---------------------------------------------------------------------------------------------
// Queues
// ---------------------------------------------------------------------------------------------

D3D12CommandQueue::D3D12CommandQueue(D3D12Device *device, RenderCommandListType type) : device(device), type(type) {
    bool known = false;
    D3D12_COMMAND_QUEUE_DESC desc{};
    desc.Type = nativeType(type, known);
    // Leaves the queue null for an unknown type. executeCommandLists then returns before touching
    // any semaphore or fence, so their counters do not move and nothing waits for work that was
    // not submitted.
    if (!known) return;
    desc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    desc.Flags = D3D12_COMMAND_QUEUE_FLAG_NONE;
    const HRESULT hr = device->d3d->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, reinterpret_cast<void **>(&queue));
    if (FAILED(hr)) {
        std::fprintf(stderr, "CreateCommandQueue failed with error code 0x%lX.\n", d3d12::code(hr));
        queue = nullptr;
    }
}

D3D12CommandQueue::~D3D12CommandQueue() { d3d12::release(queue); }

std::unique_ptr<RenderCommandList> D3D12CommandQueue::createCommandList() {
    // The list keeps a pointer to this queue and reaches the device and the list type through it,
    // so the queue must outlive the lists it makes.
    return std::make_unique<D3D12CommandList>(this);
}

std::unique_ptr<RenderSwapChain> D3D12CommandQueue::createSwapChain(const RenderSwapChainDesc &desc) {
    return std::make_unique<D3D12SwapChain>(desc);
}

// The order of the calls is the order on the GPU: waits first, then the lists, then the semaphore
// signals, and the fence last. A fence seen as complete therefore means the lists and the
// semaphore signals before it are done too.
void D3D12CommandQueue::executeCommandLists(const RenderCommandList *const *commandLists, uint32_t commandListCount,
                                            RenderCommandSemaphore *const *waitSemaphores, uint32_t waitSemaphoreCount,
                                            RenderCommandSemaphore *const *signalSemaphores,
                                            uint32_t signalSemaphoreCount, RenderCommandFence *signalFence) {
    if (queue == nullptr) return;
    for (uint32_t i = 0; i < waitSemaphoreCount; ++i) {
        auto *s = static_cast<D3D12CommandSemaphore *>(waitSemaphores[i]);
        // A GPU-side wait, so the calling thread does not block. It waits for the semaphore's
        // latest signalled value, which means the submission that signals it should have been made
        // before this one reads the counter.
        if (s->fence != nullptr) queue->Wait(s->fence, s->semaphoreValue);
    }
    std::vector<ID3D12CommandList *> lists;
    lists.reserve(commandListCount);
    for (uint32_t i = 0; i < commandListCount; ++i) {
        const auto *l = static_cast<const D3D12CommandList *>(commandLists[i]);
        // Lists whose creation failed are dropped rather than passed as null. The remaining lists
        // keep their order, which the stored resource states rely on.
        if (l->list != nullptr) lists.push_back(l->list);
    }
    // The waits and signals around this still take place when there are no lists, so an empty
    // submission can be used just to pass on a semaphore or fence.
    if (!lists.empty()) queue->ExecuteCommandLists(static_cast<UINT>(lists.size()), lists.data());
    for (uint32_t i = 0; i < signalSemaphoreCount; ++i) {
        auto *s = static_cast<D3D12CommandSemaphore *>(signalSemaphores[i]);
        // Raised before the signal, so the counter is the last value signalled and a later wait
        // can use it as it stands. From 5 it becomes 6, 6 is signalled, and the next waiter waits
        // for 6.
        ++s->semaphoreValue;
        if (s->fence != nullptr) queue->Signal(s->fence, s->semaphoreValue);
    }
    if (signalFence != nullptr) {
        auto *f = static_cast<D3D12CommandFence *>(signalFence);
        if (f->fence != nullptr) {
            // The fence counts the other way from the semaphores: signal first, raise afterwards.
            // From 5, value 5 is signalled and the counter becomes 6, so the last submission is
            // found as 6 - 1 = 5.
            queue->Signal(f->fence, f->fenceValue);
            // If the event cannot be tied to the fence it is signalled by hand, so that nothing
            // waiting on it would be left blocked.
            if (FAILED(f->fence->SetEventOnCompletion(f->fenceValue, f->event))) vkd3d_signal_event(f->event);
        }
        // Advances even when the native fence is null. That does no harm to waiting, because
        // isSignaled and waitForCommandFence test for the null fence before they look at the
        // counter.
        ++f->fenceValue;
    }
}

// Blocks the calling thread until the fence's latest submission has completed. It also returns
// when the device is lost and reports nothing, so a return alone does not prove that the work
// finished.
void D3D12CommandQueue::waitForCommandFence(RenderCommandFence *fence) {
    auto *f = static_cast<D3D12CommandFence *>(fence);
    if (f == nullptr || f->fence == nullptr) return;
    const uint64_t target = f->fenceValue - 1;  // the last value signalled
    // vkd3d's events have no timed wait, so the fence's value is polled; every 100 ms without
    // completion the device is asked whether it is lost, so a lost device cannot hang the caller.
    auto stepStart = std::chrono::steady_clock::now();
    // The 50 microsecond sleep bounds both the CPU use and the delay after completion. A fence
    // already at its target skips the loop and does not sleep.
    while (f->fence->GetCompletedValue() < target) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        const auto now = std::chrono::steady_clock::now();
        if (now - stepStart >= std::chrono::milliseconds(100)) {
            if (device->isLost()) return;
            // Restarts the 100 ms step, so the device is asked about once per step and not on
            // every pass after the first 100 ms.
            stepStart = now;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Command lists
// ---------------------------------------------------------------------------------------------

D3D12CommandList::D3D12CommandList(D3D12CommandQueue *queue) : queue(queue) {
    bool known = false;
    const D3D12_COMMAND_LIST_TYPE type = nativeType(queue->type, known);
    // The list type must equal the queue's, as Direct3D 12 does not let a queue execute lists of
    // another type. It is therefore taken from the queue and not from the caller, and an unknown
    // type leaves the list null.
    if (!known) return;
    ID3D12Device *d3d = queue->device->d3d;
    HRESULT hr = d3d->CreateCommandAllocator(type, IID_ID3D12CommandAllocator, reinterpret_cast<void **>(&allocator));
    if (FAILED(hr)) {
        std::fprintf(stderr, "CreateCommandAllocator failed with error code 0x%lX.\n", d3d12::code(hr));
        allocator = nullptr;
        // `list` stays null, which is what the recording methods test, so later calls turn into
        // no-ops.
        return;
    }
    hr = d3d->CreateCommandList(0, type, allocator, nullptr, IID_ID3D12GraphicsCommandList,
                                reinterpret_cast<void **>(&list));
    if (FAILED(hr)) {
        std::fprintf(stderr, "CreateCommandList failed with error code 0x%lX.\n", d3d12::code(hr));
        list = nullptr;
        return;
    }
    // The newer interface is optional. Without it custom sample positions and resolveTextureRegion
    // do nothing, while the other recording methods work as usual.
    if (FAILED(list->QueryInterface(IID_ID3D12GraphicsCommandList1, reinterpret_cast<void **>(&list1)))) list1 = nullptr;
    // A new native list is created open, but begin() resets it, and a reset needs a closed list.
    // Closing it here lets the first begin() work like every later one.
    list->Close();
}

D3D12CommandList::~D3D12CommandList() {
    // `list1` is a second reference to the same native object as `list`, so both have to be
    // released. The allocator goes last because it owns the memory the list's commands were
    // recorded into.
    d3d12::release(list1);
    d3d12::release(list);
    d3d12::release(allocator);
}

// Starts a new recording and discards the previous one. The caller must first have waited for the
// fence of the list's last submission, since resetting the allocator reuses memory the GPU may
// still be reading.
void D3D12CommandList::begin() {
    if (list == nullptr) return;
    allocator->Reset();
    // No initial pipeline is given, so a pipeline has to be set before the first draw or dispatch.
    list->Reset(allocator, nullptr);
    open = true;
}

// Closes the recording and forgets everything cached about it. A reset native list starts from
// default state, so a cached value that survived would make the next recording skip a call it
// needs.
void D3D12CommandList::end() {
    if (list == nullptr) return;
    // Puts the standard sample pattern back while the list is still open; after Close() nothing
    // more can be recorded.
    if (customSamplePositions && list1 != nullptr) list1->SetSamplePositions(0, 0, nullptr);
    customSamplePositions = false;
    samplePositionsChecked = false;
    list->Close();
    targetFramebuffer = nullptr;
    activeComputeLayout = nullptr;
    activeGraphicsLayout = nullptr;
    activeGraphicsPipeline = nullptr;
    // A value no topology has, so the first draw of the next recording finds a difference and sets
    // the real one. The stencil reference below works the same way.
    activeTopology = 0xFFFFFFFFu;
    activeStencilReference = 0xFFFFFFFFu;
    descriptorHeapsSet = false;
    open = false;
}

// Brings the list's sample positions in line with a texture: its own positions when it has them,
// else the standard pattern if custom ones are active. A texture without custom positions costs no
// call when none are active. Nothing happens without `list1`.
void D3D12CommandList::setSamplePositions(const D3D12Texture *texture) {
    if (list1 == nullptr) return;
    const RenderMultisampling &ms = texture->desc.multisampling;
    if (ms.sampleLocationsEnabled) {
        D3D12_SAMPLE_POSITION positions[16];
        // Keeps the copy within the 16-entry array whatever the description says.
        const uint32_t count = std::min<uint32_t>(ms.sampleCount, 16);
        for (uint32_t i = 0; i < count; ++i) positions[i] = {ms.sampleLocations[i].x, ms.sampleLocations[i].y};
        // The 1 is the number of pixels the pattern covers: one pixel's positions, repeated over
        // the whole target.
        list1->SetSamplePositions(count, 1, positions);
        customSamplePositions = true;
    } else if (customSamplePositions) {
        // Zero counts with a null pointer restore the standard pattern.
        list1->SetSamplePositions(0, 0, nullptr);
        customSamplePositions = false;
        // The positions were just changed, so the next draw must compare them with its
        // framebuffer's depth target again.
        samplePositionsChecked = false;
    }
}

// Binds the two shader-visible heaps once per recording, on the first descriptor set bound. It has
// to come before any descriptor table, because a table's handle points into the heap that is
// bound.
void D3D12CommandList::checkDescriptorHeaps() {
    if (descriptorHeapsSet || list == nullptr) return;
    // Both heaps go in one call because each SetDescriptorHeaps call replaces the heaps set before
    // it; binding them one after the other would leave just the second.
    ID3D12DescriptorHeap *heaps[2] = {queue->device->viewHeapAllocator->heap, queue->device->samplerHeapAllocator->heap};
    list->SetDescriptorHeaps(2, heaps);
    descriptorHeapsSet = true;
}

// Compares each resource's stored state with the one asked for, collects the needed barriers and
// records them in one call at the end. The stored state changes at recording time, not when the
// GPU gets there. Null entries are skipped.
void D3D12CommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier *bufferBarriers,
                                uint32_t bufferBarriersCount, const RenderTextureBarrier *textureBarriers,
                                uint32_t textureBarriersCount) {
    t_barriers.clear();
    const bool copyQueue = queue->type == RenderCommandListType::COPY;
    for (uint32_t i = 0; i < bufferBarriersCount; ++i) {
        auto *buffer = static_cast<D3D12Buffer *>(bufferBarriers[i].buffer);
        if (buffer == nullptr) continue;
        const d3d12::ResourceStates state =
            d3d12::bufferBarrierState(stages, buffer->desc.flags, bufferBarriers[i].access);
        // Upload and readback buffers keep the one state their heap allows.
        const bool fixedState = buffer->desc.heapType == RenderHeapType::UPLOAD ||
                                buffer->desc.heapType == RenderHeapType::READBACK ||
                                buffer->desc.heapType == RenderHeapType::GPU_UPLOAD;
        // `fixedState` is folded into the has-resource argument, so buffers in CPU-visible heaps
        // come out as None and no barrier is recorded for them.
        switch (d3d12::barrierKind(buffer->resourceStates, state, buffer->resource != nullptr && !fixedState, copyQueue,
                                   (buffer->desc.flags & (RenderBufferFlag::UNORDERED_ACCESS |
                                                          RenderBufferFlag::ACCELERATION_STRUCTURE)) != 0)) {
        case d3d12::BarrierKind::Transition:
            t_barriers.push_back(transition(buffer->resource, buffer->resourceStates, state));
            break;
        case d3d12::BarrierKind::UnorderedAccess: t_barriers.push_back(uavBarrier(buffer->resource)); break;
        case d3d12::BarrierKind::None: break;
        }
        // The stored state of a fixed-state buffer is left as it was created, matching the fact
        // that no barrier moved it.
        if (!fixedState) buffer->resourceStates = state;
    }
    for (uint32_t i = 0; i < textureBarriersCount; ++i) {
        auto *texture = static_cast<D3D12Texture *>(textureBarriers[i].texture);
        if (texture == nullptr) continue;
        const d3d12::ResourceStates state =
            d3d12::textureBarrierState(textureBarriers[i].layout, stages, texture->desc.flags);
        const d3d12::BarrierKind kind =
            d3d12::barrierKind(texture->resourceStates, state, texture->resource != nullptr, copyQueue,
                               (texture->desc.flags & RenderTextureFlag::UNORDERED_ACCESS) != 0);
        // Multisampled depth data may be stored in a form that depends on the sample positions, so
        // a transition has to know the ones it was drawn with. Colour targets and single-sampled
        // depth take the ordinary path.
        const bool customPositions = (texture->desc.flags & RenderTextureFlag::DEPTH_TARGET) &&
                                     texture->desc.multisampling.sampleCount > 1 &&
                                     texture->desc.multisampling.sampleLocationsEnabled;
        if (kind == d3d12::BarrierKind::Transition && customPositions && list != nullptr) {
            // A depth target with its own sample positions moves with those positions set.
            setSamplePositions(texture);
            // Recorded at once rather than collected, because the sample positions are list state
            // and the next texture may need others. These transitions therefore come before the
            // collected ones, whatever their place in the input.
            const D3D12_RESOURCE_BARRIER b = transition(texture->resource, texture->resourceStates, state);
            list->ResourceBarrier(1, &b);
        } else if (kind == d3d12::BarrierKind::Transition) {
            t_barriers.push_back(transition(texture->resource, texture->resourceStates, state));
        } else if (kind == d3d12::BarrierKind::UnorderedAccess) {
            t_barriers.push_back(uavBarrier(texture->resource));
        }
        // Updated inside the loop, so a texture named twice in one call gets its second barrier
        // from the first one's result: A to B, then B to C.
        texture->resourceStates = state;
        texture->layout = textureBarriers[i].layout;
    }
    // Returns to the standard pattern before the collected barriers are recorded, and makes the
    // next draw look up its own depth target's positions again.
    if (customSamplePositions && list1 != nullptr) {
        list1->SetSamplePositions(0, 0, nullptr);
        customSamplePositions = false;
        samplePositionsChecked = false;
    }
    // Direct3D 12 wants at least one barrier per call, and there is often nothing to record when
    // the resources are already in their states.
    if (!t_barriers.empty() && list != nullptr)
        list->ResourceBarrier(static_cast<UINT>(t_barriers.size()), t_barriers.data());
}

void D3D12CommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    if (list != nullptr) list->Dispatch(x, y, z);
}

void D3D12CommandList::traceRays(uint32_t, uint32_t, uint32_t, RenderBufferReference, const RenderShaderBindingGroupsInfo &) {
    // No ray tracing on this platform's Direct3D 12.
}

// Sets the state that depends on both pipeline and framebuffer just before it is used, so they may
// be set in either order and repeated values cost nothing. The list must not be null; callers test
// that first.
void D3D12CommandList::prepareDraw() {
    if (activeGraphicsPipeline != nullptr) {
        // The topology is a property of the pipeline here but separate list state in Direct3D 12.
        // Two pipelines in a row that both use triangle lists cause one native call.
        if (activeGraphicsPipeline->topology != activeTopology) {
            list->IASetPrimitiveTopology(activeGraphicsPipeline->topology);
            activeTopology = activeGraphicsPipeline->topology;
        }
        if (activeGraphicsPipeline->stencilReference != activeStencilReference) {
            list->OMSetStencilRef(activeGraphicsPipeline->stencilReference);
            activeStencilReference = activeGraphicsPipeline->stencilReference;
        }
    }
    // Runs once after each framebuffer change, or after the positions were reset elsewhere. The
    // flag is set even without a depth target, so the check is not repeated for each draw.
    if (!samplePositionsChecked && targetFramebuffer != nullptr) {
        if (targetFramebuffer->depthTarget != nullptr) setSamplePositions(targetFramebuffer->depthTarget);
        samplePositionsChecked = true;
    }
}

void D3D12CommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                     uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    if (list == nullptr) return;
    prepareDraw();
    list->DrawInstanced(vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void D3D12CommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                            uint32_t startIndexLocation, int32_t baseVertexLocation,
                                            uint32_t startInstanceLocation) {
    if (list == nullptr) return;
    prepareDraw();
    list->DrawIndexedInstanced(indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                               startInstanceLocation);
}

// The topology and stencil reference of a graphics pipeline are not set here but wait for
// prepareDraw. Direct3D 12 has a single pipeline slot per list, so a compute pipeline replaces the
// graphics one, and that has to be set again before drawing.
void D3D12CommandList::setPipeline(const RenderPipeline *pipeline) {
    if (list == nullptr || pipeline == nullptr) return;
    const auto *p = static_cast<const D3D12Pipeline *>(pipeline);
    if (p->type == D3D12Pipeline::Type::Graphics) {
        if (p->state != nullptr) list->SetPipelineState(p->state);
        activeGraphicsPipeline = p;
    } else if (p->type == D3D12Pipeline::Type::Compute && p->state != nullptr) {
        list->SetPipelineState(p->state);
    }
}

// Must come before the compute push constants and descriptor sets, since those take their root
// indices from the active layout. Null only clears the layout: the native root signature stays,
// and later bindings are skipped.
void D3D12CommandList::setComputePipelineLayout(const RenderPipelineLayout *pipelineLayout) {
    if (list == nullptr) return;
    activeComputeLayout = static_cast<const D3D12PipelineLayout *>(pipelineLayout);
    if (activeComputeLayout != nullptr) list->SetComputeRootSignature(activeComputeLayout->rootSignature);
}

// Graphics and compute have separate root signatures on a list, so this leaves the compute layout
// and its bindings alone.
void D3D12CommandList::setGraphicsPipelineLayout(const RenderPipelineLayout *pipelineLayout) {
    if (list == nullptr) return;
    activeGraphicsLayout = static_cast<const D3D12PipelineLayout *>(pipelineLayout);
    if (activeGraphicsLayout != nullptr) list->SetGraphicsRootSignature(activeGraphicsLayout->rootSignature);
}

void D3D12CommandList::setRaytracingPipelineLayout(const RenderPipelineLayout *pipelineLayout) {
    // Direct3D 12 binds ray-tracing resources through the compute root signature, so the two share
    // one active layout and setting either replaces the other.
    setComputePipelineLayout(pipelineLayout);
}

// Shared by the graphics, compute and ray-tracing calls. The range index is used directly as the
// root parameter index, which holds only while the layout puts its push-constant ranges first, in
// order.
void D3D12CommandList::pushConstants(bool graphics, const D3D12PipelineLayout *layout, uint32_t rangeIndex,
                                     const void *data, uint32_t offset, uint32_t size) {
    if (list == nullptr || layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) return;
    const RenderPushConstantRange &range = layout->pushConstantRanges[rangeIndex];
    // A size of 0 means the whole range. Sizes round up to whole 32-bit values: 10 bytes give (10
    // + 3) / 4 = 3 values, so `data` must have 12 readable bytes.
    const uint32_t values = d3d12::pushConstantValueCount(size != 0 ? size : range.size);
    // The offset counts in 32-bit values as well: byte offset 16 gives (16 + 3) / 4 = 4, the fifth
    // value of the range.
    const uint32_t destination = (offset + 3) / 4;
    if (graphics)
        list->SetGraphicsRoot32BitConstants(rangeIndex, values, data, destination);
    else
        list->SetComputeRoot32BitConstants(rangeIndex, values, data, destination);
}

void D3D12CommandList::setComputePushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) {
    pushConstants(false, activeComputeLayout, rangeIndex, data, offset, size);
}

void D3D12CommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) {
    pushConstants(true, activeGraphicsLayout, rangeIndex, data, offset, size);
}

void D3D12CommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset,
                                                  uint32_t size) {
    pushConstants(false, activeComputeLayout, rangeIndex, data, offset, size);
}

// A set occupies up to two runs of slots, one in the view heap and one in the sampler heap, and
// each run is bound as its own descriptor table. Without an active layout, or with an index past
// its sets, nothing is bound.
void D3D12CommandList::bindSet(bool graphics, const D3D12PipelineLayout *layout, RenderDescriptorSet *set,
                               uint32_t setIndex) {
    if (list == nullptr || layout == nullptr || set == nullptr || setIndex >= layout->setCount) return;
    checkDescriptorHeaps();
    const auto *s = static_cast<const D3D12DescriptorSet *>(set);
    D3D12Device *device = queue->device;
    // A set without views has no view table to bind, so its entry in the root index list is not
    // read. The sampler half follows the same rule.
    if (s->viewCount > 0) {
        const D3D12_GPU_DESCRIPTOR_HANDLE h = device->viewHeapAllocator->getGPUHandleAt(s->viewFirst);
        if (graphics)
            list->SetGraphicsRootDescriptorTable(layout->setViewRootIndices[setIndex], h);
        else
            list->SetComputeRootDescriptorTable(layout->setViewRootIndices[setIndex], h);
    }
    if (s->samplerCount > 0) {
        const D3D12_GPU_DESCRIPTOR_HANDLE h = device->samplerHeapAllocator->getGPUHandleAt(s->samplerFirst);
        if (graphics)
            list->SetGraphicsRootDescriptorTable(layout->setSamplerRootIndices[setIndex], h);
        else
            list->SetComputeRootDescriptorTable(layout->setSamplerRootIndices[setIndex], h);
    }
}

void D3D12CommandList::setComputeDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) {
    bindSet(false, activeComputeLayout, descriptorSet, setIndex);
}

void D3D12CommandList::setGraphicsDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) {
    bindSet(true, activeGraphicsLayout, descriptorSet, setIndex);
}

void D3D12CommandList::setRaytracingDescriptorSet(RenderDescriptorSet *descriptorSet, uint32_t setIndex) {
    bindSet(false, activeComputeLayout, descriptorSet, setIndex);
}

// Binds a buffer by GPU address without using a descriptor heap, so checkDescriptorHeaps is not
// needed. A null buffer or an index out of range leaves the earlier binding in place.
void D3D12CommandList::setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) {
    if (list == nullptr || activeGraphicsLayout == nullptr) return;
    const auto *buffer = static_cast<const D3D12Buffer *>(bufferReference.ref);
    if (buffer == nullptr || buffer->resource == nullptr) return;
    const uint64_t address = buffer->resource->GetGPUVirtualAddress() + bufferReference.offset;
    if (address == 0 || rootDescriptorIndex >= activeGraphicsLayout->rootDescriptorRootIndices.size()) return;
    // Root descriptors are numbered on their own, from 0, by the caller. The layout maps that
    // number to the real root parameter and to the kind of view it was declared with, which must
    // match the call made below.
    const auto &[rootIndex, type] = activeGraphicsLayout->rootDescriptorRootIndices[rootDescriptorIndex];
    switch (type) {
    case RenderRootDescriptorType::CONSTANT_BUFFER: list->SetGraphicsRootConstantBufferView(rootIndex, address); break;
    case RenderRootDescriptorType::SHADER_RESOURCE: list->SetGraphicsRootShaderResourceView(rootIndex, address); break;
    case RenderRootDescriptorType::UNORDERED_ACCESS: list->SetGraphicsRootUnorderedAccessView(rootIndex, address); break;
    default: break;
    }
}

void D3D12CommandList::setIndexBuffer(const RenderIndexBufferView *view) {
    if (list == nullptr) return;
    // A null view unbinds the index buffer, whereas a view with a missing buffer binds address 0
    // with the given size and format.
    if (view == nullptr) {
        list->IASetIndexBuffer(nullptr);
        return;
    }
    const auto *buffer = static_cast<const D3D12Buffer *>(view->buffer.ref);
    D3D12_INDEX_BUFFER_VIEW v{};
    v.BufferLocation = buffer != nullptr && buffer->resource != nullptr
                           ? buffer->resource->GetGPUVirtualAddress() + view->buffer.offset
                           : 0;
    v.SizeInBytes = view->size;
    v.Format = d3d12::toDXGI(view->format);
    list->IASetIndexBuffer(&v);
}

// Builds native views for the slots from `startSlot` on. Direct3D 12 wants the stride in the view,
// but here it belongs to the input slot, so it is looked up by slot number.
void D3D12CommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView *views, uint32_t viewCount,
                                        const RenderInputSlot *inputSlots) {
    if (list == nullptr) return;
    if (views == nullptr) {
        list->IASetVertexBuffers(startSlot, viewCount, nullptr);
        return;
    }
    t_vertexViews.clear();
    for (uint32_t i = 0; i < viewCount; ++i) {
        const auto *buffer = static_cast<const D3D12Buffer *>(views[i].buffer.ref);
        D3D12_VERTEX_BUFFER_VIEW v{};
        v.BufferLocation = buffer != nullptr && buffer->resource != nullptr
                               ? buffer->resource->GetGPUVirtualAddress() + views[i].buffer.offset
                               : 0;
        v.SizeInBytes = views[i].size;
        v.StrideInBytes = 0;
        // `inputSlots` may be in any order but must have at least `viewCount` entries. With
        // startSlot 2, view 1 looks for the entry whose index is 3; without a match the stride
        // stays 0.
        if (inputSlots != nullptr)
            for (uint32_t s = 0; s < viewCount; ++s)
                if (inputSlots[s].index == startSlot + i) {
                    v.StrideInBytes = inputSlots[s].stride;
                    break;
                }
        t_vertexViews.push_back(v);
    }
    list->IASetVertexBuffers(startSlot, viewCount, t_vertexViews.data());
}

void D3D12CommandList::setViewports(const RenderViewport *viewports, uint32_t count) {
    if (list == nullptr) return;
    t_viewports.clear();
    for (uint32_t i = 0; i < count; ++i)
        t_viewports.push_back({viewports[i].x, viewports[i].y, viewports[i].width, viewports[i].height,
                               viewports[i].minDepth, viewports[i].maxDepth});
    list->RSSetViewports(count, t_viewports.data());
}

void D3D12CommandList::setScissors(const RenderRect *scissorRects, uint32_t count) {
    if (list == nullptr) return;
    const auto &rects = toRects(scissorRects, count);
    list->RSSetScissorRects(count, rects.data());
}

// Must come before clears and draws: the clear methods return without a framebuffer, and the draws
// take their sample positions from its depth target. Null unbinds all targets.
void D3D12CommandList::setFramebuffer(const RenderFramebuffer *framebuffer) {
    if (list == nullptr) return;
    targetFramebuffer = static_cast<const D3D12Framebuffer *>(framebuffer);
    // The new depth target may have other sample positions, so the next draw or clear has to check
    // them.
    samplePositionsChecked = false;
    if (targetFramebuffer == nullptr) {
        list->OMSetRenderTargets(0, nullptr, FALSE, nullptr);
        return;
    }
    const bool hasDepth = targetFramebuffer->depthSlot != 0xFFFFFFFFu;
    // The handles are passed as separate entries, not as one contiguous range (the FALSE), so a
    // framebuffer's colour views may lie anywhere in their heap. An empty list passes null, for
    // depth-only rendering.
    list->OMSetRenderTargets(static_cast<UINT>(targetFramebuffer->colorHandles.size()),
                             targetFramebuffer->colorHandles.empty() ? nullptr : targetFramebuffer->colorHandles.data(),
                             FALSE, hasDepth ? &targetFramebuffer->depthHandle : nullptr);
}

void D3D12CommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect *clearRects,
                                  uint32_t clearRectsCount) {
    if (list == nullptr || targetFramebuffer == nullptr || attachmentIndex >= targetFramebuffer->colorHandles.size())
        return;
    // A clear goes through the same preparation as a draw so that the depth target's sample
    // positions are in place before the framebuffer is first touched.
    prepareDraw();
    const float color[4] = {colorValue.r, colorValue.g, colorValue.b, colorValue.a};
    const auto &rects = toRects(clearRects, clearRectsCount);
    list->ClearRenderTargetView(targetFramebuffer->colorHandles[attachmentIndex], color, clearRectsCount,
                                clearRectsCount > 0 ? rects.data() : nullptr);
}

void D3D12CommandList::clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                         const RenderRect *clearRects, uint32_t clearRectsCount) {
    if (list == nullptr || targetFramebuffer == nullptr || targetFramebuffer->depthSlot == 0xFFFFFFFFu) return;
    prepareDraw();
    // Depth and stencil are chosen separately, so one can be cleared while the other keeps its
    // contents.
    uint32_t flags = 0;
    if (clearDepth) flags |= D3D12_CLEAR_FLAG_DEPTH;
    if (clearStencil) flags |= D3D12_CLEAR_FLAG_STENCIL;
    const auto &rects = toRects(clearRects, clearRectsCount);
    // With no rectangles the whole view is cleared. The stencil value is cut to its low 8 bits:
    // 0x1FF clears to 0xFF.
    list->ClearDepthStencilView(targetFramebuffer->depthHandle, static_cast<D3D12_CLEAR_FLAGS>(flags), depthValue,
                                static_cast<UINT8>(stencilValue), clearRectsCount,
                                clearRectsCount > 0 ? rects.data() : nullptr);
}

// Copies bytes at the given offsets. No barrier is recorded here, so the caller must already have
// moved both buffers to copy states.
void D3D12CommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) {
    const auto *dst = static_cast<const D3D12Buffer *>(dstBuffer.ref);
    const auto *src = static_cast<const D3D12Buffer *>(srcBuffer.ref);
    if (list == nullptr || dst == nullptr || src == nullptr || dst->resource == nullptr || src->resource == nullptr)
        return;
    list->CopyBufferRegion(dst->resource, dstBuffer.offset, src->resource, srcBuffer.offset, size);
}

void D3D12CommandList::copyBuffer(const RenderBuffer *dstBuffer, const RenderBuffer *srcBuffer) {
    const auto *dst = static_cast<const D3D12Buffer *>(dstBuffer);
    const auto *src = static_cast<const D3D12Buffer *>(srcBuffer);
    if (list == nullptr || dst == nullptr || src == nullptr || dst->resource == nullptr || src->resource == nullptr)
        return;
    // A whole-resource copy, which needs both buffers to have the same size; use copyBufferRegion
    // where they differ.
    list->CopyResource(dst->resource, src->resource);
}

// Copies between textures and buffers in any pairing. Both locations are first put into native
// form; if either has no resource or an unknown type, nothing is recorded.
void D3D12CommandList::copyTextureRegion(const RenderTextureCopyLocation &dstLocation,
                                         const RenderTextureCopyLocation &srcLocation, uint32_t dstX, uint32_t dstY,
                                         uint32_t dstZ, const RenderBox *srcBox) {
    if (list == nullptr) return;
    // Returns false where there is nothing to copy from or to. Its success also guarantees a
    // non-null texture for a SUBRESOURCE location, which `wholeOnly` relies on later.
    auto native = [](const RenderTextureCopyLocation &l, D3D12_TEXTURE_COPY_LOCATION &out) -> bool {
        out = {};
        if (l.type == RenderTextureCopyType::SUBRESOURCE) {
            const auto *t = static_cast<const D3D12Texture *>(l.texture);
            if (t == nullptr || t->resource == nullptr) return false;
            out.pResource = t->resource;
            out.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            out.SubresourceIndex =
                d3d12::subresourceIndex(t->desc.mipLevels, l.subresource.mipLevel, l.subresource.arrayIndex);
            return true;
        }
        if (l.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
            const auto *b = static_cast<const D3D12Buffer *>(l.buffer);
            if (b == nullptr || b->resource == nullptr) return false;
            const RenderFormat format = l.placedFootprint.format;
            const bool bc = isBlockCompressed(format);
            out.pResource = b->resource;
            out.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
            out.PlacedFootprint.Offset = l.placedFootprint.offset;
            out.PlacedFootprint.Footprint.Format = d3d12::toDXGI(format);
            // Block-compressed data is stored in 4x4 blocks, so the size rounds up to whole
            // blocks: a mip 5 texels wide gives (5 + 3) / 4 * 4 = 8. Other formats keep their
            // exact size.
            out.PlacedFootprint.Footprint.Width = bc ? (l.placedFootprint.width + 3) / 4 * 4 : l.placedFootprint.width;
            out.PlacedFootprint.Footprint.Height = bc ? (l.placedFootprint.height + 3) / 4 * 4 : l.placedFootprint.height;
            out.PlacedFootprint.Footprint.Depth = l.placedFootprint.depth;
            out.PlacedFootprint.Footprint.RowPitch = d3d12::footprintRowPitch(format, l.placedFootprint.rowWidth);
            return true;
        }
        return false;
    };
    D3D12_TEXTURE_COPY_LOCATION dst, src;
    if (!native(dstLocation, dst) || !native(srcLocation, src)) return;
    // Depth and multisampled resources can only be copied whole here: a region of one becomes a copy
    // of the whole subresource, which holds the region wherever the caller places it at its own
    // position in a texture of the same size (the renderer's depth copies do).
    auto wholeOnly = [](const RenderTextureCopyLocation &l) {
        // A buffer location sets no such limit itself; in a buffer-to-depth copy the texture side
        // still makes the copy a whole one.
        if (l.type != RenderTextureCopyType::SUBRESOURCE) return false;
        const auto *t = static_cast<const D3D12Texture *>(l.texture);
        return isDepthFormat(t->desc.format) || t->desc.multisampling.sampleCount > 1;
    };
    if (wholeOnly(dstLocation) || wholeOnly(srcLocation)) {
        // The destination offset and source box are ignored on this path, so texels outside the
        // requested region are overwritten too.
        list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        return;
    }
    D3D12_BOX box{};
    if (srcBox != nullptr)
        box = {static_cast<UINT>(srcBox->left), static_cast<UINT>(srcBox->top), static_cast<UINT>(srcBox->front),
               static_cast<UINT>(srcBox->right), static_cast<UINT>(srcBox->bottom), static_cast<UINT>(srcBox->back)};
    // Without a box the whole source subresource is copied to the given destination offset.
    list->CopyTextureRegion(&dst, dstX, dstY, dstZ, &src, srcBox != nullptr ? &box : nullptr);
}

// Copies every subresource, so both textures must match in size, mips, layers and sample count.
// The destination's sample positions are set first, as a copy of multisampled depth depends on
// them.
void D3D12CommandList::copyTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) {
    const auto *dst = static_cast<const D3D12Texture *>(dstTexture);
    const auto *src = static_cast<const D3D12Texture *>(srcTexture);
    if (list == nullptr || dst == nullptr || src == nullptr || dst->resource == nullptr || src->resource == nullptr)
        return;
    setSamplePositions(dst);
    list->CopyResource(dst->resource, src->resource);
    if (customSamplePositions) setSamplePositions(src);  // clears custom positions when the source has none
}

void D3D12CommandList::resolveTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) {
    const auto *dst = static_cast<const D3D12Texture *>(dstTexture);
    const auto *src = static_cast<const D3D12Texture *>(srcTexture);
    if (list == nullptr || dst == nullptr || src == nullptr || dst->resource == nullptr || src->resource == nullptr)
        return;
    setSamplePositions(dst);
    // Resolves the first mip of the first layer only, reading both textures in the destination's
    // format.
    list->ResolveSubresource(dst->resource, 0, src->resource, 0, d3d12::toDXGI(dst->desc.format));
}

// Unlike resolveTexture this can take a rectangle, a destination offset and a mode, but it needs
// the newer list interface and records nothing without it.
void D3D12CommandList::resolveTextureRegion(const RenderTexture *dstTexture, uint32_t dstX, uint32_t dstY,
                                            const RenderTexture *srcTexture, const RenderRect *srcRect,
                                            RenderResolveMode resolveMode) {
    const auto *dst = static_cast<const D3D12Texture *>(dstTexture);
    const auto *src = static_cast<const D3D12Texture *>(srcTexture);
    if (list1 == nullptr || dst == nullptr || src == nullptr || dst->resource == nullptr || src->resource == nullptr)
        return;
    D3D12_RECT rect{};
    if (srcRect != nullptr) rect = {srcRect->left, srcRect->top, srcRect->right, srcRect->bottom};
    // Averaging is the default for every mode other than MIN and MAX, which suit depth, where an
    // average of samples from different surfaces would lie on neither.
    D3D12_RESOLVE_MODE mode = D3D12_RESOLVE_MODE_AVERAGE;
    if (resolveMode == RenderResolveMode::MIN) mode = D3D12_RESOLVE_MODE_MIN;
    if (resolveMode == RenderResolveMode::MAX) mode = D3D12_RESOLVE_MODE_MAX;
    setSamplePositions(dst);
    list1->ResolveSubresourceRegion(dst->resource, 0, dstX, dstY, src->resource, 0, srcRect != nullptr ? &rect : nullptr,
                                    d3d12::toDXGI(dst->desc.format), mode);
}

// Tells the driver that the contents are no longer needed; they are undefined afterwards, so the
// texture must be cleared or fully written before it is read. The null region means the whole
// resource.
void D3D12CommandList::discardTexture(const RenderTexture *texture) {
    const auto *t = static_cast<const D3D12Texture *>(texture);
    if (list != nullptr && t != nullptr && t->resource != nullptr) list->DiscardResource(t->resource, nullptr);
}

// Records the GPU time and copies it into the pool's readback buffer in the same list. The CPU can
// read it once the list's submission has completed.
void D3D12CommandList::writeTimestamp(const RenderQueryPool *queryPool, uint32_t queryIndex) {
    const auto *pool = static_cast<const D3D12QueryPool *>(queryPool);
    if (list == nullptr || pool == nullptr || pool->queryHeap == nullptr || queryIndex >= pool->results.size()) return;
    const auto *readback = static_cast<const D3D12Buffer *>(pool->readbackBuffer.get());
    // A timestamp is a single moment, so it has an end but no begin.
    list->EndQuery(pool->queryHeap, D3D12_QUERY_TYPE_TIMESTAMP, queryIndex);
    if (readback != nullptr && readback->resource != nullptr)
        list->ResolveQueryData(pool->queryHeap, D3D12_QUERY_TYPE_TIMESTAMP, queryIndex, 1, readback->resource,
                               static_cast<UINT64>(queryIndex) * 8);
}

}  // namespace varne
