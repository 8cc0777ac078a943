#include "tarvoui/ui_runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarvo/folders.hpp"
#include "tarvo/platform/dialogs.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/start.hpp"
#include "tarvoui/color_element.hpp"
#include "tarvoui/event_pump.hpp"
#include "tarvoui/file_dialogs.hpp"
#include "tarvoui/engine/core.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/program_config.hpp"
#include "tarvoui/system_interface.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_pages.hpp"

namespace tarvoui {
namespace {

std::unique_ptr<UiState>& state_ptr() {
  static std::unique_ptr<UiState> state;
  return state;
}

engine::Context* outside_context = nullptr;
SDL_Window* ui_window = nullptr;
UiRenderBackendFactory backend_factory;
std::function<void(const UiHooks&)> hooks_receiver;

struct FontRegistry {
  std::string primary_file;
  std::string primary_family;
  std::vector<std::string> further;
};
FontRegistry& fonts() {
  static FontRegistry registry;
  return registry;
}

// The dummy and offscreen video drivers have nobody to close a message box.
bool headless_video() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) driver = SDL_getenv("SDL_VIDEODRIVER");
  return driver != nullptr && (SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0);
}

std::filesystem::path message_box_program;  // set before other threads start

// The error boxes on the screen. A box asked for from the UI frame is started and left to run,
// so that the frame goes on drawing the window beside it; the main thread finds out whether it
// has ended at the start of each pass of reading window events (the frame asks, until the main
// thread reports its passes), and then starts the next one asked for meanwhile. Boxes of other
// threads are waited for by their threads. While any box is up the UI frame drops the input the
// window receives.
struct ErrorBoxes {
  std::mutex mutex;
  tarvo::platform::StartedProgram shown;  // the UI frame's box, while it runs
  std::deque<std::pair<std::string, std::string>> waiting;  // the UI frame's next boxes
  int waited_for = 0;  // boxes other threads are waiting for
  // Input made while a box was up can still be unread in the window's connection when the box
  // closes: what would act (presses, keys, wheels) is dropped until the main thread has finished
  // a pass of reading window events that began after the close. (The UI frame's box, which the
  // main thread finds closed itself, needs no such pass: see begin_window_events_pass.)
  std::uint64_t closes = 0;          // boxes that have closed
  std::uint64_t closes_at_pass = 0;  // closes when the main thread's current pass began
  std::uint64_t closes_read = 0;     // closes whose input a finished pass has read
  bool passes_reported = false;      // the main thread reports its passes
  // The pointer moved while a box was up (that motion was dropped): where it now is is told to
  // the UI once no box is up, or the launcher would not show what lies under it until it moved
  // again.
  bool pointer_untold = false;
};
ErrorBoxes& error_boxes() {
  static ErrorBoxes boxes;
  return boxes;
}

// The box program's arguments: the title, the text and the program's window (its X11 id), for
// which the box is made transient, so that it stays above it.
std::vector<std::string> box_arguments(const std::string& title, const std::string& text) {
  std::vector<std::string> args{title, text};
  if (std::string window = x11_window_id(ui_window); !window.empty()) args.push_back(std::move(window));
  return args;
}

// The text of a box that cannot be shown reaches standard error (and the program's log) instead:
// the box is never shown from this process, whose fork could hang on another thread's lock.
void print_unshown_box(const std::string& title, const std::string& text, const std::string& why) {
  std::fprintf(stderr, "[WARN] The error box could not be shown (%s): %s: %s\n", why.c_str(), title.c_str(),
               text.c_str());
}

