#pragma once
// A 640x480 window of the test X server for the application to present to, opened with the
// validation layer installed and its log cleared; closed with any validation error the test
// caused reported as a failure.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "vulkan_test_support.hpp"

namespace validatedwindow {

// Opens the window into `window`; a fatal failure where it cannot (the caller checks
// HasFatalFailure()).
inline void open(const char* title, SDL_Window*& window) {
    ASSERT_TRUE(varne::testing::installValidation()) << "run with the validation layer enabled";
    varne::testing::validationLog().reset();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow(title, 0, 0, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
}

// Closes the window (once the application that presented to it has ended) and fails the test
// with every validation error logged since it was opened.
inline void close(SDL_Window* window) {
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    for (const std::string& error : varne::testing::validationLog().takeErrors()) ADD_FAILURE() << error;
}

}  // namespace validatedwindow
