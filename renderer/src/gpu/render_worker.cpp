/*
 * Records and submits GPU work on one queue and waits for it, and supplies a microsecond timer. A
 * RenderWorkerExecution opens the worker's command list when constructed, then closes, submits and
 * waits for it when destroyed, so commands recorded in its scope are complete once the scope ends.
 */
#include "qx64/gpu/render_worker.hpp"

#include <chrono>
#include <cstdio>
#include <exception>

#include "tarvo/platform/platform.hpp"

namespace QX64 {

RenderWorker::RenderWorker(varne::RenderDevice *device, const std::string &name,
                           varne::RenderCommandListType commandListType)
    : device(device), name(name) {
    queue = device->createCommandQueue(commandListType);
    commandList = queue->createCommandList();
    fence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    fence.reset();
    commandList.reset();
    queue.reset();
}

void RenderWorker::execute() {
    const varne::RenderCommandList *lists[] = {commandList.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    executing = true;
}

void RenderWorker::wait() {
    queue->waitForCommandFence(fence.get());
    executing = false;
}

// The flag is tested first, so a worker with nothing submitted counts as finished without
// consulting the fence.
bool RenderWorker::finished() const { return !executing || fence->isSignaled(); }

RenderWorkerExecution::RenderWorkerExecution(RenderWorker *worker) : worker(worker) { worker->commandList->begin(); }

RenderWorkerExecution::~RenderWorkerExecution() {
    // An exception leaving a destructor would terminate the program without this message, so it is
    // reported here and the process exits.
    try {
        worker->commandList->end();
        worker->execute();
        worker->wait();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Render worker \"%s\" failed to execute its command list: %s\n", worker->name.c_str(),
                     e.what());
        tarvo::platform::exit_immediately(1);
    }
}

Timestamp::Reading Timestamp::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Nanoseconds become whole microseconds, rounded toward zero: 2999 ns gives 2.
int64_t Timestamp::elapsedSince(Reading then) { return (now() - then) / 1000; }

}  // namespace QX64