// Starts the UI frame's next waiting box, if any. Holds the boxes' mutex. Once the program is
// ending no box is started (their texts were printed) and the one shown is closed.
void start_waiting_box(ErrorBoxes& boxes) {
  if (tarvo::platform::waits_for_programs_ended()) {
    boxes.waiting.clear();
    if (boxes.shown.started) ++boxes.closes;
    tarvo::platform::stop_program(boxes.shown);
    boxes.shown = {};
    return;
  }
  while (!boxes.shown.started && !boxes.waiting.empty()) {
    auto [title, text] = std::move(boxes.waiting.front());
    boxes.waiting.pop_front();
    boxes.shown = tarvo::platform::start_program(message_box_program, box_arguments(title, text));
    if (!boxes.shown.started) print_unshown_box(title, text, boxes.shown.error);
  }
}

// The UI frame's box: shown beside the frame, which keeps drawing.
void show_error_box_beside_frame(const std::string& title, const std::string& text) {
  if (headless_video()) return;
  if (message_box_program.empty()) {
    print_unshown_box(title, text, "no box program");
    return;
  }
  ErrorBoxes& boxes = error_boxes();
  std::lock_guard lock(boxes.mutex);
  boxes.waiting.emplace_back(title, text);
  start_waiting_box(boxes);
}

void show_sdl_box(std::string_view text) {
  std::string title;
  try {
    title = programconfig::get_program_name();
  } catch (const std::runtime_error&) {
    // A box raised before start-up named the program still has to reach the user.
    title = "Error";
  }
  if (is_in_ui_frame())
    show_error_box_beside_frame(title, std::string(text));
  else
    show_error_box(title, text);
}
MessageBoxShower& shower() {
  static MessageBoxShower s = show_sdl_box;
  return s;
}

std::atomic<int> published_mouse_active{0};

std::mutex images_mutex;
std::vector<ImageFromBytes> queued_images;
std::unordered_set<std::string> handed_over_images;

// Index of the topmost shown context that captures the mouse, or -1.
int top_mouse_capturing(const UiState& state) {
  for (int i = static_cast<int>(state.shown.size()) - 1; i >= 0; --i) {
    if (ContextId(state.shown[i].id).captures_mouse()) return i;
  }
  return -1;
}

}  // namespace

// --- Hooks ------------------------------------------------------------------------------------

void set_render_backend_factory(UiRenderBackendFactory factory) { backend_factory = std::move(factory); }

UiHooks get_ui_hooks() { return UiHooks{&ui_init, &ui_frame, &ui_shutdown, &ui_reset, &ui_frame_wanted}; }
void set_ui_hooks_receiver(std::function<void(const UiHooks&)> receiver) { hooks_receiver = std::move(receiver); }
void register_ui_callbacks() {
  if (hooks_receiver) hooks_receiver(get_ui_hooks());
}

std::vector<FontLoad> get_font_load_order() {
  const FontRegistry& r = fonts();
  if (r.primary_file.empty()) {
    throw std::runtime_error("No primary font was registered with tarvoui::register_primary_font");
  }
  std::vector<FontLoad> out;
  out.push_back({tarvo::get_assets_path(emoji_font_file), true});
  out.push_back({tarvo::get_assets_path(prompt_font_file), false});
  out.push_back({tarvo::get_assets_path(r.primary_file), false});
  for (const std::string& f : r.further) out.push_back({tarvo::get_assets_path(f), false});
  return out;
}

void ui_init(void* hardware_interface, void* device) {
  // Checked first so that a missing font leaves no half-built state behind.
  const std::vector<FontLoad> font_files = get_font_load_order();
  if (!backend_factory) throw std::runtime_error("No UI render back-end was installed before the UI started");

  auto state = std::make_unique<UiState>();
  state->system = std::make_unique<SystemInterface_SDL>();
  state->system->SetWindow(ui_window);
  state->render = backend_factory(hardware_interface, device);
  if (!state->render) throw std::runtime_error("The UI render back-end could not be created");
  engine::set_render_interface(&state->render->render_interface());
  engine::set_system_interface(state->system.get());
  engine::initialise();
  register_color_element();

  int w = 0, h = 0;
  get_window_size(w, h);
  state->context = std::make_unique<engine::Context>("main", engine::Vector2f{static_cast<float>(w), static_cast<float>(h)});

  for (const FontLoad& f : font_files) {
    const std::u8string narrow = f.path.u8string();
    // A face that fails to load is reported by the engine's log; start-up goes on without it.
    engine::load_font_face(std::string(narrow.begin(), narrow.end()), f.fallback);
  }
  state->context->set_font_metrics(&engine::font_engine());

  {
    std::lock_guard lock(get_ui_mutex());
    state_ptr() = std::move(state);
    reset_frame_state();
  }
  request_ui_frame();

  load_base_styles(tarvo::get_assets_path("tarvo.rcss"));
  if (ui_page_hooks().build_documents) ui_page_hooks().build_documents();
}

