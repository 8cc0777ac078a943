/*
 * Holds the state that display list commands change and turns it into draw calls. Changes are
 * marked in changedAttributes; submitDrawCall hands the triangles gathered so far to the workload
 * with the values already in drawCall, and setupDrawCall then copies the marked values from the
 * RSP and RDP and clears the mask. Submitting has to come before setup, or pending triangles would
 * take on the new state. Around this sit the optional FramebufferSync that brings rendered
 * framebuffers back to RDRAM, the bounds checks on console addresses, the interrupts, the combiner
 * decoding behind the tile count, and the text conversion for file filters.
 */
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/vertex_processing.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "qx64/interpreter/framebuffer_sync.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/emulator_configuration.hpp"
#include "qx64/textures/texture_manager.hpp"
#include "qx64/user_configuration.hpp"

namespace QX64 {

// The usable size is rounded down to whole 32-bit words, so 4099 bytes count as 4096. A null rdram
// gives size 0.
State::State(std::uint8_t* rdram_, std::size_t rdramSize_, std::uint32_t* interruptRegister_,
             InterruptCheck checkInterrupts_)
    : rdram(rdram_), rdramSize(rdram_ != nullptr ? rdramSize_ & ~std::size_t{3} : 0), interruptRegister(interruptRegister_),
      checkInterrupts(checkInterrupts_) {
    // The parts are made before reset runs, because reset goes through rsp and rdp.
    textureManager = std::make_unique<TextureManager>();
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    geometry = std::make_unique<RSPGeometry>(*this);
    workload = std::make_unique<BasicWorkload>();
    reset();
}

// Takes ownership. Null puts the default RSPGeometry back, so geometry is not left empty.
void State::setGeometry(std::unique_ptr<GeometryHandoff> g) {
    geometry = g != nullptr ? std::move(g) : std::make_unique<RSPGeometry>(*this);
}

// Null falls back to a BasicWorkload. The frame counter is passed on only when the handoff is a
// Workload.
void State::setWorkload(std::unique_ptr<WorkloadHandoff> w) {
    workload = w != nullptr ? std::move(w) : std::make_unique<BasicWorkload>();
    if (auto* pairs = dynamic_cast<Workload*>(workload.get())) pairs->frame = frameCounter;
}

void State::startWorkload(std::unique_ptr<WorkloadHandoff> w) {
    setWorkload(std::move(w));
    prepareNextFrame();
}

// Marks the draw attributes as changed so that the first setupDrawCall of the new workload copies
// them afresh and rebuilds the tiles cleared here, instead of relying on what the previous
// workload was given.
void State::prepareNextFrame() {
    drawCallTiles.clear();
    shaderTiles.clear();
    changedAttributes = AllDrawAttributes;
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
}

namespace {
// log2 of a power-of-two sample count of at most 8, or -1.
std::int32_t sampleCountLog2Of(std::uint32_t count) {
    for (std::int32_t l = 0; l <= 3; ++l) {
        if (count == (1u << l)) return l;
    }
    return -1;
}
}  // namespace

void State::setup(const StateServices& s) {
    services = s;
    // A count of 4 gives 2. A count such as 0 or 6 gives -1 and leaves the earlier sampleCountLog2
    // in place.
    if (const std::int32_t l = sampleCountLog2Of(s.sampleCount); l >= 0) sampleCountLog2 = l;
}

void State::updateMultisampling() {
    // The render targets of the old sample count are dropped with the GPU side; what the
    // interpreter keeps is the sample count the shader flags carry.
    if (services.userConfiguration == nullptr) return;
    const std::uint32_t count = services.userConfiguration->msaaSampleCount();
    services.sampleCount = count;
    if (const std::int32_t l = sampleCountLog2Of(count); l >= 0) sampleCountLog2 = l;
}

State::~State() {
    // Deferred readbacks still pending are written before their buffers go.
    if (framebufferSync != nullptr) setFramebufferSync(nullptr);
}

void State::reset() {
    drawCallUsesLights = false;
    drawCallCapture.active = false;
    displayListAddress = 0;
    displayListCounter = 0;
    // Makes the next listStart sync the framebuffers with RAM again.
    framebufferSyncPending = true;
    rsp->reset();
    rdp->reset();

    DrawCall& d = drawCall;
    // The key and convert values are carried across the reset, while the rest of the draw call
    // goes back to its defaults.
    const Color4 keyCenter = d.keyCenter, keyScale = d.keyScale;
    std::int32_t convertK[6];
    std::copy(std::begin(d.convertK), std::end(d.convertK), convertK);
    d = DrawCall{};
    d.keyCenter = keyCenter;
    d.keyScale = keyScale;
    std::copy(std::begin(convertK), std::end(convertK), d.convertK);
    changedAttributes = AllDrawAttributes;
    d.changedAttributes = 0;
}

void State::resetPerListSettings() {
    refreshRateOverride = 0xFFFF;
    renderToRAMOverride = 0xFF;
    extendedScale = 1.0f;
    colorImageFlag = 0;
    extendedOffsets = {8092.0f, 8092.0f, 0.0f, 0.0f};
}

// Each offset is the low 16 bits of its word, read as signed quarter steps: 0xFFFC is -4 and gives
// -1.0, 6 gives 1.5. The upper 16 bits are ignored.
void State::setExtendedOffsets(std::uint32_t a, std::uint32_t b) {
    extendedOffsets = {static_cast<float>(static_cast<std::int16_t>(a & 0xFFFF)) / 4.0f,
                       static_cast<float>(static_cast<std::int16_t>(b & 0xFFFF)) / 4.0f, 0.0f, 0.0f};
}

// Readbacks are handled first, then the sync with RAM. The pending flag clears only when the sync
// succeeds, so a failed one is tried again at the next list.
void State::listStart() {
    finishDeferredReadbacks(false);
    workload->finishEndedReadbacks();
    if (!framebufferSyncPending) return;
    const bool synced = framebufferSync != nullptr ? framebufferSync->syncWithRAM(*this)
                                                   : workload->syncFramebuffersWithRAM(*this);
    if (synced) framebufferSyncPending = false;
}

// Does nothing unless a sync is set and the workload is a Workload. A run with the current
// extendedScale is begun only when no list is open; otherwise the pairs join the open one.
void State::renderFramebufferPairs(std::uint32_t upTo) {
    auto* w = dynamic_cast<Workload*>(workload.get());
    if (framebufferSync == nullptr || w == nullptr) return;
    const bool deferred =
        services.emulatorConfiguration != nullptr && services.emulatorConfiguration->framebuffer.deferredReadback;
    if (!framebufferSync->listOpen) framebufferSync->beginRun(extendedScale);
    framebufferSync->renderFramebufferPairs(*this, *w, upTo, deferred);
}

// Without a sync or a Workload there is nothing to collect, and the result is false.
bool State::collectFramebufferPairTargets(std::uint32_t pairIndex) {
    const auto* w = dynamic_cast<const Workload*>(workload.get());
    return framebufferSync != nullptr && w != nullptr &&
           framebufferSync->collectFramebufferPairTargets(*this, *w, pairIndex);
}

bool State::prepareFramebufferPairTargets(std::uint32_t pairIndex) {
    const auto* w = dynamic_cast<const Workload*>(workload.get());
    return framebufferSync != nullptr && w != nullptr &&
           framebufferSync->prepareFramebufferPairTargets(*this, *w, pairIndex);
}

void State::resizeCollectedTargets(bool any) {
    if (framebufferSync != nullptr) framebufferSync->resizeCollectedTargets(any);
}

void State::enableRenderToRAM(const FramebufferSyncServices& s) {
    if (s.device == nullptr || s.worker == nullptr || s.shaderLibrary == nullptr) return;
    // The render methods cast to Workload and do nothing for another type, so one is put in place
    // before the sync.
    if (dynamic_cast<Workload*>(workload.get()) == nullptr) setWorkload(std::make_unique<Workload>());
    // The old sync finishes its readbacks and is unhooked before the assignment below destroys it;
    // otherwise framebufferSync would point at a freed object.
    setFramebufferSync(nullptr);
    ownedFramebufferSync = std::make_unique<FramebufferSync>(s);
    setFramebufferSync(ownedFramebufferSync.get());
}

void State::setRenderToRAMMultisampling(const varne::RenderMultisampling& multisampling) {
    if (framebufferSync == nullptr) return;
    // Readbacks already begun are finished before the sync changes its multisampling.
    finishDeferredReadbacks(true);
    framebufferSync->setMultisampling(multisampling);
}

// The sync is borrowed, not owned. Only null finishes the pending readbacks, and it does so while
// the old sync is still set, so pass null before swapping one sync for another.
void State::setFramebufferSync(FramebufferSync* sync) {
    if (sync == nullptr) finishDeferredReadbacks(true);
    framebufferSync = sync;
    readbackBuffers = sync;
}

// True means that attributes had changed, not that a draw call was added: with no triangles
// gathered the result is still true.
bool State::submitDrawCallIfChanged() {
    if (changedAttributes == 0) return false;
    submitDrawCall();
    return true;
}

// Closes the batch gathered in drawCall. An empty batch returns at once, so the workload and the
// capture and group counts stay as they are. Afterwards only the per-batch fields are reset; the
// copied state stays for the next batch, since setupDrawCall rewrites just what changed.
void State::submitDrawCall() {
    DrawCall& d = drawCall;
    if (d.triangleCount == 0) return;
    WorkloadHandoff& w = *workload;
    d.cullBothMask = rsp->cullBothMask;
    d.shadingSmoothMask = rsp->shadingSmoothMask;
    d.noN = rsp->noN;
    d.changedAttributes = changedAttributes;
    // Read before the call is added, so the first draw call gets index 0.
    d.callIndex = w.drawCallCount();
    // All four low shape bits have to be set and the shape valid: bits 15 with shapeValid 1 give
    // 1, bits 7 give 0.
    d.shapeMatched = (d.shapeBits == 15 && d.shapeValid != 0) ? 1 : 0;
    w.addDrawCall(d);

    // Where this draw call landed: the last pair, its last projection, its last draw call.
    const auto pairIndex = w.framebufferPairCount() - 1;
    const auto projectionIndex = w.projectionCount() - 1;
    const auto callInProjection = w.projectionDrawCallCount() - 1;
    if (drawCallCapture.active) {
        // Only the first draw call stores its position; later ones just raise the count.
        if (drawCallCapture.count == 0) {
            drawCallCapture.framebufferPairIndex = pairIndex;
            drawCallCapture.projectionIndex = projectionIndex;
            drawCallCapture.drawCallIndex = callInProjection;
        }
        ++drawCallCapture.count;
    }
    if (drawCallGroup.command != nullptr) {
        if (drawCallGroup.drawCallCount == 0) {
            drawCallGroup.framebufferPairIndex = pairIndex;
            drawCallGroup.projectionIndex = projectionIndex;
            drawCallGroup.drawCallIndex = callInProjection;
        }
        ++drawCallGroup.drawCallCount;
    }

    if (drawCallUsesLights) {
        const bool gbiPointLighting = interpreter != nullptr && interpreter->currentGBI != nullptr &&
                                      interpreter->currentGBI->flags.posLight;
        // The geometry mode bit counts only when the current GBI has posLight. Without an
        // interpreter or a GBI it is ignored.
        const bool point = gbiPointLighting && (rsp->geometryMode() & 0x00400000u) != 0;
        // Limited to 0..LightSlots before it is used to index the lights.
        const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(rsp->lightsCount, 0, RSP::LightSlots));
        for (std::size_t i = 0; i < count; ++i) w.addLight(rsp->lights[i], point);
        w.finishLights();
    }

