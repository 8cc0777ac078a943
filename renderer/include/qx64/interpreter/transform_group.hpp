#pragma once
// Transform groups: how the workload matcher may pair and blend the transforms that follow a
// group command, per component (modes 0 off, 1 on, 2 automatic).

#include <cstdint>

namespace QX64 {

// The 13 byte fields of a transform-group command (first word of its second command).
struct TransformGroupFields {
    std::uint8_t decompose = 1;
    std::uint8_t positionMode = 2, rotationMode = 2, scaleMode = 2, skewMode = 2, perspectiveMode = 2;
    std::uint8_t vertexMode = 0, texcoordMode = 0, tileMode = 2, lookAtMode = 2, orderingMode = 1;
    std::uint8_t aspectMode = 0, editable = 0;
    static TransformGroupFields fromWord(std::uint32_t w);
    bool operator==(const TransformGroupFields&) const = default;
};

// A group record as the draw data keeps it.
struct TransformGroup {
    std::uint32_t id = 0xFFFFFFFFu;
    TransformGroupFields fields;
    bool operator==(const TransformGroup&) const = default;
};
static_assert(sizeof(TransformGroup) == 20);

}  // namespace QX64
