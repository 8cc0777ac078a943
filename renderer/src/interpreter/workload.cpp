/*
 * Collects one frame as framebuffer pairs that hold projections that hold draw calls, then hands
 * it to the renderer. While commands are read, the add methods append to the newest pair and its
 * newest projection; flush renders the frame, gathers its messages, lights and tiles, and moves
 * the State on to the next one. The flushed content stays readable until the next
 * addFramebufferPair starts a new frame. The containers keep their elements between frames and
 * separate counts say how many are in use, so loops must go by the counts and not by the vector
 * sizes.
 */
#include "qx64/interpreter/workload.hpp"

#include <algorithm>
#include <cstring>

#include "qx64/emulator_configuration.hpp"
#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/user_configuration.hpp"

namespace QX64 {

// Draw calls and records are left in place; setting their counts to 0 is what discards them, and
// their storage is reused.
void Projection::reset() {
    type = 0;
    transformIndex = 0;
    drawCallCount = 0;
    recordCount = 0;
    scissorRect.makeNull();
    lights = LightList{};
    sceneLights.clear();
}

void Projection::appendRecord(const RawRecord<80>& record) {
    // Doubling the size, from 0 to 1, 2, 4 and on, keeps the average cost of an append constant.
    if (recordCount >= records.size()) records.resize(std::max<std::size_t>(1, records.size() * 2));
    records[recordCount++] = record;
}

void Projection::addDrawCall(const DrawCall& drawCall) {
    ++drawCallCount;
    if (drawCalls.size() < drawCallCount) drawCalls.resize(drawCallCount);
    drawCalls[drawCallCount - 1] = drawCall;
    // A null rectangle holds no area and is kept out of the union.
    if (!drawCall.scissorRect.isNull()) scissorRect.merge(drawCall.scissorRect);
}

// The colour and depth addresses, format and width are not reset here; addFramebufferPair writes
// them straight afterwards. The display list fields are written on closing.
void FramebufferPair::reset() {
    endReason = 0;
    closed = false;
    projectionCount = 0;
    drawCallCount = 0;
    usesDepthCompare = usesDepthUpdate = samplesFramebuffer = false;
    // Starts as true because addDrawCall can only clear it; a pair without draws therefore also
    // reads as fill only.
    fillOnly = true;
    framebufferOperations.clear();
    endFramebufferOperations.clear();
    framebuffersToRemove.clear();
    clearsColorImage = clearsDepthImage = false;
    ditherCounts = {};
    scissorRect.makeNull();
    drawRect.makeNull();
    viewportRect.makeNull();
    depthRect.makeNull();
}

std::uint32_t FramebufferPair::addProjection(std::uint32_t transformIndex, std::uint32_t type) {
    ++projectionCount;
    if (projections.size() < projectionCount) projections.resize(projectionCount);
    Projection& p = projections[projectionCount - 1];
    // The slot may hold a projection of an earlier frame, so it has to be reset before its new
    // type and transform are set.
    p.reset();
    p.type = type;
    p.transformIndex = transformIndex;
    return projectionCount - 1;
}

// Lets a caller tell whether further draws can join the newest projection; an older one with the
// same transform does not count, since that would change the draw order.
bool FramebufferPair::isLastProjection(std::uint32_t transformIndex, std::uint32_t type) const {
    if (projectionCount == 0) return false;
    const Projection& p = projections[projectionCount - 1];
    return p.transformIndex == transformIndex && p.type == type;
}

// Files the call under the newest projection and sums up its mode bits for the whole pair. Without
// a projection the call is dropped and nothing is counted.
void FramebufferPair::addDrawCall(const DrawCall& drawCall) {
    if (projectionCount == 0) return;
    Projection& p = projections[projectionCount - 1];
    p.addDrawCall(drawCall);
    const auto low = static_cast<std::uint32_t>(drawCall.otherMode);
    const auto high = static_cast<std::uint32_t>(drawCall.otherMode >> 32);
    usesDepthCompare |= (low & 0x10) != 0;
    usesDepthUpdate |= (low & 0x20) != 0;
    // Stays true only while each call is a rectangle with both cycle type bits set, which is fill
    // mode.
    fillOnly = fillOnly && p.type == Projection::Rectangles && (high & 0x300000) == 0x300000;
    ++drawCallCount;
    // Copy and fill modes both have bit 0x200000 set and are counted in slot 3 whatever their
    // dither bits say. In the other modes bits 6 and 7 choose the slot: a high word of 0x100040
    // counts in slot 1.
    ++ditherCounts[(high & 0x200000) != 0 ? 3 : (high >> 6) & 3];
}

void FramebufferPair::addScissor(const FixedPointRect& scissor) {
    FixedPointRect s = scissor;
    s.ulx = std::max(s.ulx, 0);
    // Coordinates are in quarter pixels, so a width of 320 limits the right edge to 1280. Only the
    // horizontal edges are limited; the image height is not known here.
    s.lrx = std::min(s.lrx, static_cast<std::int32_t>(colorWidth) * 4);
    if (!s.isNull()) scissorRect.merge(s);
}

void Workload::reset() {
    rdram = nullptr;
    flushedSinceBegin = false;
    framebufferPairCount_ = 0;
    drawCallCount_ = 0;
    if (framebufferPairs.capacity() == 0) framebufferPairs.reserve(2);
    if (framebufferPairs.empty()) framebufferPairs.emplace_back();
    // Only the first pair is reset. Later ones are reset by addFramebufferPair when they come into
    // use again.
    framebufferPairs[0].reset();
    drawData_.clear();
    drawData_.resetOutputOffsets();
    drawData_.resetDepthOutputOffsets();
    rdramCopies.clear();
    drawCallGroups.clear();
    s2dCommands.clear();
    loadOperations.clear();
    warnings.clear();
    vertexTestZVertexCount = 0;
    tiles.clear();
    extraRecords.clear();
}

// Reuses the newest pair while it is empty, so switching images several times without drawing
// leaves no trail of empty pairs. The result tells whether a further pair was opened.
bool Workload::addFramebufferPair(std::uint32_t colorAddress, std::uint8_t colorFormat, std::uint8_t colorSize,
                                  std::uint16_t colorWidth, std::uint32_t depthAddress) {
    // This comes first because the counts still describe the flushed frame until then, and the new
    // pair would be added to that.
    startNextFrameIfFlushed();
    bool opened = false;
    if (framebufferPairCount_ == 0 || !framebufferPairs[framebufferPairCount_ - 1].isEmpty()) {
        ++framebufferPairCount_;
        if (framebufferPairs.size() < framebufferPairCount_) framebufferPairs.resize(framebufferPairCount_);
        opened = true;
    }
    FramebufferPair& p = framebufferPairs[framebufferPairCount_ - 1];
    // A reset is needed in both cases: a reused empty pair can still carry scissors or operations,
    // and an opened one the content of an earlier frame.
    p.reset();
    p.colorAddress = colorAddress;
    p.colorFormat = colorFormat;
    p.colorSize = colorSize;
    p.colorWidth = colorWidth;
    p.depthAddress = depthAddress;
    return opened;
}

bool FramebufferPair::isNotBlendColorRectangle() const {
    // Only a pair with exactly one draw call can be such a rectangle, so each other count answers
    // true at once.
    if (drawCallCount != 1) return true;
    for (std::uint32_t i = 0; i < projectionCount; ++i) {
        const Projection& p = projections[i];
        if (p.type != Projection::Rectangles || p.drawCallCount == 0) continue;
        const DrawCall& d = p.drawCalls[0];
        const auto low = static_cast<std::uint32_t>(d.otherMode);
        const auto cycle = (static_cast<std::uint32_t>(d.otherMode >> 32) >> 20) & 3;
        // The number of cycles whose blend setting matters: one or two by cycle type, and none for
        // copy and fill. Without bit 0x4000 the last cycle drops out, so a one-cycle draw is
        // skipped and a two-cycle draw is judged by its first cycle alone.
        std::int32_t cycles = cycle == 0 ? 1 : (cycle == 1 ? 2 : 0);
        if ((low & 0x4000) == 0) cycles = std::max(cycles - 1, 0);
        if (cycles == 0) continue;
        // The second mask and value are the first shifted right by two bits, so the same setting
        // is looked for in the fields of the second cycle, and only when both cycles count.
        if ((low & 0xCCC0000) == 0xC840000 || ((low & 0x3330000) == 0x3210000 && cycles != 1)) return false;
    }
    return true;
}

void Workload::startNextFrameIfFlushed() {
    if (!flushedSinceBegin) return;
    // Saved first because reset sets rdram to null, while the new frame goes on using the same
    // memory.
    const std::uint8_t* frameRDRAM = rdram;
    // The flush advanced the State's frame counter once past this workload's frame.
    const std::uint64_t nextFrame = frame + 1;
    reset();
    rdram = frameRDRAM;
    frame = nextFrame;
}

void Workload::addDrawCall(const DrawCall& call) {
    FramebufferPair* pair = currentPair();
    // The same condition under which the pair would drop the call, so that the workload's total
    // matches the sum over its pairs.
    if (pair == nullptr || pair->projectionCount == 0) return;
    pair->addDrawCall(call);
    ++drawCallCount_;
}

void Workload::addLight(const std::array<std::uint32_t, 4>& light, bool skipPointLights) {
    FramebufferPair* pair = currentPair();
    if (pair == nullptr || pair->projectionCount == 0) return;
    pair->projections[pair->projectionCount - 1].lights.addLight(light, skipPointLights);
}

std::uint32_t Workload::projectionCount() const {
    return framebufferPairCount_ > 0 ? framebufferPairs[framebufferPairCount_ - 1].projectionCount : 0;
}

std::uint32_t Workload::projectionDrawCallCount() const {
    if (framebufferPairCount_ == 0) return 0;
    const FramebufferPair& p = framebufferPairs[framebufferPairCount_ - 1];
    return p.projectionCount > 0 ? p.projections[p.projectionCount - 1].drawCallCount : 0;
}

bool Workload::closeFramebufferPair(std::uint32_t reason, std::uint32_t displayListAddress,
                                    std::uint64_t displayListCounter) {
    FramebufferPair* pair = currentPair();
    // The first close wins: a second one neither changes the reason nor the display list position.
    if (pair == nullptr || pair->closed) return false;
    pair->endReason = reason;
    pair->closed = true;
    pair->displayListAddress = displayListAddress;
    pair->displayListCounter = displayListCounter;
    return true;
}

// Gathers the settings, waits for the pipelines, renders through flushFrame, then keeps the
// results and advances the State. If the wait fails it returns before flushedSinceBegin is set and
// before the frame counter moves.
void Workload::flush(State& state) {
    FrameFlushInputs inputs;
    inputs.workload = this;
    inputs.textureCache = state.services.textureCache;
    frame = state.frameCounter;
    inputs.frame = frame;
    const EmulatorConfiguration* config = state.services.emulatorConfiguration;
    // Without a configuration, rendering to RAM is on.
    inputs.renderToRAM = config == nullptr || config->framebuffer.renderToRAM;
    // The draw shader flags follow the user's and the enhancement settings, the colour format of
    // the render targets and their sample count (the raster pipelines are made to match them).
    ShaderFlagSettings& flags = inputs.pass.shaderFlags;
    if (const UserConfiguration* user = state.services.userConfiguration) {
        switch (user->upscale2D) {
        case UserConfiguration::Upscale2D::Original: flags.upscale2D = Upscale2D::Original; break;
        case UserConfiguration::Upscale2D::ScaledOnly: flags.upscale2D = Upscale2D::ScaledOnly; break;
        case UserConfiguration::Upscale2D::All: flags.upscale2D = Upscale2D::All; break;
        }
        flags.threePointFiltering = user->threePointFiltering;
        inputs.pass.developerMode = user->developerMode;
    }
    if (const EnhancementConfiguration* enhancement = state.services.enhancementConfiguration)
        flags.scaleLOD = enhancement->textures.scaleLOD;
    if (state.services.shaderLibrary != nullptr) flags.usesHDR = state.services.shaderLibrary->usesHDR;
    // The base 2 logarithm of the sample count, limited to 3: counts of 0 and 1 give 0, 4 gives 2,
    // and both 8 and 16 give 3.
    for (std::uint32_t samples = state.services.sampleCount; samples > 1 && flags.sampleCountLog2 < 3; samples >>= 1)
        ++flags.sampleCountLog2;
    const bool ubershadersOnly = state.services.ubershadersOnly != nullptr && state.services.ubershadersOnly->load() != 0;
    if (!ubershadersOnly) inputs.rasterShaders = state.services.rasterShaderCache;
    // The flush replays and then drops the State's load list; the debugger reads it afterwards.
    loadOperations = state.loadOperations;
    // Nothing of this frame is rendered (here or by the workload thread) before the ubershader
    // pipelines, built on threads of their own from start-up, all exist: a draw without its
    // pipeline would be lost. Only the first frames wait; later calls return at once. When the
    // program ends first, the pipelines are never built and the frame is dropped undrawn (the
    // application queues nothing more either).
    if (state.services.rasterShaderCache != nullptr) {
        if (UbershaderSet* ubershaders = state.services.rasterShaderCache->getUbershaderSet();
            ubershaders != nullptr && !ubershaders->waitForPipelines())
            return;
    }
    flushed = flushFrame(state, inputs);
    // The load warnings gathered while the frame was built, then the flush's own.
    warnings = std::move(state.warnings);
    // A moved-from vector has an unspecified content, so it is cleared before the next frame adds
    // to it.
    state.warnings.clear();
    warnings.insert(warnings.end(), flushed.messages.begin(), flushed.messages.end());
    // The frame's preset lights are the records the workload matcher hands to its perspective
    // projections.
    static_assert(sizeof(SceneLight) == sizeof(RawRecord<80>));
    extraRecords.resize(flushed.sceneLights.size());
    for (std::size_t i = 0; i < flushed.sceneLights.size(); ++i) {
        std::memcpy(extraRecords[i].bytes.data(), &flushed.sceneLights[i], sizeof(SceneLight));
    }
    // From here on the next addFramebufferPair starts a new frame and does not add to this one.
    flushedSinceBegin = true;
    captureTiles(state);
    // The framebuffers' tile copies belong to this frame: a load in the next one copies again,
    // so that it sees what the CPU wrote into a framebuffer that was not drawn since.
    state.framebufferManager.endFrame();
    // This single step is what startNextFrameIfFlushed mirrors with frame + 1; the two must agree.
    ++state.frameCounter;
    state.prepareNextFrame();
}

bool Workload::syncFramebuffersWithRAM(State& state) {
    if (state.rdram == nullptr) return true;
    // Filled with the addresses of the framebuffers in which a CPU write was found. An address
    // that no longer leads to a framebuffer is passed over.
    std::vector<std::uint32_t> written;
    state.framebufferManager.detectCPUWrites(std::span<const std::uint8_t>(state.rdram, state.rdramSize), written,
                                             true);
    for (std::uint32_t address : written) {
        if (Framebuffer* fb = state.framebufferManager.find(address)) fb->cpuWritePending = true;
    }
    return true;
}

void Workload::captureTiles(const State& state) {
    // The two lists are read by the same index, so the shorter one sets the count.
    const std::size_t n = std::min(state.drawCallTiles.size(), state.shaderTiles.size());
    tiles.assign(state.drawCallTiles.begin(), state.drawCallTiles.begin() + static_cast<std::ptrdiff_t>(n));
    WorkloadDrawData& d = drawData_;
    d.tileUploadRecords.resize(n);
    d.drawCallTiles.assign(n, RawRecord<80>{});
    // The records are filled by raw copies, so the compiler has to guard the tile layout: a
    // changed size would shift what the readers of the records find.
    static_assert(sizeof(RDPTile) == 64);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(d.tileUploadRecords[i].bytes.data(), &state.shaderTiles[i], sizeof(RDPTile));
        // Only the first 8 bytes of the record, the texture hash, are set; the rest stays as
        // assigned above. It reads from tiles, which must already be filled.
        std::memcpy(d.drawCallTiles[i].bytes.data(), &tiles[i].textureHash, sizeof(std::uint64_t));
    }
    // The GPU tiles with the interpreter's part (the raw-memory flag and the slot in the draw);
    // their texture fields are named when the frame is drawn.
    std::vector<GPUTile> gpuTiles;
    initialGPUTiles(*this, gpuTiles);
    // The size comes from the list that was built, not from n, as the helper decides how many
    // tiles there are.
    d.tileGPURecords.resize(gpuTiles.size());
    for (std::size_t i = 0; i < gpuTiles.size(); ++i) {
        std::memcpy(d.tileGPURecords[i].bytes.data(), &gpuTiles[i], sizeof(GPUTile));
    }
}

}  // namespace QX64
