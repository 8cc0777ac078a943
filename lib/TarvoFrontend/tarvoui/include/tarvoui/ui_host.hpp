#pragma once
// What contexts and elements use of the UI around them: the runtime (engine context, UI
// mutex, message box, fonts, shown contexts), the menu keys and the mod callback queue.

#include "tarvoui/event_pump.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_runtime.hpp"
