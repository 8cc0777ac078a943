// Buffer uploaders: CPU arrays copied into device-local GPU buffers through upload buffers that
// a background thread fills while the caller records the GPU copies.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <thread>
#include <vector>

#include "qx64/gpu/render_worker.hpp"
#include "varne/render_interface.hpp"

namespace QX64 {

// The destination of uploads: an upload-heap buffer written by the CPU and a device-local buffer
// read by shaders, both `allocatedSize` bytes. Its owner keeps it at a stable address while
// uploads name it; it only grows.
struct BufferPair {
    std::unique_ptr<varne::RenderBuffer> uploadBuffer;
    std::unique_ptr<varne::RenderBuffer> defaultBuffer;
    // One typed view of `defaultBuffer` per format of the request that last rebuilt the pair.
    std::vector<std::unique_ptr<varne::RenderBufferFormattedView>> formattedViews;
    uint64_t allocatedSize = 0;
    uint64_t uploadId = 0;

    BufferPair() = default;
    BufferPair(BufferPair &&) noexcept = default;
    // The views name `defaultBuffer`: they go before the buffers they were made from are replaced
    // (member-wise assignment would free the buffer first).
    BufferPair &operator=(BufferPair &&other) noexcept {
        if (this == &other) return *this;
        formattedViews.clear();
        uploadBuffer = std::move(other.uploadBuffer);
        defaultBuffer = std::move(other.defaultBuffer);
        formattedViews = std::move(other.formattedViews);
        allocatedSize = other.allocatedSize;
        uploadId = other.uploadId;
        return *this;
    }
};

class BufferUploader {
public:
    // One upload request. Element i lives at byte i * stride in the array and in both buffers;
    // only [begin, end) is copied, and the buffers must hold `end` elements.
    struct Upload {
        const void *bytes = nullptr;  // null: nothing to copy
        uint64_t begin = 0;
        uint64_t end = 0;
        uint64_t stride = 0;
        varne::RenderBufferFlags bufferFlags = varne::RenderBufferFlag::NONE;
        std::vector<varne::RenderFormat> formats;
        BufferPair *bufferPair = nullptr;
    };

    // Starts the upload thread; fails with the threading library's system error when it cannot.
    explicit BufferUploader(varne::RenderDevice *device);
    // Stops the thread after its current copy; does not wait for a pending submission.
    ~BufferUploader();
    BufferUploader(const BufferUploader &) = delete;
    BufferUploader &operator=(const BufferUploader &) = delete;

    // Grows the destinations (on the caller's thread, on the worker's device), maps their upload
    // buffers and hands the CPU copies to the thread. Returns at once, after any earlier
    // submission still being copied has finished. A request whose upload buffer cannot be
    // mapped is logged and dropped: nothing is copied or recorded for it and the next `wait`
    // reports the failure.
    void submit(RenderWorker *worker, const std::vector<Upload> &uploads);

    // Record into the worker's list: barriers to copy-write, the buffer-region copies, barriers
    // to shader-read. Call after `submit` while no other `submit` can run on this uploader; a
    // caller with several uploaders records all before-barriers, then all copies (passing every
    // uploader the same `copied` list), then all after-barriers.
    void commandListBeforeBarriers(RenderWorker *worker);
    // Destinations already written by a copy of this recording: `copied` (this call's own list
    // when null). A copy into one of them is preceded by a copy-to-copy barrier, so two writes of
    // one buffer in one list are ordered; the later copy's bytes are the ones that stay.
    void commandListCopyResources(RenderWorker *worker, std::vector<varne::RenderBuffer *> *copied = nullptr);
    void commandListAfterBarriers(RenderWorker *worker);

    // Waits until the submitted copies are done (at once when nothing is pending). True when
    // every request of the submission reached its upload buffer; false when a map failed.
    bool wait();

    // Bytes allocated for a pair that must hold `neededBytes`: the larger of 256 and one and a
    // half times the need, rounded up to a multiple of 256.
    static uint64_t allocationSize(uint64_t neededBytes);
    // The process-wide upload counter (bumped per rebuilt pair and per recorded copy).
    static uint64_t uploadCounter();

private:
    // A request as the thread and the recording see it.
    struct Pending {
        Upload upload;
        uint8_t *mapped = nullptr;  // the upload buffer's memory, null when nothing is to be copied
        bool dropped = false;       // its upload buffer could not be mapped
    };

    void resizeBuffers(varne::RenderDevice *device);
    void threadLoop();
    static bool copies(const Upload &upload) { return upload.bytes != nullptr && upload.begin < upload.end; }
    static bool records(const Pending &p) { return copies(p.upload) && !p.dropped; }

    varne::RenderDevice *device;
    std::vector<Pending> uploads;
    bool pending = false;
    std::atomic<bool> submissionComplete{true};
    std::atomic<bool> running{true};
    std::mutex workMutex;
    std::mutex doneMutex;
    std::condition_variable workCondition;
    std::condition_variable doneCondition;
    std::thread thread;  // last: started once every other member exists
};

}  // namespace QX64
