#pragma once
// 32-bit handles of UI contexts and of the resources (styles, elements) inside them:
// bits 0-11 slot, 12-19 block, 20-29 generation, bit 30 set for elements, bit 31 clear.

#include <cstdint>
#include <functional>

namespace tarvoui {

inline constexpr std::uint32_t handle_index_mask = 0xFFFFF;
inline constexpr std::uint32_t handle_generation_shift = 20;
inline constexpr std::uint32_t handle_generation_mask = 0x3FF;
inline constexpr std::uint32_t handle_element_flag = 0x40000000;
inline constexpr std::uint32_t handle_key_mask = 0x3FFFFFFF;  // index and generation
// No context / no element (-1) and the open context's root in the mod interface (-2).
inline constexpr std::uint32_t handle_none = 0xFFFFFFFF;
inline constexpr std::uint32_t handle_root = 0xFFFFFFFE;

struct ResourceId {
  std::uint32_t id = handle_none;
  friend bool operator==(const ResourceId&, const ResourceId&) = default;
  bool is_element_handle() const { return id >= handle_element_flag && id != handle_none && id != handle_root; }
};

}  // namespace tarvoui

template <>
struct std::hash<tarvoui::ResourceId> {
  std::size_t operator()(const tarvoui::ResourceId& r) const noexcept { return std::hash<std::uint32_t>{}(r.id); }
};
