// The built-in geometry and workload hand-offs: raw vertex slots with screen positions, and
// draw calls kept in plain lists per framebuffer pair.

#include "qx64/interpreter/handoff.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qx64/emulator_configuration.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

// The mode fields lie side by side in bits 2 to 25, but not in the order assigned here: editable
// (bit 19) sits between orderingMode (17-18) and aspectMode (20-21), and tileMode (15-16) comes
// well before texcoordMode (22-23). With w = 0x80018, bits 3, 4 and 19 are set, which gives
// positionMode 3, editable 1 and zero elsewhere. Bits 0 and 1 are not read.
TransformGroupFields TransformGroupFields::fromWord(std::uint32_t w) {
    const auto f = [w](std::uint32_t position, std::uint32_t width) {
        return static_cast<std::uint8_t>((w >> position) & ((1u << width) - 1));
    };
    TransformGroupFields g;
    g.decompose = f(2, 1);
    g.positionMode = f(3, 2);
    g.rotationMode = f(5, 2);
    g.scaleMode = f(7, 2);
    g.skewMode = f(9, 2);
    g.perspectiveMode = f(11, 2);
    g.vertexMode = f(13, 2);
    g.texcoordMode = f(22, 2);
    g.tileMode = f(15, 2);
    g.lookAtMode = f(24, 2);
    g.orderingMode = f(17, 2);
    g.aspectMode = f(20, 2);
    g.editable = f(19, 1);
    return g;
}

namespace {
// Slot bytes stay in the console's big-endian order, so the byte at the lower offset is the high
// one: FF FE gives 0xFFFE. Callers that need a signed coordinate cast the result to int16, which
// makes it -2.
std::uint16_t consoleHalf(const std::array<std::uint8_t, 16>& raw, std::size_t offset) {
    return static_cast<std::uint16_t>((raw[offset] << 8) | raw[offset + 1]);
}
// Stores the low 16 bits, high byte first, so that consoleHalf reads the same value back; higher
// bits of value are dropped by the casts.
void setConsoleHalf(std::array<std::uint8_t, 16>& raw, std::size_t offset, std::uint32_t value) {
    raw[offset] = static_cast<std::uint8_t>(value >> 8);
    raw[offset + 1] = static_cast<std::uint8_t>(value);
}
// Whether a load of count records into slots [first, first + count) fits the 256 slots.
bool slotsFit(std::uint32_t count, std::uint32_t first) {
    // Testing first before subtracting keeps the difference from wrapping, and subtracting instead
    // of adding keeps a huge count from wrapping past the limit. With first = 250, a count of 6
    // fits and 7 does not.
    return first < GeometryHandoff::VertexSlots && count <= GeometryHandoff::VertexSlots - first;
}
}  // namespace

BasicGeometry::BasicGeometry(State& state) : GeometryHandoff(state) {}

// Copies 16-byte records into consecutive slots and projects them at once. A load that does not
// fit the slots or is empty is dropped silently; one outside memory is dropped with a warning
// before a slot is touched.
void BasicGeometry::setVertex(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) {
    if (!slotsFit(count, first) || count == 0) return;
    const std::uint32_t address = state_.rsp->fromSegmented(segmented);
    const std::uint8_t* p = state_.fromRDRAM(address, std::size_t{count} * 16);
    if (p == nullptr) {
        state_.warn("vertices lie outside console memory; the load is ignored.");
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Memory holds each 32-bit word with its bytes reversed, so XOR with 3 picks the console's
        // byte: offsets 0, 1, 2, 3 read 3, 2, 1, 0. The slot then has the byte order consoleHalf
        // expects.
        for (std::uint32_t k = 0; k < 16; ++k) slots[first + i].raw[k] = p[(i * 16 + k) ^ 3];
    }
    transformSlots(first, first + count);
}

