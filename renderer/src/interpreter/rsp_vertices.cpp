// Vertex loads into the draw data: attribute records appended on change, per-vertex streams,
// clip and screen positions, vertex modification and the conditional branches on vertices.

#include <cmath>
#include <cstring>

#include "qx64/gbi.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/transform.hpp"
#include "qx64/interpreter/vertex_processing.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

namespace {

// Loads vertices from console memory into slots and from there into the growing vertex streams of
// the draw data. Each load command checks and copies its own record layout, then processVertices
// appends records for changed state, the attributes of each vertex and its transformed positions.
// vertexIndices links a slot to its newest vertex, and vertexUsed tells whether a triangle has
// drawn it, in which case a modification goes to a copy. Without draw data the load, modify and
// branch commands fall back to BasicGeometry.
constexpr std::uint32_t Fog = 0x10000, Lighting = 0x20000, TexGen = 0x40000, TexGenLinear = 0x80000,
                        PointLighting = 0x400000;

// Written as a subtraction so that a huge count cannot overflow first + count.
bool slotsFit(std::uint32_t count, std::uint32_t first) {
    return first < RSP::VertexSlots && count <= RSP::VertexSlots - first;
}

// Slots hold bytes in console order, high byte first: 0xFF, 0xE0 gives -32.
std::int16_t slotHalf(const std::array<std::uint8_t, 16>& raw, std::size_t offset) {
    return static_cast<std::int16_t>((raw[offset] << 8) | raw[offset + 1]);
}

// A console light record as the image holds it: byte k of the record at host byte k ^ 3.
std::uint8_t lightByte(const std::array<std::uint32_t, 4>& light, std::uint32_t k) {
    std::uint8_t bytes[16];
    std::memcpy(bytes, light.data(), 16);
    return bytes[k ^ 3];
}
std::int16_t lightHalf(const std::array<std::uint32_t, 4>& light, std::uint32_t k) {
    return static_cast<std::int16_t>((lightByte(light, k) << 8) | lightByte(light, k + 1));
}

// Only three rows take part, so nothing is translated, as fits directions.
std::array<float, 4> rowTimes(float x, float y, float z, const std::array<std::array<float, 4>, 3>& rows) {
    std::array<float, 4> r{};
    for (int j = 0; j < 4; ++j) r[j] = x * rows[0][j] + y * rows[1][j] + z * rows[2][j];
    return r;
}

// Elements are read by index at each step because the vector may move its storage as it grows. The
// range must lie inside the vector.
template <typename T>
void duplicate(std::vector<T>& v, std::size_t first, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const T value = v[first + k];
        v.push_back(value);
    }
}

}  // namespace

WorkloadDrawData* RSPGeometry::drawData() const {
    return state_.workload != nullptr ? state_.workload->drawData() : nullptr;
}

// Returns -1 without draw data, for a slot out of range and for one whose number the draw data
// does not hold, so callers need a single test.
std::int64_t RSPGeometry::slotVertex(std::uint32_t slot) const {
    const WorkloadDrawData* d = drawData();
    if (d == nullptr || slot >= RSP::VertexSlots) return -1;
    const std::uint32_t v = state_.rsp->vertexIndices[slot];
    return v < d->vertexCount() ? static_cast<std::int64_t>(v) : -1;
}

void RSPGeometry::setVertex(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) {
    if (drawData() == nullptr) return BasicGeometry::setVertex(segmented, count, first);
    if (!slotsFit(count, first) || count == 0) return;
    RSP& rsp = *state_.rsp;
    const std::uint32_t address = rsp.fromSegmented(segmented);
    if (state_.fromRDRAM(address, std::size_t{count} * 16) == nullptr) {
        state_.warn("vertices lie outside console memory; the load is ignored.");
        return;
    }
    // Flipping the address by 3 turns host word order back into console byte order, which the
    // slots keep.
    for (std::uint32_t i = 0; i < count; ++i)
        for (std::uint32_t k = 0; k < 16; ++k) rsp.vertices[first + i][k] = state_.rdram[(address + i * 16 + k) ^ 3];
    processVertices(address, first, first + count, 16);
}

