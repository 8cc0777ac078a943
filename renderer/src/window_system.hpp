#pragma once
// What the window system offers a window, apart from the rest of the renderer: its headers
// define macros (None, Success...) that clash with other names.

#include <SDL2/SDL.h>

namespace QX64 {

// True when something manages the window's full-screen state: a window manager on X11 that
// supports it, or any other window system (which always has a compositor that does). False
// on a bare X server, where a window only covers its display by moving and sizing itself.
bool windowSystemManagesFullScreen(SDL_Window* window);

}  // namespace QX64
