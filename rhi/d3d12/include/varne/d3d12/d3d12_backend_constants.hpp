// Direct3D 12 values newer than the headers vkd3d ships, with the numbers the API gives them.
#pragma once

#include "varne/d3d12/d3d12_native.hpp"

namespace varne::d3d12 {

constexpr D3D12_HEAP_TYPE kHeapTypeGpuUpload = static_cast<D3D12_HEAP_TYPE>(5);
constexpr D3D12_RESOURCE_STATES kStateRaytracingAccelerationStructure = static_cast<D3D12_RESOURCE_STATES>(0x400000);
constexpr uint32_t kRootSignatureFlagLocal = 0x80;

}  // namespace varne::d3d12
