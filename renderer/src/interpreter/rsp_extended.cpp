// The RSP's extended state: float matrices and their inverses, transform groups, vertex colour
// base and float-array overrides, and the defaults of all of it.

#include <cmath>
#include <cstring>

#include "qx64/interpreter/rsp.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/transform.hpp"
#include "qx64/textures/draw_data.hpp"

namespace QX64 {

// Holds the RSP state that goes beyond fixed-point matrices. Float view and projection matrices
// are read from console memory, kept with their inverses and combined, and change flags then make
// later vertex loads write fresh records. Transform groups live on two stacks, one for model-view
// and one for projection, and pops leave at least one group on each. Vertex overrides and the
// colour base are only stored here and take effect when vertices are loaded.
void RSP::resetExtended() {
    viewportOriginX = 0x800;
    viewportOffsetX = viewportOffsetY = 0;
    viewportOrigins[0] = 0x800;
    modelViewGroups[0] = TransformGroup{};
    projGroups[0] = TransformGroup{};
    modelViewGroupCount = projGroupCount = 1;
    modelViewGroupChanged = projGroupChanged = false;
    modelViewGroupIndex = projGroupIndex = 0;
    extViewMatrix = extProjMatrix = extViewProj = Matrix::identity();
    extViewMatrixInv = extProjMatrixInv = extViewProjInv = Matrix::identity();
    extNormalRows = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    vertexOverrides = {};
    forceBranch = false;
}

std::uint32_t RSP::projectionType() const {
    const Matrix& p = projectionTop();
    // A perspective projection takes w from z alone, so its last element is 0, while an
    // orthographic one has 1 there. The second test keeps a nearly empty matrix from passing as
    // perspective. Type 1 is perspective, 2 is everything else.
    return (p.m[3][3] == 0.0f && std::abs(p.m[1][1]) > 1e-6f) ? 1u : 2u;
}

bool RSP::readFloatMatrix(std::uint32_t address, Matrix& out) const {
    const std::uint8_t* p = state->fromRDRAM(address, 64);
    if (p == nullptr || (address & 3) != 0) {
        state->warn("a float matrix lies outside console memory; the command is ignored.");
        return false;
    }
    // One console word per element: host order in the image.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) std::memcpy(&out.m[i][j], p + (4 * i + j) * 4, 4);
    return true;
}

namespace {
// Must run after either extended matrix changes. Vectors are rows, so view comes before
// projection. The flags are raised because world, projection, light and look-at records have these
// products worked in, and records made earlier would no longer fit.
void combineExtended(RSP& r) {
    r.extViewProj = multiply(r.extViewMatrix, r.extProjMatrix);
    for (int i = 0; i < 3; ++i) r.extNormalRows[i] = r.extViewProj.m[i];
    r.extViewProjInv = Transform::inverse(r.extViewProj);
    r.projectionChanged = true;
    r.modelViewProjChanged = true;
    r.lightsChanged = true;
    r.lookAtChanged = true;
}
}  // namespace

void RSP::setViewMatrix(std::uint32_t segmented) {
    Matrix m;
    if (!readFloatMatrix(fromSegmented(segmented), m)) return;
    extViewMatrix = m;
    extViewMatrixInv = Transform::inverse(m);
    combineExtended(*this);
}

void RSP::setProjMatrix(std::uint32_t segmented) {
    Matrix m;
    if (!readFloatMatrix(fromSegmented(segmented), m)) return;
    extProjMatrix = m;
    extProjMatrixInv = Transform::inverse(m);
    combineExtended(*this);
}

void RSP::setTransformGroup(std::uint32_t id, bool push, bool projectionSide, const TransformGroupFields& fields,
                            bool editA, bool editB) {
    auto& groups = projectionSide ? projGroups : modelViewGroups;
    std::int32_t& count = projectionSide ? projGroupCount : modelViewGroupCount;
    // Only both edit flags together select the edit form; with one alone the group is set as
    // usual. A push on a full stack replaces the top group instead of growing.
    if (!(editA && editB)) {
        if (push && count < GroupCapacity) ++count;
        groups[static_cast<std::size_t>(count - 1)] = TransformGroup{id, fields};
        (projectionSide ? projGroupChanged : modelViewGroupChanged) = true;
        return;
    }
    // Edit form: the groups of every transform registered at or after the address change.
    WorkloadDrawData* d = state->workload != nullptr ? state->workload->drawData() : nullptr;
    if (d == nullptr) return;
    const std::uint32_t address = fromSegmented(id);
    const std::vector<std::uint32_t>& groupIndices = projectionSide ? d->projGroupIndices : d->worldGroupIndices;
    for (auto it = d->worldTransformsByAddress.lower_bound(address); it != d->worldTransformsByAddress.end(); ++it) {
        if (it->second >= groupIndices.size()) continue;
        const std::uint32_t g = groupIndices[it->second];
        // Only groups whose current fields have editable equal to 1 are changed. The new fields
        // replace that flag too, so an edit can close a group to later edits.
        if (g < d->transformGroups.size() && d->transformGroups[g].fields.editable == 1) {
            d->transformGroups[g].fields = fields;
        }
    }
}

void RSP::popTransformGroup(std::uint32_t count, bool projectionSide) {
    std::int32_t& size = projectionSide ? projGroupCount : modelViewGroupCount;
    for (std::uint32_t i = 0; i < count && size >= 2; ++i) {
        --size;
        (projectionSide ? projGroupChanged : modelViewGroupChanged) = true;
    }
}

void RSP::setLookAtVectors(const std::array<float, 3>& x, const std::array<float, 3>& y) {
    lookAt = {x, y};
    lookAtChanged = true;
}

void RSP::setVertexColorBase(std::uint32_t segmented) { vertexColorBase = fromSegmentedUnmasked(segmented) & 0xFFFFFCu; }

void RSP::setVertexOverride(bool enabled, std::uint32_t entry, std::uint32_t segmented, std::uint32_t baseSegmented) {
    if (entry > 1) return;  // two entries: positions and position deltas
    // Both addresses stay segmented and are resolved at each vertex load, so the segments in force
    // at that time count.
    vertexOverrides[entry] = {segmented, baseSegmented, enabled};
}

}  // namespace QX64