void ui_reset(void* hardware_interface, void* device) {
  std::lock_guard lock(get_ui_mutex());
  UiState* state = get_ui_state();
  if (state == nullptr) return;
  if (device == nullptr) engine::release_all_textures();
  state->render->update_device(hardware_interface, device);
  request_ui_frame();
}

void ui_shutdown() {
  if (const UiPageHooks& hooks = ui_page_hooks(); hooks.end_open_pages) {
    std::lock_guard lock(get_ui_mutex());
    if (get_ui_state() != nullptr) hooks.end_open_pages();
  }
  // A box or dialog left up would outlive the window it belongs to.
  close_error_boxes();
  close_file_dialogs();
  destroy_all_contexts();
  std::lock_guard lock(get_ui_mutex());
  std::unique_ptr<UiState> state = std::move(state_ptr());
  if (state == nullptr) return;
  if (state->context) engine::set_debug_view(*state->context, false);
  state->context.reset();
  engine::shutdown();
  state->render.reset();
}

UiState::UiState() = default;
UiState::~UiState() = default;

UiState* get_ui_state() { return state_ptr().get(); }

std::recursive_mutex& get_ui_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

void set_ui_engine_context(engine::Context* context) {
  std::lock_guard lock(get_ui_mutex());
  outside_context = context;
}
engine::Context* get_ui_engine_context() {
  if (outside_context != nullptr) return outside_context;
  UiState* state = get_ui_state();
  return state != nullptr ? state->context.get() : nullptr;
}

engine::Document* create_empty_rml_document() {
  std::lock_guard lock(get_ui_mutex());
  engine::Context* ctx = get_ui_engine_context();
  return ctx != nullptr ? ctx->create_document("body") : nullptr;
}

// --- Window and fonts -------------------------------------------------------------------------

void set_ui_window(SDL_Window* window) { ui_window = window; }
SDL_Window* get_ui_window() { return ui_window; }

void get_window_size(int& width, int& height) {
  width = 0;
  height = 0;
  if (ui_window != nullptr) {
    SDL_GetWindowSize(ui_window, &width, &height);
    return;
  }
  if (engine::Context* ctx = get_ui_engine_context()) {
    width = static_cast<int>(ctx->dimensions().x);
    height = static_cast<int>(ctx->dimensions().y);
  }
}

void register_primary_font(std::string file, std::string family) {
  fonts().primary_file = std::move(file);
  fonts().primary_family = std::move(family);
}
void register_font(std::string file) { fonts().further.push_back(std::move(file)); }
const std::string& get_primary_font_family() { return fonts().primary_family; }

// --- Shown contexts ---------------------------------------------------------------------------

void show_context(ContextId id) {
  request_ui_frame();
  ContextId previous = ContextId::close_current();
  {
    std::lock_guard lock(get_ui_mutex());
    UiState* state = get_ui_state();
    if (state != nullptr) {
      const bool already = std::any_of(state->shown.begin(), state->shown.end(),
                                       [&](const ShownContext& s) { return s.id == id; });
      if (already) message_box("Attemped to show the same context twice");
      engine::Document* doc = id.get_document();
      state->shown.push_back({id, doc});
      doc->pull_to_front();
      engine::show_document(*doc, true);
      if (!state->mouse_active) {
        if (Element* autofocus = id.get_autofocus_element()) autofocus->focus();
      }
    }
  }
  if (previous.slot_id != handle_none) previous.open();
}

