/*
 * Carries arrays from CPU memory into GPU default buffers by way of mapped upload buffers, with
 * the memcpy done on a thread of its own. submit() sizes and maps the buffers on the calling
 * thread and raises pending; threadLoop() copies, unmaps and lowers it; wait() blocks until then.
 * The three commandList calls walk the same uploads list to record the barriers and the GPU
 * copies, so they belong after the submit() whose data they deliver, in the order before, copy,
 * after.
 */
#include "qx64/gpu/buffer_uploader.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "tarvo/platform/platform.hpp"

namespace QX64 {

namespace {

std::atomic<uint64_t> g_uploadCounter{0};

// fetch_add returns the old value, so the first id is 1 and uploadCounter() equals the newest id
// handed out.
uint64_t nextUploadId() { return g_uploadCounter.fetch_add(1) + 1; }

// Per-thread scratch lists of the recording calls: cleared and reused on every call.
thread_local std::vector<varne::RenderBufferBarrier> t_beforeBarriers;
thread_local std::vector<varne::RenderBufferBarrier> t_afterBarriers;
thread_local std::vector<varne::RenderBuffer *> t_copied;

}  // namespace

// Adds half again as headroom, so an array that grows a little each frame does not force new
// buffers each time, then rounds up to 256-byte blocks. 1000 bytes become 1500, then 1536; 0 bytes
// still give 256, so the size can be used to create a buffer.
uint64_t BufferUploader::allocationSize(uint64_t neededBytes) {
    uint64_t size = (neededBytes * 3) / 2;
    if (size < 256) size = 256;
    return (size + 255) & ~uint64_t(255);
}

uint64_t BufferUploader::uploadCounter() { return g_uploadCounter.load(); }

BufferUploader::BufferUploader(varne::RenderDevice *device) : device(device) {
    // Started in the body, once the member initialisers have run, because threadLoop() reads the
    // members at once.
    thread = std::thread(&BufferUploader::threadLoop, this);
}

BufferUploader::~BufferUploader() {
    {
        // Changing running under the lock keeps the thread from missing it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(workMutex);
        running = false;
    }
    workCondition.notify_all();
    try {
        thread.join();
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "Buffer uploader: joining the upload thread failed: %s\n", e.what());
        tarvo::platform::exit_immediately(1);
    }
}

void BufferUploader::resizeBuffers(varne::RenderDevice *dev) {
    for (Pending &p : uploads) {
        Upload &u = p.upload;
        BufferPair &pair = *u.bufferPair;
        // Counted from element 0, not from begin, because elements keep their array offsets in
        // both buffers: begin 10, end 20 and stride 16 need 320 bytes.
        const uint64_t needed = u.end * u.stride;
        // A pair without a default buffer gets one even for an empty request, so there is
        // something to bind.
        if (pair.defaultBuffer != nullptr && (!copies(u) || pair.allocatedSize >= needed)) continue;

        // The views belong to the old default buffer, so they go before it is replaced.
        pair.formattedViews.clear();
        pair.allocatedSize = allocationSize(needed);
        pair.uploadBuffer = dev->createBuffer(varne::RenderBufferDesc::UploadBuffer(pair.allocatedSize));
        pair.defaultBuffer = dev->createBuffer(varne::RenderBufferDesc::DefaultBuffer(pair.allocatedSize, u.bufferFlags));
        pair.uploadId = nextUploadId();
        for (varne::RenderFormat format : u.formats)
            pair.formattedViews.push_back(pair.defaultBuffer->createBufferFormattedView(format));
        // New buffers hold nothing yet: the whole array goes in. An empty request stays empty.
        if (copies(u)) u.begin = 0;
    }
}

void BufferUploader::submit(RenderWorker *worker, const std::vector<Upload> &list) {
    // A submission the thread has not copied yet is finished first: its mapped buffers are then
    // unmapped before the list is replaced.
    wait();
    {
        std::lock_guard<std::mutex> lock(workMutex);
        uploads.clear();
        uploads.reserve(list.size());
        for (const Upload &u : list) uploads.push_back(Pending{u, nullptr, false});
        // Comes before the mapping below, since it may replace the upload buffers.
        resizeBuffers(worker->device);
        bool complete = true;
        for (Pending &p : uploads) {
            if (!copies(p.upload)) continue;
            p.mapped = static_cast<uint8_t *>(p.upload.bufferPair->uploadBuffer->map(0, nullptr));
            if (p.mapped == nullptr) {
                // Nothing reaches the upload buffer, so no GPU copy may claim to deliver it.
                std::fprintf(stderr,
                             "Buffer uploader: the upload buffer of %llu bytes could not be mapped; "
                             "elements %llu to %llu were not uploaded.\n",
                             static_cast<unsigned long long>(p.upload.bufferPair->allocatedSize),
                             static_cast<unsigned long long>(p.upload.begin),
                             static_cast<unsigned long long>(p.upload.end));
                p.dropped = true;
                complete = false;
            }
        }
        // Kept for wait(), which reports whether each buffer that had data to take could be
        // mapped.
        submissionComplete = complete;
        // Raised last, when the list the thread will walk is complete.
        pending = true;
    }
    workCondition.notify_all();
}

