#pragma once
// The UI runtime: the one engine context ("main") every UI context's document lives in, the
// list of shown contexts, the renderer's four hooks, the font registry, the message box, the
// image hand-off to the render back-end, the quit prompt and dropped mod files.
//
// Threads: the renderer calls init on its set-up thread and frame on its presentation thread;
// show, hide and the queries may be called from any thread and take the recursive UI mutex.

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/image.hpp"
#include "tarvoui/engine/render_interface.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

// --- Render back-end ------------------------------------------------------------------------
// What the frame draws through: the back-end over the hardware interface in the program, a
// CPU one in tests. The frame calls start, renders the engine context into render_interface(),
// then calls end.
class UiRenderBackend {
public:
  virtual ~UiRenderBackend() = default;
  virtual engine::RenderInterface& render_interface() = 0;
  virtual void start(void* command_list, int width, int height) = 0;
  virtual void end(void* command_list, void* framebuffer) = 0;
  // Rebuilds device objects for a new device, or releases them when device is null.
  virtual void update_device(void* hardware_interface, void* device) = 0;
};
// Makes the back-end at init from the hardware interface and device the renderer hands over.
using UiRenderBackendFactory = std::function<std::unique_ptr<UiRenderBackend>(void* hardware_interface, void* device)>;
void set_render_backend_factory(UiRenderBackendFactory factory);

// The framebuffer a frame targets.
struct UiFrameTarget {
  void* framebuffer = nullptr;
  int width = 0;
  int height = 0;
};

// The renderer's hooks. register_ui_callbacks hands them to the receiver the renderer
// installed with set_ui_hooks_receiver (the renderer context calls it when constructed).
struct UiHooks {
  void (*init)(void* hardware_interface, void* device) = nullptr;
  void (*frame)(void* command_list, const UiFrameTarget& target) = nullptr;
  void (*shutdown)() = nullptr;
  void (*reset)(void* hardware_interface, void* device) = nullptr;
  // Asked by the renderer before it draws the screen shown while no game runs: false when a
  // frame would show the same picture as the last one.
  bool (*frame_wanted)() = nullptr;
};
UiHooks get_ui_hooks();
void set_ui_hooks_receiver(std::function<void(const UiHooks&)> receiver);
void register_ui_callbacks();

void ui_init(void* hardware_interface, void* device);
void ui_frame(void* command_list, const UiFrameTarget& target);
// Whether the calling thread is inside ui_frame (and so holds the UI mutex).
bool is_in_ui_frame();
// Whether a frame would change what the UI shows: true while a game runs, and while there is
// input, work posted or queued for the frame, a context with pending updates, a repeating
// navigation key or a scroll in motion, and for two frames after any of these. Any thread;
// true (without waiting) while another thread holds the UI mutex.
bool ui_frame_wanted();
// Something outside the UI frame changed what the UI shows (a context was worked on, one was
// shown or hidden, an image was handed over): the next frame is wanted. Any thread.
void request_ui_frame();
// Whether closing a context on the calling thread requests a frame: not inside the frame (it
// draws what it changed) nor inside a PollingScope.
bool context_close_requests_frame();
// For a poll that opens a context to look, not to change it (the launcher's update from the
// main loop): the calling thread's context closes request no frame while it lasts. Shown
// documents the poll did change are still seen (their layout is due).
class PollingScope {
public:
  PollingScope();
  ~PollingScope();
  PollingScope(const PollingScope&) = delete;
  PollingScope& operator=(const PollingScope&) = delete;
};
void ui_shutdown();
void ui_reset(void* hardware_interface, void* device);

// --- State ------------------------------------------------------------------------------------
class SystemInterface_SDL;

struct ShownContext {
  ContextId id;
  engine::Document* document;
};

struct UiState {
  bool mouse_mode_changed = false;
  std::vector<ShownContext> shown;
  bool input_mode_known = false;
  bool mouse_active = false;
  bool controller_navigation = false;
  bool axis_held[2] = {false, false};
  int last_mouse_x = 0;
  int last_mouse_y = 0;
  std::unique_ptr<SystemInterface_SDL> system;
  std::unique_ptr<UiRenderBackend> render;
  std::unique_ptr<engine::Context> context;
  UiState();
  ~UiState();
};
// Null before init and after shutdown. Touch only under the UI mutex.
UiState* get_ui_state();
std::recursive_mutex& get_ui_mutex();

// The engine context new documents belong to: the runtime's "main", or one set from outside
// (tests and tools that run without the renderer's hooks). Not owned.
void set_ui_engine_context(engine::Context* context);
engine::Context* get_ui_engine_context();
// A new empty hidden document in that context, or null without one.
engine::Document* create_empty_rml_document();

// --- Start-up and fonts -----------------------------------------------------------------------
// The window that sizes the UI, titles its message boxes and receives cursors; not owned.
void set_ui_window(SDL_Window* window);
SDL_Window* get_ui_window();
void get_window_size(int& width, int& height);