// Expands 12-byte records to the 16-byte slot layout. Bytes 0-5 (position) and 8-11 (texture
// coordinates) keep their offsets, while byte 7 is an offset in bytes from vertexColorBase to the
// four colour bytes stored at 12-15. setVertexColorBase has to come first, since the base is read
// during the load.
void BasicGeometry::setVertexColorIndexed(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) {
    if (!slotsFit(count, first) || count == 0) return;
    // The mask keeps a 24-bit address and clears its two low bits, so the record starts on a word.
    const std::uint32_t address = state_.rsp->fromSegmentedUnmasked(segmented) & 0xFFFFFCu;
    const std::uint8_t* p = state_.fromRDRAM(address, std::size_t{count} * 12);
    if (p == nullptr) {
        state_.warn("colour-indexed vertices lie outside console memory; the load is ignored.");
        return;
    }
    const auto byte = [&](std::uint32_t offset) { return state_.rdram[(address + offset) ^ 3]; };
    for (std::uint32_t i = 0; i < count; ++i) {
        Slot& s = slots[first + i];
        const std::uint32_t r = i * 12;
        for (std::uint32_t k = 0; k < 6; ++k) s.raw[k] = byte(r + k);
        for (std::uint32_t k = 8; k < 12; ++k) s.raw[k] = byte(r + k);
        const std::uint32_t colorAddress = vertexColorBase + byte(r + 7);
        // Checked for each vertex, because the colour table is separate from the record block
        // tested above and its offset comes from the record itself.
        if (state_.fromRDRAM(colorAddress, 4) == nullptr) {
            state_.warn("a vertex colour lies outside console memory; the load is ignored.");
            return;
        }
        for (std::uint32_t k = 0; k < 4; ++k) s.raw[12 + k] = state_.rdram[(colorAddress + k) ^ 3];
    }
    transformSlots(first, first + count);
}

// Records are 24 bytes apart here, but just their first 16 bytes are copied; the last 8 are
// stepped over. Vertex 2, for example, is read from address + 48 to address + 63.
void BasicGeometry::setVertexWithDeltas(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) {
    if (!slotsFit(count, first) || count == 0) return;
    const std::uint32_t address = state_.rsp->fromSegmented(segmented);
    if (state_.fromRDRAM(address, std::size_t{count} * 24) == nullptr) {
        state_.warn("vertices lie outside console memory; the load is ignored.");
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t k = 0; k < 16; ++k) slots[first + i].raw[k] = state_.rdram[(address + i * 24 + k) ^ 3];
    }
    transformSlots(first, first + count);
}

// The segment is resolved now, not when vertices are loaded, so a later change of segment does not
// move a base already set.
void BasicGeometry::setVertexColorBase(std::uint32_t segmented) {
    vertexColorBase = state_.rsp->fromSegmentedUnmasked(segmented) & 0xFFFFFCu;
}

// Projects slots [first, end) with the matrix and viewport in force at load time, so later matrix
// changes do not move vertices already loaded. It overwrites clip and screen, including any screen
// values set by modifyVertex.
void BasicGeometry::transformSlots(std::uint32_t first, std::uint32_t end) {
    RSP& rsp = *state_.rsp;
    // The combined matrix is rebuilt lazily; without this test the vertices would use the product
    // from before the latest matrix change.
    if (rsp.modelViewProjChanged) rsp.computeModelViewProj();
    const Matrix& c = rsp.modelViewProjMatrix;
    const RSP::Viewport& v = rsp.viewport();
    for (std::uint32_t i = first; i < end; ++i) {
        Slot& s = slots[i];
        const float p[3] = {static_cast<float>(static_cast<std::int16_t>(consoleHalf(s.raw, 0))),
                            static_cast<float>(static_cast<std::int16_t>(consoleHalf(s.raw, 2))),
                            static_cast<float>(static_cast<std::int16_t>(consoleHalf(s.raw, 4)))};
        // The position is a row vector with an implied fourth component of 1, which is why row 3
        // of the matrix is added unscaled as the translation.
        for (int j = 0; j < 4; ++j) s.clip[j] = p[0] * c.m[0][j] + p[1] * c.m[1][j] + p[2] * c.m[2][j] + c.m[3][j];
        const float w = s.clip[3];
        // Dividing y by -w flips it, as screen y grows downwards. With clip y = 1, w = 2, and
        // scale and translate both 120, the result is 1 / -2 * 120 + 120 = 60. A w of zero yields
        // infinities or NaN, which drawTriangles filters out when it grows the bounds.
        s.screen = {s.clip[0] / w * v.scale[0] + v.translate[0], s.clip[1] / -w * v.scale[1] + v.translate[1],
                    s.clip[2] / w * v.scale[2] + v.translate[2], 0.0f};
    }
    verticesLoaded += end - first;
}

