#pragma once
// Mouse input on a real SDL window as a player gives it: the pointer brought into the window,
// and a button's events at a place in it.
#include <SDL2/SDL.h>

namespace inspectortest {

// A button's event in the window, at (x, y): pressed for SDL_MOUSEBUTTONDOWN, else released.
inline SDL_Event buttonEvent(SDL_Window* window, Uint32 type, Uint8 button, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = SDL_GetWindowID(window);
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// The pointer moved to (x, y) in the window, as a player's is when clicking it: SDL counts the
// window as hovered once the server's enter event for it came in. Whether it is.
inline bool pointerInWindow(SDL_Window* window, int x, int y) {
    SDL_WarpMouseInWindow(window, x, y);
    SDL_Event event{};
    while (SDL_GetMouseFocus() != window && SDL_WaitEvent(&event) == 1) {
    }
    return SDL_GetMouseFocus() == window;
}

}  // namespace inspectortest
