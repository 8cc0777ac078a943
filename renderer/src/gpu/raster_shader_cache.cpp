/*
 * Builds raster pipelines in the background, so that drawing need not wait for them. An
 * UbershaderSet makes eight general pipelines on its own threads. A RasterShaderCache takes shader
 * descriptions through submit, queues them, and has its compile threads specialise the ubershader
 * modules into RasterShader objects, stored by description hash for getGPUShader. setup comes
 * before setupUbershaders, and submissions follow both. queueMutex guards the queue and the build
 * counters, shaderMutex the finished shaders and submittedMutex the marks of what was submitted;
 * where progressOrderMutex and queueMutex are both needed, progressOrderMutex is taken first.
 */
#include "qx64/gpu/raster_shader_cache.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/layout_builders.hpp"
#include "qx64/gpu/raster_shader_text.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/shader_compiler.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/gpu/spirv_optimizer.hpp"
#include "qx64/textures/utilities.hpp"
#include "raster_shaders.hpp"

namespace QX64 {

// A reported count of 0 is treated as 1, and the n < 4 case also keeps n - 2 from wrapping below
// zero. 0 gives 1 and 1 threads, 4 gives 2 and 2, 16 gives 8 and 8; the cap matches the eight
// pipelines of an UbershaderSet.
RasterThreadCounts rasterThreadCounts(std::uint32_t hardwareThreads) {
    const std::uint32_t n = std::max<std::uint32_t>(hardwareThreads, 1);
    RasterThreadCounts counts;
    counts.compileThreads = std::max<std::uint32_t>(1, n / 2);
    counts.ubershaderThreads = n < 4 ? 1 : std::min<std::uint32_t>(n - 2, 8);
    return counts;
}

// ---------------------------------------------------------------------------------------------
// Specialisation

void SpirvSpecializer::parseUbershaders(const varne::RenderDeviceCapabilities &capabilities) {
    // The vertex programs read no textures: one module serves both binding schemes.
    const bool indexing = capabilities.descriptorIndexing;
    // Indexed by slot, so the order has to agree with vertexSlot and pixelSlot. Slots 4 to 7 are
    // empty and the loop below names the filled ones; a blob for a new slot has to be added in
    // both places.
    const rasterShaders::Blob *blobs[SlotCount] = {
        &rasterShaders::rasterNoFlatVS,
        &rasterShaders::rasterVS,
        indexing ? &rasterShaders::rasterIndexingNoFlatPS : &rasterShaders::rasterNoFlatPS,
        indexing ? &rasterShaders::rasterIndexingNoFlatMSPS : &rasterShaders::rasterNoFlatMSPS,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        indexing ? &rasterShaders::rasterIndexingPS : &rasterShaders::rasterPS,
        indexing ? &rasterShaders::rasterIndexingMSPS : &rasterShaders::rasterMSPS};
    for (std::uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
        parsed[slot] = shaders[slot].parse(blobs[slot]->words, blobs[slot]->size);
    }
}

namespace {

struct SpecialisationScratch {
    spirv::SpecConstant constants[5];
    std::vector<std::uint8_t> vertexModule;
    std::vector<std::uint8_t> pixelModule;
    bool filled = false;
};
// One per thread, so compile threads can specialise side by side without a lock. The next build on
// the same thread overwrites the module bytes.
thread_local SpecialisationScratch scratch;

std::unique_ptr<varne::RenderShader> createShaderFrom(varne::RenderDevice *device, const std::vector<uint8_t> &bytes,
                                                      const char *entry, varne::RenderShaderFormat format) {
    auto shader = device->createShader(bytes.data(), bytes.size(), entry, format);
    if (!shader) throw std::runtime_error(std::string("the device made no shader for ") + entry);
    return shader;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Specialised raster shaders

RasterShader::RasterShader(varne::RenderDevice *device, const ShaderDescription &description,
                           const varne::RenderPipelineLayout *pipelineLayout, varne::RenderShaderFormat shaderFormat,
                           const varne::RenderMultisampling &multisampling, ShaderCompiler *shaderCompiler,
                           const SpirvSpecializer *spirvSpecializer)
    : description(description), device(device) {
    std::unique_ptr<varne::RenderShader> vertexShader, pixelShader;
    if (shaderFormat == varne::RenderShaderFormat::SPIRV) {
        if (spirvSpecializer == nullptr) throw std::runtime_error("no SPIR-V ubershader modules were parsed");
        if (!scratch.filled) {
            // The ids and the single-value size never change, so they are set once per thread;
            // each build then only overwrites values[0].
            for (std::uint32_t i = 0; i < 5; i++) {
                scratch.constants[i].specId = i;
                scratch.constants[i].values.assign(1, 0);
            }
            scratch.filled = true;
        }
        scratch.constants[0].values[0] = description.otherModeLow;
        scratch.constants[1].values[0] = description.otherModeHigh;
        scratch.constants[2].values[0] = description.combineLow;
        scratch.constants[3].values[0] = description.combineHigh;
        scratch.constants[4].values[0] = description.flags;
        const std::uint32_t vs = SpirvSpecializer::vertexSlot(description.flags);
        const std::uint32_t ps = SpirvSpecializer::pixelSlot(description.flags, multisampling.sampleCount);
        if (!spirvSpecializer->parsed[vs] || !spirvSpecializer->parsed[ps]) {
            throw std::runtime_error("the ubershader module to specialise did not parse");
        }
        // A failed run leaves a partly edited module: never hand that to the device.
        if (!spirv::Optimizer::run(spirvSpecializer->shaders[vs], scratch.constants, 5, scratch.vertexModule, true)) {
            throw std::runtime_error("specialising the vertex ubershader failed");
        }
        if (!spirv::Optimizer::run(spirvSpecializer->shaders[ps], scratch.constants, 5, scratch.pixelModule, true)) {
            throw std::runtime_error("specialising the pixel ubershader failed");
        }
        vertexShader = createShaderFrom(device, scratch.vertexModule, "VSMain", shaderFormat);
        pixelShader = createShaderFrom(device, scratch.pixelModule, "PSMain", shaderFormat);
    } else if (shaderFormat == varne::RenderShaderFormat::DXIL) {
        // The wrapper compiles here, but the ubershader libraries it links against exist only as
        // SPIR-V; there is no DXIL route on this platform.
        if (shaderCompiler == nullptr) throw std::runtime_error("no shader compiler");
        const RasterShaderText text = RasterShaderText::generate(description);
        std::optional<ShaderBlob> vertexBlob, pixelBlob;
        shaderCompiler->compile(text.vertexShader, "VSMain", "lib_6_3", shaderFormat, vertexBlob);
        shaderCompiler->compile(text.pixelShader, "PSMain", "lib_6_3", shaderFormat, pixelBlob);
        if (!vertexBlob || !pixelBlob) throw std::runtime_error("the shader compiler gave no result");
        throw std::runtime_error("no DXIL ubershader libraries to link against");
    }
    // On the SPIR-V route the values are already specialised into the modules, so no constants are
    // passed. The shader objects are released when the constructor ends, being needed only while
    // the pipeline is made.
    createPipeline(device, pipelineLayout, vertexShader.get(), pixelShader.get(), {}, multisampling);
}

RasterShader::~RasterShader() = default;

void RasterShader::createPipeline(varne::RenderDevice *device, const varne::RenderPipelineLayout *layout,
                                  const varne::RenderShader *vertexShader, const varne::RenderShader *pixelShader,
                                  const std::vector<varne::RenderSpecConstant> &specConstants,
                                  const varne::RenderMultisampling &multisampling) {
    // The fixed state comes from the same description as the specialised constants, so shader and
    // pipeline agree. usesHDR is a description flag here, whereas UbershaderSet takes it from the
    // shader library; the two have to match for draws to the same target.
    const RasterPipelineSwitches s = rasterPipelineSwitches(description);
    RasterPipelineCreation c;
    c.device = device;
    c.pipelineLayout = layout;
    c.vertexShader = vertexShader;
    c.pixelShader = pixelShader;
    c.alphaBlend = s.alphaBlend;
    c.cullFront = s.cullFront;
    c.noDepthClip = s.noDepthClip;
    c.depthTest = s.depthTest;
    c.depthWrite = s.depthWrite;
    c.coverageWrapAlpha = s.coverageWrapAlpha;
    c.usesHDR = s.usesHDR;
    c.specConstants = specConstants;
    c.multisampling = multisampling;
    pipeline = createRasterPipeline(c);
    if (!pipeline) throw std::runtime_error("the device made no raster pipeline");
}

// ---------------------------------------------------------------------------------------------
// Ubershaders

namespace {

std::atomic<UbershaderBuildHook> ubershaderBuildHook{nullptr};
std::atomic<std::uint32_t> ubershaderThreadCountOverride{0};

}  // namespace

// The hook runs on a creation thread, outside the set's mutex, just before a pipeline is built,
// and gets that pipeline's number. Several threads may call it at once; null turns it off.
void setUbershaderBuildHook(UbershaderBuildHook hook) { ubershaderBuildHook.store(hook); }

// Read when setupUbershaders makes a set, so an existing set is not affected. 0 goes back to the
// count given to setup; other values are limited to 1 to 8 by the set.
void setUbershaderThreadCountOverride(std::uint32_t count) { ubershaderThreadCountOverride.store(count); }

UbershaderSet::UbershaderSet(varne::RenderDevice *device, varne::RenderShaderFormat shaderFormat,
                             const varne::RenderMultisampling &multisampling, const ShaderLibrary *shaderLibrary,
                             std::uint32_t threadCount, std::stop_token abandonOn) {
    if (shaderFormat != varne::RenderShaderFormat::SPIRV) {
        joined = true;  // no ubershader for this format: an empty set
        ready = true;
        return;
    }
    const auto &caps = device->getCapabilities();
    const bool multisampled = multisampling.sampleCount >= 2;
    const rasterShaders::Blob &vs = rasterShaders::rasterVS;
    const rasterShaders::Blob &ps =
        caps.descriptorIndexing ? (multisampled ? rasterShaders::rasterIndexingMSPS : rasterShaders::rasterIndexingPS)
                                : (multisampled ? rasterShaders::rasterMSPS : rasterShaders::rasterPS);
    vertexShader = device->createShader(vs.words, vs.size, "VSMain", shaderFormat);
    pixelShader = device->createShader(ps.words, ps.size, "PSMain", shaderFormat);

    varne::PipelineLayoutBuilder layout;
    // Set indexes follow the order of the add calls: the raster set, the texture sets, then the
    // framebuffer set. Specialised pipelines use this same layout, so the order has to keep
    // agreeing with what the shaders expect.
    layout.begin(false, true);
    layout.addPushConstant(0, 0, 32, varne::RenderShaderStageFlag::VERTEX | varne::RenderShaderStageFlag::PIXEL);
    RasterDescriptorSet common(shaderLibrary, caps.raytracing);
    layout.addDescriptorSet(common);
    addTextureDescriptorSets(layout, caps);
    FramebufferDescriptorSet framebuffer;
    layout.addDescriptorSet(framebuffer);
    layout.end();
    pipelineLayout = layout.create(device);

    // The creation threads share this template. Its pointers are borrowed from the set, so the
    // layout and both shaders must stay until the threads are joined.
    creationTemplate.device = device;
    creationTemplate.pipelineLayout = pipelineLayout.get();
    creationTemplate.vertexShader = vertexShader.get();
    creationTemplate.pixelShader = pixelShader.get();
    // Blending is on in all eight pipelines: a blend factor of 1 gives the plain source colour, so
    // opaque draws are served too. Only the two depth switches and coverageWrapAlpha differ
    // between them.
    creationTemplate.alphaBlend = true;
    creationTemplate.cullFront = false;
    creationTemplate.noDepthClip = true;
    creationTemplate.usesHDR = shaderLibrary->usesHDR;
    creationTemplate.multisampling = multisampling;

    // With 3 lists the numbers fall as 0 3 6, 1 4 7 and 2 5. List 0 always starts with pipeline 0,
    // which the other threads wait for, and the limit of 8 leaves no list empty.
    const std::uint32_t lists = std::clamp<std::uint32_t>(threadCount, 1, 8);
    jobLists.resize(lists);
    for (std::uint32_t i = 0; i < 8; i++) jobLists[i % lists].push_back(i);
    // Before the threads start: a stop already requested abandons the set at once.
    abandonOnStop.emplace(std::move(abandonOn), AbandonOnStop{this});
    for (std::uint32_t k = 0; k < lists; k++) threads.emplace_back(&UbershaderSet::creationThread, this, k);

    // The post-blend dither pipelines, made while the creation threads run.
    using namespace varne;
    // Makes a pipeline that adds the shader's colour to the target or subtracts it: with
    // REV_SUBTRACT, a target of 0.5 and a source of 0.1 leave 0.4. The alpha factors ZERO and ONE
    // keep the target's alpha, and depth is neither tested nor written.
    auto postBlend = [&](const rasterShaders::Blob &blob, RenderBlendOperation op) {
        auto shader = device->createShader(blob.words, blob.size, "PSMain", shaderFormat);
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = pipelineLayout.get();
        desc.vertexShader = vertexShader.get();
        desc.pixelShader = shader.get();
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
        desc.cullMode = RenderCullMode::NONE;
        desc.depthEnabled = false;
        desc.depthFunction = RenderComparisonFunction::NEVER;
        desc.depthWriteEnabled = false;
        desc.renderTargetFormat[0] = RenderTarget::colorBufferFormat(shaderLibrary->usesHDR);
        desc.renderTargetCount = 1;
        desc.depthTargetFormat = RenderTarget::depthBufferFormat();
        desc.multisampling = multisampling;
        const RasterInputLayout &input = rasterInputLayout();
        desc.inputSlots = input.slots;
        desc.inputSlotsCount = 3;
        desc.inputElements = input.elements;
        desc.inputElementsCount = 3;
        RenderBlendDesc &b = desc.renderTargetBlend[0];
        b.blendEnabled = 1;
        b.srcBlend = RenderBlend::ONE;
        b.dstBlend = RenderBlend::ONE;
        b.blendOp = op;
        b.srcBlendAlpha = RenderBlend::ZERO;
        b.dstBlendAlpha = RenderBlend::ONE;
        b.blendOpAlpha = RenderBlendOperation::ADD;
        return device->createGraphicsPipeline(desc);
    };
    postBlendAdd = postBlend(rasterShaders::postBlendAddPS, varne::RenderBlendOperation::ADD);
    postBlendSubtract = postBlend(rasterShaders::postBlendSubtractPS, varne::RenderBlendOperation::REV_SUBTRACT);
    postBlendSubtractNegative =
        postBlend(rasterShaders::postBlendSubtractNegativePS, varne::RenderBlendOperation::REV_SUBTRACT);
}

void UbershaderSet::creationThread(std::uint32_t k) {
    if (k != 0) {
        // Pipeline 0 is built first and alone.
        std::unique_lock lock(mutex);
        // Also wakes on abandon, as pipeline 0 may then never come; the loop below sees the flag
        // and returns.
        changed.wait(lock, [this] { return firstCreated || abandoned; });
    }
    for (std::uint32_t i : jobLists[k]) {
        {
            std::lock_guard lock(mutex);
            if (abandoned) return;
        }
        if (UbershaderBuildHook hook = ubershaderBuildHook.load()) hook(i);
        // Each pipeline gets its own copy, since the template is shared. The low three bits of i
        // are the switches: 5 means depth test and coverage wrap without depth write.
        RasterPipelineCreation c = creationTemplate;
        c.depthTest = (i & 1) != 0;
        c.depthWrite = (i & 2) != 0;
        c.coverageWrapAlpha = (i & 4) != 0;
        std::unique_ptr<varne::RenderPipeline> pipeline = createRasterPipeline(c);
        {
            // The build ran outside the mutex so that the threads do not hold each other up; only
            // the storing is serialised. ready is set by whichever thread stores the last
            // pipeline, with release order, so a reader that acquires it sees them all.
            std::lock_guard lock(mutex);
            pipelines[i] = std::move(pipeline);
            if (i == 0) firstCreated = true;
            if (++builtCount == std::size(pipelines)) ready.store(true, std::memory_order_release);
        }
        changed.notify_all();
    }
}

void UbershaderSet::abandon() {
    {
        // Changed under the mutex so that a waiter cannot test the flag, miss the change and then
        // sleep. Nothing is joined here: builds may still be running on return.
        std::lock_guard lock(mutex);
        abandoned = true;
    }
    changed.notify_all();
}

// Returns false if the set was abandoned before the last pipeline was stored, and then leaves the
// joining to the destructor. Only one thread at a time may call it, because joining and releasing
// happen outside the mutex.
bool UbershaderSet::waitForPipelines() {
    if (joined) return true;
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return builtCount == std::size(pipelines) || abandoned; });
        if (builtCount != std::size(pipelines)) return false;
    }
    joinCreationThreads();
    // Finished pipelines no longer need the shader objects, but a creation thread may reach them
    // through creationTemplate, so they go after the join.
    vertexShader.reset();
    pixelShader.reset();
    joined = true;
    return true;
}