// Returns at once when nothing is pending. The result is false when the last submission dropped an
// upload.
bool BufferUploader::wait() {
    std::unique_lock<std::mutex> lock(doneMutex);
    doneCondition.wait(lock, [this] { return !pending; });
    return submissionComplete;
}

void BufferUploader::threadLoop() {
    tarvo::platform::set_current_thread_name("QX64 Buffer");
    while (running) {
        std::unique_lock<std::mutex> lock(workMutex);
        // The condition is tested before sleeping, so a notification sent while the thread was
        // still busy is not lost.
        workCondition.wait(lock, [this] { return !running || pending; });
        // Stopping goes before copying: a submission still pending at this point is left uncopied.
        if (!running) break;
        for (const Pending &p : uploads) {
            // Null for requests with nothing to copy and for buffers that could not be mapped.
            if (p.mapped == nullptr) continue;
            const Upload &u = p.upload;
            // Source and destination use the same offsets: begin 4, end 10 and stride 16 copy
            // bytes 64 to 160.
            const uint64_t from = u.begin * u.stride;
            const uint64_t to = u.end * u.stride;
            std::memcpy(p.mapped + from, static_cast<const uint8_t *>(u.bytes) + from, to - from);
            const varne::RenderRange written{from, to};
            u.bufferPair->uploadBuffer->unmap(0, &written);
        }
        {
            // Taken so that wait() cannot test pending, miss this change and then sleep through
            // the notification.
            std::lock_guard<std::mutex> done(doneMutex);
            pending = false;
        }
        doneCondition.notify_all();
    }
}

void BufferUploader::commandListBeforeBarriers(RenderWorker *worker) {
    t_beforeBarriers.clear();
    for (const Pending &p : uploads) {
        if (!records(p)) continue;
        t_beforeBarriers.push_back({p.upload.bufferPair->defaultBuffer.get(), varne::RenderBufferAccess::WRITE});
    }
    if (t_beforeBarriers.empty()) return;
    worker->commandList->barriers(varne::RenderBarrierStage::COPY, t_beforeBarriers.data(),
                                  static_cast<uint32_t>(t_beforeBarriers.size()), nullptr, 0);
}

// A list passed by the caller is extended, not cleared, so a buffer already written by an earlier
// call with the same list also gets the barrier between copies. Without one, the scratch list
// covers this call alone.
void BufferUploader::commandListCopyResources(RenderWorker *worker, std::vector<varne::RenderBuffer *> *copied) {
    std::vector<varne::RenderBuffer *> &written = copied != nullptr ? *copied : t_copied;
    if (copied == nullptr) written.clear();
    for (const Pending &p : uploads) {
        if (!records(p)) continue;
        const Upload &u = p.upload;
        varne::RenderBuffer *destination = u.bufferPair->defaultBuffer.get();
        if (std::find(written.begin(), written.end(), destination) != written.end()) {
            // The earlier copy into this buffer finishes before this one writes it.
            const varne::RenderBufferBarrier repeat{destination, varne::RenderBufferAccess::WRITE};
            worker->commandList->barriers(varne::RenderBarrierStage::COPY, &repeat, 1, nullptr, 0);
        } else {
            written.push_back(destination);
        }
        const uint64_t offset = u.begin * u.stride;
        worker->commandList->copyBufferRegion(varne::RenderBufferReference(u.bufferPair->defaultBuffer.get(), offset),
                                              varne::RenderBufferReference(u.bufferPair->uploadBuffer.get(), offset),
                                              (u.end - u.begin) * u.stride);
        // A new id for each recorded copy lets a holder of the pair see that the contents changed.
        u.bufferPair->uploadId = nextUploadId();
    }
}

// Makes the copied buffers readable at every stage; work that reads them has to be recorded after
// this.
void BufferUploader::commandListAfterBarriers(RenderWorker *worker) {
    t_afterBarriers.clear();
    for (const Pending &p : uploads) {
        if (!records(p)) continue;
        t_afterBarriers.push_back({p.upload.bufferPair->defaultBuffer.get(), varne::RenderBufferAccess::READ});
    }
    if (t_afterBarriers.empty()) return;
    worker->commandList->barriers(varne::RenderBarrierStage::ALL, t_afterBarriers.data(),
                                  static_cast<uint32_t>(t_afterBarriers.size()), nullptr, 0);
}

}  // namespace QX64
