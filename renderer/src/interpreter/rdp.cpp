/*
 * Holds the register state that RDP commands set: colours, combiner, other mode, tiles, scissor
 * and image addresses. Most setters write a plain field or the top entry of a small stack and then
 * call mark, which tells the owning State which draw attribute is out of date. The colour and
 * depth images instead raise a changed flag, which updateFramebufferPair consumes at the next
 * rectangle or triangle batch. Scissor corners are shifted by their alignment and clamped before
 * being stored, and the drawing code later snaps and crops against that stored rectangle.
 */
#include "qx64/interpreter/rdp.hpp"

#include "qx64/interpreter/state.hpp"

namespace QX64 {

RDP::RDP(State* owner) : state(owner) {
    // Entries start as null rectangles, which the drawing code treats as no scissor; reset then
    // gives the bottom entry a real one.
    for (auto& entry : scissorStack.entries) entry.rect.makeNull();
    for (std::size_t n = 0; n < commandWords.size(); ++n) {
        std::uint8_t words = 1;
        if (n >= 0x08 && n <= 0x0F) {
            // Lengths are in 64-bit words. The low three bits of a triangle command each add a
            // block, so 0x08 takes 4 words and 0x0F takes 4 + 8 + 8 + 2 = 22.
            words = 4;
            if (n & 4) words += 8;  // shade
            if (n & 2) words += 8;  // texture
            if (n & 1) words += 2;  // depth
        } else if (n == 0x24 || n == 0x25) {
            words = 2;
        }
        commandWords[n] = words;
    }
    reset();
}

void RDP::mark(std::uint32_t attribute) {
    // An RDP without an owner still updates its registers; the notification is just dropped.
    if (state != nullptr) state->markAttributeChanged(attribute);
}

// Returns the stacks to one default entry. The images, tiles and replacement hashes keep their
// values, and no attribute is marked, so a caller can't rely on this to announce the change.
void RDP::reset() {
    for (auto* stack : {&envColorStack, &primColorStack, &blendColorStack, &fogColorStack, &primLODStack, &primDepthStack}) {
        stack->depth = 1;
        stack->entries[0] = Color4{};
    }
    combineStack.depth = 1;
    combineStack.entries[0] = 0;
    fillColorStack.depth = 1;
    fillColorStack.entries[0] = 0;
    otherMode = OtherMode{};
    convert.fill(0);
    keyCenter = Color4{};
    keyScale = Color4{};
    scissorStack.depth = 1;
    // Coordinates are in quarter pixels, so this rectangle spans 2048 by 2048 pixels.
    scissorStack.entries[0] = ScissorEntry{FixedPointRect(0, 0, 8192, 8192), 0, RectAlignment::NoOrigin, RectAlignment::NoOrigin};
    extendedModeFlags = 0;
    rectAlign = RectAlignment{};
    scissorAlign = RectAlignment{};
    rectFlags = 0;
}

// Drops alignment and extended flags but leaves the scissor rectangles as they are; of the stacked
// scissors, just the bottom entry loses its origins.
void RDP::resetAlignment() {
    rectAlign = RectAlignment{};
    scissorAlign = RectAlignment{};
    rectFlags = 0;
    scissorStack.entries[0].leftOrigin = RectAlignment::NoOrigin;
    scissorStack.entries[0].rightOrigin = RectAlignment::NoOrigin;
    extendedModeFlags = 0;
}

std::uint32_t RDP::maskAddress(std::uint32_t address) const {
    // With extended addressing, a set top bit selects a 31-bit address: 0x81234567 becomes
    // 0x01234567. Otherwise 24 bits remain and the same word becomes 0x00234567.
    if ((address & 0x80000000u) != 0 && state != nullptr && state->extendedAddressing()) return address & 0x7FFFFFFFu;
    return address & 0xFFFFFFu;
}

Color4 RDP::colorFromRGBA(std::uint32_t rgba) {
    constexpr float Scale = 1.0f / 255.0f;
    return Color4{static_cast<float>((rgba >> 24) & 0xFF) * Scale, static_cast<float>((rgba >> 16) & 0xFF) * Scale,
                  static_cast<float>((rgba >> 8) & 0xFF) * Scale, static_cast<float>(rgba & 0xFF) * Scale};
}

void RDP::setColorImage(std::uint8_t fmt, std::uint8_t siz, std::uint16_t width, std::uint32_t address) {
    address = maskAddress(address);
    // Compared after masking, so two spellings of one address count as the same image. Raising the
    // flag for an unchanged image would make the next draw close its framebuffer pair for nothing.
    if (colorImage.fmt == fmt && colorImage.siz == siz && colorImage.width == width && colorImage.address == address) {
        return;
    }
    colorImage = ColorImage{address, fmt, siz, width};
    colorImageChanged = true;
}

void RDP::setDepthImage(std::uint32_t address) {
    address = maskAddress(address);
    if (address == depthImageAddress) return;
    depthImageAddress = address;
    depthImageChanged = true;
}

void RDP::setTextureImage(std::uint8_t fmt, std::uint8_t siz, std::uint16_t width, std::uint32_t address) {
    textureImage = TextureImage{maskAddress(address), fmt, siz, width};
    mark(static_cast<std::uint32_t>(DrawAttribute::Texture));
}

void RDP::setCombine(std::uint64_t combine) {
    // Setting the same combiner again marks nothing, so it doesn't make the draw attributes look
    // changed.
    if (combineStack.top() == combine) return;
    combineStack.top() = combine;
    mark(static_cast<std::uint32_t>(DrawAttribute::Combine));
}

void RDP::pushCombine() { combineStack.push(); }
void RDP::popCombine() {
    // Marks only when pop reports success, since a refused pop leaves the current value in place.
    // The other pops follow the same rule.
    if (combineStack.pop()) mark(static_cast<std::uint32_t>(DrawAttribute::Combine));
}

void RDP::setTile(std::uint8_t tile, std::uint8_t fmt, std::uint8_t siz, std::uint16_t line, std::uint16_t tmemAddress,
                  std::uint8_t palette, std::uint8_t cmt, std::uint8_t cms, std::uint8_t maskt, std::uint8_t masks,
                  std::uint8_t shiftt, std::uint8_t shifts) {
    // Tile numbers wrap to the eight descriptors, so 9 addresses tile 1 and the index stays in
    // range.
    Tile& t = tiles[tile & 7];
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemAddress;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskt;
    t.masks = masks;
    t.shiftt = shiftt;
    t.shifts = shifts;
    mark(static_cast<std::uint32_t>(DrawAttribute::Texture));
}

void RDP::setTileSize(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t lrt) {
    Tile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    mark(static_cast<std::uint32_t>(DrawAttribute::Texture));
}

void RDP::setTileReplacementHash(std::uint8_t tile, std::uint64_t hash) {
    tileReplacementHash[tile & 7] = hash;
    mark(static_cast<std::uint32_t>(DrawAttribute::Texture));
}

// A hash of 0 is what a cleared tile holds, so 0 can't serve as a real replacement hash.
void RDP::clearTileReplacementHash(std::uint8_t tile) { setTileReplacementHash(tile, 0); }

void RDP::setEnvColor(std::uint32_t color) {
    envColorStack.top() = colorFromRGBA(color);
    mark(static_cast<std::uint32_t>(DrawAttribute::EnvColor));
}

void RDP::setPrimColor(std::uint8_t lodFrac, std::uint8_t minLevel, std::uint32_t color) {
    primColorStack.top() = colorFromRGBA(color);
    // The LOD values travel in a colour entry: r is the fraction in 256ths, g the 5-bit minimum
    // level in 32nds. Both are covered by the PrimColor mark, so lodFrac 128 gives 0.5 and
    // minLevel 8 gives 0.25.
    Color4& lod = primLODStack.top();
    lod.r = static_cast<float>(lodFrac) / 256.0f;
    lod.g = static_cast<float>(minLevel & 0x1F) / 32.0f;
    mark(static_cast<std::uint32_t>(DrawAttribute::PrimColor));
}

void RDP::setBlendColor(std::uint32_t color) {
    blendColorStack.top() = colorFromRGBA(color);
    mark(static_cast<std::uint32_t>(DrawAttribute::BlendColor));
}

void RDP::setFogColor(std::uint32_t color) {
    fogColorStack.top() = colorFromRGBA(color);
    mark(static_cast<std::uint32_t>(DrawAttribute::FogColor));
}

void RDP::setFillColor(std::uint32_t color) {
    // Kept as the raw word, unlike the other colours, which are unpacked to floats here.
    fillColorStack.top() = color;
    mark(static_cast<std::uint32_t>(DrawAttribute::FillColor));
}

void RDP::pushEnvColor() { envColorStack.push(); }
void RDP::popEnvColor() {
    if (envColorStack.pop()) mark(static_cast<std::uint32_t>(DrawAttribute::EnvColor));
}
void RDP::pushPrimColor() {
    // The colour and LOD stacks share one depth.
    if (primColorStack.push()) primLODStack.push();
}
void RDP::popPrimColor() {
    if (primColorStack.pop()) {
        primLODStack.pop();
        mark(static_cast<std::uint32_t>(DrawAttribute::PrimColor));
    }
}
void RDP::pushBlendColor() { blendColorStack.push(); }
void RDP::popBlendColor() {
    if (blendColorStack.pop()) mark(static_cast<std::uint32_t>(DrawAttribute::BlendColor));
}
void RDP::pushFogColor() { fogColorStack.push(); }
void RDP::popFogColor() {
    if (fogColorStack.pop()) mark(static_cast<std::uint32_t>(DrawAttribute::FogColor));
}
void RDP::pushFillColor() { fillColorStack.push(); }
void RDP::popFillColor() {
    if (fillColorStack.pop()) mark(static_cast<std::uint32_t>(DrawAttribute::FillColor));
}

void RDP::setOtherMode(std::uint32_t high, std::uint32_t low) {
    // Bits above 23 are dropped before the comparison, so two words that differ only there count
    // as the same mode.
    high &= 0xFFFFFF;
    if (otherMode.high == high && otherMode.low == low) return;
    otherMode.high = high;
    otherMode.low = low;
    mark(static_cast<std::uint32_t>(DrawAttribute::OtherMode));
}

void RDP::setPrimDepth(std::uint16_t z, std::uint16_t deltaZ) {
    Color4& d = primDepthStack.top();
    // Depth uses 15 bits over 32768 and so stays below 1, whereas a deltaZ of 65535 reaches
    // exactly 1.
    d.r = static_cast<float>(z & 0x7FFF) / 32768.0f;
    d.g = static_cast<float>(deltaZ) / 65535.0f;
    mark(static_cast<std::uint32_t>(DrawAttribute::PrimDepth));
}

// Turns an origin into a shift in quarter pixels, proportional to the current colour image's
// width. At width 320, an origin of 512 works out as 320 * 512 / 256 = 640, which is 160 pixels or
// the middle. Values from NoOrigin upwards mean no shift. The result depends on the colour image
// set at the time of the call.
std::int32_t RDP::originOffset(std::uint16_t origin) const {
    if (origin >= RectAlignment::NoOrigin) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(colorImage.width) * origin / 256u);
}

