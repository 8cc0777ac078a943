#include "qx64/interpreter/state.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_manager.hpp"

namespace QX64 {

State::State(std::uint8_t* rdram_, std::size_t rdramSize_, std::uint32_t* interruptRegister_,
             InterruptCheck checkInterrupts_)
    : rdram(rdram_), rdramSize(rdram_ != nullptr ? rdramSize_ & ~std::size_t{3} : 0), interruptRegister(interruptRegister_),
      checkInterrupts(checkInterrupts_) {
    ownWorkload = std::make_unique<Workload>();
    workload = ownWorkload.get();
    textureManager = std::make_unique<TextureManager>();
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    reset();
}

State::~State() = default;

void State::reset() {
    drawCallCount = 0;
    drawCallUsesLights = false;
    displayListAddress = 0;
    displayListCounter = 0;
    framebufferSyncPending = true;
    rsp->reset();
    rdp->reset();

    DrawCall& d = drawCall;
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

void State::setExtendedOffsets(std::uint32_t a, std::uint32_t b) {
    extendedOffsets = {static_cast<float>(static_cast<std::int16_t>(a & 0xFFFF)) / 4.0f,
                       static_cast<float>(static_cast<std::int16_t>(b & 0xFFFF)) / 4.0f, 0.0f, 0.0f};
}

void State::listStart() {
    // Deferred readbacks and the framebuffer comparison with console RAM hook in here once the
    // framebuffer manager exists; until then a pending sync stays pending.
}

bool State::submitDrawCallIfChanged() {
    if (changedAttributes == 0) return false;
    submitDrawCall();
    return true;
}

void State::submitDrawCall() {
    DrawCall& d = drawCall;
    if (d.triangleCount == 0) return;
    d.cullBothMask = rsp->cullBothMask;
    d.shadingSmoothMask = rsp->shadingSmoothMask;
    d.noN = rsp->noN;
    d.changedAttributes = changedAttributes;
    d.callIndex = drawCallCount++;
    d.shapeMatched = (d.shapeBits == 15 && d.shapeValid != 0) ? 1 : 0;
    addDrawCallToWorkload(d);
    if (drawCallSink) drawCallSink(d);

    if (d.vertexTestZMode == 2) {
        vertexTestZActive = false;
    } else if (d.vertexTestZMode == 1) {
        vertexTestZActive = true;
    } else if (vertexTestZActive) {
        vertexTestZVertexCount += 3ull * d.triangleCount;
    }

    d.triangleCount = 0;
    d.minVertexTag = 0xFFFF;
    d.emitterWord = 0;
    d.loadIndex = 0;
    d.loadCount = 0;
}

namespace {
bool changed(std::uint32_t mask, DrawAttribute a) { return (mask & (1u << static_cast<std::uint32_t>(a))) != 0; }

std::uint32_t textureTileCount(const DrawCall& d) {
    const auto high = static_cast<std::uint32_t>(d.otherMode >> 32);
    if ((high & (1u << 16)) != 0) return d.textureLevels;
    const bool t0 = combinerUsesTexture(d.combine, high, 0, false);
    const bool t1 = combinerUsesTexture(d.combine, high, 1, false);
    if (!t0 && !t1) return 0;
    return 1 + (t1 ? 1 : 0);
}
}  // namespace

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
    if (changed(m, DrawAttribute::Combine) || changed(m, DrawAttribute::OtherMode) || changed(m, DrawAttribute::Texture)) {
        d.tileCount = std::min<std::uint32_t>(textureTileCount(d), RDP::TileCount);
        setupTextureTiles();
    }
    if (changed(m, DrawAttribute::Lights)) drawCallUsesLights = false;  // no lights are kept yet
    if (changed(m, DrawAttribute::ExtendedRDP)) d.extendedFlags = r.extendedModeFlags;
    changedAttributes = 0;
}

std::uint8_t* State::fromRDRAM(std::uint32_t address, std::size_t length) const {
    if (rdram == nullptr || address > rdramSize || length > rdramSize - address) return nullptr;
    return rdram + address;
}

bool State::commandsInside(const DisplayList* dl, std::size_t count) const {
    if (dl == nullptr || rdram == nullptr) return false;
    const auto base = reinterpret_cast<std::uintptr_t>(rdram);
    const auto at = reinterpret_cast<std::uintptr_t>(dl);
    if (at < base) return false;
    const std::uintptr_t offset = at - base;
    if ((offset & 7) != 0 || offset > rdramSize) return false;
    return count <= (rdramSize - offset) / sizeof(DisplayList);
}

DisplayList* State::jumpCursor(std::uint32_t address) const {
    if ((address & 7) != 0 || fromRDRAM(address, sizeof(DisplayList)) == nullptr) {
        std::fprintf(stderr, "QX64: display list jumps to 0x%08X outside console memory; the list ends here.\n", address);
        return nullptr;
    }
    // One command before the target: the walk's next step lands on it.
    return reinterpret_cast<DisplayList*>(reinterpret_cast<std::uintptr_t>(rdram) + address - sizeof(DisplayList));
}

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

void State::raiseSPInterrupt() {
    if (interruptRegister != nullptr) *interruptRegister |= 0x01;
    if (checkInterrupts != nullptr) checkInterrupts(this);
}

void State::raiseDPInterrupt() {
    if (interruptRegister != nullptr) *interruptRegister |= 0x20;
    if (checkInterrupts != nullptr) checkInterrupts(this);
}

void State::warn(std::string_view text) {
    constexpr std::size_t MaxDistinct = 64;
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
    if (warned_.size() < MaxDistinct) warned_.emplace_back(text);
    std::fprintf(stderr, "QX64: %.*s\n", static_cast<int>(text.size()), text.data());
}

// Colour input codes: a and b (4 bits) and d (3 bits) read texel 0 as 1 and texel 1 as 2; c
// (5 bits) also reads their alphas as 8 and 9.
namespace {
struct CycleInputs {
    std::uint32_t a, b, c, d, aa, ab, ac, ad;
};
constexpr std::uint32_t AlphaABD[8] = {0, 1, 2, 3, 4, 5, 8, 9};
constexpr std::uint32_t AlphaC[8] = {6, 1, 2, 3, 4, 5, 7, 9};

CycleInputs cycleInputs(std::uint32_t high, std::uint32_t low, int cycle) {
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

bool combinerUsesTexture(std::uint64_t combine, std::uint32_t otherModeHigh, std::uint32_t n, bool forceTwoCycle) {
    // The combine word keeps the command's first word low and its second word high.
    const auto high = static_cast<std::uint32_t>(combine);
    const auto low = static_cast<std::uint32_t>(combine >> 32);
    const std::uint32_t cycleType = (otherModeHigh >> 20) & 3;
    if (cycleType == 2) return n == 0;  // copy
    if (cycleType == 3) return false;   // fill
    const CycleInputs first = cycleInputs(high, low, 0);
    const CycleInputs second = cycleInputs(high, low, 1);
    if (cycleType == 0 && !forceTwoCycle) {
        if (n != 0) return false;
        return readsTexel(second, 0) || readsTexel(second, 1);
    }
    return readsTexel(first, n) || readsTexel(second, n ^ 1);
}

}  // namespace QX64