    // Mode 1 starts a vertex test and mode 2 ends it. Draw calls in between add three vertices per
    // triangle, while the two that switch it add none.
    if (d.vertexTestZMode == 2) {
        vertexTestZActive = false;
    } else if (d.vertexTestZMode == 1) {
        vertexTestZActive = true;
    } else if (vertexTestZActive) {
        w.addVertexTestZVertices(3ull * d.triangleCount);
    }

    d.triangleCount = 0;
    // An empty range: any tag compared with it lowers the minimum or raises the maximum.
    d.minVertexTag = 0xFFFF;
    d.maxVertexTag = 0;
    d.dsdx = 0;
    d.dtdy = 0;
    d.loadIndex = 0;
    d.loadCount = 0;
}

void State::closeFramebufferPair(std::uint32_t reason) {
    recordClosingPair();
    // If the workload closes nothing, the image flags are left alone and drawing goes on in the
    // same pair.
    if (!workload->closeFramebufferPair(reason, displayListAddress, displayListCounter)) return;
    // The next drawing checks the colour and depth images again (and opens a new pair).
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
}

void State::beginDrawCallGroup(const DisplayList* command) {
    if (command == drawCallGroup.command) return;
    // Submitted while the old command is still set, so the pending triangles count for that group
    // and not for the new one.
    submitDrawCall();
    drawCallGroup.drawCallCount = 0;
    drawCallGroup.command = command;
}