// Patches one loaded slot without projecting it again. The cases for 24 and 28 change screen but
// leave clip alone, so branchZ sees a patched depth while branchW still sees the w from the load.
void BasicGeometry::modifyVertex(std::uint32_t slot, std::uint32_t where, std::uint32_t value) {
    if (slot >= VertexSlots) return;
    Slot& s = slots[slot];
    switch (where) {
    case 16:
        // The most significant byte goes first: 0x11223344 fills bytes 12 to 15 with 11, 22, 33,
        // 44.
        for (std::size_t k = 0; k < 4; ++k) s.raw[12 + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
        break;
    case 20:
        setConsoleHalf(s.raw, 8, value >> 16);
        setConsoleHalf(s.raw, 10, value & 0xFFFF);
        break;
    case 24:
        // Both halves are signed with two fractional bits, x in the upper one: 0x0280 is 640,
        // which becomes 160.0.
        s.screen[0] = static_cast<float>(static_cast<std::int16_t>(value >> 16)) / 4.0f;
        s.screen[1] = static_cast<float>(static_cast<std::int16_t>(value & 0xFFFF)) / 4.0f;
        break;
    case 28:
        // Depth is unsigned with 16 fractional bits, so 0x8000 becomes 0.5.
        s.screen[2] = static_cast<float>(value) / 65536.0f;
        break;
    default:
        break;
    }
}

// Leaves the cursor one command before the target, because the display-list walk advances it after
// the handler returns. Addresses too small to step back from are refused, as the cursor would then
// point before the start of memory; on refusal the walk goes on with the next command.
void GeometryHandoff::takeBranch(State& state, std::uint32_t targetSegmented, DisplayList** cursor) {
    const std::uint32_t address = state.rsp->fromSegmented(targetSegmented);
    if (state.fromRDRAM(address, sizeof(DisplayList)) == nullptr || address < sizeof(DisplayList)) {
        state.warn("a conditional branch points outside console memory; it is not taken.");
        return;
    }
    *cursor = reinterpret_cast<DisplayList*>(state.rdram + address) - 1;
}
// Either the caller's flag or the configuration can force the branch; with no configuration the
// flag alone decides.
bool GeometryHandoff::forcedBranch(const State& state, bool forceBranch) {
    const EnhancementConfiguration* e = state.services.enhancementConfiguration;
    return forceBranch || (e != nullptr && e->f3dex.forceBranch);
}

// Takes the branch when the vertex is nearer than the given depth, so the slot must have been
// loaded before. The depth argument has 16 fractional bits and screen z is scaled by 1024: a depth
// of 0x02000000 is 512, which branches for z = 0.4 (409.6) but not for z = 0.6 (614.4). A NaN
// depth compares false and falls through unless forced.
void BasicGeometry::branchZ(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t depth, DisplayList** cursor) {
    if (slot >= VertexSlots) return;
    const float threshold = static_cast<float>(depth) * (1.0f / 65536.0f);
    if (forcedBranch(state_, forceBranch) || threshold > slots[slot].screen[2] * 1024.0f) {
        takeBranch(state_, targetSegmented, cursor);
    }
}

// Works like branchZ but compares whole, signed w values against the clip w kept by
// transformSlots. The test is strict, so w = 100 branches for a clip w of 99.5 and not for exactly
// 100.
void BasicGeometry::branchW(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t w, DisplayList** cursor) {
    if (slot >= VertexSlots) return;
    if (forcedBranch(state_, forceBranch) || static_cast<float>(static_cast<std::int32_t>(w)) > slots[slot].clip[3]) {
        takeBranch(state_, targetSegmented, cursor);
    }
}

// Makes the current draw call match what is about to be drawn. Callers add triangles and bounds
// only after it returns; added earlier, they would be counted in a call with the previous state.
void BasicGeometry::beginGeometry(std::uint32_t type, std::uint8_t textureOn, std::uint8_t tile, std::uint8_t levels) {
    State& s = state_;
    RDP& rdp = *s.rdp;
    // The pending call has to be submitted before its pair is closed, or it would land in the next
    // one. Reason 3 stands for a changed colour image and 4 for a changed depth image alone.
    // Clearing both flags afterwards keeps the next primitive from opening yet another pair.
    if (rdp.colorImageChanged || rdp.depthImageChanged) {
        s.submitDrawCall();
        s.closeFramebufferPair(rdp.colorImageChanged ? 3 : 4);
        s.workload->addFramebufferPair(rdp.colorImage.address, rdp.colorImage.fmt, rdp.colorImage.siz,
                                       rdp.colorImage.width, rdp.depthImageAddress);
        rdp.colorImageChanged = false;
        rdp.depthImageChanged = false;
        s.markAttributeChanged(DrawAttribute::FramebufferPair);
    }
    DrawCall& d = s.drawCall;
    // The live call is overwritten in place, so triangles gathered with the old texture settings
    // must be submitted first.
    if (d.textureOn != textureOn || d.textureTile != tile || d.textureLevels != levels) {
        s.submitDrawCall();
        d.textureOn = textureOn;
        d.textureTile = tile;
        d.textureLevels = levels;
        s.markAttributeChanged(DrawAttribute::Texture);
    }
    if (d.type != type) {
        s.submitDrawCall();
        d.type = type;
    }
    s.submitDrawCallIfChanged();
    s.setupDrawCall();
}

// Records a triangle as a count and screen bounds; the vertices themselves stay in the slots. A
// triangle with an index outside the slots is dropped.
void BasicGeometry::drawTriangles(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (a >= VertexSlots || b >= VertexSlots || c >= VertexSlots) return;
    const RSP& rsp = *state_.rsp;
    // With both culling bits set neither face is visible, so nothing is recorded. A zero mask has
    // to be excluded, because (mode & 0) == 0 would otherwise drop every triangle.
    if (rsp.cullBothMask != 0 && (rsp.geometryMode() & rsp.cullBothMask) == rsp.cullBothMask) return;
    beginGeometry(1, rsp.texture.on, rsp.texture.tile, rsp.texture.levels);
    DrawCall& d = state_.drawCall;
    ++d.triangleCount;
    for (const std::uint32_t i : {a, b, c}) {
        const auto& sp = slots[i].screen;
        // Clamping would let NaN through, and converting that to an integer is undefined. The
        // vertex is left out of the bounds, but the triangle stays counted.
        if (!std::isfinite(sp[0]) || !std::isfinite(sp[1])) continue;
        // Bounds are in quarter pixels, so 10.25 becomes 41, and the clamp limits them to -32768
        // to 32768.
        const auto x = static_cast<std::int32_t>(std::clamp(sp[0], -8192.0f, 8192.0f) * 4.0f);
        const auto y = static_cast<std::int32_t>(std::clamp(sp[1], -8192.0f, 8192.0f) * 4.0f);
        d.rect.merge(FixedPointRect(x, y, x, y));
    }
}

// The mask keeps the index within the 256 slots. endVertexTestZ switches the mode to 2 but leaves
// this index as it was.
void BasicGeometry::vertexTestZ(std::uint32_t slot) {
    vertexTestZMode = 1;
    vertexTestZIndex = slot & 0xFF;
    state_.markAttributeChanged(DrawAttribute::VertexTestZ);
}

void BasicGeometry::endVertexTestZ() {
    vertexTestZMode = 2;
    state_.markAttributeChanged(DrawAttribute::VertexTestZ);
}

// A rectangle counts as two triangles. Filled ones use type 3 with texturing off and tile and
// levels zeroed, so their unused tile cannot split a draw call; textured ones use type 4 with one
// level.
void BasicGeometry::addRectangle(const Rectangle& r) {
    beginGeometry(r.filled ? 3 : 4, r.filled ? 0 : 1, r.filled ? 0 : r.tile, r.filled ? 0 : 1);
    DrawCall& d = state_.drawCall;
    d.triangleCount += 2;
    d.rect.merge(FixedPointRect(r.ulx, r.uly, r.lrx, r.lry));
    rectangles.push_back(r);
}

void BasicGeometry::fillRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry) {
    fillRectangleAligned(ulx, uly, lrx, lry, state_.rdp->rectAlign);
}

