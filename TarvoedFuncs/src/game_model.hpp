#pragma once
// Model records: a vertex array plus a fixed number of part slots, each holding one part
// record of some kind. The drawing code calls the same record a composite.

#include <cstdint>

#include "tarvo/kit.hpp"

namespace tarvoed::model {

using namespace tarvo::kit;

// Model record (68 bytes).
constexpr std::uint32_t kModelSize = 68;
constexpr std::uint32_t kAnchorVec = 0x00;       // vertex positions, three singles each
constexpr std::uint32_t kMeshNormals = 0x04;     // vertex normals, same layout
constexpr std::uint32_t kMeshVertexAttr = 0x08;  // one attribute word per vertex, 0 = none
constexpr std::uint32_t kPartKinds = 0x0C;       // kind word per slot, 0 = free
constexpr std::uint32_t kPartData = 0x10;        // part record per slot
constexpr std::uint32_t kModelWord14 = 0x14;
constexpr std::uint32_t kMeshEdges = 0x18;
constexpr std::uint32_t kMeshEdgeAttr = 0x1C;
constexpr std::uint32_t kMeshBoxes = 0x20;       // bounding boxes, 24 bytes each
constexpr std::uint32_t kBillboardKind = 0x24;
constexpr std::uint32_t kVertexScale = 0x28;     // the loaders' divisor
constexpr std::uint32_t kModelSingle2C = 0x2C;
constexpr std::uint32_t kModelFlags = 0x32;      // halfword
constexpr std::uint32_t kMeshVertexCount = 0x34;
constexpr std::uint32_t kPartCount = 0x38;
constexpr std::uint32_t kMeshEdgeCount = 0x3C;
constexpr std::uint32_t kMeshBoxCount = 0x40;
constexpr std::uint32_t kBoxSize = 24;

// Part kinds.
constexpr std::uint32_t kKindTriangles = 1, kKindSprite = 3, kKindVertexList = 5, kKindLines = 6;
constexpr std::uint32_t kKindPoints = 7, kKindPairs = 8, kKindPairs16 = 9;

// Triangle part (kind 1, 40 bytes).
constexpr std::uint32_t kTriAttr = 0x00, kTriCount = 0x04, kTriSecondCount = 0x08, kTriIndices = 0x0C;
constexpr std::uint32_t kTriSecond = 0x10, kTriNormals = 0x14, kTriExtra = 0x18, kTriVertexList = 0x1C;
constexpr std::uint32_t kTriVertexListCount = 0x20, kTriBox = 0x24;
// Vertex-list part (kind 5, 20 bytes).
constexpr std::uint32_t kVlAttr = 0x00, kVlIndices = 0x04, kVlVertexAttr = 0x08, kVlCount = 0x0C, kVlBox = 0x10;
// Element part (kinds 7, 8: 12-byte elements; kind 9: 16-byte elements).
constexpr std::uint32_t kElemArray = 0x00, kElemCount = 0x04, kElemBox = 0x08;

inline std::uint32_t part_kind(const std::uint8_t* rdram, std::uint32_t model, std::uint32_t slot) {
    return load_u32(rdram, load_u32(rdram, model + kPartKinds) + 4 * slot);
}
inline std::uint32_t part_record(const std::uint8_t* rdram, std::uint32_t model, std::uint32_t slot) {
    return load_u32(rdram, load_u32(rdram, model + kPartData) + 4 * slot);
}
// Element `index` of an element part's array, `size` bytes each.
inline std::uint32_t part_element(const std::uint8_t* rdram, std::uint32_t model, std::uint32_t slot, std::uint32_t index,
                                  std::uint32_t size) {
    return load_u32(rdram, part_record(rdram, model, slot) + kElemArray) + size * index;
}
// Offset of the bounding-box index word in a part record of `kind`, or 0 for kinds without one
// (every kind that has one keeps it at a non-zero offset).
inline std::uint32_t part_box_offset(std::uint32_t kind) {
    switch (kind) {
    case kKindTriangles: return kTriBox;
    case kKindSprite: return 0x0C;
    case kKindVertexList: return kVlBox;
    case kKindLines: return 0x14;
    case kKindPoints:
    case kKindPairs:
    case kKindPairs16: return kElemBox;
    default: return 0;
    }
}

// Priming words of a new bounding box's minimum and maximum corners (cartridge singles).
constexpr std::uint32_t kBoxPrimeMin = 0x800C7E40u, kBoxPrimeMax = 0x800C7E44u;

// The console-RAM addresses of the vertex indices of a part, in the order in which they extend
// a bounding box (kinds without vertices give none).
template <class Fn>
void for_part_vertices(const std::uint8_t* rdram, std::uint32_t kind, std::uint32_t r, Fn&& fn) {
    switch (kind) {
    case kKindTriangles: {
        const std::uint32_t n = load_u32(rdram, r + kTriCount), a = load_u32(rdram, r + kTriIndices);
        for (std::uint32_t i = 0; i < n; ++i)
            for (std::uint32_t k = 0; k < 3; ++k) fn(a + 12 * i + 4 * k);
        break;
    }
    case kKindSprite: fn(r + 0x10); break;
    case kKindVertexList: {
        const std::uint32_t n = load_u32(rdram, r + kVlCount), a = load_u32(rdram, r + kVlIndices);
        for (std::uint32_t i = 0; i < n; ++i) fn(a + 4 * i);
        break;
    }
    case kKindLines: {
        const std::uint32_t n = load_u32(rdram, r + 0x10), a = load_u32(rdram, r + 0x04);
        for (std::uint32_t i = 0; i < 2 * n; ++i) fn(a + 4 * i);
        break;
    }
    case kKindPoints: {
        const std::uint32_t n = load_u32(rdram, r + kElemCount), a = load_u32(rdram, r + kElemArray);
        for (std::uint32_t i = 0; i < n; ++i) fn(a + 12 * i + 8);
        break;
    }
    case kKindPairs:
    case kKindPairs16: {
        const std::uint32_t size = kind == kKindPairs ? 12 : 16;
        const std::uint32_t n = load_u32(rdram, r + kElemCount), a = load_u32(rdram, r + kElemArray);
        for (std::uint32_t i = 0; i < n; ++i) {
            fn(a + size * i);
            fn(a + size * i + 4);
        }
        break;
    }
    default: break;
    }
}

}  // namespace tarvoed::model