std::int32_t RDP::originX(std::int32_t x, std::uint16_t origin) const { return x + originOffset(origin); }

namespace {
// Narrows to 32 bits only once the value is known to lie between the limits, so the cast can't
// lose bits.
std::int32_t clampTo(std::int64_t v, std::int32_t lo, std::int32_t hi) {
    if (v > hi) return hi;
    if (v > lo) return static_cast<std::int32_t>(v);
    return lo;
}
}  // namespace

void RDP::setScissor(std::uint8_t mode, std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry) {
    setScissorAligned(mode, ulx, uly, lrx, lry, scissorAlign);
}

void RDP::setScissorAligned(std::uint8_t mode, std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                            const RectAlignment& a) {
    // Sums in 64 bits: offsets come from display lists and must not overflow.
    const std::int64_t ux = std::int64_t{ulx} + a.ulxOffset + originOffset(a.leftOrigin);
    const std::int64_t lx = std::int64_t{lrx} + a.lrxOffset + originOffset(a.rightOrigin);
    const std::int64_t uy = std::int64_t{uly} + a.ulyOffset;
    const std::int64_t ly = std::int64_t{lry} + a.lryOffset;
    ScissorEntry& e = scissorStack.top();
    // The limits apply after offsets and origins are added, so they bound the final position and
    // not the coordinates the command gave.
    e.rect = FixedPointRect(clampTo(ux, a.minX, a.maxX), clampTo(uy, a.minY, a.maxY), clampTo(lx, a.minX, a.maxX),
                            clampTo(ly, a.minY, a.maxY));
    e.mode = mode & 3;
    e.leftOrigin = a.leftOrigin;
    e.rightOrigin = a.rightOrigin;
    mark(static_cast<std::uint32_t>(DrawAttribute::Scissor));
}