void hide_context(ContextId id) {
  request_ui_frame();
  ContextId top_mouse = ContextId::null();
  {
    std::lock_guard lock(get_ui_mutex());
    if (UiState* state = get_ui_state()) {
      const int top = top_mouse_capturing(*state);
      if (top >= 0) top_mouse = state->shown[top].id;
    }
  }
  ContextId previous = ContextId::close_current();
  {
    std::lock_guard lock(get_ui_mutex());
    UiState* state = get_ui_state();
    if (state != nullptr) {
      const auto removed = std::erase_if(state->shown, [&](const ShownContext& s) { return s.id == id; });
      if (removed == 0) message_box("Attemped to hide a context that isn't shown");
      id.get_document()->hide();
    }
  }
  if (previous.slot_id != handle_none) previous.open();

  if (top_mouse.slot_id == handle_none || !(top_mouse == id)) return;
  std::lock_guard lock(get_ui_mutex());
  UiState* state = get_ui_state();
  if (state == nullptr) return;
  const int top = top_mouse_capturing(*state);
  if (top < 0) return;
  ContextId next = state->shown[top].id;
  Element* remembered = next.get_remembered_focus_element();
  if (remembered != nullptr && remembered->get_focus_state() == 1) {
    remembered->focus();
  } else if (Element* autofocus = next.get_autofocus_element()) {
    autofocus->focus();
  }
}

bool is_context_shown(ContextId id) {
  std::lock_guard lock(get_ui_mutex());
  UiState* state = get_ui_state();
  if (state == nullptr) return false;
  return std::any_of(state->shown.begin(), state->shown.end(), [&](const ShownContext& s) { return s.id == id; });
}

bool is_context_capturing_input() {
  std::lock_guard lock(get_ui_mutex());
  UiState* state = get_ui_state();
  if (state == nullptr) return false;
  return std::any_of(state->shown.begin(), state->shown.end(),
                     [](const ShownContext& s) { return ContextId(s.id).captures_input(); });
}

bool is_context_capturing_mouse() {
  std::lock_guard lock(get_ui_mutex());
  UiState* state = get_ui_state();
  if (state == nullptr) return false;
  return std::any_of(state->shown.begin(), state->shown.end(),
                     [](const ShownContext& s) { return ContextId(s.id).captures_mouse(); });
}

bool is_context_covered(ContextId id) {
  std::lock_guard lock(get_ui_mutex());
  UiState* state = get_ui_state();
  if (state == nullptr) return false;
  const auto it = std::find_if(state->shown.begin(), state->shown.end(), [&](const ShownContext& s) { return s.id == id; });
  if (it == state->shown.end()) return false;
  return std::any_of(std::next(it), state->shown.end(), [](const ShownContext& s) { return ContextId(s.id).captures_input(); });
}

void hide_all_contexts() {
  request_ui_frame();
  std::lock_guard lock(get_ui_mutex());
  UiState* state = get_ui_state();
  if (state == nullptr) return;
  for (const ShownContext& s : state->shown) s.document->hide();
  state->shown.clear();
}

// --- Services ---------------------------------------------------------------------------------

void release_sdl_thread_state_at_exit() {
  struct Release {
    ~Release() { SDL_TLSCleanup(); }
  };
  thread_local Release release;
  (void)release;
}

void set_message_box_program(std::filesystem::path program) { message_box_program = std::move(program); }