// The count and position are left standing after the group closes, because recordS2DCommand reads
// them.
void State::endDrawCallGroup() {
    if (drawCallGroup.command == nullptr) return;
    submitDrawCall();
    if (drawCallGroup.drawCallCount != 0) workload->addDrawCallGroup(drawCallGroup);
    drawCallGroup.command = nullptr;
}

// Works on the group just ended, so it does nothing while a group is open or when the last one had
// no draw calls.
void State::recordS2DCommand(std::uint64_t textureHash) {
    if (drawCallGroup.command != nullptr || drawCallGroup.drawCallCount == 0) return;
    workload->addS2DCommand(S2DCommand{drawCallGroup.framebufferPairIndex, drawCallGroup.projectionIndex,
                                       drawCallGroup.drawCallIndex, drawCallGroup.drawCallCount, textureHash});
}

// The workload is flushed before the interrupt is raised, so the game is told only after the work
// has been passed on. Clearing the flag allows callFullSyncCallback to run once more.
void State::flush() {
    fullSyncCallbackCalled = false;
    workload->flush(*this);
    raiseDPInterrupt();
}

bool State::callFullSyncCallback() {
    if (!fullSyncEndsList || services.fullSyncCallback == nullptr || fullSyncCallbackCalled) return false;
    // Set before the call, so a callback that leads back here does not run a second time.
    fullSyncCallbackCalled = true;
    services.fullSyncCallback();
    return true;
}