// Records are 12 bytes: the position, a colour offset at byte 7 and texture coordinates at bytes 8
// to 11. They are spread into the 16-byte slot layout, with the colour fetched from
// vertexColorBase plus that offset: 0x10 reads the four bytes that start 16 past the base.
void RSPGeometry::setVertexColorIndexed(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) {
    if (drawData() == nullptr) return BasicGeometry::setVertexColorIndexed(segmented, count, first);
    if (!slotsFit(count, first) || count == 0) return;
    RSP& rsp = *state_.rsp;
    const std::uint32_t address = rsp.fromSegmentedUnmasked(segmented) & 0xFFFFFCu;
    if (state_.fromRDRAM(address, std::size_t{count} * 12) == nullptr) {
        state_.warn("colour-indexed vertices lie outside console memory; the load is ignored.");
        return;
    }
    const auto byte = [&](std::uint32_t offset) { return state_.rdram[(address + offset) ^ 3]; };
    // Every colour is checked before any slot changes, so a bad index leaves the slots alone.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (state_.fromRDRAM(rsp.vertexColorBase + byte(i * 12 + 7), 4) == nullptr) {
            state_.warn("a vertex colour lies outside console memory; the load is ignored.");
            return;
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        auto& s = rsp.vertices[first + i];
        const std::uint32_t r = i * 12;
        for (std::uint32_t k = 0; k < 6; ++k) s[k] = byte(r + k);
        for (std::uint32_t k = 8; k < 12; ++k) s[k] = byte(r + k);
        const std::uint32_t colorAddress = rsp.vertexColorBase + byte(r + 7);
        for (std::uint32_t k = 0; k < 4; ++k) s[12 + k] = state_.rdram[(colorAddress + k) ^ 3];
    }
    processVertices(address, first, first + count, 12);
}

void RSPGeometry::setVertexWithDeltas(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) {
    WorkloadDrawData* d = drawData();
    if (d == nullptr) return BasicGeometry::setVertexWithDeltas(segmented, count, first);
    if (!slotsFit(count, first) || count == 0) return;
    RSP& rsp = *state_.rsp;
    const std::uint32_t address = rsp.fromSegmented(segmented);
    if (state_.fromRDRAM(address, std::size_t{count} * 24) == nullptr) {
        state_.warn("vertices lie outside console memory; the load is ignored.");
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        auto& s = rsp.vertices[first + i];
        const std::uint32_t r = address + i * 24;
        for (std::uint32_t k = 0; k < 16; ++k) s[k] = state_.rdram[(r + k) ^ 3];
        const auto half = [&](std::uint32_t off) {
            return static_cast<std::int16_t>((state_.rdram[(r + off) ^ 3] << 8) | state_.rdram[(r + off + 1) ^ 3]);
        };
        // The delta is the position minus the second one at bytes 16 to 21: 100 and 90 give 10.
        // Deltas are appended here because processVertices adds zero deltas only for other
        // strides; doing both would shift the stream against the vertices.
        for (std::uint32_t k = 0; k < 3; ++k)
            d->posDeltas.push_back(static_cast<float>(half(k * 2)) - static_cast<float>(half(16 + k * 2)));
        d->texcoordDeltas.insert(d->texcoordDeltas.end(), 2, 0.0f);
    }
    processVertices(address, first, first + count, 24);
}

// BasicGeometry gets the base too, since colour-indexed loads fall back to it when there is no
// draw data.
void RSPGeometry::setVertexColorBase(std::uint32_t segmented) {
    state_.rsp->setVertexColorBase(segmented);
    BasicGeometry::setVertexColorBase(segmented);
}