void show_error_box(std::string_view title_text, std::string_view text) {
  if (headless_video()) return;
  release_sdl_thread_state_at_exit();
  const std::string title(title_text), body(text);
  if (message_box_program.empty()) {
    print_unshown_box(title, body, "no box program");
    return;
  }
  ErrorBoxes& boxes = error_boxes();
  {
    std::lock_guard lock(boxes.mutex);
    ++boxes.waited_for;
  }
  const tarvo::platform::ProcessResult shown =
      tarvo::platform::run_program(message_box_program, box_arguments(title, body), false);
  {
    std::lock_guard lock(boxes.mutex);
    --boxes.waited_for;
    ++boxes.closes;
  }
  // Closed (or never shown) because the program is ending: its text was printed already.
  if (shown.stopped) return;
  if (!shown.started)
    print_unshown_box(title, body, shown.error);
  else if (shown.exit_status != 0)
    print_unshown_box(title, body,
                      tarvo::platform::with_child_output_note(message_box_program.string() + " ended with status " +
                                                              std::to_string(shown.exit_status)));
}

namespace {
// Whether the UI frame's box has ended; it is reaped then, and the next box waiting is started.
bool frame_box_ended_locked(ErrorBoxes& boxes) {
  int status = 0;
  if (!boxes.shown.started || !tarvo::platform::program_ended(boxes.shown, &status)) return false;
  if (status != 0)
    std::fprintf(stderr, "[WARN] The error box could not be shown: %s\n",
                 tarvo::platform::with_child_output_note(message_box_program.string() + " ended with status " +
                                                         std::to_string(status))
                     .c_str());
  boxes.shown = {};
  start_waiting_box(boxes);
  return true;
}

bool box_up_locked(ErrorBoxes& boxes) {
  if (tarvo::platform::waits_for_programs_ended()) {
    start_waiting_box(boxes);  // closes the box
  } else if (!boxes.passes_reported && frame_box_ended_locked(boxes)) {
    // With no passes of the main thread to go by, its input is dropped as after a box another
    // thread waited for.
    ++boxes.closes;
  }
  return boxes.shown.started || boxes.waited_for > 0;
}

// Puts the pointer's place in the window, as the window system last told it, in SDL's queue as
// a motion, which the next pass reads. Nothing when the pointer is in none of the program's
// windows (their leaving was no input, and was not dropped). On the main thread.
void queue_pointer_place() {
  SDL_Window* window = SDL_GetMouseFocus();
  if (window == nullptr) return;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window);
  e.motion.state = SDL_GetMouseState(&e.motion.x, &e.motion.y);
  if (SDL_PushEvent(&e) < 0)
    std::fprintf(stderr, "[WARN] The pointer's place after an error box was not queued: %s\n", SDL_GetError());
}

// Drops from SDL's queue what would act (presses, keys, wheels); the pointer's motion and the
// other events stay, in their order.
void drop_queued_input() {
  std::vector<SDL_Event> kept;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    if (!is_user_input(e) || e.type == SDL_MOUSEMOTION) kept.push_back(e);
  }
  if (!kept.empty()) SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, 0, 0);
}
}  // namespace

bool is_error_box_up() {
  ErrorBoxes& boxes = error_boxes();
  std::lock_guard lock(boxes.mutex);
  return box_up_locked(boxes);
}

bool is_input_for_error_box(bool pointer_motion) {
  ErrorBoxes& boxes = error_boxes();
  std::lock_guard lock(boxes.mutex);
  if (box_up_locked(boxes)) {
    if (pointer_motion) boxes.pointer_untold = true;
    return true;
  }
  // Where the pointer now is stays news after the box: only what would act is dropped.
  return !pointer_motion && boxes.passes_reported && boxes.closes_read < boxes.closes;
}