namespace {
bool changed(std::uint32_t mask, DrawAttribute a) { return (mask & (1u << static_cast<std::uint32_t>(a))) != 0; }

// With bit 16 of the high word set, the level count decides. Otherwise texel 0 alone needs 1 tile,
// while texel 1 alone still needs 2, because its tile comes second.
std::uint32_t textureTileCount(const DrawCall& d) {
    const auto high = static_cast<std::uint32_t>(d.otherMode >> 32);
    if ((high & (1u << 16)) != 0) return d.textureLevels;
    const bool t0 = combinerUsesTexture(d.combine, high, 0, false);
    const bool t1 = combinerUsesTexture(d.combine, high, 1, false);
    if (!t0 && !t1) return 0;
    return 1 + (t1 ? 1 : 0);
}
}  // namespace

// Copies only the marked groups, from the tops of the RDP stacks and from the RSP, then clears the
// mask. Triangles still pending have to be submitted first, as their state is overwritten here.
void State::setupDrawCall() {
    DrawCall& d = drawCall;
    const std::uint32_t m = changedAttributes;
    const RDP& r = *rdp;
    if (changed(m, DrawAttribute::Combine)) d.combine = r.combineStack.top();
    if (changed(m, DrawAttribute::OtherMode)) {
        d.otherMode = static_cast<std::uint64_t>(r.otherMode.low) | (static_cast<std::uint64_t>(r.otherMode.high) << 32);
    }
    if (changed(m, DrawAttribute::GeometryMode)) d.geometryMode = rsp->geometryMode();
    if (changed(m, DrawAttribute::PrimColor)) {
        d.primColor = r.primColorStack.top();
        d.primLOD = r.primLODStack.top();
    }
    if (changed(m, DrawAttribute::PrimDepth)) d.primDepth = r.primDepthStack.top();
    if (changed(m, DrawAttribute::EnvColor)) d.envColor = r.envColorStack.top();
    if (changed(m, DrawAttribute::FogColor)) d.fogColor = r.fogColorStack.top();
    if (changed(m, DrawAttribute::FillColor)) d.fillColor = r.fillColorStack.top();
    if (changed(m, DrawAttribute::BlendColor)) d.blendColor = r.blendColorStack.top();
    if (changed(m, DrawAttribute::Convert)) std::copy(r.convert.begin(), r.convert.end(), d.convertK);
    if (changed(m, DrawAttribute::Key)) {
        d.keyCenter = r.keyCenter;
        d.keyScale = r.keyScale;
    }
    if (changed(m, DrawAttribute::Scissor)) {
        const RDP::ScissorEntry& s = r.scissorStack.top();
        d.scissorRect = s.rect;
        d.scissorMode = s.mode;
        d.scissorOrigins[0] = s.leftOrigin;
        d.scissorOrigins[1] = s.rightOrigin;
    }
    // The tile count is worked out from d.combine and d.otherMode, so this has to come after both
    // were copied.
    if (changed(m, DrawAttribute::Combine) || changed(m, DrawAttribute::OtherMode) || changed(m, DrawAttribute::Texture)) {
        d.tileCount = std::min<std::uint32_t>(textureTileCount(d), RDP::TileCount);
        setupTextureTiles();
    }
    if (changed(m, DrawAttribute::Lights)) drawCallUsesLights = rsp->lightsCount > 0;
    if (changed(m, DrawAttribute::ObjRenderMode)) d.objRenderMode = rsp->objRenderMode;
    if (changed(m, DrawAttribute::VertexTestZ)) {
        d.vertexTestZMode = geometry->vertexTestZMode;
        d.vertexTestZIndex = geometry->vertexTestZIndex;
    }
    if (changed(m, DrawAttribute::ExtendedRDP)) d.extendedFlags = r.extendedModeFlags;
    changedAttributes = 0;
}