void UbershaderSet::joinCreationThreads() {
    // Must run without the mutex held: a creation thread needs it to store its pipeline and end.
    // Clearing the list makes a second call do nothing.
    for (std::thread &t : threads) t.join();
    threads.clear();
}

UbershaderSet::~UbershaderSet() {
    // The device and the layout go after this: no build may start once the set goes, and the
    // ones in the driver are waited for.
    abandonOnStop.reset();
    abandon();
    joinCreationThreads();
}

// ---------------------------------------------------------------------------------------------
// The cache

RasterShaderCache::CompileThread::CompileThread(RasterShaderCache *cache) : cache(cache) {
    // Running before the thread starts: a stop that comes first must not be undone by the thread.
    running = true;
    thread = std::thread(&RasterShaderCache::compileThreadLoop, cache, this);
}

RasterShaderCache::CompileThread::~CompileThread() {
    {
        // Cleared under the mutex the wait uses, so the wake-up cannot be lost. All threads are
        // woken because they share one condition, and a single notice could reach the wrong one.
        std::lock_guard lock(cache->queueMutex);
        running = false;
    }
    cache->queueCondition.notify_all();
    thread.join();
}

void RasterShaderCache::setup(std::uint32_t compileCount, std::uint32_t ubershaderCount) {
    compileThreadCount = compileCount;
    ubershaderThreadCount = ubershaderCount;
    shaderCompiler = std::make_unique<ShaderCompiler>();
    {
        std::lock_guard lock(queueMutex);
        // A thread counts as active until it first waits, so resetOptimizedShaders cannot mistake
        // one that has not started yet for an idle one.
        activeThreadCount = static_cast<std::int32_t>(compileCount);
    }
    for (std::uint32_t i = 0; i < compileCount; i++) threads.push_back(std::make_unique<CompileThread>(this));
}

