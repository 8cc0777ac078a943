#pragma once
// A workload queue started for a test on the device and parts the test made: the framebuffer
// frame renderer, and what the workload thread draws with.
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

}  // namespace QX64::testing
