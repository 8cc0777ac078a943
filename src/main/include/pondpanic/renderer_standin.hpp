#pragma once
// What the program needs of the renderer application: its render context for the game
// window. Until the renderer exists, a stand-in context accepts every task and presents
// nothing, so the OS layer's gfx thread runs as it will with the renderer.

#include <cstdint>
#include <memory>

#include "ostrel/renderer_context.hpp"
#include "ostrel/window.hpp"

namespace pondpanic::renderer {

// Stored for the next context created.
void set_context_startup_flag(bool flag);
bool context_startup_flag();
std::unique_ptr<ostrel::renderer::RendererContext> create_qx64_context(std::uint8_t* rdram, ostrel::WindowHandle window,
                                                                       bool startup_flag, bool developer_mode);

}  // namespace pondpanic::renderer
