// Direct3D 12 values newer than the headers vkd3d ships, with the numbers the API gives them.
#pragma once

#include "varne/d3d12/d3d12_native.hpp"

namespace varne::d3d12 {

constexpr D3D12_HEAP_TYPE kHeapTypeGpuUpload = static_cast<D3D12_HEAP_TYPE>(5);
// Resource states are kept as numbers: vkd3d's enumeration stops before the ray-tracing state.
using ResourceStates = uint32_t;
constexpr ResourceStates kStateRaytracingAccelerationStructure = 0x400000;

// The native enumeration value of a state number, copied bit for bit.
inline D3D12_RESOURCE_STATES nativeStates(ResourceStates states) {
    D3D12_RESOURCE_STATES out;
    static_assert(sizeof(out) == sizeof(states));
    __builtin_memcpy(&out, &states, sizeof(out));
    return out;
}
constexpr uint32_t kRootSignatureFlagLocal = 0x80;

}  // namespace varne::d3d12
