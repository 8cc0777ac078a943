#pragma once
// The RSP's geometry as the GPU side receives it: vertex loads turned into per-vertex streams
// of the workload's draw data (positions, colours or normals, texture coordinates, transform,
// fog, light and look-at indices, clip and screen positions), the world transforms, groups and
// light, fog and look-at records appended on change, projection records, and triangles as
// index triples with the rectangles later stages size and clip their work by. With a workload
// that keeps no draw data it behaves as the built-in geometry.

#include <cstdint>

#include "qx64/interpreter/handoff.hpp"

namespace QX64 {

class RSP;

class RSPGeometry : public BasicGeometry {
public:
    explicit RSPGeometry(State& state) : BasicGeometry(state) {}

    void setVertex(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) override;
    void setVertexColorIndexed(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) override;
    void setVertexWithDeltas(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) override;
    void setVertexColorBase(std::uint32_t segmented) override;
    void setVertexOverride(bool enabled, std::uint32_t entry, std::uint32_t segmented,
                           std::uint32_t baseSegmented) override;
    void modifyVertex(std::uint32_t slot, std::uint32_t where, std::uint32_t value) override;
    void branchZ(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t depth, DisplayList** cursor) override;
    void branchW(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t w, DisplayList** cursor) override;
    void setForceBranch(bool force) override;
    void drawTriangles(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;
    void vertexTestZ(std::uint32_t slot) override;
    void endVertexTestZ() override;
    void matrixFloat(std::uint32_t segmented, std::uint32_t params) override;
    void setViewMatrix(std::uint32_t segmented) override;
    void setProjMatrix(std::uint32_t segmented) override;
    void setTransformGroup(std::uint32_t id, bool push, bool projectionSide, const TransformGroupFields& fields,
                           bool editA, bool editB) override;
    void popTransformGroup(std::uint32_t count, bool projectionSide) override;

    // Processes the slots [first, end) loaded from the resolved address with the record stride
    // (16, 12 or 24).
    void processVertices(std::uint32_t address, std::uint32_t first, std::uint32_t end, std::uint32_t stride);
    // One triangle: slots, or with raw set draw-data vertex indices. A vertex index outside the
    // processed vertices skips the triangle.
    void drawTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, bool raw);
    // Appends the projection record when the projection or viewport changed and registers it
    // with the framebuffer pair.
    void addProjection(std::uint32_t type);

private:
    WorkloadDrawData* drawData() const;
    // The slot's vertex in the draw data, or -1 when it has none there.
    std::int64_t slotVertex(std::uint32_t slot) const;
};

}  // namespace QX64
