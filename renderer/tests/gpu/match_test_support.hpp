// Small workloads for the matcher and builder tests: world transforms with their groups and
// vertices, cameras, framebuffer pairs with projections and draw calls, tiles and look-ats.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qx64/gpu/interpolation_builders.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64::testing {

// The defaults describe a group that asks for no vertex or texcoord velocities. Fields not named
// here keep the values TransformGroup gives them.
inline TransformGroup group(std::uint32_t id, std::uint8_t vertexMode = 0, std::uint8_t texcoordMode = 0,
                            std::uint8_t orderingMode = 1) {
    TransformGroup g;
    g.id = id;
    g.fields.vertexMode = vertexMode;
    g.fields.texcoordMode = texcoordMode;
    g.fields.orderingMode = orderingMode;
    return g;
}

// The offset goes into the fourth row, the row-vector layout, which agrees with addCamera()
// multiplying view by projection in that order.
inline Matrix translation(float x, float y = 0.0f, float z = 0.0f) {
    Matrix m = Matrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

using Vertex = std::array<float, 3>;

// Appends a world transform with its own group and vertices; returns its index.
inline std::uint32_t addWorld(Workload& w, const Matrix& m, const TransformGroup& g,
                              const std::vector<Vertex>& vertices = {},
                              const std::vector<std::array<float, 2>>& texcoords = {}) {
    WorkloadDrawData& d = w.drawData_;
    const auto index = static_cast<std::uint32_t>(d.worldTransforms.size());
    d.transformGroups.push_back(g);
    d.worldGroupIndices.push_back(static_cast<std::uint32_t>(d.transformGroups.size() - 1));
    d.worldTransforms.push_back(m);
    // Taken before the vertices are appended, so the count at this moment is the index of this
    // world's first vertex.
    d.worldFirstVertices.push_back(d.vertexCount());
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        d.positions.insert(d.positions.end(), vertices[v].begin(), vertices[v].end());
        // The velocity streams grow with their sources, three floats per position and two per
        // texcoord, and start at zero. A non-zero value found later was therefore written by the
        // code under test.
        d.posDeltas.insert(d.posDeltas.end(), 3, 0.0f);
        // Missing texcoords become (0, 0), so a caller may pass fewer than there are vertices, or
        // none.
        const std::array<float, 2> tc = v < texcoords.size() ? texcoords[v] : std::array<float, 2>{0.0f, 0.0f};
        d.texcoords.insert(d.texcoords.end(), tc.begin(), tc.end());
        d.texcoordDeltas.insert(d.texcoordDeltas.end(), 2, 0.0f);
        // Vertices name their world in 16 bits, so an index above 65535 would be cut off.
        d.worldIndices.push_back(static_cast<std::uint16_t>(index));
        d.lookAtIndices.push_back(0);
    }
    return index;
}

// Appends a camera (view, projection and their product); returns its index.
inline std::uint32_t addCamera(Workload& w, const Matrix& view, const Matrix& projection,
                               const TransformGroup& g = TransformGroup{}) {
    WorkloadDrawData& d = w.drawData_;
    const auto index = static_cast<std::uint32_t>(d.viewTransforms.size());
    d.transformGroups.push_back(g);
    d.projGroupIndices.push_back(static_cast<std::uint32_t>(d.transformGroups.size() - 1));
    d.viewTransforms.push_back(view);
    d.projTransforms.push_back(projection);
    // The view, projection and product lists share one index and must grow together; sizedState()
    // counts the cameras by this last list.
    d.viewProjTransforms.push_back(multiply(view, projection));
    return index;
}

// Appends a framebuffer pair; returns its index.
inline std::uint32_t addPair(Workload& w, std::uint32_t colorAddress, std::uint32_t depthAddress = 0,
                             bool usesDepth = false) {
    FramebufferPair p;
    p.colorAddress = colorAddress;
    p.colorFormat = 0;
    p.colorSize = 2;
    p.colorWidth = 320;
    p.depthAddress = depthAddress;
    p.usesDepthCompare = usesDepth;
    // Drops any entries beyond the counter, so the pair pushed next lands exactly at the index
    // that is returned.
    w.framebufferPairs.resize(w.framebufferPairCount_);
    w.framebufferPairs.push_back(p);
    return w.framebufferPairCount_++;
}

// Appends a projection of camera `camera` to pair `pair`; returns its index.
inline std::uint32_t addProjection(Workload& w, std::uint32_t pair, std::uint32_t camera,
                                   std::uint32_t type = Projection::Perspective) {
    return w.framebufferPairs[pair].addProjection(camera, type);
}

// A triangle draw call over world transforms [first, last] in the pair's last projection.
inline DrawCall& addDrawCall(Workload& w, std::uint32_t pair, std::uint16_t first, std::uint16_t last,
                             std::uint32_t combine = 0x1234) {
    DrawCall dc;
    dc.type = 1;
    dc.combine = combine;
    dc.triangleCount = 1;
    dc.minVertexTag = first;
    dc.maxVertexTag = last;
    FramebufferPair& p = w.framebufferPairs[pair];
    // The pair needs a projection already: with a count of 0 the subtraction would wrap round to a
    // huge index.
    Projection& projection = p.projections[p.projectionCount - 1];
    projection.addDrawCall(dc);
    // Returns the stored draw call, not the local one, so a test can go on changing it.
    return projection.drawCalls[projection.drawCallCount - 1];
}

inline InterpolationTile tile(float uls, float ult, float lrs, float lrt, std::int32_t wrap = 32) {
    InterpolationTile t;
    // A fixed identity makes two tiles from this helper count as the same tile until a test
    // changes one of them.
    t.identity[0] = 7;
    t.wrapS = t.wrapT = wrap;
    t.parameters[0] = t.parameters[1] = 1.0f;
    t.rect[0] = uls;
    t.rect[1] = ult;
    t.rect[2] = lrs;
    t.rect[3] = lrt;
    return t;
}

inline std::uint32_t addTile(Workload& w, const InterpolationTile& t, std::uint64_t identity = 0) {
    WorkloadDrawData& d = w.drawData_;
    d.tileUploadRecords.push_back(t.toRecord());
    // The record is raw bytes, so the identity is copied to its offset and not assigned. One such
    // record is added per upload record, which keeps the two lists in step.
    RawRecord<80> extra;
    std::memcpy(extra.bytes.data() + TileTextureIdentityOffset, &identity, sizeof(identity));
    d.drawCallTiles.push_back(extra);
    return static_cast<std::uint32_t>(d.tileUploadRecords.size() - 1);
}

// A state sized for `current` against `previous`, as the matcher sizes it.
inline WorkloadMatchState sizedState(const Workload& current, const Workload& previous) {
    WorkloadMatchState s;
    const WorkloadDrawData& c = current.drawData_;
    const WorkloadDrawData& p = previous.drawData_;
    // Record lists follow the current workload and the used sets below follow the previous one,
    // because a record belongs to a current item and a used bit to a previous item.
    s.cameraRecords.resize(c.viewProjTransforms.size());
    s.worldRecords.resize(c.worldTransforms.size());
    s.tileRecords.resize(c.tileUploadRecords.size());
    s.lookAtRecords.resize(c.lookAts.size());
    s.usedPreviousWorld.reset(p.worldTransforms.size());
    s.usedPreviousTiles.reset(p.tileUploadRecords.size());
    s.usedPreviousLookAts.reset(p.lookAts.size());
    s.valid = 1;
    return s;
}

}  // namespace QX64::testing
