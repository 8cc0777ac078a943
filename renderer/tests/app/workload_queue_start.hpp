#pragma once
// A workload queue started for a test on the device and parts the test made: the framebuffer
// frame renderer, and what the workload thread draws with.
#include <cstdint>
#include <memory>

#include "qx64/app/output_frame_renderer.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/shader_library.hpp"

namespace QX64::testing {

inline std::unique_ptr<WorkloadQueue> startWorkloadQueue(varne::RenderDevice* device, RenderWorker* worker,
                                                         BufferUploader* drawUploader, BufferUploader* matchUploader,
                                                         RendererSharedState* shared, RasterShaderCache* cache,
                                                         ShaderLibrary* library, TextureCache* textureCache = nullptr) {
    auto queue = std::make_unique<WorkloadQueue>();
    queue->frameRenderer = std::make_unique<FramebufferFrameRenderer>();
    WorkloadQueue::External ext;
    ext.device = device;
    ext.workloadWorker = worker;
    ext.drawDataUploader = drawUploader;
    ext.matchUploader = matchUploader;
    ext.sharedState = shared;
    ext.rasterShaderCache = cache;
    ext.shaderLibrary = library;
    ext.textureCache = textureCache;
    queue->setup(ext);
    return queue;
}

// Hands the workload in `slot` (the one at the queue's write cursor) to the workload thread as
// workload `id` of a game at `gameRate` frames a second with a 320x240 picture, and waits until
// the thread is done with it.
inline void runSlot(WorkloadQueue& queue, WorkloadSlot& slot, std::uint64_t id, std::uint32_t gameRate) {
    slot.fbPairCount = slot.workload->framebufferPairCount();
    slot.drawCallCount = slot.workload->drawCallCount();
    slot.gameRate = gameRate;
    slot.outputSize[0] = 320;
    slot.outputSize[1] = 240;
    slot.workloadId = id;
    queue.advanceCursor();
    queue.waitForWorkloadId(id);
    queue.sync();
}

}  // namespace QX64::testing
