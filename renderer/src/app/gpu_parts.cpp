/*
 * Supplies the device-side parts the renderer is built from: a command queue with its list and
 * fence, a thread that runs upload jobs, the idle compute pipeline, recorded shader settings, the
 * texture replacement directories and the texture memory budget. Upload jobs pass from submit
 * through a queue to a single thread, and waitIdle blocks until those submitted before it have
 * finished. The uploader's queue and counters share one mutex and condition variable; the
 * replacement list has a mutex of its own and is handed out as a copy.
 */
#include "qx64/app/gpu_parts.hpp"

#include <algorithm>

#include "qx64_idle_comp.h"
#include "tarvo/platform/platform.hpp"

namespace QX64 {

AppWorker::AppWorker(varne::RenderDevice* device, std::string workerName, varne::RenderCommandListType listType)
    : name(std::move(workerName)), type(listType) {
    commandQueue = device->createCommandQueue(type);
    commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
}

AppWorker::~AppWorker() {
    // The list goes before the queue that made it.
    commandList.reset();
    commandFence.reset();
    commandQueue.reset();
}

void AppWorker::execute() {
    const varne::RenderCommandList* lists[] = {commandList.get()};
    commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

void AppWorker::wait() { commandQueue->waitForCommandFence(commandFence.get()); }

AppBufferUploader::AppBufferUploader(varne::RenderDevice* uploadDevice)
    : device(uploadDevice), thread_([this] { threadLoop(); }) {}

AppBufferUploader::~AppBufferUploader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // The loop returns only once jobs_ is empty, so jobs still queued at destruction run before
    // the join ends.
    thread_.join();
}

void AppBufferUploader::submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++submitted_;
    changed_.notify_all();
}

void AppBufferUploader::waitIdle() {
    std::unique_lock lock(mutex_);
    // Taken once, so jobs submitted during the wait do not prolong it: with 5 submitted and 3
    // finished, the wait ends when finished_ reaches 5.
    const std::uint64_t target = submitted_;
    changed_.wait(lock, [&] { return finished_ >= target; });
}

void AppBufferUploader::threadLoop() {
    tarvo::platform::set_current_thread_name("QX64 Uploader");
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, nothing left
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked so that submit is not held up by a long job. A job must not call waitIdle,
        // which would wait for that job itself.
        lock.unlock();
        job();
        lock.lock();
        ++finished_;
        changed_.notify_all();
    }
}

void AppShaderLibrary::setupCommonShaders(varne::RenderInterface* renderInterface, varne::RenderDevice* device) {
    (void)renderInterface;
    // The old pipeline goes before the layout it was created with is replaced.
    idlePipeline.reset();
    idlePipelineLayout = device->createPipelineLayout(varne::RenderPipelineLayoutDesc{});
    std::unique_ptr<varne::RenderShader> shader =
        device->createShader(qx64_idle_comp_spv, sizeof(qx64_idle_comp_spv), "main", varne::RenderShaderFormat::SPIRV);
    varne::RenderComputePipelineDesc desc;
    desc.pipelineLayout = idlePipelineLayout.get();
    desc.computeShader = shader.get();
    idlePipeline = device->createComputePipeline(desc);
}

void AppShaderLibrary::setupMultisamplingShaders(varne::RenderInterface*, varne::RenderDevice*,
                                                 const varne::RenderMultisampling& record) {
    multisampling = record;
}

void AppRasterShaderCache::setup(std::uint32_t a, std::uint32_t b) {
    threadCountA = a;
    threadCountB = b;
}

void AppRasterShaderCache::setupUbershaders(varne::RenderDevice*, varne::RenderShaderFormat, AppShaderLibrary*,
                                            const varne::RenderMultisampling& record) {
    multisampling = record;
    ++ubershaderSetups;
}

void AppTextureCache::clearReplacements() {
    std::lock_guard lock(mutex_);
    directories_.clear();
    ++loads_;
}

void AppTextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    std::lock_guard lock(mutex_);
    directories_ = directories;
    ++loads_;
}

std::vector<ReplacementDirectory> AppTextureCache::replacementDirectories() const {
    std::lock_guard lock(mutex_);
    return directories_;
}

std::uint32_t AppTextureCache::replacementLoads() const {
    std::lock_guard lock(mutex_);
    return loads_;
}

std::uint64_t textureMemoryBudget(std::uint64_t dedicatedVideoMemory) {
    constexpr std::uint64_t Floor = 0x20000000;
    // Dividing first keeps large sizes from overflowing, and the remainder term restores the exact
    // rounded-down value: 8 gives 2 * 2 + 2 * 2 / 3 = 5. Zero ends up at Floor.
    const std::uint64_t twoThirds = dedicatedVideoMemory / 3 * 2 + (dedicatedVideoMemory % 3) * 2 / 3;
    return twoThirds > Floor ? twoThirds : Floor;
}

}  // namespace QX64