void begin_window_events_pass() {
  ErrorBoxes& boxes = error_boxes();
  bool frame_box = false;
  {
    std::lock_guard lock(boxes.mutex);
    boxes.passes_reported = true;
    frame_box = boxes.shown.started;
  }
  // Once the main thread reports its passes, only it finds the UI frame's box closed, at the
  // start of a pass (at rest no frame asks), and after it has read what the window's connection
  // holds: all of that was made before, perhaps for the box, and what would act of it is
  // dropped. What it reads later was made after the box was found closed, and acts.
  // (SDL is pumped without the lock: its event filter may call back.)
  if (frame_box) SDL_PumpEvents();
  bool ended = false;
  {
    std::lock_guard lock(boxes.mutex);
    if (frame_box && !tarvo::platform::waits_for_programs_ended()) ended = frame_box_ended_locked(boxes);
    boxes.closes_at_pass = boxes.closes;
  }
  if (ended) drop_queued_input();
}

void end_window_events_pass() {
  ErrorBoxes& boxes = error_boxes();
  bool tell_pointer = false;
  {
    std::lock_guard lock(boxes.mutex);
    boxes.closes_read = boxes.closes_at_pass;
    if (boxes.pointer_untold && !boxes.shown.started && boxes.waited_for == 0) {
      boxes.pointer_untold = false;
      tell_pointer = true;
    }
  }
  if (tell_pointer) queue_pointer_place();
}

void close_error_boxes() {
  ErrorBoxes& boxes = error_boxes();
  std::lock_guard lock(boxes.mutex);
  boxes.waiting.clear();
  if (boxes.shown.started) ++boxes.closes;
  tarvo::platform::stop_program(boxes.shown);
  boxes.shown = {};
}

void set_message_box_shower(MessageBoxShower s) { shower() = s ? std::move(s) : MessageBoxShower(show_sdl_box); }

void message_box(std::string_view text) {
  // Printed first: the box blocks until the user closes it.
  std::printf("[ERROR] %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
  shower()(text);
}

void queue_image_from_bytes(std::string name, std::vector<char> bytes, std::uint64_t max_decoded_bytes) {
  {
    std::lock_guard lock(images_mutex);
    handed_over_images.insert(name);
    queued_images.push_back({std::move(name), std::move(bytes), false, 0, 0, max_decoded_bytes});
  }
  request_ui_frame();
}

bool queue_image_from_rgba32(std::string name, std::vector<char> pixels, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t needed = static_cast<std::uint64_t>(width) * height * 4;
  if (width == 0 || height == 0 || pixels.size() != needed) return false;
  {
    std::lock_guard lock(images_mutex);
    handed_over_images.insert(name);
    queued_images.push_back({std::move(name), std::move(pixels), true, width, height, 0});
  }
  request_ui_frame();
  return true;
}

std::vector<ImageFromBytes> take_queued_images() {
  std::lock_guard lock(images_mutex);
  return std::exchange(queued_images, {});
}

bool release_image(const std::string& name) {
  // The engine does not say whether it held a texture for the name; the names the UI handed
  // over are the ones it can vouch for.
  bool known = false;
  {
    std::lock_guard lock(images_mutex);
    known = handed_over_images.erase(name) != 0;
  }
  std::lock_guard lock(get_ui_mutex());
  engine::release_source_texture(name);
  request_ui_frame();
  return known;
}

bool is_mouse_active() { return (published_mouse_active.load(std::memory_order_acquire) & 1) != 0; }
void publish_mouse_active(bool active) { published_mouse_active.store(active ? 1 : 0, std::memory_order_release); }

// --- Quit prompt and dropped files ------------------------------------------------------------

void open_quit_game_prompt() {
  const UiPageHooks& hooks = ui_page_hooks();
  if (!hooks.open_choice_prompt) return;
  ChoicePromptRequest r;
  r.header = "Are you sure you want to quit?";
  r.content = "Any progress since your last save will be lost.";
  r.confirm_label = "Quit";
  r.cancel_label = "Cancel";
  r.on_confirm = [] { tarvo::request_exit(); };
  r.on_cancel = [] {};
  r.confirm_style = ButtonStyle::Danger;
  r.cancel_style = ButtonStyle::Tertiary;
  r.focus_on_cancel = true;
  hooks.open_choice_prompt(std::move(r));
}

std::string describe_mod_overwrites(const std::vector<ModInstallEntry>& entries) {
  const UiPageHooks& hooks = ui_page_hooks();
  std::string text;
  bool first = true;
  for (const ModInstallEntry& e : entries) {
    if (!e.overwrites_existing) continue;
    const std::string path = e.mods_folder_path.generic_string();
    const std::size_t slash = path.find_last_of("\\/");
    const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
    OpenedModInfo old{"?", "", tarvo::Version{}};
    if (hooks.find_opened_mod_by_file_name) {
      if (auto found = hooks.find_opened_mod_by_file_name(file_name)) old = std::move(*found);
    }
    if (!first) text += "\n";
    first = false;
    if (old.display_name == e.display_name) {
      text += e.display_name + " (" + old.version.to_string() + " -> " + e.version.to_string() + ")";
    } else {
      text += old.display_name + " (" + old.version.to_string() + ") -> " + e.display_name + " (" +
              e.version.to_string() + ")";
    }
  }
  return text;
}

void show_mod_install_errors(const std::vector<std::string>& problems) {
  const UiPageHooks& hooks = ui_page_hooks();
  if (problems.empty() || !hooks.open_notification_prompt) return;
  std::string text;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) text += "\n";
    text += problems[i];
  }
  hooks.open_notification_prompt({"Error Installing Mods", std::move(text), "OK", ButtonStyle::Tertiary});
}

