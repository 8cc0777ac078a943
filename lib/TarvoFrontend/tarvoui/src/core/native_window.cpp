// The native id of the UI's window, apart from the rest of the UI: the window system's headers
// define macros (Success, None...) that clash with the UI's own names.
#include "tarvoui/ui_runtime.hpp"

#include <SDL_syswm.h>

namespace tarvoui {

std::string x11_window_id(SDL_Window* window) {
  if (window == nullptr) return {};
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return {};
  return std::to_string(static_cast<unsigned long>(info.info.x11.window));
}

}  // namespace tarvoui