// The address is checked first so that the subtraction cannot wrap. With 4 bytes left, a length of
// 8 gives null; a length of 0 at the very end gives the end pointer.
std::uint8_t* State::fromRDRAM(std::uint32_t address, std::size_t length) const {
    if (rdram == nullptr || address > rdramSize || length > rdramSize - address) return nullptr;
    return rdram + address;
}

// The start has to lie on an 8-byte boundary within RDRAM. The room left is divided by the command
// size rather than count multiplied by it, so a huge count cannot overflow and pass.
bool State::commandsInside(const DisplayList* dl, std::size_t count) const {
    if (dl == nullptr || rdram == nullptr) return false;
    const auto base = reinterpret_cast<std::uintptr_t>(rdram);
    const auto at = reinterpret_cast<std::uintptr_t>(dl);
    if (at < base) return false;
    const std::uintptr_t offset = at - base;
    if ((offset & 7) != 0 || offset > rdramSize) return false;
    return count <= (rdramSize - offset) / sizeof(DisplayList);
}

// Null ends the list. The returned cursor must be stepped before it is read, since for address 0
// it lies before the start of RDRAM.
DisplayList* State::jumpCursor(std::uint32_t address) const {
    if ((address & 7) != 0 || fromRDRAM(address, sizeof(DisplayList)) == nullptr) {
        std::fprintf(stderr, "QX64: display list jumps to 0x%08X outside console memory; the list ends here.\n", address);
        return nullptr;
    }
    // One command before the target: the walk's next step lands on it.
    return reinterpret_cast<DisplayList*>(reinterpret_cast<std::uintptr_t>(rdram) + address - sizeof(DisplayList));
}

// Null means that no return position is left.
DisplayList* State::popDisplayListReturn() {
    if (displayListReturnStack.empty()) return nullptr;
    DisplayList* dl = displayListReturnStack.back();
    displayListReturnStack.pop_back();
    return dl;
}

void State::setExtendedOpcode(std::uint8_t opcode) {
    if (interpreter != nullptr) interpreter->extendedOpcode = opcode;
}

void State::clearExtendedOpcode() { setExtendedOpcode(0); }

// The bit is or-ed in, so other pending interrupts stay, and it is set before the hook runs so
// that the hook sees it. Register and hook are each optional. raiseDPInterrupt works the same way
// with its own bit.
void State::raiseSPInterrupt() {
    if (interruptRegister != nullptr) *interruptRegister |= 0x01;
    if (checkInterrupts != nullptr) checkInterrupts(this);
}

void State::raiseDPInterrupt() {
    if (interruptRegister != nullptr) *interruptRegister |= 0x20;
    if (checkInterrupts != nullptr) checkInterrupts(this);
}

// Prints each distinct text once while there is room to remember it. After 64 texts a new one is
// still printed, but each time it comes up.
void State::warn(std::string_view text) {
    constexpr std::size_t MaxDistinct = 64;
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
    if (warned_.size() < MaxDistinct) warned_.emplace_back(text);
    // The precision is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "QX64: %.*s\n", static_cast<int>(text.size()), text.data());
}

