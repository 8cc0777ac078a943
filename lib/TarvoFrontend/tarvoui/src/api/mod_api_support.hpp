#pragma once
// What the element and image natives share: the fatal report and handle resolution.

#include <cstdint>
#include <string_view>

#include "tarvoui/ui_context.hpp"

namespace tarvoui::api_detail {

// Shows the text and ends the process with status 1, naming the native.
[[noreturn]] void mod_fatal(const char* export_name, int line, std::string_view text);
bool console_range_valid_impl(std::uint32_t address, std::uint64_t count);
// -2: the open context's root (error 5 without one); other values: a resource of the open
// context (errors 12, 13).
Style* resolve_style(std::uint32_t handle);
// As above, with -1, a style or nothing ending the process with `failure`.
Element* resolve_element(std::uint32_t handle, const char* export_name, int line, std::string_view failure);
// For the create natives: -1 none, -2 the root of `context` (error 17 when invalid), else an
// element of the open context.
Element* resolve_parent(ContextId context, std::uint32_t handle);

}  // namespace tarvoui::api_detail
