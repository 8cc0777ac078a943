// Vertex morph instances: the pool's globals, the instance record and the model data that
// the morph code reads (shape table, shape headers, mesh records).
#pragma once

#include <cstdint>

#include "tarvo/kit.hpp"

namespace tarvoed::morph {

using namespace tarvo::kit;

inline constexpr std::uint32_t kArray = 0x800E1B48u, kCapacity = 0x800E31C0u, kHighest = 0x800C5510u,
                               kMeshes = 0x800E0CDCu, kSlots = 0x800F1830u, kStep = 0x800E1BC8u;
inline constexpr std::uint32_t kK1 = 0x800C95B0u, kK2 = 0x800C95B8u;
inline constexpr std::uint32_t kInstanceSize = 136;

// Instance fields.
inline constexpr std::uint32_t kState = 0x00, kMode = 0x01, kObject = 0x04, kShapeA = 0x08, kShapeB = 0x0C,
                               kScale = 0x10, kStart = 0x14, kEnd = 0x18, kSpeed = 0x1C, kProgress = 0x20, kId = 0x24,
                               kSource = 0x28, kOwnShape = 0x2C, kOwnWord = 0x30, kHeaderCopy = 0x34, kMeshTable = 0x78,
                               kMeshRecords = 0x7C, kBufferA = 0x80, kBufferB = 0x84;
inline constexpr std::uint8_t kFree = 0, kPlaying = 1, kReleased = 2, kEnding = 3;
// Shape header fields.
inline constexpr std::uint32_t kHdrFlags = 0x0C, kHdrMeshTable = 0x10, kHdrValue = 0x28, kHdrMeshCount = 0x38,
                               kHeaderBytes = 68;
// Mesh record fields.
inline constexpr std::uint32_t kMeshVertices = 0x04, kMeshCount = 0x0C, kMeshRecordSize = 16, kVertexSize = 16;

inline std::uint32_t instance_at(const std::uint8_t* rdram, std::uint32_t index) {
    return load_u32(rdram, kArray) + kInstanceSize * index;
}
// The model M0 of an object: the word at (object + 4) + 0.
inline std::uint32_t model_of(const std::uint8_t* rdram, std::uint32_t object) {
    return load_u32(rdram, load_u32(rdram, object + 4));
}
inline std::uint32_t id_map(const std::uint8_t* rdram, std::uint32_t object) { return load_u32(rdram, model_of(rdram, object) + 0xB0); }
// Shape n's record address: the word at (shape table) + 16 n + 4.
inline std::uint32_t shape_record(const std::uint8_t* rdram, std::uint32_t object, std::int32_t n) {
    return load_u32(rdram, load_u32(rdram, model_of(rdram, object) + 0x10) + 16u * static_cast<std::uint32_t>(n) + 4);
}

}  // namespace tarvoed::morph
