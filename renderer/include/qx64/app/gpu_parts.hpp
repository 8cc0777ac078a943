#pragma once
// The GPU-side parts the application owns and hands to its queues, in the least form the
// application needs: a worker (queue, command list, fence), a background uploader thread, the
// shader library's idle pipeline, and the raster-shader and texture caches with the operations
// set-up, multisampling changes and texture packs call. The full versions of these parts
// (the framebuffer renderer's shaders, the texture cache's replacement packs) replace this file.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qx64/app/multisampling.hpp"
#include "varne/render_interface.hpp"
#include "varne/render_pipeline_types.hpp"

namespace QX64 {

// One command queue with its command list and fence.
class AppWorker {
public:
    AppWorker(varne::RenderDevice* device, std::string name, varne::RenderCommandListType type);
    ~AppWorker();
    AppWorker(const AppWorker&) = delete;
    AppWorker& operator=(const AppWorker&) = delete;

    // Submits the command list and signals the fence.
    void execute();
    // Waits for the fence of the last execute.
    void wait();

    std::string name;
    varne::RenderCommandListType type;
    std::unique_ptr<varne::RenderCommandQueue> commandQueue;
    std::unique_ptr<varne::RenderCommandList> commandList;
    std::unique_ptr<varne::RenderCommandFence> commandFence;
};

// A thread that runs upload jobs in the order they were handed over.
class AppBufferUploader {
public:
    explicit AppBufferUploader(varne::RenderDevice* device);
    // Runs the jobs already queued, then stops and joins the thread.
    ~AppBufferUploader();
    AppBufferUploader(const AppBufferUploader&) = delete;
    AppBufferUploader& operator=(const AppBufferUploader&) = delete;

    void submit(std::function<void()> job);
    // Returns once every job handed over so far has run.
    void waitIdle();

    varne::RenderDevice* device;

private:
    void threadLoop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    std::uint64_t submitted_ = 0;
    std::uint64_t finished_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The built-in pipelines the application and its queues use.
class AppShaderLibrary {
public:
    AppShaderLibrary(bool usesHDR, bool hardwareResolve) : usesHDR(usesHDR), hardwareResolve(hardwareResolve) {}

    // The idle compute pipeline and its (empty) layout.
    void setupCommonShaders(varne::RenderInterface* renderInterface, varne::RenderDevice* device);
    // Records the multisampling the sample-dependent pipelines are built for.
    void setupMultisamplingShaders(varne::RenderInterface* renderInterface, varne::RenderDevice* device,
                                   const varne::RenderMultisampling& multisampling);

    bool usesHDR;
    bool hardwareResolve;
    varne::RenderMultisampling multisampling;
    std::unique_ptr<varne::RenderPipelineLayout> idlePipelineLayout;
    std::unique_ptr<varne::RenderPipeline> idlePipeline;
};

// Compiles the raster shaders of the draw calls; here only its set-up and the resets a
// multisampling change makes.
class AppRasterShaderCache {
public:
    void setup(std::uint32_t threadCountA, std::uint32_t threadCountB);
    void setupUbershaders(varne::RenderDevice* device, varne::RenderShaderFormat format, AppShaderLibrary* library,
                          const varne::RenderMultisampling& multisampling);
    void resetOptimizedShaders() { ++resets; }
    void clearShaders() { ++clears; }
    void joinUbershaderCompiles() {}

    std::uint32_t threadCountA = 0;
    std::uint32_t threadCountB = 0;
    varne::RenderMultisampling multisampling;
    std::uint32_t ubershaderSetups = 0;
    std::uint32_t resets = 0;
    std::uint32_t clears = 0;
};

// A replacement-pack location: a mod's folder or archive and the mod id as its name.
struct ReplacementDirectory {
    std::filesystem::path dirOrZipPath;
    std::string name;
    bool operator==(const ReplacementDirectory&) const = default;
};

// The texture cache as set-up and the texture-pack actions drive it.
class AppTextureCache {
public:
    AppTextureCache(AppWorker* directWorker, AppWorker* copyWorker, std::uint32_t streamingThreads,
                    AppShaderLibrary* library)
        : directWorker(directWorker), copyWorker(copyWorker), streamingThreads(streamingThreads), library(library) {}

    void setMemoryBudget(std::uint64_t bytes) { memoryBudget = bytes; }
    void clearReplacements();
    void loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    std::vector<ReplacementDirectory> replacementDirectories() const;
    std::uint32_t replacementLoads() const;

    AppWorker* directWorker;
    AppWorker* copyWorker;
    std::uint32_t streamingThreads;
    AppShaderLibrary* library;
    std::uint64_t memoryBudget = 0;
    // Toggled by the developer key F4.
    std::atomic<bool> debuggingFlag{false};

private:
    mutable std::mutex mutex_;
    std::vector<ReplacementDirectory> directories_;
    std::uint32_t loads_ = 0;
};

// floor(2/3 of the dedicated video memory), or 512 MiB when that is not more.
std::uint64_t textureMemoryBudget(std::uint64_t dedicatedVideoMemory);

}  // namespace QX64
