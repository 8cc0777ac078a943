// The static collision layer: collision models, their octrees and leaf lists, the globals of
// the tree build and of the tree queries, and the small vector steps the geometry tests share.
#pragma once

#include <bit>
#include <cstdint>

#include "game_physics.hpp"
#include "game_transform.hpp"
#include "tarvo/kit.hpp"

namespace tarvoed::collision {

using namespace tarvo::kit;
using xform::Vec3;
using xform::load_vec;
using xform::store_vec;
using xform::add;
using physics::sub;
using physics::scale;
using physics::dot;

// collision_model fields.
namespace model {
constexpr std::uint32_t kVertices = 0x00, kSurfaces = 0x08, kKinds = 0x0C, kGroups = 0x10, kTree = 0x14;
constexpr std::uint32_t kVertexCount = 0x34, kGroupCount = 0x38;
}  // namespace model

// Group kinds the collision code handles; every other kind is skipped.
constexpr std::int32_t kTriangles = 1, kSpheres = 7, kBoxes = 8, kCones = 9;

// collision_group fields: element array and count (spheres, boxes, cones); a triangle group keeps
// its surface word at +0x00, triangles at +0x0C and one normal per triangle at +0x14.
namespace group {
constexpr std::uint32_t kElements = 0x00, kSurface = 0x00, kCount = 0x04, kTriangleArray = 0x0C, kNormals = 0x14;
}  // namespace group
// Element records: a triangle is three vertex indices (12 bytes).
namespace sphere {
constexpr std::uint32_t kSize = 12, kRadius = 0x00, kSurface = 0x04, kCentre = 0x08;
}
namespace box {
constexpr std::uint32_t kSize = 12, kMin = 0x00, kMax = 0x04, kSurface = 0x08;
}
namespace cone {
constexpr std::uint32_t kSize = 16, kApex = 0x00, kBase = 0x04, kRadius = 0x08;
}
constexpr std::uint32_t kTriangleSize = 12, kNormalSize = 12;

// collision_tree (36 bytes) and octree_node (32 bytes).
namespace tree {
constexpr std::uint32_t kSize = 36, kRoot = 0x00, kElementTotal = 0x04, kBaseTable = 0x08, kMin = 0x0C, kMax = 0x18;
}
namespace node {
constexpr std::uint32_t kSize = 32, kMin = 0x00, kMax = 0x0C, kChildren = 0x18, kCells = 0x1C;
}

// Globals of the tree machinery.
constexpr std::uint32_t kVisitStamps = 0x800E8A60u, kQueryStamp = 0x800E11A0u, kStampSlotMax = 0x800DD0F8u;
constexpr std::uint32_t kCellScratch = 0x800E3090u, kLeafLimit = 0x800E2838u, kTreeMinElements = 0x800E6130u;
constexpr std::uint32_t kDepthLimit = 0x800E19ACu, kTreeDepth = 0x800E1920u, kWalkLeafDepth = 0x800F0784u;
constexpr std::uint32_t kTreeBytes = 0x800F28F8u, kCellsFilled = 0x800DFE48u, kLeafCount = 0x800E0CD0u;
constexpr std::uint32_t kLeafEntryTotal = 0x800E0CE4u;
// Cartridge data: face normals in outcode bit order, the containment probe, the box edges.
constexpr std::uint32_t kBoxFaceNormals = 0x800C06D0u, kProbeVector = 0x800C7528u, kBoxEdgeTable = 0x800C0718u;
// The walks' leaf lists hold at most this many leaves.
constexpr std::uint32_t kWalkCapacity = 100;

inline void add_word(std::uint8_t* rdram, std::uint32_t at, std::uint32_t delta) {
    store_u32(rdram, at, load_u32(rdram, at) + delta);
}

// The address of vertex `index` of a model.
inline std::uint32_t vertex(const std::uint8_t* rdram, std::uint32_t model, std::uint32_t index) {
    return load_u32(rdram, model + model::kVertices) + 12u * index;
}
inline std::int32_t group_kind(const std::uint8_t* rdram, std::uint32_t model, std::uint32_t g) {
    return load_s32(rdram, load_u32(rdram, model + model::kKinds) + 4u * g);
}
inline std::uint32_t group_at(const std::uint8_t* rdram, std::uint32_t model, std::uint32_t g) {
    return load_u32(rdram, load_u32(rdram, model + model::kGroups) + 4u * g);
}
inline std::int32_t group_count(const std::uint8_t* rdram, std::uint32_t model) {
    return load_s32(rdram, model + model::kGroupCount);
}
inline std::int32_t element_count(const std::uint8_t* rdram, std::uint32_t grp) {
    return load_s32(rdram, grp + group::kCount);
}

// One triangle of a triangle group: its three vertex addresses and its normal's address.
struct Triangle {
    std::uint32_t v0, v1, v2, normal;
};
inline Triangle triangle(const std::uint8_t* rdram, std::uint32_t model, std::uint32_t grp, std::uint32_t e) {
    const std::uint32_t t = load_u32(rdram, grp + group::kTriangleArray) + kTriangleSize * e;
    return {vertex(rdram, model, load_u32(rdram, t)), vertex(rdram, model, load_u32(rdram, t + 4)),
            vertex(rdram, model, load_u32(rdram, t + 8)), load_u32(rdram, grp + group::kNormals) + kNormalSize * e};
}
// The plane constant of a triangle: N.V0 with its sign bit flipped.
inline float plane_constant(const std::uint8_t* rdram, const Triangle& t) {
    return neg_s(dot(load_vec(rdram, t.normal), load_vec(rdram, t.v0)));
}

// A cell list number: one byte below 128, else two bytes with bit 15 cleared.
inline std::uint32_t read_cell_number(const std::uint8_t* rdram, std::uint32_t& at) {
    const std::uint32_t b = load_u8(rdram, at++);
    if ((b & 0x80) == 0) return b;
    const std::uint32_t n = ((b << 8) | load_u8(rdram, at++)) & 0x7FFF;
    return n;
}

inline float f32_bits(std::uint32_t b) { return std::bit_cast<float>(b); }
inline std::uint32_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace tarvoed::collision
