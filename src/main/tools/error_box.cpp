// Shows one error box and ends when the user closes it: pondpanic_error_box TITLE TEXT.
// The program shows its error boxes through this small single-threaded program: SDL shows an X11
// box from a fork of the calling process, and in the many-threaded program that fork can stop
// for good on a lock another thread held at that moment, so the box would never come up.
#include <SDL.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: pondpanic_error_box <title> <text>\n");
        return 2;
    }
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[1], argv[2], nullptr) != 0) {
        std::fprintf(stderr, "pondpanic_error_box: the box could not be shown: %s\n", SDL_GetError());
        return 1;
    }
    return 0;
}
