// Fill and texture rectangles and raw RDP triangles: geometry of the current draw call, the
// framebuffer pair it draws into and the texel bounds of its tiles.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qx64/interpreter/rdp.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

namespace {

constexpr std::uint32_t CopyOrFillBit = 1u << 21;  // other mode high: cycle type copy or fill
constexpr std::uint32_t DepthUpdateBit = 1u << 5;  // other mode low

// Two triangles covering the whole -1..1 square, in the order upper left, upper right, lower left,
// then lower right, upper right, lower left. The vertices are the same for every rectangle; its
// actual place is carried by the draw call's rect.
constexpr float RectanglePositions[6][4] = {{-1, 1, 0, 1}, {1, 1, 0, 1},   {-1, -1, 0, 1},
                                            {1, -1, 0, 1}, {1, 1, 0, 1},   {-1, -1, 0, 1}};

// Texture coordinate (texels) span pixels into a rectangle: s in 10.5, step in 5.10.
float rectTexcoord(std::int32_t span, std::int32_t step, std::int32_t start) {
    // Both terms are brought to 12 fraction bits before the shift leaves 5. A span of 16 with step
    // 1024 (1.0) and start 64 (2 texels) gives (65536 + 8192) >> 7 = 576, and 576 / 32 = 18
    // texels.
    return static_cast<float>((span * step * 4 + start * 128) >> 7) / 32.0f;
}

}  // namespace

// Widens the texel range of the tiles used by the open draw call so that it includes one point. It
// must therefore run after the draw call's tile range has been set up; with a tile count of 0 it
// does nothing.
void RDP::extendTileBounds(float s, float t) {
    if (state == nullptr) return;
    const DrawCall& d = state->drawCall;
    // The minimum drops the fraction and the maximum rounds up, so s = 3.5 contributes texels 3 to
    // 4.
    const auto smin = static_cast<std::int32_t>(std::trunc(s)), tmin = static_cast<std::int32_t>(std::trunc(t));
    const auto smax = static_cast<std::int32_t>(std::ceil(s)), tmax = static_cast<std::int32_t>(std::ceil(t));
    for (std::uint32_t i = 0; i < d.tileCount; ++i) {
        const std::size_t index = static_cast<std::size_t>(d.tileIndex) + i;
        // Stops at the end of the tile list, even if the draw call's range reaches past it.
        if (index >= state->drawCallTiles.size()) break;
        DrawCallTile& tile = state->drawCallTiles[index];
        tile.minS = std::min(tile.minS, smin);
        tile.minT = std::min(tile.minT, tmin);
        tile.maxS = std::max(tile.maxS, smax);
        tile.maxT = std::max(tile.maxT, tmax);
    }
}

// Applies image changes lazily: several image commands in a row cost one new pair, opened when
// something is actually drawn.
void RDP::updateFramebufferPair() {
    if (!colorImageChanged && !depthImageChanged) return;
    if (state != nullptr) {
        // The open draw call was built for the old images, so it has to be submitted before their
        // pair is closed.
        state->submitDrawCall();
        // The reason passed is 3 if the colour image changed, also when both did, and 4 if it was
        // the depth image alone.
        state->closeFramebufferPair(colorImageChanged ? 3 : 4);
        if (state->workload != nullptr) {
            state->workload->addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                                depthImageAddress);
        }
    }
    colorImageChanged = false;
    depthImageChanged = false;
    mark(static_cast<std::uint32_t>(DrawAttribute::FramebufferPair));
}

void RDP::fillRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry) {
    fillRectangleAligned(ulx, uly, lrx, lry, rectAlign);
}

void RDP::fillRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                               const RectAlignment& alignment) {
    if (lrx < ulx || lry < uly) return;
    // In copy and fill cycles the lower right corner covers its whole pixel, and drawRectangle
    // rounds the upper left down to match. Corners 41 and 50 become 40 and 51.
    if ((otherMode.high & CopyOrFillBit) != 0) {
        lrx |= 3;
        lry |= 3;
    }
    drawRectangle(ulx, uly, lrx, lry, 0, 0, 0, 0, false, alignment);
}

void RDP::textureRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry, std::uint8_t tile,
                           std::int16_t s, std::int16_t t, std::int16_t dsdx, std::int16_t dtdy, bool flip) {
    textureRectangleAligned(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectAlign);
}

void RDP::textureRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                  std::uint8_t tile, std::int16_t s, std::int16_t t, std::int16_t dsdx,
                                  std::int16_t dtdy, bool flip, const RectAlignment& alignment) {
    if (state != nullptr) {
        DrawCall& d = state->drawCall;
        if (d.textureOn == 0 || d.textureTile != tile || d.textureLevels != 1) {
            // The open draw call keeps the texture settings its tiles were set up with.
            state->submitDrawCall();
            d.textureOn = 1;
            d.textureTile = tile;
            d.textureLevels = 1;
            mark(static_cast<std::uint32_t>(DrawAttribute::Texture));
        }
    }
    if (((otherMode.high >> 20) & 3) == 2) {  // copy cycle: four texels per step
        lrx |= 3;
        lry |= 3;
        // The step is given per four pixels here, so 4096 (4.0) becomes 1024, one texel per pixel.
        dsdx = static_cast<std::int16_t>(dsdx >> 2);
    }
    drawRectangle(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, alignment);
}