void RasterShaderCache::setupUbershaders(varne::RenderDevice *newDevice, varne::RenderShaderFormat format,
                                         const ShaderLibrary *shaderLibrary,
                                         const varne::RenderMultisampling &newMultisampling) {
    // Builds read these members, the ubershader set and the specializer without a lock, so none
    // may be running during this call.
    device = newDevice;
    shaderFormat = format;
    multisampling = newMultisampling;
    // Destroying the old set joins its threads before the new set starts its own.
    ubershaderSet.reset();
    const std::uint32_t overridden = ubershaderThreadCountOverride.load();
    ubershaderSet = std::make_unique<UbershaderSet>(device, format, multisampling, shaderLibrary,
                                                    overridden != 0 ? overridden : ubershaderThreadCount,
                                                    ubershaderStop);
    usesHDR = shaderLibrary->usesHDR;
    specialisedShadersEnabled = device->getCapabilities().specializedShaders;
    if (format == varne::RenderShaderFormat::SPIRV) {
        auto specializer = std::make_unique<SpirvSpecializer>();
        specializer->parseUbershaders(device->getCapabilities());
        spirvSpecializer = std::move(specializer);
    }
}

void RasterShaderCache::compileThreadLoop(CompileThread *self) {
    setCurrentThreadName("QX64 Shader");
    // The thread keeps the priority it was started with, that of the frame path. A build spends
    // nearly all its time inside the device (driver, layers), which holds locks of its own that
    // queue submissions and fence waits also take; at idle priority on a busy machine a build
    // preempted inside one of them is not run again for seconds, and the workload thread and
    // the game wait that long behind it. Draw calls never wait for a build itself: they use the
    // ubershader until its shader is in the map.
    while (self->running) {
        ShaderDescription description;
        {
            std::unique_lock lock(queueMutex);
            // activeThreadCount counts the threads that are not waiting here;
            // resetOptimizedShaders waits for it to reach zero.
            activeThreadCount--;
            queueCondition.wait(lock, [&] { return !self->running || !queue.empty(); });
            activeThreadCount++;
            // An empty queue after the wait means running was cleared, so the loop ends. A thread
            // told to stop still takes a description if one is queued, which is why stopThreads
            // empties the queue.
            if (queue.empty()) continue;
            description = queue.front();
            queue.pop_front();
            // Raised under the same lock as the pop, so the sum of queue size and building never
            // misses this description.
            building++;
        }
        std::shared_ptr<RasterShader> shader;
        try {
            shader = buildShader(description);
        } catch (const std::exception &e) {
            // Reported once: the description stays submitted, so it is not queued again until the
            // shaders are cleared, and its draw calls keep the ubershader.
            std::fprintf(stderr, "Raster shader for combiner %08X:%08X other modes %08X:%08X flags %08X failed: %s\n",
                         description.combineHigh, description.combineLow, description.otherModeHigh,
                         description.otherModeLow, description.flags, e.what());
            {
                std::lock_guard lock(shaderMutex);
                failures++;
            }
            reportProgress(true, true);
            continue;
        }
        // Stored before the build is reported as finished, so that whoever wakes from
        // waitUntilSettled finds the shader in the map.
        if (shader) {
            std::lock_guard lock(shaderMutex);
            shaders[shaderDescriptionHash(description)] = std::move(shader);
        }
        reportProgress(true, false);
    }
}

