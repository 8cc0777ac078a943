#pragma once
// Raster shaders: the ubershader set that draws any render state, specialised shaders built per
// shader description on background threads, and the cache that owns both.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "qx64/gpu/raster_pipeline.hpp"
#include "qx64/gpu/raster_shader_progress.hpp"
#include "qx64/gpu/spirv_parser.hpp"
#include "qx64/interpreter/frame_flush.hpp"

namespace QX64 {

class ShaderLibrary;
class ShaderCompiler;

// Compile threads and ubershader creation threads for `hardwareThreads` host threads (0 counts
// as 1): half of them for compiling, all but two (at most eight) for the ubershader pipelines.
struct RasterThreadCounts {
    std::uint32_t compileThreads = 1;
    std::uint32_t ubershaderThreads = 1;
};
RasterThreadCounts rasterThreadCounts(std::uint32_t hardwareThreads);

// The parsed ubershader modules the specialiser copies from. Slots 0/1: vertex with and without
// the flat colour output folded away (flags bit 3 set/clear); 2/3 and 8/9: pixel, single- and
// multisampled, flags bit 3 set and clear. Slots 4 to 7 stay empty.
class SpirvSpecializer {
public:
    static constexpr std::uint32_t SlotCount = 10;
    void parseUbershaders(const varne::RenderDeviceCapabilities &capabilities);
    static std::uint32_t vertexSlot(std::uint32_t flags) { return (flags & 8u) ? 0 : 1; }
    static std::uint32_t pixelSlot(std::uint32_t flags, std::uint32_t sampleCount) {
        return ((flags & 8u) ? 2u : 8u) + (sampleCount >= 2 ? 1u : 0u);
    }
    spirv::Shader shaders[SlotCount];
    bool parsed[SlotCount] = {};
};

// One specialised raster shader: its description and its pipeline.
class RasterShader {
public:
    RasterShader(varne::RenderDevice *device, const ShaderDescription &description,
                 const varne::RenderPipelineLayout *pipelineLayout, varne::RenderShaderFormat shaderFormat,
                 const varne::RenderMultisampling &multisampling, ShaderCompiler *shaderCompiler,
                 const SpirvSpecializer *spirvSpecializer);
    ~RasterShader();
    RasterShader(const RasterShader &) = delete;
    RasterShader &operator=(const RasterShader &) = delete;

    void createPipeline(varne::RenderDevice *device, const varne::RenderPipelineLayout *layout,
                        const varne::RenderShader *vertexShader, const varne::RenderShader *pixelShader,
                        const std::vector<varne::RenderSpecConstant> &specConstants,
                        const varne::RenderMultisampling &multisampling);

    ShaderDescription description;
    varne::RenderDevice *device = nullptr;
    std::unique_ptr<varne::RenderPipeline> pipeline;
};

// Called by an ubershader creation thread right before it builds pipeline `index` (0 to 7): a
// test holds a build there to see what waits for it. Null (the default) calls nothing.
using UbershaderBuildHook = void (*)(std::uint32_t index);
void setUbershaderBuildHook(UbershaderBuildHook hook);

// Ubershader sets a cache makes from now on build on `count` creation threads instead of the
// count the cache was set up with, which follows the machine; 0 (the default) keeps that count.
// A test sets it so that each thread's list holds several pipelines on any machine.
void setUbershaderThreadCountOverride(std::uint32_t count);

// The ubershader pipelines (indexed by depth test, depth write and coverage-wrap alpha), the
// three post-blend dither pipelines and the raster pipeline layout. The eight pipelines are built
// on threads of their own; a set abandoned before they all exist (the program ends) starts no
// further build, and its destruction waits only for the builds already in the driver.
class UbershaderSet {
public:
    // `abandonOn`: a stop request abandons the set (see `abandon`).
    UbershaderSet(varne::RenderDevice *device, varne::RenderShaderFormat shaderFormat,
                  const varne::RenderMultisampling &multisampling, const ShaderLibrary *shaderLibrary,
                  std::uint32_t threadCount, std::stop_token abandonOn = {});
    ~UbershaderSet();
    UbershaderSet(const UbershaderSet &) = delete;
    UbershaderSet &operator=(const UbershaderSet &) = delete;

    // Null until every pipeline exists: nothing is drawn with a set still being built.
    const varne::RenderPipeline *getPipeline(bool depthTest, bool depthWrite, bool coverageWrapAlpha) const {
        if (!ready.load(std::memory_order_acquire)) return nullptr;
        return pipelines[(depthTest ? 1 : 0) + (depthWrite ? 2 : 0) + (coverageWrapAlpha ? 4 : 0)].get();
    }
    // Waits until every pipeline exists (true; the first time the creation threads are joined and
    // the shader objects released), or until the set is abandoned first (false: it never will be
    // complete, and nothing may be drawn with it).
    bool waitForPipelines();
    // No further pipeline build starts; a build already in the driver finishes (the driver's call
    // cannot be cut short). A wait for the pipelines returns false from then on unless all exist.
    // Any thread may call it.
    void abandon();

    std::unique_ptr<varne::RenderPipelineLayout> pipelineLayout;
    std::unique_ptr<varne::RenderPipeline> postBlendAdd;
    std::unique_ptr<varne::RenderPipeline> postBlendSubtract;
    std::unique_ptr<varne::RenderPipeline> postBlendSubtractNegative;

private:
    void creationThread(std::uint32_t k);
    void joinCreationThreads();