void RDP::drawRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry, std::int16_t s,
                        std::int16_t t, std::int16_t dsdx, std::int16_t dtdy, bool flip,
                        const RectAlignment& alignment) {
    if ((otherMode.high & CopyOrFillBit) != 0) {
        ulx &= ~3;
        uly &= ~3;
    }
    ulx += alignment.ulxOffset;
    uly += alignment.ulyOffset;
    lrx += alignment.lrxOffset;
    lry += alignment.lryOffset;
    const std::int32_t left = originOffset(alignment.leftOrigin);
    const std::int32_t right = originOffset(alignment.rightOrigin);
    // Keeps the position with offsets and origins but before the snap to the scissor below; the
    // draw call stores both versions.
    const FixedPointRect unsnapped(ulx + left, uly, lrx + right, lry);

    const ScissorEntry& scissorEntry = scissorStack.top();
    const FixedPointRect& scissor = scissorEntry.rect;
    const bool fixLR = state == nullptr || state->fixRectLR();
    if (fixLR && !scissor.isNull()) {
        // An edge within 4 quarter pixels of the scissor's is moved onto it: 1276 against 1280
        // becomes 1280. The second test keeps the edge from landing at or before the upper left
        // corner. The difference is taken in 64 bits so that extreme coordinates can't overflow.
        if (std::abs(static_cast<std::int64_t>(lrx) - scissor.lrx) < 5 && scissor.lrx > ulx) lrx = scissor.lrx;
        if (std::abs(static_cast<std::int64_t>(lry) - scissor.lry) < 5 && scissor.lry > uly) lry = scissor.lry;
    }
    const FixedPointRect rect(ulx + left, uly, lrx + right, lry);
    // Leaving before updateFramebufferPair keeps a pending image change for the next rectangle or
    // triangle that does draw.
    if (rect.isEmpty() || state == nullptr || state->workload == nullptr) return;

    // Must come before currentPair is read, because it may close that pair and add another.
    updateFramebufferPair();
    // A draw call has room for one rectangle, so whatever is open is submitted first and
    // rectangles aren't batched.
    state->submitDrawCall();

    // Only a workload that keeps framebuffer pairs and geometry streams takes rectangles.
    FramebufferPair* openPair = state->workload->currentPair();
    WorkloadDrawData* streams = state->workload->drawData();
    if (openPair == nullptr || streams == nullptr) return;
    FramebufferPair& pair = *openPair;
    if (!pair.isLastProjection(0, Projection::Rectangles)) pair.addProjection(0, Projection::Rectangles);
    if (!scissor.isNull()) {
        pair.addScissor(scissor);
        // Only the part inside the scissor counts as drawn, and the depth area grows only when
        // depth update is on.
        const FixedPointRect c = scissor.intersection(rect);
        if (!c.isNull()) {
            pair.drawRect.merge(c);
            if ((otherMode.low & DepthUpdateBit) != 0) pair.depthRect.merge(c);
        }
    }

    const bool submitted = state->submitDrawCallIfChanged();
    DrawCall& d = state->drawCall;
    // Written after the submission above, so that the previous draw call keeps its own rectangle
    // and steps.
    d.rdpRect = unsnapped;
    d.minVertexTag = 0;
    d.rect = rect;
    d.dsdx = dsdx;
    d.dtdy = dtdy;
    d.rectOrigins[0] = alignment.leftOrigin;
    d.rectOrigins[1] = alignment.rightOrigin;
    d.flags = rectFlags;
    if (submitted) state->setupDrawCall();

    const std::int32_t w = rect.width(1, 1);
    const std::int32_t h = rect.height(1, 1);
    // A flipped rectangle runs s down the screen and t across it, so the spans trade places.
    const std::int32_t spanS = flip ? h : w;
    const std::int32_t spanT = flip ? w : h;
    // When the top edge isn't on a whole pixel, t moves on by one full step: dtdy 1024 >> 5 = 32,
    // and 32 / 32 adds 1 texel.
    const float tAdj = (uly & 3) != 0 ? static_cast<float>(dtdy >> 5) / 32.0f : 0.0f;
    const float s0 = static_cast<float>(s) / 32.0f;
    const float t0 = static_cast<float>(t) / 32.0f + tAdj;
    const float s1 = rectTexcoord(spanS, dsdx, s);
    const float t1 = rectTexcoord(spanT, dtdy, t) + tAdj;
    // v1 is the upper right corner and v2 the lower left. Unflipped, v1 is (s1, t0); flipped, it
    // is (s0, t1).
    const float v1[2] = {flip ? s0 : s1, flip ? t1 : t0};
    const float v2[2] = {flip ? s1 : s0, flip ? t0 : t1};
    // This order has to match RectanglePositions, or texels end up on the wrong corners.
    const float coords[6][2] = {{s0, t0}, {v1[0], v1[1]}, {v2[0], v2[1]}, {s1, t1}, {v1[0], v1[1]}, {v2[0], v2[1]}};

    WorkloadDrawData& data = *streams;
    for (int v = 0; v < 6; ++v) {
        data.rdpPositions.insert(data.rdpPositions.end(), std::begin(RectanglePositions[v]), std::end(RectanglePositions[v]));
        data.rdpTexcoords.insert(data.rdpTexcoords.end(), std::begin(coords[v]), std::end(coords[v]));
        // Rectangles carry no vertex colour, but zeros keep the three streams at the same vertex
        // count.
        data.rdpColors.insert(data.rdpColors.end(), 4, 0.0f);
    }
    d.triangleCount += 2;

    if (d.tileCount == 0) return;
    if (scissor.isNull() || scissor.contains(rect)) {
        extendTileBounds(s0, t0);
        extendTileBounds(s1, t1);
        return;
    }
    const FixedPointRect c = scissor.intersection(rect);
    if (c.isNull()) return;
    // Distances are measured from the rectangle's own upper left, because s and t are given there.
    // Texels cut off by the scissor thus stay out of the tile bounds.
    std::int32_t nearX = c.left(1) - rect.left(1), nearY = c.top(1) - rect.top(1);
    std::int32_t farX = c.right(1) - rect.left(1), farY = c.bottom(1) - rect.top(1);
    if (flip) {
        std::swap(nearX, nearY);
        std::swap(farX, farY);
    }
    extendTileBounds(rectTexcoord(nearX, dsdx, s), rectTexcoord(nearY, dtdy, t) + tAdj);
    extendTileBounds(rectTexcoord(farX, dsdx, s), rectTexcoord(farY, dtdy, t) + tAdj);
}

