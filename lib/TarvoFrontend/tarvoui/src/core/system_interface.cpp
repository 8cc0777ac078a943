#include "tarvoui/system_interface.hpp"

#include <cstdio>
#include <mutex>

#include "tarvo/platform/display.hpp"
#include "tarvoui/engine/events.hpp"

namespace tarvoui {

SystemInterface_SDL::SystemInterface_SDL() {
  static constexpr std::array<SDL_SystemCursor, CursorCount> kinds = {
      SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_SIZENWSE,
      SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM, SDL_SYSTEM_CURSOR_NO,
  };
  // Null without a video subsystem; SDL_SetCursor and SDL_FreeCursor accept null.
  for (int i = 0; i < CursorCount; ++i) cursors_[i] = SDL_CreateSystemCursor(kinds[i]);
}

SystemInterface_SDL::~SystemInterface_SDL() {
  // With the display gone the cursors went with it, and a call into Xlib could wait for good.
  if (tarvo::platform::display_connection_lost()) return;
  for (SDL_Cursor* c : cursors_) {
    if (c != nullptr) SDL_FreeCursor(c);
  }
}

double SystemInterface_SDL::elapsed_time() {
  static std::once_flag once;
  static Uint64 start = 0;
  static double frequency = 1.0;
  std::call_once(once, [] {
    start = SDL_GetPerformanceCounter();
    frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  });
  return static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency;
}

int SystemInterface_SDL::cursor_for_name(const std::string& name) {
  if (name.empty() || name == "arrow") return Default;
  if (name == "move") return Move;
  if (name == "pointer") return Pointer;
  if (name == "resize") return Resize;
  if (name == "cross") return Cross;
  if (name == "text") return Text;
  if (name == "unavailable") return Unavailable;
  if (name.starts_with("rmlui-scroll")) return Move;
  return -1;
}

// The UI runs on the presentation thread, holding the UI's lock, which the main thread's event
// pump may wait for while it holds the display-calls lock: these calls take that lock only when
// it is free (never waiting for it), and none is made once the display is lost.
void SystemInterface_SDL::set_mouse_cursor(const std::string& name) {
  const int index = cursor_for_name(name);
  if (index < 0 || cursors_[index] == nullptr) return;
  pending_cursor_ = index;
  apply_pending_cursor();
}

// A change that met the lock taken is kept and made at the next frame, so the cursor is never
// left at one the pointer no longer asks for.
void SystemInterface_SDL::apply_pending_cursor() {
  if (pending_cursor_ < 0) return;
  const std::unique_lock<std::mutex> display_calls = tarvo::platform::try_lock_display_calls();
  if (!display_calls.owns_lock() || tarvo::platform::display_connection_lost()) return;
  SDL_Cursor* const cursor = cursors_[pending_cursor_];
  pending_cursor_ = -1;
  tarvo::platform::call_into_display([](void* c) { SDL_SetCursor(static_cast<SDL_Cursor*>(c)); }, cursor);
}

void SystemInterface_SDL::set_clipboard_text(const std::string& text) {
  const std::unique_lock<std::mutex> display_calls = tarvo::platform::try_lock_display_calls();
  if (!display_calls.owns_lock() || tarvo::platform::display_connection_lost()) {
    std::fprintf(stderr, "[UI warning] The text was not copied: the window system is busy or gone.\n");
    return;
  }
  const char* const raw = text.c_str();
  tarvo::platform::call_into_display([](void* t) { SDL_SetClipboardText(static_cast<const char*>(t)); },
                                     const_cast<char*>(raw));
}

void SystemInterface_SDL::get_clipboard_text(std::string& text) {
  text.clear();
  const std::unique_lock<std::mutex> display_calls = tarvo::platform::try_lock_display_calls();
  if (!display_calls.owns_lock() || tarvo::platform::display_connection_lost()) {
    std::fprintf(stderr, "[UI warning] Nothing was pasted: the window system is busy or gone.\n");
    return;
  }
  char* raw = nullptr;
  tarvo::platform::call_into_display([](void* r) { *static_cast<char**>(r) = SDL_GetClipboardText(); }, &raw);
  if (raw != nullptr) text = raw;
  SDL_free(raw);
}

void SystemInterface_SDL::log_message(LogLevel level, const std::string& message) {
  const char* tag = level == LogLevel::Error ? "error" : level == LogLevel::Warning ? "warning" : "info";
  if (level == LogLevel::Debug) return;
  std::fprintf(stderr, "[UI %s] %s\n", tag, message.c_str());
}

engine::Element* search_focus_subtree(engine::Element& element, bool forward) {
  return engine::search_focus_subtree(element, forward);
}
engine::Element* find_next_tab_element(engine::Element& current, bool forward) {
  return engine::find_next_tab_element(current, forward);
}

}  // namespace tarvoui