void RSPGeometry::setVertexOverride(bool enabled, std::uint32_t entry, std::uint32_t segmented,
                                    std::uint32_t baseSegmented) {
    state_.rsp->setVertexOverride(enabled, entry, segmented, baseSegmented);
}

void RSPGeometry::setForceBranch(bool force) {
    state_.rsp->setForceBranch(force);
    BasicGeometry::setForceBranch(force);
}

// This and the two setters below only change RSP state; the records follow at the next vertex
// load.
void RSPGeometry::matrixFloat(std::uint32_t segmented, std::uint32_t params) { state_.rsp->matrixFloat(segmented, params); }
void RSPGeometry::setViewMatrix(std::uint32_t segmented) { state_.rsp->setViewMatrix(segmented); }
void RSPGeometry::setProjMatrix(std::uint32_t segmented) { state_.rsp->setProjMatrix(segmented); }
void RSPGeometry::setTransformGroup(std::uint32_t id, bool push, bool projectionSide,
                                    const TransformGroupFields& fields, bool editA, bool editB) {
    state_.rsp->setTransformGroup(id, push, projectionSide, fields, editA, editB);
}
void RSPGeometry::popTransformGroup(std::uint32_t count, bool projectionSide) {
    state_.rsp->popTransformGroup(count, projectionSide);
}

