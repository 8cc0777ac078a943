// GPU workers: one queue, one command list and one fence each, for synchronous GPU jobs
// recorded outside a swap-chain frame; and the timestamps that their users share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varne/render_interface.hpp"

namespace QX64 {

class RenderWorker {
public:
    // Creates the queue, its command list and the fence, in that order. A creation that throws
    // releases what was made before it and lets the exception pass.
    RenderWorker(varne::RenderDevice *device, const std::string &name, varne::RenderCommandListType commandListType);
    ~RenderWorker();
    RenderWorker(const RenderWorker &) = delete;
    RenderWorker &operator=(const RenderWorker &) = delete;

    // Submits the worker's one command list, signalling its fence.
    void execute();
    // Returns when the last execution has finished.
    void wait();
    // Whether the last execution has finished, without waiting (true before any).
    bool finished() const;

    varne::RenderDevice *device = nullptr;
    std::string name;
    // Declared so that destruction releases the fence, then the list, then the queue.
    std::unique_ptr<varne::RenderCommandQueue> queue;
    std::unique_ptr<varne::RenderCommandList> commandList;
    std::unique_ptr<varne::RenderCommandFence> fence;
    // Executed and not waited for since.
    bool executing = false;
};

// Scope guard over a worker: begins its list on construction; on destruction ends the list,
// executes it and waits. A failure while closing ends the process.
class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker *worker);
    ~RenderWorkerExecution();
    RenderWorkerExecution(const RenderWorkerExecution &) = delete;
    RenderWorkerExecution &operator=(const RenderWorkerExecution &) = delete;

    RenderWorker *worker;
};

// Readings of the steady clock in nanoseconds.
class Timestamp {
public:
    using Reading = int64_t;
    static Reading now();
    // Whole microseconds from `then` to now.
    static int64_t elapsedSince(Reading then);
};

}  // namespace QX64