namespace {
void refresh_mod_list() {
  ContextId previous = ContextId::close_current();
  if (ui_page_hooks().update_mod_list) ui_page_hooks().update_mod_list(true);
  if (previous.slot_id != handle_none) previous.open();
}
}  // namespace

void drop_files(const std::vector<std::filesystem::path>& paths) {
  if (tarvo::is_game_started()) return;
  const UiPageHooks& hooks = ui_page_hooks();
  if (!hooks.start_mod_install) return;
  {
    // Called on the main thread for a drop: the tab change and the modal's opening touch their
    // elements, which the frame must not draw meanwhile.
    std::lock_guard lock(get_ui_mutex());
    if (hooks.open_config_tab) hooks.open_config_tab("mods");
    hide_all_contexts();
    if (hooks.open_config_modal) hooks.open_config_modal();
  }
  if (hooks.open_info_prompt) hooks.open_info_prompt("Installing Mods", "Please Wait");

  // Without the UI mutex: the frames meanwhile show the prompt above.
  std::shared_ptr<PendingModInstall> pending = hooks.start_mod_install(paths);
  if (hooks.close_prompt) hooks.close_prompt();
  if (!pending) return;

  if (!pending->errors().empty()) {
    show_mod_install_errors(pending->errors());
    pending->cancel();
    return;
  }

  const std::string overwrites = describe_mod_overwrites(pending->entries());
  if (!overwrites.empty() && hooks.open_choice_prompt) {
    ChoicePromptRequest r;
    r.header = "Overwrite Mods?";
    r.content = overwrites;
    r.confirm_label = "Overwrite";
    r.cancel_label = "Cancel";
    r.on_confirm = [pending] {
      if (ui_page_hooks().close_all_mods) ui_page_hooks().close_all_mods();
      pending->finish();
      refresh_mod_list();
    };
    r.on_cancel = [pending] { pending->cancel(); };
    r.confirm_style = ButtonStyle::Success;
    r.cancel_style = ButtonStyle::Danger;
    r.focus_on_cancel = true;
    hooks.open_choice_prompt(std::move(r));
    return;
  }
  pending->finish();
  refresh_mod_list();
}

// --- Page hooks -------------------------------------------------------------------------------

namespace {
UiPageHooks& page_hooks() {
  static UiPageHooks hooks;
  return hooks;
}
}  // namespace
void set_ui_page_hooks(UiPageHooks hooks) { page_hooks() = std::move(hooks); }
const UiPageHooks& ui_page_hooks() { return page_hooks(); }

}  // namespace tarvoui