// File names are relative to the assets folder.
void register_primary_font(std::string file, std::string family);
void register_font(std::string file);
const std::string& get_primary_font_family();
// Files the init hook loads, in order: emoji (fallback), controller glyphs, primary, further.
struct FontLoad {
  std::filesystem::path path;
  bool fallback;
};
std::vector<FontLoad> get_font_load_order();
inline constexpr std::string_view emoji_font_file = "NotoColorEmoji.ttf";
inline constexpr std::string_view prompt_font_file = "promptfont/promptfont.ttf";

// --- Contexts on screen -----------------------------------------------------------------------
void show_context(ContextId id);
void hide_context(ContextId id);
bool is_context_shown(ContextId id);
bool is_context_capturing_input();
bool is_context_capturing_mouse();
// Whether a context shown after this one (above it) captures input: the keys then reach that
// one, not this. False for a context that is not shown.
bool is_context_covered(ContextId id);
void hide_all_contexts();

// --- Services ---------------------------------------------------------------------------------
// SDL keeps a record for each thread that calls it (its error text among it) and frees it only
// for threads it started itself. A thread of the program that calls SDL calls this once; its
// record is then freed when the thread ends.
void release_sdl_thread_state_at_exit();

// Prints "[ERROR] <text>\n" on standard output, then shows an error box titled with the
// program name through the installed shower: by default the box program's box (none on the
// headless video drivers "dummy" and "offscreen", where nobody could close it). Asked for from
// the UI frame, the default shower starts the box and returns, so that the window goes on being
// drawn; from any other thread it waits until the box is closed.
using MessageBoxShower = std::function<void(std::string_view text)>;
void set_message_box_shower(MessageBoxShower shower);
void message_box(std::string_view text);
// The program that shows the boxes: `program TITLE TEXT [WINDOW]`, WINDOW being the X11 id of
// the program's window, for which the box is made transient (kept above it). The box is never
// shown from this process: SDL shows an X11 box from a fork of the calling process, and a fork
// of a many-threaded program can stop for good on a lock another of its threads held at that
// moment (the allocator's, Xlib's). Without a box program (or when it cannot be started) the
// box's title and text go to standard error instead. Set once at start-up, before other threads.
void set_message_box_program(std::filesystem::path program);
// An error box with its own title, as the default shower shows it from a thread other than the
// UI frame's; none on the headless video drivers. Blocks until the box is closed, or until the
// program's exit is requested, which closes it (and shows no box after it).
void show_error_box(std::string_view title, std::string_view text);
// Whether an error box is up; asked by the UI frame, which drops the window's input meanwhile
// (so that no click made while the box was up is acted on after it). Once the program's exit is
// requested it closes the UI frame's box.
bool is_error_box_up();
// Whether the window's input is meant for an error box: one is up, or, for input other than the
// pointer's motion, one has closed since the main thread last finished a pass of reading window
// events that began after the close (input made while the box was up may be read only then).
// Any thread.
bool is_input_for_error_box(bool pointer_motion);
// The main thread's passes of reading window events, reported around each pass. The end of a
// pass after a box closed that dropped the pointer's moves queues the pointer's place as a
// motion, for the next pass.
void begin_window_events_pass();
void end_window_events_pass();
// Closes the boxes still up and forgets the ones waiting (the UI's shutdown).
void close_error_boxes();
// The X11 id of a window (decimal), or empty when it is no X11 window.
std::string x11_window_id(SDL_Window* window);

// One named image waiting for the render back-end: encoded bytes (PNG, DDS) or RGBA pixels.
struct ImageFromBytes {
  std::string name;
  std::vector<char> bytes;
  bool rgba = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Encoded bytes: the most their image may take decoded (by its use: a thumbnail, a texture).
  std::uint64_t max_decoded_bytes = engine::kMaxImageBytes;
};
void queue_image_from_bytes(std::string name, std::vector<char> bytes,
                            std::uint64_t max_decoded_bytes = engine::kMaxImageBytes);
// Refused (false) when the pixel count does not match width * height * 4 bytes.
bool queue_image_from_rgba32(std::string name, std::vector<char> pixels, std::uint32_t width, std::uint32_t height);
// The back-end takes the queued images (in queue order) when it uploads.
std::vector<ImageFromBytes> take_queued_images();
bool release_image(const std::string& name);

bool is_mouse_active();
void publish_mouse_active(bool active);

void open_quit_game_prompt();
// Installs mod files: on the main thread for a drop on the window (the UI frames go on while the
// files are staged), in the frame for the mod menu's install dialog. No context may be open.
void drop_files(const std::vector<std::filesystem::path>& paths);
// The overwrite question's text for a pending installation (one line per overwritten file).
struct ModInstallEntry;
std::string describe_mod_overwrites(const std::vector<ModInstallEntry>& entries);
// The "Error Installing Mods" notice, one line per problem (nothing when there is none).
void show_mod_install_errors(const std::vector<std::string>& problems);

}  // namespace tarvoui