// Takes three vertices per triangle, with four floats of position, two of texture coordinates and
// four of colour for each. Positions are in pixels. Unlike rectangles, consecutive batches can
// share a draw call while no attribute changes.
void RDP::drawTriangles(std::uint32_t count, const float* positions, const float* texcoords, const float* colors,
                        std::uint8_t tile, std::uint8_t levels) {
    if (state == nullptr || state->workload == nullptr || count == 0) return;
    DrawCall& d = state->drawCall;
    // The level field counts from zero, so 0 means one level.
    const auto textureLevels = static_cast<std::uint8_t>(levels + 1);
    if (d.textureOn == 0 || d.textureTile != tile || d.textureLevels != textureLevels) {
        state->submitDrawCall();
        d.textureOn = 1;
        d.textureTile = tile;
        d.textureLevels = textureLevels;
        mark(static_cast<std::uint32_t>(DrawAttribute::Texture));
    }
    updateFramebufferPair();
    FramebufferPair* pair = state->workload->currentPair();
    WorkloadDrawData* streams = state->workload->drawData();
    if (pair == nullptr || streams == nullptr) return;
    if (!pair->isLastProjection(0, Projection::RDPTriangles)) {
        // Submitting first keeps the open draw call under the projection it was recorded with.
        state->submitDrawCall();
        pair->addProjection(0, Projection::RDPTriangles);
    }
    const bool submitted = state->submitDrawCallIfChanged();
    d.minVertexTag = 0;
    if (submitted) state->setupDrawCall();

    const std::size_t vertices = static_cast<std::size_t>(count) * 3;
    WorkloadDrawData& data = *streams;
    data.rdpPositions.insert(data.rdpPositions.end(), positions, positions + vertices * 4);
    data.rdpTexcoords.insert(data.rdpTexcoords.end(), texcoords, texcoords + vertices * 2);
    data.rdpColors.insert(data.rdpColors.end(), colors, colors + vertices * 4);
    d.triangleCount += count;

    const FixedPointRect& scissor = scissorStack.top().rect;
    if (scissor.isNull()) return;
    pair->addScissor(scissor);
    FixedPointRect bounds;
    for (std::size_t v = 0; v < vertices; ++v) {
        const float x = positions[v * 4], y = positions[v * 4 + 1];
        // Converts pixels to quarter pixels, keeping the fraction at the upper left and rounding
        // the lower right up to a whole pixel: x = 10.3 gives 41 on the left and 44 on the right.
        bounds.ulx = std::min(bounds.ulx, static_cast<std::int32_t>(std::trunc(4.0f * x)));
        bounds.uly = std::min(bounds.uly, static_cast<std::int32_t>(std::trunc(4.0f * y)));
        bounds.lrx = std::max(bounds.lrx, static_cast<std::int32_t>(4.0f * std::ceil(x)));
        bounds.lry = std::max(bounds.lry, static_cast<std::int32_t>(4.0f * std::ceil(y)));
    }
    const FixedPointRect c = bounds.intersection(scissor);
    if (c.isNull()) return;
    pair->drawRect.merge(c);
    if ((otherMode.low & DepthUpdateBit) != 0) pair->depthRect.merge(c);
}

}  // namespace QX64