    std::unique_ptr<varne::RenderPipeline> pipelines[8];
    std::unique_ptr<varne::RenderShader> vertexShader;
    std::unique_ptr<varne::RenderShader> pixelShader;
    RasterPipelineCreation creationTemplate;
    std::vector<std::vector<std::uint32_t>> jobLists;
    std::vector<std::thread> threads;
    // Guards the pipeline slots while the threads run, the counts and the flags below; never held
    // while a pipeline is built.
    std::mutex mutex;
    // Announces pipeline 0, each finished pipeline and the abandonment.
    std::condition_variable changed;
    bool firstCreated = false;
    std::uint32_t builtCount = 0;
    bool abandoned = false;
    // Every pipeline exists (read by the drawing threads without the lock).
    std::atomic<bool> ready{false};
    bool joined = false;
    struct AbandonOnStop {
        UbershaderSet *set;
        void operator()() const { set->abandon(); }
    };
    // Last: destroyed first, so a stop request never reaches a set being torn down.
    std::optional<std::stop_callback<AbandonOnStop>> abandonOnStop;
};

class RasterShaderCache {
public:
    RasterShaderCache();
    virtual ~RasterShaderCache();
    RasterShaderCache(const RasterShaderCache &) = delete;
    RasterShaderCache &operator=(const RasterShaderCache &) = delete;

    void setup(std::uint32_t compileThreadCount, std::uint32_t ubershaderThreadCount);
    // A stop request on `token` abandons the ubershader sets made from now on (the program ends:
    // the pipelines not yet built are never built).
    void abandonUbershadersOn(std::stop_token token) { ubershaderStop = std::move(token); }
    void setupUbershaders(varne::RenderDevice *device, varne::RenderShaderFormat shaderFormat,
                          const ShaderLibrary *shaderLibrary, const varne::RenderMultisampling &multisampling);
    void submit(const ShaderDescription &description);
    // The finished specialised shader, or null while there is none; valid until `clearShaders`.
    RasterShader *getGPUShader(const ShaderDescription &description);
    void resetOptimizedShaders();
    void clearShaders();
    std::uint32_t shaderCount();
    // Descriptions whose build failed; they stay on the ubershader until `clearShaders`.
    std::uint32_t failedCount();
    // Descriptions waiting for a compile thread (the progress the UI shows while shaders build).
    std::uint32_t pendingCount();
    // Descriptions queued or being built: the count of shaders left that the progress shows.
    std::uint32_t shadersLeft();
    // Returns once no description is queued or being built (at once when none is).
    void waitUntilSettled();
    // The progress reports (log and UI hook) of this cache's builds.
    RasterShaderProgress &buildProgress() { return progress; }
    UbershaderSet *getUbershaderSet() { return ubershaderSet.get(); }

    std::uint32_t compileThreadCount = 0;
    std::uint32_t ubershaderThreadCount = 0;
    bool specialisedShadersEnabled = false;
    bool usesHDR = false;

protected:
    // Builds one specialised shader; may throw, the compile thread reports the error once.
    virtual std::shared_ptr<RasterShader> buildShader(const ShaderDescription &description);
    // Stops and joins the compile threads, dropping the descriptions still queued: each thread
    // finishes at most the build it is in (derived classes call it before their members go).
    void stopThreads();

private:
    struct CompileThread {
        explicit CompileThread(RasterShaderCache *cache);
        ~CompileThread();
        RasterShaderCache *cache;
        std::atomic<bool> running{false};
        std::thread thread;
    };
    void compileThreadLoop(CompileThread *self);

    varne::RenderDevice *device = nullptr;
    varne::RenderShaderFormat shaderFormat = varne::RenderShaderFormat::UNKNOWN;
    varne::RenderMultisampling multisampling;
    std::unique_ptr<ShaderCompiler> shaderCompiler;
    std::unique_ptr<SpirvSpecializer> spirvSpecializer;

    std::deque<ShaderDescription> queue;
    std::mutex queueMutex;
    std::condition_variable queueCondition;
    std::int32_t activeThreadCount = 0;
    // Progress counters, guarded by the queue mutex: builds running, finished and failed, and
    // the order of the progress reports.
    std::uint32_t building = 0;
    std::uint32_t finishedBuilds = 0;
    std::uint32_t failedBuilds = 0;
    std::uint64_t progressSequence = 0;
    // Notified when a change of the queue leaves nothing queued or being built.
    std::condition_variable settledCondition;
    // Held from a queue change to its progress report, so reports reach the progress in the order
    // of the changes (a build finishing at once after its submission is still seen).
    std::mutex progressOrderMutex;
    RasterShaderProgress progress;
    // Reports the count left after a change of the queue; `finished` marks the end of one build.
    void reportProgress(bool finished, bool failed);
    void reportProgressLocked(bool finished, bool failed);

    std::unordered_map<std::uint64_t, bool> submitted;
    std::mutex submittedMutex;

    std::unordered_map<std::uint64_t, std::shared_ptr<RasterShader>> shaders;
    std::uint32_t failures = 0;
    std::mutex shaderMutex;

    std::vector<std::unique_ptr<CompileThread>> threads;
    std::stop_token ubershaderStop;
    std::unique_ptr<UbershaderSet> ubershaderSet;
};

}  // namespace QX64