void BasicGeometry::fillRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                         const RectAlignment& alignment) {
    if (state_.workload->drawData() != nullptr) {  // the workload keeps the RDP's own geometry
        state_.rdp->fillRectangleAligned(ulx, uly, lrx, lry, alignment);
        return;
    }
    // Tested before the edges are rounded, so ulx = 2 with lrx = 1 is dropped even though rounding
    // would turn lrx into 3. Equal edges pass.
    if (lrx < ulx || lry < uly) return;
    // Bit 21 is set for cycle types 2 (copy) and 3 (fill), which cover whole pixels. Setting the
    // two fraction bits extends the edge to the end of its pixel: 1276 becomes 1279.
    if ((state_.rdp->otherMode.high & (1u << 21)) != 0) {
        lrx |= 3;
        lry |= 3;
    }
    addRectangle(Rectangle{ulx, uly, lrx, lry, 0, 0, 0, 0, 0, false, true, alignment});
}

void BasicGeometry::textureRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                     std::uint8_t tile, std::int16_t s, std::int16_t t, std::int16_t dsdx,
                                     std::int16_t dtdy, bool flip) {
    textureRectangleAligned(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, state_.rdp->rectAlign);
}

void BasicGeometry::textureRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                            std::uint8_t tile, std::int16_t s, std::int16_t t, std::int16_t dsdx,
                                            std::int16_t dtdy, bool flip, const RectAlignment& alignment) {
    if (state_.workload->drawData() != nullptr) {
        state_.rdp->textureRectangleAligned(ulx, uly, lrx, lry, static_cast<std::uint8_t>(tile & 7), s, t, dsdx, dtdy,
                                            flip, alignment);
        return;
    }
    // Copy mode steps four pixels at a time, so its dsdx is four times the step per pixel: 4096
    // becomes 1024. The lower right edges are widened to whole pixels as for fills.
    if (((state_.rdp->otherMode.high >> 20) & 3) == 2) {
        lrx |= 3;
        lry |= 3;
        dsdx = static_cast<std::int16_t>(dsdx >> 2);
    }
    addRectangle(Rectangle{ulx, uly, lrx, lry, static_cast<std::uint8_t>(tile & 7), s, t, dsdx, dtdy, flip, false,
                           alignment});
}

