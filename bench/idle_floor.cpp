// The floor of an idle launcher: a window and a loop that sleeps 1 ms and pumps SDL's events,
// as the program's main loop does, and nothing else. bench/idle_cpu.py measures it beside the
// program. Usage: idle_floor [seconds] (default: until killed).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "tarvo/platform/platform.hpp"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "idle_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("idle floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 884, 663,
                                          SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        std::fprintf(stderr, "idle_floor: %s\n", SDL_GetError());
        return 1;
    }
    const std::uint64_t end = seconds > 0 ? tarvo::platform::monotonic_ns() + std::uint64_t(seconds * 1e9) : 0;
    bool quit = false;
    while (!quit && (end == 0 || tarvo::platform::monotonic_ns() < end)) {
        tarvo::platform::sleep_ns(1'000'000);
        SDL_Event event;
        while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