// The order matters: changed state becomes records first, because the vertex streams store the
// numbers of those records; then come the raw attributes, the overrides and last the positions
// transformed from them. Draw data must exist, the slots must be filled, and stride must be that
// of the console records, as it locates the override elements.
void RSPGeometry::processVertices(std::uint32_t address, std::uint32_t first, std::uint32_t end,
                                  std::uint32_t stride) {
    WorkloadDrawData& D = *drawData();
    RSP& rsp = *state_.rsp;
    const std::uint32_t mode = rsp.geometryMode();

    if (rsp.modelViewGroupChanged) {
        rsp.modelViewGroupIndex = static_cast<std::uint32_t>(D.transformGroups.size());
        D.transformGroups.push_back(rsp.modelViewGroups[static_cast<std::size_t>(rsp.modelViewGroupCount - 1)]);
        rsp.modelViewGroupChanged = false;
    }

    bool newWorld = false;
    Matrix world;
    // The changed flag is tested first: a matrix command after an insert discards the inserted
    // product, as computeModelViewProj rebuilds it and clears both flags.
    if (rsp.modelViewProjChanged) {
        rsp.computeModelViewProj();
        world = multiply(rsp.modelViewTop(), rsp.extViewProj);
        newWorld = true;
    } else if (rsp.modelViewProjInserted) {
        rsp.modelViewProjInserted = false;
        const auto top = static_cast<std::size_t>(rsp.projectionStackSize - 1);
        // The inverse is kept for the top level and computed again only after the projection has
        // changed.
        if (!rsp.invProjValid) {
            rsp.invProjMatrixStack[top] = Transform::inverse(rsp.projMatrixTop());
            rsp.invProjValid = true;
        }
        // The inserted product stands for model-view times projection, so the inverse projection
        // on its right leaves the model-view part, which then gets extViewProj like any other.
        world = multiply(multiply(rsp.modelViewProjMatrix, rsp.invProjMatrixStack[top]), rsp.extViewProj);
        newWorld = true;
    }
    if (newWorld) {
        const auto mvTop = static_cast<std::size_t>(rsp.modelViewStackSize - 1);
        rsp.worldIndex = static_cast<std::uint16_t>(D.worldTransforms.size());
        D.worldTransforms.push_back(world);
        D.worldTransformsByAddress.emplace(rsp.modelViewAddresses[mvTop], rsp.worldIndex);
        D.worldGroupIndices.push_back(rsp.modelViewGroupIndex);
        D.worldSegmentedAddresses.push_back(rsp.modelViewSegmentedAddresses[mvTop]);
        D.worldAddresses.push_back(rsp.modelViewAddresses[mvTop]);
        // Marks where the vertices of this transform begin, so it has to be read before this load
        // appends any.
        D.worldFirstVertices.push_back(D.vertexCount());
    }

    // The open draw call belongs to the old projection and is closed first. While there is no
    // framebuffer pair, addProjection leaves drawDataProjection as it is, so a negative value is
    // tried again at the next load. This comes before the vertex loop, which stores viewProjIndex.
    if (rsp.drawDataProjection < 0 || rsp.projectionChanged || rsp.viewportChanged) {
        state_.submitDrawCall();
        addProjection(rsp.projectionType());
    }

    if ((mode & Lighting) != 0) {
        // With lighting off the flag stays raised, so a change made meanwhile is recorded at the
        // next lit load.
        if (rsp.lightsChanged) {
            const bool gbiPoint = state_.interpreter != nullptr && state_.interpreter->currentGBI != nullptr &&
                                  state_.interpreter->currentGBI->flags.posLight;
            rsp.lightsDrawIndex = static_cast<std::int32_t>(D.lights.size());
            rsp.lightsDrawCount = rsp.lightsCount + 1;
            for (std::int32_t k = 0; k <= rsp.lightsCount && k < static_cast<std::int32_t>(RSP::LightSlots); ++k) {
                const auto& c = rsp.lights[static_cast<std::size_t>(k)];
                DrawLight l;
                // A light is positional only if the mode bit, the flag of the GBI and a non-zero
                // kc agree. Bytes 8 to 13 are then three 16-bit coordinates; otherwise bytes 8 to
                // 10 are a signed direction.
                if ((mode & PointLighting) != 0 && gbiPoint && lightByte(c, 3) != 0) {
                    for (std::uint32_t j = 0; j < 3; ++j) l.dirPos[j] = static_cast<float>(lightHalf(c, 8 + j * 2));
                    l.kc = lightByte(c, 3);
                    l.kl = lightByte(c, 7);
                    l.kq = lightByte(c, 14);
                } else {
                    const auto dir = rowTimes(static_cast<float>(static_cast<std::int8_t>(lightByte(c, 8))),
                                              static_cast<float>(static_cast<std::int8_t>(lightByte(c, 9))),
                                              static_cast<float>(static_cast<std::int8_t>(lightByte(c, 10))),
                                              rsp.extNormalRows);
                    for (int j = 0; j < 3; ++j) l.dirPos[j] = dir[j];
                }
                for (std::uint32_t j = 0; j < 3; ++j) {
                    l.col[j] = static_cast<float>(lightByte(c, j)) / 255.0f;
                    l.colc[j] = static_cast<float>(lightByte(c, 4 + j)) / 255.0f;
                }
                D.lights.push_back(l);
            }
            state_.markAttributeChanged(DrawAttribute::Lights);
            rsp.lightsChanged = false;
        }
        rsp.lightIndex = static_cast<std::uint16_t>(rsp.lightsDrawIndex);
        rsp.lightCount = static_cast<std::uint8_t>(rsp.lightsDrawCount);
    } else {
        rsp.lightIndex = 0;
        rsp.lightCount = 0;
    }

    if ((mode & Fog) != 0) {
        if (rsp.fogChanged) {
            rsp.fogDrawIndex = static_cast<std::int32_t>(D.fogs.size());
            D.fogs.push_back({rsp.fogMultiplier, rsp.fogOffset});
            rsp.fogChanged = false;
        }
        // Stored one higher so that 0 can mean no fog: record 0 becomes 1.
        rsp.fogIndex = static_cast<std::uint16_t>(rsp.fogDrawIndex + 1);
    } else {
        rsp.fogIndex = 0;
    }

    const bool texGen = (mode & Lighting) != 0 && (mode & TexGen) != 0;
    if (texGen) {
        if (rsp.lookAtChanged) {
            rsp.lookAtDrawIndex = static_cast<std::int32_t>(D.lookAts.size());
            DrawLookAt l;
            const auto x = rowTimes(rsp.lookAt[0][0], rsp.lookAt[0][1], rsp.lookAt[0][2], rsp.extNormalRows);
            const auto y = rowTimes(rsp.lookAt[1][0], rsp.lookAt[1][1], rsp.lookAt[1][2], rsp.extNormalRows);
            std::memcpy(l.x, x.data(), sizeof(l.x));
            std::memcpy(l.y, y.data(), sizeof(l.y));
            D.lookAts.push_back(l);
            rsp.lookAtChanged = false;
        }
        // Bit 0 marks texgen, bit 1 its linear form, and the record number sits above them: record
        // 2 with linear texgen gives 2 * 4 + 3 = 11. Zero means no texgen.
        rsp.lookAtIndex = static_cast<std::uint16_t>((rsp.lookAtDrawIndex << 2) | ((mode & TexGenLinear) != 0 ? 3 : 1));
    } else {
        rsp.lookAtIndex = 0;
    }

    // Taken before the streams grow; the overrides and the transformation find the new vertices
    // from here.
    const std::size_t firstVertex = D.vertexCount();
    for (std::uint32_t i = first; i < end; ++i) {
        const auto& s = rsp.vertices[i];
        for (std::size_t k = 0; k < 3; ++k) D.positions.push_back(static_cast<float>(slotHalf(s, k * 2)));
        D.colors.insert(D.colors.end(), s.begin() + 12, s.begin() + 16);
        D.viewProjIndices.push_back(rsp.viewProjIndex);
        D.worldIndices.push_back(rsp.worldIndex);
        D.fogIndices.push_back(rsp.fogIndex);
        D.lightIndices.push_back(rsp.lightIndex);
        D.lightCounts.push_back(rsp.lightCount);
        D.lookAtIndices.push_back(rsp.lookAtIndex);
        rsp.vertexIndices[i] = static_cast<std::uint32_t>(D.worldIndices.size() - 1);
        // The slot now points to a vertex that no triangle has used, so it may be modified in
        // place.
        rsp.vertexUsed.reset(i);
        if (stride != 24) {
            D.posDeltas.insert(D.posDeltas.end(), 3, 0.0f);
            D.texcoordDeltas.insert(D.texcoordDeltas.end(), 2, 0.0f);
        }
    }
    const std::size_t count = end - first;

    // Float-array overrides of the new positions and position deltas.
    for (std::size_t e = 0; e < 2; ++e) {
        const RSP::VertexOverride& o = rsp.vertexOverrides[e];
        if (!o.enabled) continue;
        const std::uint32_t base = rsp.fromSegmented(o.baseAddress);
        const std::uint32_t source = rsp.fromSegmented(o.address);
        if (address < base) {
            state_.warn("a vertex override's base lies past the vertices; the override is skipped.");
            continue;
        }
        // An override is an array of three floats per vertex whose first entry belongs to the
        // vertex at base. With stride 16, a load 160 bytes past base starts at vertex 10, which is
        // float 30 and byte 120. The 64-bit sum can pass 2^32 and is then caught below.
        const std::uint64_t element = std::uint64_t{(address - base) / stride} * 3;
        const std::uint64_t offset = std::uint64_t{source} + element * 4;
        if (offset > 0xFFFFFFFFu || state_.fromRDRAM(static_cast<std::uint32_t>(offset), count * 12) == nullptr) {
            state_.warn("a vertex override lies outside console memory; the override is skipped.");
            continue;
        }
        std::vector<float>& target = e == 0 ? D.positions : D.posDeltas;
        // Whole words are in host order, so floats copy directly. This has to precede the
        // transformation, which reads these positions.
        std::memcpy(target.data() + firstVertex * 3, state_.rdram + offset, count * 12);
    }

    const Matrix& C = rsp.modelViewProjMatrix;
    const RSP::Viewport& v = rsp.viewport();
    for (std::size_t n = 0; n < count; ++n) {
        const float* p = D.positions.data() + (firstVertex + n) * 3;
        std::array<float, 4> clip{};
        for (int j = 0; j < 4; ++j) clip[j] = p[0] * C.m[0][j] + p[1] * C.m[1][j] + p[2] * C.m[2][j] + C.m[3][j];
        const float w = clip[3];
        D.clipPositions.push_back(clip);
        // Dividing y by -w flips it, as clip y points up and screen y down: with scale and
        // translate 120, a clip y equal to w lands at 0, the top. No w is refused here;
        // drawTriangle sorts out corners whose w is not above 0 before it relies on these values.
        D.screenPositions.push_back({clip[0] / w * v.scale[0] + v.translate[0], clip[1] / -w * v.scale[1] + v.translate[1],
                                     clip[2] / w * v.scale[2] + v.translate[2], 0.0f});
    }

    // The console's 16-bit coordinates wrap around at 2^16 units: texcoords repeat with that
    // period at the texture scale in force.
    if (!texGen) {
        // At a scale of 0x8000 the period is 32768 * 65536 / 2097152 = 1024 texels.
        constexpr float Period = 65536.0f / 2097152.0f;
        D.texcoordWrapSize = {static_cast<float>(rsp.textureScaleS) * Period, static_cast<float>(rsp.textureScaleT) * Period};
    }
    for (std::uint32_t i = first; i < end; ++i) {
        if (texGen) {
            // In place of coordinates the stream carries the texture scale; a non-zero look-at
            // entry tells such vertices apart.
            D.texcoords.push_back(static_cast<float>(rsp.textureScaleS));
            D.texcoords.push_back(static_cast<float>(rsp.textureScaleT));
        } else {
            const auto& s = rsp.vertices[i];
            constexpr float Scale = 1.0f / 2097152.0f;  // 10.5 coordinates times a 0.16 scale
            // A raw 64, which is 2.0, at scale 0x8000, one half, gives 64 * 32768 / 2097152 = 1.0.
            D.texcoords.push_back(static_cast<float>(slotHalf(s, 8)) * static_cast<float>(rsp.textureScaleS) * Scale);
            D.texcoords.push_back(static_cast<float>(slotHalf(s, 10)) * static_cast<float>(rsp.textureScaleT) * Scale);
        }
    }
    verticesLoaded += count;
}