bool BasicGeometry::sampleFramebufferRegion(std::uint8_t tile, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                            std::int32_t lry) {
    // Clamping first avoids wrap-around in the 16-bit conversion: -5 becomes 0, not 65531.
    const auto coordinate = [](std::int32_t v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)); };
    return state_.rdp->checkDirectTextureFramebuffer(tile, coordinate(ulx), coordinate(uly), coordinate(lrx),
                                                     coordinate(lry));
}

// Asks whether the tile's first TMEM word holds pixels copied from a framebuffer. A copy id of 0
// means there is no copy; samplesFramebuffer can still be true then, when the tile reads a drawn
// area, and the size and format fields keep their defaults.
FramebufferTileAnswer BasicGeometry::framebufferTile(std::uint32_t tmemAddress, std::uint32_t lineTexels,
                                                     std::uint8_t siz, std::uint8_t fmt, std::uint8_t palette,
                                                     bool tlut) {
    // The tile's texels start at its TMEM word; how far it samples is checked against the copy's
    // size once the frame's sampled extents are known.
    const std::uint32_t start = tmemAddress & 0x1FFu;
    const TMEMTileCopyResult r =
        state_.framebufferManager.findTMEMTileCopy(start, start + 1, lineTexels, siz, fmt, tlut, palette);
    FramebufferTileAnswer answer;
    answer.samplesFramebuffer = r.readsDrawnArea || r.tileCopyId != 0;
    if (r.tileCopyId == 0) return answer;
    answer.tileCopy = true;
    answer.copyId = r.tileCopyId;
    answer.width = r.width;
    answer.height = r.height;
    answer.reinterpret = r.needsReinterpretation;
    answer.sourceSiz = r.siz;
    answer.sourceFmt = r.fmt;
    return answer;
}

