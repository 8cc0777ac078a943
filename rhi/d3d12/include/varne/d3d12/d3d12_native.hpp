// The Direct3D 12 API as vkd3d provides it on this platform (over Vulkan). Every D3D12 source
// includes it through here so the aggregate-return convention matches the library's own ABI.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
#include <vkd3d/vkd3d_utils.h>
#include <vkd3d/vkd3d.h>

#include <cstdint>

namespace varne::d3d12 {

// Result codes this back-end names (DXGI's numbering).
constexpr HRESULT kDeviceRemoved = static_cast<HRESULT>(0x887A0005u);

// A result code as printed ("0x%lX"): its 32 bits, not sign-extended.
inline unsigned long code(HRESULT hr) { return static_cast<uint32_t>(hr); }

// Releases a COM reference and clears the pointer.
template <typename T>
void release(T *&object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace varne::d3d12