void RSPGeometry::modifyVertex(std::uint32_t slot, std::uint32_t where, std::uint32_t value) {
    WorkloadDrawData* d = drawData();
    if (d == nullptr) return BasicGeometry::modifyVertex(slot, where, value);
    const std::int64_t found = slotVertex(slot);
    if (found < 0) {
        state_.warn("a vertex modification names a slot without a loaded vertex; it is ignored.");
        return;
    }
    RSP& rsp = *state_.rsp;
    auto v = static_cast<std::size_t>(found);
    // Each vertex stream has to be copied here, or it would fall out of step with the vertex
    // numbers. A stream added to processVertices needs its line here too.
    if (rsp.vertexUsed.test(slot)) {
        // A drawn triangle keeps the vertex as it was; the slot moves to a changed copy.
        duplicate(d->positions, v * 3, 3);
        duplicate(d->posDeltas, v * 3, 3);
        duplicate(d->colors, v * 4, 4);
        duplicate(d->texcoords, v * 2, 2);
        duplicate(d->texcoordDeltas, v * 2, 2);
        duplicate(d->viewProjIndices, v, 1);
        duplicate(d->worldIndices, v, 1);
        duplicate(d->fogIndices, v, 1);
        duplicate(d->lightIndices, v, 1);
        duplicate(d->lightCounts, v, 1);
        duplicate(d->lookAtIndices, v, 1);
        duplicate(d->clipPositions, v, 1);
        duplicate(d->screenPositions, v, 1);
        v = d->vertexCount() - 1;
        rsp.vertexIndices[slot] = static_cast<std::uint32_t>(v);
        rsp.vertexUsed.reset(slot);
    }
    switch (where) {
    case 16:
        // The top byte goes first: 0x11223344 is stored as 0x11, 0x22, 0x33, 0x44. The fog and
        // light entries are zeroed below so that the vertex no longer names a fog or light record.
        for (std::size_t k = 0; k < 4; ++k) d->colors[v * 4 + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
        d->fogIndices[v] = 0;
        d->lightIndices[v] = 0;
        d->lightCounts[v] = 0;
        break;
    case 20:
        // Signed halves with five fraction bits, taken without the texture scale: 0x0040FFE0 gives
        // 2.0 and -1.0. Zeroing the look-at entry stops the vertex from counting as texgen.
        d->texcoords[v * 2] = static_cast<float>(static_cast<std::int16_t>(value >> 16)) / 32.0f;
        d->texcoords[v * 2 + 1] = static_cast<float>(static_cast<std::int16_t>(value & 0xFFFF)) / 32.0f;
        d->lookAtIndices[v] = 0;
        break;
    case 24:
        // The list holds pairs: a number naming the target, 2v for x and y or 2v + 1 for z, then
        // the raw value.
        d->modifiedScreenPositions.push_back(static_cast<std::uint32_t>(v * 2));
        d->modifiedScreenPositions.push_back(value);
        // Quarter pixels: a high half of 640 gives x = 160. The clip position is left alone, so
        // branchW still compares the w from the load.
        d->screenPositions[v][0] = static_cast<float>(static_cast<std::int16_t>(value >> 16)) / 4.0f;
        d->screenPositions[v][1] = static_cast<float>(static_cast<std::int16_t>(value & 0xFFFF)) / 4.0f;
        break;
    case 28:
        d->modifiedScreenPositions.push_back(static_cast<std::uint32_t>(v * 2 + 1));
        d->modifiedScreenPositions.push_back(value);
        d->screenPositions[v][2] = static_cast<float>(value) / 65536.0f;
        break;
    default:
        break;
    }
}

void RSPGeometry::branchZ(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t depth, DisplayList** cursor) {
    WorkloadDrawData* d = drawData();
    if (d == nullptr) return BasicGeometry::branchZ(targetSegmented, slot, depth, cursor);
    const std::int64_t v = slotVertex(slot & 0xFFFF);
    const bool forced = forcedBranch(state_, state_.rsp->forceBranch);
    // A forced branch is taken even for an empty slot; otherwise an empty slot means no branch.
    // The forced test also comes first below, so a number of -1 is not used as an index.
    if (!forced && v < 0) return;
    // The depth has 16 fraction bits and the screen z is scaled by 1024 to match: depth 0x01000000
    // is 256, so z = 0.2 (204.8) branches and z = 0.25 (256) does not.
    const float threshold = static_cast<float>(depth) * (1.0f / 65536.0f);
    if (forced || threshold > d->screenPositions[static_cast<std::size_t>(v)][2] * 1024.0f) {
        takeBranch(state_, targetSegmented, cursor);
    }
}

void RSPGeometry::branchW(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t w, DisplayList** cursor) {
    WorkloadDrawData* d = drawData();
    if (d == nullptr) return BasicGeometry::branchW(targetSegmented, slot, w, cursor);
    const std::int64_t v = slotVertex(slot);
    const bool forced = forcedBranch(state_, state_.rsp->forceBranch);
    if (!forced && v < 0) return;
    // w is compared as a signed whole number, and an equal w does not branch.
    if (forced ||
        static_cast<float>(static_cast<std::int32_t>(w)) > d->clipPositions[static_cast<std::size_t>(v)][3]) {
        takeBranch(state_, targetSegmented, cursor);
    }
}

}  // namespace QX64