// When the workload has draw data, each triangle is unpacked into flat arrays, with four position,
// two texture and four colour values per vertex, and passed to the RDP. Otherwise the triangles
// are kept whole, and beginGeometry runs per triangle so that a change of tile or levels splits
// the draw call.
void BasicGeometry::drawRDPTriangles(const RDPTriangle* triangles, std::uint32_t count) {
    if (state_.workload->drawData() != nullptr) {
        for (std::uint32_t i = 0; i < count; ++i) {
            float positions[12], texcoords[6], colors[12];
            for (std::size_t v = 0; v < 3; ++v) {
                const RDPTriangleVertex& p = triangles[i].vertices[v];
                const float pos[4] = {p.x, p.y, p.z, p.w}, col[4] = {p.r, p.g, p.b, p.a};
                std::copy(pos, pos + 4, positions + v * 4);
                std::copy(col, col + 4, colors + v * 4);
                texcoords[v * 2] = p.s;
                texcoords[v * 2 + 1] = p.t;
            }
            state_.rdp->drawTriangles(1, positions, texcoords, colors, triangles[i].tile, triangles[i].levels);
        }
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const RDPTriangle& tri = triangles[i];
        // The draw call stores a number of levels, one more than the triangle's own value, so 0
        // becomes 1. The RDP path above passes the value unchanged.
        beginGeometry(2, 1, tri.tile, static_cast<std::uint8_t>(tri.levels + 1));
        ++state_.drawCall.triangleCount;
        rdpTriangles.push_back(tri);
    }
}

// ---- BasicWorkload ----

BasicWorkload::FramebufferPair& BasicWorkload::openPair() {
    if (pairs.empty() || pairs.back().closed) pairs.emplace_back();
    return pairs.back();
}

void BasicWorkload::addDrawCall(const DrawCall& call) {
    openPair().drawCalls.push_back(call);
    ++drawCalls_;
}

// Counts the last pair alone, even once it is closed; drawCalls_ is the running total over all
// pairs.
std::uint32_t BasicWorkload::projectionDrawCallCount() const {
    return pairs.empty() ? 0 : static_cast<std::uint32_t>(pairs.back().drawCalls.size());
}

void BasicWorkload::addLight(const std::array<std::uint32_t, 4>& consoleLight, bool pointLighting) {
    openPair().lights.push_back(Light{consoleLight, pointLighting});
}

void BasicWorkload::finishLights() { ++openPair().lightListsFinished; }

// Does not close the pair before it. The caller does that first, as beginGeometry shows, since
// closeFramebufferPair looks at the last pair and could no longer reach an older one.
bool BasicWorkload::addFramebufferPair(std::uint32_t colorAddress, std::uint8_t fmt, std::uint8_t siz,
                                       std::uint16_t width, std::uint32_t depthAddress) {
    FramebufferPair p;
    p.colorAddress = colorAddress;
    p.fmt = fmt;
    p.siz = siz;
    p.width = width;
    p.depthAddress = depthAddress;
    pairs.push_back(std::move(p));
    return true;
}

bool BasicWorkload::closeFramebufferPair(std::uint32_t reason, std::uint32_t displayListAddress,
                                         std::uint64_t displayListCounter) {
    // A second close is refused, so the first reason and list position are kept.
    if (pairs.empty() || pairs.back().closed) return false;
    FramebufferPair& p = pairs.back();
    p.closed = true;
    p.closeReason = reason;
    p.displayListAddress = displayListAddress;
    p.displayListCounter = displayListCounter;
    return true;
}

// The last call is submitted while its pair is still open; after the close, openPair would put it
// in a new default pair. Reason 5 marks the end of the workload. The recorded pairs are not
// cleared here.
void BasicWorkload::flush(State& state) {
    state.submitDrawCall();
    state.closeFramebufferPair(5);
    state.resetPerListSettings();
    ++flushes;
    ++state.frameCounter;
}

// Returns a flat copy in the order the calls were recorded, pair by pair.
std::vector<DrawCall> BasicWorkload::allDrawCalls() const {
    std::vector<DrawCall> out;
    for (const FramebufferPair& p : pairs) out.insert(out.end(), p.drawCalls.begin(), p.drawCalls.end());
    return out;
}

}  // namespace QX64