// Holding progressOrderMutex from the counting through the update keeps updates in sequence order.
// Callers must not hold queueMutex, which is taken inside it.
void RasterShaderCache::reportProgress(bool finished, bool failed) {
    std::lock_guard order(progressOrderMutex);
    reportProgressLocked(finished, failed);
}

// The caller holds progressOrderMutex. finished is only for a thread that raised building before.
// With 2 queued and 2 building, a finished build reports 3 left; a failed one counts in both done
// and failedDone.
void RasterShaderCache::reportProgressLocked(bool finished, bool failed) {
    std::uint64_t sequence;
    std::uint32_t left, done, failedDone;
    {
        std::lock_guard lock(queueMutex);
        if (finished) {
            building--;
            finishedBuilds++;
            if (failed) failedBuilds++;
        }
        sequence = ++progressSequence;
        left = static_cast<std::uint32_t>(queue.size()) + building;
        done = finishedBuilds;
        failedDone = failedBuilds;
    }
    if (left == 0) settledCondition.notify_all();
    progress.update(sequence, left, done, failedDone);
}

std::shared_ptr<RasterShader> RasterShaderCache::buildShader(const ShaderDescription &description) {
    // The layout is borrowed from the ubershader set, so the set must stay while a build runs.
    return std::make_shared<RasterShader>(device, description, ubershaderSet->pipelineLayout.get(), shaderFormat,
                                          multisampling, shaderCompiler.get(), spirvSpecializer.get());
}