// Colour input codes: a and b (4 bits) and d (3 bits) read texel 0 as 1 and texel 1 as 2; c
// (5 bits) also reads their alphas as 8 and 9.
namespace {
// The inputs of one combiner cycle: a to d for colour, aa to ad for alpha.
struct CycleInputs {
    std::uint32_t a, b, c, d, aa, ab, ac, ad;
};
// Both tables keep alpha codes 1 and 2 as they are, so readsTexel can compare alpha inputs with
// the same code as the colour inputs a, b and d.
constexpr std::uint32_t AlphaABD[8] = {0, 1, 2, 3, 4, 5, 8, 9};
constexpr std::uint32_t AlphaC[8] = {6, 1, 2, 3, 4, 5, 7, 9};

CycleInputs cycleInputs(std::uint32_t high, std::uint32_t low, int cycle) {
    // Takes width bits starting at pos: f(high, 20, 4) is bits 20 to 23.
    const auto f = [](std::uint32_t w, int pos, int width) { return (w >> pos) & ((1u << width) - 1); };
    if (cycle == 0) {
        return CycleInputs{f(high, 20, 4), f(low, 28, 4), f(high, 15, 5), f(low, 15, 3),
                           AlphaABD[f(high, 12, 3)], AlphaABD[f(low, 12, 3)], AlphaC[f(high, 9, 3)],
                           AlphaABD[f(low, 9, 3)]};
    }
    return CycleInputs{f(high, 5, 4), f(low, 24, 4), f(high, 0, 5), f(low, 6, 3),
                       AlphaABD[f(low, 21, 3)], AlphaABD[f(low, 3, 3)], AlphaC[f(low, 18, 3)], AlphaABD[f(low, 0, 3)]};
}

// Whether a cycle's inputs read texel n (0 or 1), colour or alpha.
bool readsTexel(const CycleInputs& in, std::uint32_t n) {
    const std::uint32_t code = n + 1;
    return in.a == code || in.b == code || in.c == code || in.c == 8 + n || in.d == code || in.aa == code ||
           in.ab == code || in.ac == code || in.ad == code;
}
}  // namespace

// Tells whether texture n (0 or 1) is read under the given cycle type. Copy reads only texture 0
// and fill reads none; the other types look at the combiner inputs.
bool combinerUsesTexture(std::uint64_t combine, std::uint32_t otherModeHigh, std::uint32_t n, bool forceTwoCycle) {
    // The combine word keeps the command's first word low and its second word high.
    const auto high = static_cast<std::uint32_t>(combine);
    const auto low = static_cast<std::uint32_t>(combine >> 32);
    const std::uint32_t cycleType = (otherModeHigh >> 20) & 3;
    if (cycleType == 2) return n == 0;  // copy
    if (cycleType == 3) return false;   // fill
    const CycleInputs first = cycleInputs(high, low, 0);
    const CycleInputs second = cycleInputs(high, low, 1);
    // One-cycle mode runs on the second cycle's inputs and has a single texture, so either texel
    // code counts as texture 0.
    if (cycleType == 0 && !forceTwoCycle) {
        if (n != 0) return false;
        return readsTexel(second, 0) || readsTexel(second, 1);
    }
    // The second cycle sees the two texels swapped: if it reads texel code 1, that is texture 1,
    // found through n ^ 1 = 0.
    return readsTexel(first, n) || readsTexel(second, n ^ 1);
}

namespace {
// Decodes strictly and throws std::invalid_argument on malformed text instead of replacing
// characters. The reserve is enough, as UTF-16 never needs more units than UTF-8 has bytes.
// Example: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        std::size_t n;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            n = 4;
        } else {
            throw std::invalid_argument("file filter text is not valid UTF-8");
        }
        // Checked before the loop below, which reads up to text[i + n - 1].
        if (i + n > text.size()) throw std::invalid_argument("file filter text ends inside a UTF-8 sequence");
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) throw std::invalid_argument("file filter text is not valid UTF-8");
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point for each sequence length. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong; surrogate values are refused too.
        static constexpr std::uint32_t Smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < Smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            throw std::invalid_argument("file filter text is not valid UTF-8");
        }
        if (cp >= 0x10000) {
            // Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which gives
            // D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}
}  // namespace

// Malformed UTF-8 in either text makes the constructor throw, so no half-converted filter exists.
FileFilter::FileFilter(std::string_view name_, std::string_view pattern_)
    : name(utf16FromUtf8(name_)), pattern(utf16FromUtf8(pattern_)) {}

}  // namespace QX64
