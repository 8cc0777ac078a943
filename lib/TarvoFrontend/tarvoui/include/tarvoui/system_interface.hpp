#pragma once
// The engine's system interface over SDL: elapsed time, mouse cursors and the clipboard; and
// the tab-order search the UI uses to find a focus target without moving focus.

#include <SDL.h>

#include <array>
#include <string>

#include "tarvoui/engine/element.hpp"
#include "tarvoui/engine/render_interface.hpp"

namespace tarvoui {

class SystemInterface_SDL final : public engine::SystemInterface {
public:
  SystemInterface_SDL();
  ~SystemInterface_SDL() override;
  SystemInterface_SDL(const SystemInterface_SDL&) = delete;
  SystemInterface_SDL& operator=(const SystemInterface_SDL&) = delete;

  void SetWindow(SDL_Window* window) { window_ = window; }
  SDL_Window* window() const { return window_; }

  // Seconds since the first call in the process (performance counter).
  double elapsed_time() override;
  // "", "arrow", "move", "pointer", "resize", "cross", "text", "unavailable", and any name
  // beginning with "rmlui-scroll" (move); other names leave the cursor alone.
  void set_mouse_cursor(const std::string& name) override;
  // Makes the last cursor change that could not be made at once (the window system was busy);
  // called on the UI's thread each frame.
  void apply_pending_cursor();
  void set_clipboard_text(const std::string& text) override;
  void get_clipboard_text(std::string& text) override;
  void log_message(LogLevel level, const std::string& message) override;

  enum Cursor { Default, Move, Pointer, Resize, Cross, Text, Unavailable, CursorCount };
  // The cursor a name selects, or -1 for a name that changes nothing.
  static int cursor_for_name(const std::string& name);

private:
  SDL_Window* window_ = nullptr;
  std::array<SDL_Cursor*, CursorCount> cursors_{};
  int pending_cursor_ = -1;  // the cursor still to be set, or -1
};

// Tab-order search over a document (the same stops as Tab itself).
engine::Element* search_focus_subtree(engine::Element& element, bool forward);
engine::Element* find_next_tab_element(engine::Element& current, bool forward);

}  // namespace tarvoui