void RasterShaderCache::submit(const ShaderDescription &description) {
    if (!specialisedShadersEnabled) return;
    {
        std::lock_guard lock(submittedMutex);
        // The first lookup creates a false entry, so a hash passes once until clearShaders. The
        // mark also stays when the build fails or resetOptimizedShaders drops the description.
        bool &flag = submitted[shaderDescriptionHash(description)];
        if (flag) return;
        flag = true;
    }
    // Taken before the push: a compile thread may finish this build at once, and its report then
    // waits until the submission has been reported.
    std::lock_guard order(progressOrderMutex);
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(description);
    }
    queueCondition.notify_all();
    reportProgressLocked(false, false);
}

// Null means there is no shader to use, whether it is queued, building, failed or was never
// submitted. The map keeps ownership, so the pointer must not be used after clearShaders.
RasterShader *RasterShaderCache::getGPUShader(const ShaderDescription &description) {
    const std::uint64_t hash = shaderDescriptionHash(description);
    std::lock_guard lock(shaderMutex);
    auto it = shaders.find(hash);
    return it == shaders.end() ? nullptr : it->second.get();
}

// Drops what is queued and waits until no compile thread is building. Finished shaders and
// submitted marks stay; clearShaders removes them, and is needed before a dropped description can
// be queued again. Submissions have to be held off meanwhile, or the wait may go on.
void RasterShaderCache::resetOptimizedShaders() {
    {
        std::lock_guard lock(queueMutex);
        queue.clear();
    }
    // Clearing the queue notifies nobody, so this report wakes waitUntilSettled if no build is
    // running.
    reportProgress(false, false);
    for (;;) {
        {
            std::lock_guard lock(queueMutex);
            if (activeThreadCount <= 0) return;
        }
        // No condition signals a falling activeThreadCount, so it is polled; the lock is released
        // in between to let the threads reach their wait.
        std::this_thread::yield();
    }
}

