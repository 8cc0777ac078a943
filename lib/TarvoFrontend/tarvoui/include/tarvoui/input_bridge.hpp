#pragma once
// The input library's hooks that the UI answers: events handed to the UI frame, whether a
// shown context captures input, the pointer mode, the quit prompt and dropped files. The
// program installs them with tarvoinput::set_input_hooks, filling in the menus' own hooks.

#include "tarvoinput/hooks.hpp"

namespace tarvoui {

tarvoinput::InputHooks make_input_hooks();

}  // namespace tarvoui
