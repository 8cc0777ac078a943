/*
 * Keeps the state that RSP commands change: segments, geometry and other mode stacks, texture
 * settings, fog, clip limits and microcode masks. Addresses pass through the segment table here
 * before the image setters hand them to the RDP. The RSP owns the other mode stack, and its top
 * entry is forwarded to the RDP after a change. Other setters mark a draw attribute or raise a
 * flag, and the one for noN submits the open draw call first.
 */
#include "qx64/interpreter/rsp.hpp"

#include "qx64/gbi.hpp"
#include "qx64/interpreter/state.hpp"

namespace QX64 {

RSP::RSP(State* owner) : state(owner) { reset(); }

void RSP::reset() {
    // Stack sizes start at 1 because the current entry is read at size - 1; a size of 0 would
    // index outside the array.
    modelViewStackSize = 1;
    projectionStackSize = 1;
    viewportStackSize = 1;
    modelViewStack.fill(Matrix{});
    modelViewSegmentedAddresses.fill(0);
    modelViewAddresses.fill(0);
    viewStack[0] = projectionStack[0] = projMatrixStack[0] = invProjMatrixStack[0] = Matrix{};
    viewportStack[0] = Viewport{};
    vertices = {};
    vertexIndices.fill(0);
    vertexUsed.reset();
    viewProjIndex = worldIndex = fogIndex = lightIndex = lookAtIndex = 0;
    lightCount = 0;
    drawDataProjection = -1;
    vertexColorBase = 0;
    lightsDrawIndex = lightsDrawCount = 0;
    lights = {};
    lightsCount = 0;
    lookAt = {};
    projectionChanged = invProjValid = viewportChanged = lightsChanged = false;
    modelViewProjMatrix = Matrix{};
    modelViewProjChanged = modelViewProjInserted = false;
    lookAtChanged = true;
    segments.fill(0);
    geometryModeStackSize = 1;
    // Reset neither marks the geometry mode nor forwards the other mode, so the RDP's copy has to
    // be reset separately.
    geometryModeStack[0] = ResetGeometryMode;
    otherModeStackSize = 1;
    otherModeStack[0] = OtherModeEntry{0, ResetOtherModeHigh};
    clipRatio = {1, 1, -1, -1};
    fogMultiplier = 0.0f;
    fogOffset = 0.0f;
    fogChanged = true;
    texture = Texture{};
    textureScaleS = 0;
    textureScaleT = 0;
    resetExtended();
}

bool RSP::extendedAddressing() const { return state != nullptr && state->extendedAddressing(); }

std::uint32_t RSP::fromSegmentedUnmasked(std::uint32_t a) const {
    if ((a & 0x80000000u) != 0 && extendedAddressing()) return a;
    // Bits 24 to 27 choose the segment and the low 24 bits are the offset: 0x06001234 with segment
    // 6 at 0x00200000 gives 0x00201234.
    return (a & 0xFFFFFFu) + segments[(a >> 24) & 0xF];
}

std::uint32_t RSP::fromSegmented(std::uint32_t a) const {
    const std::uint32_t r = fromSegmentedUnmasked(a);
    // Tests the resolved address, since a segment base may itself have the top bit set.
    if ((r & 0x80000000u) != 0 && extendedAddressing()) return r & 0x7FFFFFFFu;
    // Outside extended addressing the result is cut to 24 bits and rounded down to 8 bytes, so
    // 0x00201234 becomes 0x00201230.
    return r & 0xFFFFF8u;
}

void RSP::setSegment(std::uint32_t segment, std::uint32_t base) { segments[segment & 0xF] = base; }

void RSP::setGeometryMode(std::uint32_t bits) {
    geometryModeStack[static_cast<std::size_t>(geometryModeStackSize - 1)] |= bits;
    state->markAttributeChanged(DrawAttribute::GeometryMode);
}

void RSP::clearGeometryMode(std::uint32_t bits) {
    geometryModeStack[static_cast<std::size_t>(geometryModeStackSize - 1)] &= ~bits;
    state->markAttributeChanged(DrawAttribute::GeometryMode);
}

void RSP::modifyGeometryMode(std::uint32_t keep, std::uint32_t set) {
    auto& top = geometryModeStack[static_cast<std::size_t>(geometryModeStackSize - 1)];
    // The keep mask is applied first, so a bit in set ends up on whatever keep says: mode 5 with
    // keep ~4 and set 2 gives 3.
    top = (top & keep) | set;
    state->markAttributeChanged(DrawAttribute::GeometryMode);
}

void RSP::pushGeometryMode() {
    // A push on a full stack is ignored. A successful one duplicates the top, so the mode in force
    // doesn't change and nothing is marked.
    if (geometryModeStackSize >= StackCapacity) return;
    geometryModeStack[static_cast<std::size_t>(geometryModeStackSize)] =
        geometryModeStack[static_cast<std::size_t>(geometryModeStackSize - 1)];
    ++geometryModeStackSize;
}

void RSP::popGeometryMode() {
    // The last entry can't be popped, which keeps size - 1 a valid index.
    if (geometryModeStackSize < 2) return;
    --geometryModeStackSize;
    state->markAttributeChanged(DrawAttribute::GeometryMode);
}

void RSP::forwardOtherMode() {
    const OtherModeEntry& top = otherMode();
    // The RDP drops the high word's top byte and ignores an unchanged mode, so forwarding the same
    // value twice is harmless.
    state->rdp->setOtherMode(top.high, top.low);
}

void RSP::setOtherMode(std::uint32_t high, std::uint32_t low) {
    otherModeStack[static_cast<std::size_t>(otherModeStackSize - 1)] = OtherModeEntry{low, high};
    forwardOtherMode();
}

namespace {
// Replaces `length` bits at `shift`; fields reaching past bit 31 are cut at the word's end.
std::uint32_t replaceField(std::uint32_t word, std::uint32_t shift, std::uint32_t length, std::uint32_t data) {
    if (shift >= 32 || length == 0) return word;
    // Built in 64 bits so that a long field can be shifted without overflow. Shift 20 and length 2
    // give the mask 0x300000. The data must already sit at its shifted position, as it is ORed in
    // without being moved or masked.
    const std::uint64_t field = length >= 32 ? 0xFFFFFFFFull : ((1ull << length) - 1);
    const auto mask = static_cast<std::uint32_t>(field << shift);
    return (word & ~mask) | data;
}
}  // namespace

void RSP::setOtherModeL(std::uint32_t shift, std::uint32_t length, std::uint32_t data) {
    auto& top = otherModeStack[static_cast<std::size_t>(otherModeStackSize - 1)];
    top.low = replaceField(top.low, shift, length, data);
    forwardOtherMode();
}

void RSP::setOtherModeH(std::uint32_t shift, std::uint32_t length, std::uint32_t data) {
    auto& top = otherModeStack[static_cast<std::size_t>(otherModeStackSize - 1)];
    top.high = replaceField(top.high, shift, length, data);
    forwardOtherMode();
}

void RSP::pushOtherMode() {
    if (otherModeStackSize >= StackCapacity) return;
    otherModeStack[static_cast<std::size_t>(otherModeStackSize)] = otherMode();
    ++otherModeStackSize;
}

void RSP::popOtherMode() {
    if (otherModeStackSize < 2) return;
    --otherModeStackSize;
    forwardOtherMode();
}

std::uint32_t RSP::imageAddress(std::uint32_t segmented) const {
    // The top bit is left on for RDP::maskAddress, which needs it to choose the 31-bit mask.
    if ((segmented & 0x80000000u) != 0 && extendedAddressing()) return segmented;
    return fromSegmentedUnmasked(segmented);
}

void RSP::setColorImage(std::uint8_t fmt, std::uint8_t siz, std::uint16_t width, std::uint32_t segmented) {
    state->rdp->setColorImage(fmt, siz, width, imageAddress(segmented));
}

void RSP::setDepthImage(std::uint32_t segmented) {
    std::uint32_t address = fromSegmentedUnmasked(segmented);
    if (!((address & 0x80000000u) != 0 && extendedAddressing())) address &= 0xFFFFFFu;
    state->rdp->setDepthImage(address);
}

void RSP::setTextureImage(std::uint8_t fmt, std::uint8_t siz, std::uint16_t width, std::uint32_t segmented) {
    state->rdp->setTextureImage(fmt, siz, width, imageAddress(segmented));
}

void RSP::setTexture(std::uint8_t tile, std::uint8_t levels, std::uint8_t on, std::uint16_t scaleS,
                     std::uint16_t scaleT) {
    texture.tile = tile & 7;
    // Stored as a count, so a field of 0 means 1 level and 7 means 8.
    texture.levels = static_cast<std::uint8_t>((levels & 7) + 1);
    texture.on = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
    state->markAttributeChanged(DrawAttribute::Texture);
}

void RSP::setFogFactors(std::int16_t multiplier, std::int16_t offset) {
    fogMultiplier = static_cast<float>(multiplier);
    fogOffset = static_cast<float>(offset);
    // Fog has its own flag instead of a draw attribute mark.
    fogChanged = true;
}

void RSP::setClipRatio(std::uint32_t index, std::int16_t value) {
    if (index >= clipRatio.size() || clipRatio[index] == value) return;
    clipRatio[index] = value;
    // The next vertices start a projection record that carries the new limits.
    viewportChanged = true;
}

void RSP::setNoN(std::uint8_t flag) {
    if (flag == noN) return;
    // Triangles already gathered belong to the old flag, so they are submitted before it changes.
    state->submitDrawCall();
    noN = flag;
}

void RSP::setMicrocodeConstants(const GBI& gbi) {
    const auto mask = [&gbi](GeometryModeKey key) -> std::uint32_t {
        const auto it = gbi.constants.find(static_cast<std::uint32_t>(key));
        // A microcode that doesn't define a key gets a mask of 0, which contains no bits.
        return it == gbi.constants.end() ? 0 : it->second;
    };
    // Goes through the setter so that a change of this flag submits the open draw call; the masks
    // below are simply replaced.
    setNoN(gbi.flags.noN ? 1 : 0);
    cullBothMask = mask(GeometryModeKey::CullBoth);
    cullFrontMask = mask(GeometryModeKey::CullFront);
    mtxProjectionBit = mask(GeometryModeKey::MatrixProjection);
    mtxLoadBit = mask(GeometryModeKey::MatrixLoad);
    mtxPushBit = mask(GeometryModeKey::MatrixPush);
    shadingSmoothMask = mask(GeometryModeKey::ShadingSmooth);
}

}  // namespace QX64