// Destroys the finished shaders, so no pointer from getGPUShader may still be in use.
// resetOptimizedShaders goes first: a build still running would put its shader in the map after
// the clearing.
void RasterShaderCache::clearShaders() {
    {
        std::lock_guard lock(shaderMutex);
        shaders.clear();
        failures = 0;
    }
    std::lock_guard lock(submittedMutex);
    submitted.clear();
}

std::uint32_t RasterShaderCache::shaderCount() {
    std::lock_guard lock(shaderMutex);
    return static_cast<std::uint32_t>(shaders.size());
}

// Counts failures since the last clearShaders, whereas the failed count sent to progress is not
// reset there.
std::uint32_t RasterShaderCache::failedCount() {
    std::lock_guard lock(shaderMutex);
    return failures;
}

std::uint32_t RasterShaderCache::pendingCount() {
    std::lock_guard lock(queueMutex);
    return static_cast<std::uint32_t>(queue.size());
}

// Unlike pendingCount this includes the builds in hand: 3 queued and 2 building give 5, not 3.
std::uint32_t RasterShaderCache::shadersLeft() {
    std::lock_guard lock(queueMutex);
    return static_cast<std::uint32_t>(queue.size()) + building;
}

void RasterShaderCache::waitUntilSettled() {
    // Relies on the compile threads to work off the queue and on reportProgressLocked to give
    // notice when nothing is left.
    std::unique_lock lock(queueMutex);
    settledCondition.wait(lock, [&] { return queue.empty() && building == 0; });
}

void RasterShaderCache::stopThreads() {
    // All are told at once, with nothing left queued, before any is joined: a thread joined
    // later would otherwise go on taking descriptions while the ones before it are joined.
    {
        std::lock_guard lock(queueMutex);
        queue.clear();
        for (const std::unique_ptr<CompileThread> &t : threads) t->running = false;
    }
    queueCondition.notify_all();
    // Each CompileThread destructor locks queueMutex and joins its thread, so the lock above has
    // to be released by now.
    threads.clear();
}

RasterShaderCache::RasterShaderCache() = default;

RasterShaderCache::~RasterShaderCache() {
    // The threads go first, because a running build uses the ubershader set's layout, the
    // specializer and the compiler released below.
    stopThreads();
    ubershaderSet.reset();
    spirvSpecializer.reset();
    shaderCompiler.reset();
}

}  // namespace QX64