void RDP::pushScissor() { scissorStack.push(); }
void RDP::popScissor() {
    if (scissorStack.pop()) mark(static_cast<std::uint32_t>(DrawAttribute::Scissor));
}

void RDP::setConvert(std::int32_t k0, std::int32_t k1, std::int32_t k2, std::int32_t k3, std::int32_t k4,
                     std::int32_t k5) {
    convert = {k0, k1, k2, k3, k4, k5};
    mark(static_cast<std::uint32_t>(DrawAttribute::Convert));
}

// Red has its own setter and green and blue share setKeyGB; neither touches the other's channels,
// and both map 255 to 1.0.
void RDP::setKeyR(std::uint32_t center, std::uint32_t scale, std::uint32_t) {
    keyCenter.r = static_cast<float>(center) / 255.0f;
    keyScale.r = static_cast<float>(scale) / 255.0f;
    mark(static_cast<std::uint32_t>(DrawAttribute::Key));
}

void RDP::setKeyGB(std::uint32_t centerG, std::uint32_t scaleG, std::uint32_t, std::uint32_t centerB,
                   std::uint32_t scaleB) {
    keyCenter.g = static_cast<float>(centerG) / 255.0f;
    keyScale.g = static_cast<float>(scaleG) / 255.0f;
    keyCenter.b = static_cast<float>(centerB) / 255.0f;
    keyScale.b = static_cast<float>(scaleB) / 255.0f;
    mark(static_cast<std::uint32_t>(DrawAttribute::Key));
}

void RDP::setExtendedModeBit0(std::uint32_t value) {
    extendedModeFlags = (extendedModeFlags & ~1u) | (value & 1u);
    mark(static_cast<std::uint32_t>(DrawAttribute::ExtendedRDP));
}
void RDP::setExtendedModeBits1And2(std::uint32_t value) {
    // The two-bit value lands in bits 1 and 2 and the neighbours survive: flags 1001 in binary
    // with a value of 2 become 1101.
    extendedModeFlags = (extendedModeFlags & ~6u) | ((value & 3u) << 1);
    mark(static_cast<std::uint32_t>(DrawAttribute::ExtendedRDP));
}
void RDP::setExtendedModeBit3(std::uint32_t value) {
    extendedModeFlags = (extendedModeFlags & ~8u) | ((value & 1u) << 3);
    mark(static_cast<std::uint32_t>(DrawAttribute::ExtendedRDP));
}

}  // namespace QX64
