// Triangles of processed vertices: index triples in the draw data, projection records, the
// viewport-cover test of a draw call's first triangles and the drawn, viewport and depth
// rectangles of the framebuffer pair.

#include <algorithm>
#include <cmath>

#include "qx64/interpreter/frame_dump.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/vertex_processing.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

namespace {

// Adds triangles to the draw data and keeps the bookkeeping around them. A triangle is first
// checked against the loaded vertices; then the framebuffer pair, projection, texture and
// draw-call type are brought up to date, closing the running draw call where one differs, and only
// then are its three indices appended. Its screen positions, worked out when the vertices were
// loaded, feed the viewport-cover test and the rectangles merged into the pair. The depth-test
// commands on a vertex take the same path as triangles with three equal corners.
constexpr std::uint32_t DepthUpdate = 0x20;

// x in quarter pixels, halves away from zero.
std::int32_t quarter(float x) { return static_cast<std::int32_t>(std::lround(static_cast<double>(x) * 4.0)); }

// A negative viewport scale gives the edges in reverse; sorting them makes a proper rectangle.
FixedPointRect ordered(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// Twice the signed area of a, b and the point: the sign tells the side of the line, and 0 means on
// it.
float edge(const std::array<float, 4>& a, const std::array<float, 4>& b, float px, float py) {
    return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
}

}  // namespace

// Draw data must exist. A changed group alone only moves projGroupIndex; a new record is written
// when the projection or the viewport has changed.
void RSPGeometry::addProjection(std::uint32_t type) {
    WorkloadDrawData& D = *drawData();
    RSP& rsp = *state_.rsp;
    if (rsp.projGroupChanged) {
        rsp.projGroupIndex = static_cast<std::uint32_t>(D.transformGroups.size());
        D.transformGroups.push_back(rsp.projGroups[static_cast<std::size_t>(rsp.projGroupCount - 1)]);
        rsp.projGroupChanged = false;
    }
    if (rsp.projectionChanged || rsp.viewportChanged) {
        const auto top = static_cast<std::size_t>(rsp.projectionStackSize - 1);
        // The index is taken before the lists grow, and they are appended together so that one
        // number fits them all. A list added to these records has to grow in this same block.
        rsp.viewProjIndex = static_cast<std::uint16_t>(D.viewTransforms.size());
        D.worldTransformsByAddress.emplace(rsp.projAddresses[top], static_cast<std::uint32_t>(D.projGroupIndices.size()));
        D.viewTransforms.push_back(multiply(rsp.extViewMatrixInv, rsp.viewTop()));
        D.projTransforms.push_back(multiply(rsp.extProjMatrixInv, rsp.projectionTop()));
        // World matrices carry extViewProj on their right, so its inverse on the left here cancels
        // it: a world record times this one is again model-view times projection.
        D.viewProjTransforms.push_back(multiply(rsp.extViewProjInv, rsp.projMatrixTop()));
        D.projGroupIndices.push_back(rsp.projGroupIndex);
        const RSP::Viewport& v = rsp.viewport();
        DrawViewport dv;
        for (int i = 0; i < 3; ++i) {
            dv.scale[i] = v.scale[i];
            dv.translate[i] = v.translate[i];
        }
        D.viewports.push_back(dv);
        D.viewportOrigins.push_back(rsp.viewportOrigins[static_cast<std::size_t>(rsp.viewportStackSize - 1)]);
        D.clipRatios.push_back(rsp.clipRatio);
        rsp.projectionChanged = false;
        rsp.viewportChanged = false;
    }
    // The projection belongs to the pair of the current images: a changed image opens its pair
    // first, so the previous pair keeps only projections that drew into it.
    state_.rdp->updateFramebufferPair();
    FramebufferPair* pair = state_.workload->currentPair();
    if (pair == nullptr) return;  // no colour image yet: the first triangle registers it
    rsp.drawDataProjection = static_cast<std::int32_t>(pair->addProjection(rsp.viewProjIndex, type));
}

void RSPGeometry::drawTriangles(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (drawData() == nullptr) return BasicGeometry::drawTriangles(a, b, c);
    drawTriangle(a, b, c, false);
}

// Unless raw is set, the three numbers are vertex slots; raw ones name vertices of the draw data
// directly. Draw data must exist.
void RSPGeometry::drawTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, bool raw) {
    WorkloadDrawData& D = *drawData();
    RSP& rsp = *state_.rsp;
    RDP& rdp = *state_.rdp;
    const std::uint32_t mode = rsp.geometryMode();
    if (rsp.cullBothMask != 0 && (mode & rsp.cullBothMask) == rsp.cullBothMask) return;

    // Every vertex must be one the draw data holds before anything changes.
    std::uint32_t index[3] = {i0, i1, i2};
    const std::uint32_t vertices = D.vertexCount();
    for (std::uint32_t& i : index) {
        if (!raw) {
            if (i >= RSP::VertexSlots) return;
            i = rsp.vertexIndices[i];
        }
        if (i >= vertices) {
            state_.warn("a triangle names a vertex that was never loaded; it is skipped.");
            return;
        }
    }

    rdp.updateFramebufferPair();
    const std::uint32_t type = rsp.projectionType();
    FramebufferPair* pair = state_.workload->currentPair();
    // If the last projection of the pair is not the current one, the running draw call is closed
    // before the projection is added, so its triangles stay with the one they were drawn with.
    if (pair == nullptr || !pair->isLastProjection(rsp.viewProjIndex, type)) {
        state_.submitDrawCall();
        addProjection(type);
        pair = state_.workload->currentPair();
    }
    if (pair == nullptr) return;

    DrawCall& d = state_.drawCall;
    if (d.textureOn != rsp.texture.on || d.textureTile != rsp.texture.tile || d.textureLevels != rsp.texture.levels) {
        // The triangles so far keep the texture they were drawn with.
        state_.submitDrawCall();
        d.textureOn = rsp.texture.on;
        d.textureTile = rsp.texture.tile;
        d.textureLevels = rsp.texture.levels;
        state_.markAttributeChanged(DrawAttribute::Texture);
    }
    if (d.type != 1) {
        state_.submitDrawCall();
        d.type = 1;
    }
    if (state_.submitDrawCallIfChanged()) state_.setupDrawCall();

    // When only front faces are culled the winding is reversed, so that the single winding test
    // further down fits both modes.
    if ((mode & rsp.cullBothMask) == rsp.cullFrontMask) {
        std::swap(i0, i2);
        std::swap(index[0], index[2]);
    }
    if (!raw) {
        // Marks the slots as drawn, which makes modifyVertex work on a copy instead of altering
        // this triangle.
        for (const std::uint32_t slot : {i0, i1, i2}) rsp.vertexUsed.set(slot);
    }
    if (d.triangleCount == 0) d.firstFaceIndex = static_cast<std::uint32_t>(D.triIndices.size());
    for (const std::uint32_t v : index) {
        rdp.extendTileBounds(D.texcoords[v * 2], D.texcoords[v * 2 + 1]);
        D.triIndices.push_back(v);
        const std::uint16_t tag = D.worldIndices[v];
        d.minVertexTag = std::min(d.minVertexTag, tag);
        d.maxVertexTag = std::max(d.maxVertexTag, tag);
    }
    D.indexCount = static_cast<std::uint32_t>(D.triIndices.size());

    const std::array<float, 4>* s[3] = {&D.screenPositions[index[0]], &D.screenPositions[index[1]],
                                        &D.screenPositions[index[2]]};
    std::uint32_t behind = 0;
    bool nan = false, far = false;
    for (std::size_t k = 0; k < 3; ++k) {
        const float w = D.clipPositions[index[k]][3];
        // Written as a negation so that a NaN w also counts as behind.
        if (!(w > 0.0f)) {
            ++behind;
            continue;
        }
        const float x = (*s[k])[0], y = (*s[k])[1];
        if (std::isnan(x) || std::isnan(y)) nan = true;
        // 16777216 is 4096 squared: from 4096 pixels out, the winding test is not used.
        if (x * x >= 16777216.0f || y * y >= 16777216.0f) far = true;
    }

    const RSP::Viewport& vp = rsp.viewport();
    const float sx = std::abs(vp.scale[0]), sy = std::abs(vp.scale[1]);
    const float tx = vp.translate[0], ty = vp.translate[1];
    if (d.triangleCount == 0) {
        d.shapeBits = 0;
        d.shapeValid = 1;
    }
    if (d.shapeValid != 0) {
        // Once lost, shapeValid stays 0 until the first triangle of another draw call. At most
        // eight triangles are followed, and as the scale is half the viewport size, two scales
        // from the centre allow half a viewport beyond each edge.
        bool near = behind == 0 && !nan && d.triangleCount < 8 && sx > 0.0f && sy > 0.0f;
        for (std::size_t k = 0; k < 3 && near; ++k) {
            near = std::abs((*s[k])[0] - tx) <= 2.0f * sx && std::abs((*s[k])[1] - ty) <= 2.0f * sy;
        }
        if (!near) {
            d.shapeValid = 0;
        } else if (edge(*s[0], *s[1], (*s[2])[0], (*s[2])[1]) != 0.0f) {
            // One bit for each corner that some triangle covers. In a 320 by 240 viewport the
            // triangle (0, 0), (320, 0), (0, 240) sets bits 0, 1 and 2, and its other half (320,
            // 0), (320, 240), (0, 240) sets bits 1, 2 and 3, which gives 15. A triangle of zero
            // area adds nothing but does not end the test.
            const float corners[4][2] = {{tx - sx, ty - sy}, {tx + sx, ty - sy}, {tx - sx, ty + sy}, {tx + sx, ty + sy}};
            for (std::uint32_t k = 0; k < 4; ++k) {
                const float e0 = edge(*s[0], *s[1], corners[k][0], corners[k][1]);
                const float e1 = edge(*s[1], *s[2], corners[k][0], corners[k][1]);
                const float e2 = edge(*s[2], *s[0], corners[k][0], corners[k][1]);
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) d.shapeBits |= 1u << k;
            }
        }
    }

    bool visible;
    // The winding of such positions means nothing, or is not asked for, so the triangle counts as
    // visible unless all three corners are behind.
    if (behind != 0 || nan || far || (mode & rsp.cullBothMask) == 0) {
        visible = behind < 3;
    } else {
        const auto& a = *s[0];
        const auto& b = *s[1];
        const auto& c = *s[2];
        // Corners (0, 0), (0, 10), (10, 0) give 100 and are visible; the reverse order is not.
        // Zero area passes too, which the single-vertex triangles of vertexTestZ depend on.
        visible = (b[1] - a[1]) * (c[0] - a[0]) - (c[1] - a[1]) * (b[0] - a[0]) >= 0.0f;
    }

    const FixedPointRect& scissor = rdp.scissorStack.top().rect;
    if (!scissor.isNull()) {
        const FixedPointRect v =
            ordered(quarter(tx - vp.scale[0]), quarter(ty - vp.scale[1]), quarter(tx + vp.scale[0]), quarter(ty + vp.scale[1]))
                .intersection(scissor);
        if (!v.isNull()) pair->viewportRect.merge(v);
    }

    if (FrameDump* dump = state_.services.frameDump; dump != nullptr && !nan && visible && behind == 0 && type == 1) {
        const float xs[3] = {(*s[0])[0], (*s[1])[0], (*s[2])[0]};
        dump->addSideSample(&D, std::min({xs[0], xs[1], xs[2]}), std::max({xs[0], xs[1], xs[2]}), tx - sx, 2.0f * sx);
    }

    // Visibility decides only the rectangles here: the indices are already in the draw data.
    if (visible && !scissor.isNull()) {
        pair->addScissor(scissor);
        FixedPointRect bounds;
        // With one or two corners behind, or a NaN, the projected corners do not bound the
        // triangle, so the whole scissor is taken.
        if (behind == 1 || behind == 2 || nan) {
            bounds = scissor;
        } else {
            for (const auto* p : s) {
                // Clamping keeps the conversion to integers in range. The lower right rounds up to
                // whole pixels: 10.3 gives 41 quarter pixels as a left edge and 44 as a right
                // edge.
                const float x = std::clamp((*p)[0], -8192.0f, 8192.0f);
                const float y = std::clamp((*p)[1], -8192.0f, 8192.0f);
                bounds.ulx = std::min(bounds.ulx, static_cast<std::int32_t>(std::trunc(x * 4.0f)));
                bounds.uly = std::min(bounds.uly, static_cast<std::int32_t>(std::trunc(y * 4.0f)));
                bounds.lrx = std::max(bounds.lrx, static_cast<std::int32_t>(std::ceil(x)) * 4);
                bounds.lry = std::max(bounds.lry, static_cast<std::int32_t>(std::ceil(y)) * 4);
            }
        }
        const auto& r = rsp.clipRatio;
        // Ratios 2, 2, -2, -2 with centre 160 and scale 160 let x run from -160 to 480.
        const FixedPointRect clip = ordered(quarter(tx - r[0] * vp.scale[0]), quarter(ty - r[1] * vp.scale[1]),
                                            quarter(tx - r[2] * vp.scale[0]), quarter(ty - r[3] * vp.scale[1]));
        const FixedPointRect drawn = clip.intersection(scissor.intersection(bounds));
        if (!drawn.isNull()) {
            pair->drawRect.merge(drawn);
            if ((rsp.otherMode().low & DepthUpdate) != 0) pair->depthRect.merge(drawn);
        }
    }
    ++d.triangleCount;
}

// The attribute is marked on both sides of the draw so that neither earlier nor later triangles
// share its mode. The vertex number is kept for endVertexTestZ.
void RSPGeometry::vertexTestZ(std::uint32_t slot) {
    if (drawData() == nullptr) return BasicGeometry::vertexTestZ(slot);
    slot &= 0xFF;
    vertexTestZMode = 1;
    vertexTestZIndex = state_.rsp->vertexIndices[slot];
    state_.markAttributeChanged(DrawAttribute::VertexTestZ);
    drawTriangle(slot, slot, slot, false);
    vertexTestZMode = 0;
    state_.markAttributeChanged(DrawAttribute::VertexTestZ);
}

void RSPGeometry::endVertexTestZ() {
    if (drawData() == nullptr) return BasicGeometry::endVertexTestZ();
    vertexTestZMode = 2;
    state_.markAttributeChanged(DrawAttribute::VertexTestZ);
    // Drawn raw because the kept number names a vertex of the draw data; the slot may have been
    // loaded again since the test began.
    drawTriangle(vertexTestZIndex, vertexTestZIndex, vertexTestZIndex, true);
    vertexTestZMode = 0;
    state_.markAttributeChanged(DrawAttribute::VertexTestZ);
}

}  // namespace QX64
