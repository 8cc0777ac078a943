#pragma once
// The game program's callbacks of the runtime configuration: SDL and the window, the RSP
// microcode lookup, the render context, console thread names and the connected controllers.

#include <cstdint>
#include <memory>
#include <string>

#include "ostrel/audio_input.hpp"
#include "ostrel/renderer_context.hpp"
#include "ostrel/window.hpp"
#include "tarvo/rsp_registry.hpp"

struct SDL_Window;

namespace pondpanic {

inline constexpr const char* window_title = "Marlow Drake: Pond Panic Tarvoed";

// SDL hints and initialisation (video, joystick, haptic, game controller); returns null.
void* create_gfx();
// The game window, resizable, placed by place_window on the first display's usable area. On
// Linux the native handle is the SDL_Window itself (the renderer makes its surface from it).
ostrel::WindowHandle create_window(void* gfx);
// Pumps events once per main-loop turn; while no game runs the launcher is updated too.
void update_gfx(void* gfx);
SDL_Window* game_window();

tarvo::RspUcodeFunc get_rsp_microcode(const tarvo::OSTask* task);
std::unique_ptr<ostrel::renderer::RendererContext> create_render_context(std::uint8_t* rdram,
                                                                         ostrel::WindowHandle window,
                                                                         bool developer_mode);
// "[Game] <id> (priority <priority>)" from the console thread record (host address).
std::string get_game_thread_name(const std::uint8_t* thread_record);
ostrel::ConnectedDeviceInfo get_connected_device_info(int port);
// The input callback: the player's input, the input script, and the Start press of player 0.
bool get_input(int player, std::uint16_t* buttons, float* stick_x, float* stick_y);

}  // namespace pondpanic
