#pragma once
// The launcher as the program runs it: the UI runtime started with the launcher as its page,
// a configuration folder of its own, registered games with small synthetic cartridge images,
// scripted file-dialog answers and input pushed through the UI's event queue.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "runtime_test_support.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/platform/dialogs.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvo/version.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/file_dialogs.hpp"
#include "tarvoui/engine/element.hpp"
#include "tarvoui/engine/geometry.hpp"
#include "tarvoui/menus/launcher.hpp"
#include "tarvoui/program_config.hpp"
#include "tarvoui/ui_context.hpp"

namespace uitest {

namespace fs = std::filesystem;

// Answers the open-file dialog from a list (then cancels).
struct ScriptedDialogs final : tarvo::platform::FileDialogs {
  std::vector<tarvo::platform::DialogResult> answers;
  int asked = 0;
  tarvo::platform::DialogResult open_file(const std::string&, const std::vector<tarvo::platform::FileFilter>&, const fs::path&) override {
    ++asked;
    if (answers.empty()) return {tarvo::platform::DialogStatus::Cancelled, {}, {}};
    tarvo::platform::DialogResult r = answers.front();
    answers.erase(answers.begin());
    return r;
  }
  tarvo::platform::DialogResult open_files(const std::string&, const std::vector<tarvo::platform::FileFilter>&, const fs::path&) override {
    return {tarvo::platform::DialogStatus::Cancelled, {}, {}};
  }
  tarvo::platform::DialogResult pick_folder(const fs::path&) override {
    return {tarvo::platform::DialogStatus::Cancelled, {}, {}};
  }
};

inline tarvo::platform::DialogResult chose(const fs::path& p) { return {tarvo::platform::DialogStatus::Ok, {p}, {}}; }

// A bootable-sized big-endian image whose header names `internal_name`; `variant` changes
// one byte of the boot segment (another version of the same game).
inline std::vector<std::uint8_t> synthetic_rom(const std::string& internal_name, std::uint8_t variant = 0) {
  std::vector<std::uint8_t> image(tarvo::rom_minimum_size, 0);
  image[0] = 0x80, image[1] = 0x37, image[2] = 0x12, image[3] = 0x40;
  for (std::size_t i = 0; i < internal_name.size() && i < 20; ++i) image[0x20 + i] = static_cast<std::uint8_t>(internal_name[i]);
  for (std::size_t i = 0x1000; i < image.size(); i += 97) image[i] = static_cast<std::uint8_t>(i * 31);
  image[0x2000] ^= variant;
  return image;
}

inline void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Registers the game: its image is synthetic_rom(internal_name).
inline void register_test_game(const std::string& game_id, const std::string& mod_game_id, const std::string& name,
                               const std::string& internal_name, std::span<const std::uint8_t> thumbnail = {}) {
  tarvo::GameEntry e;
  e.game_id = game_id;
  e.mod_game_id = mod_game_id;
  e.display_name = name;
  e.internal_name = internal_name;
  e.rom_hash = tarvo::rom_hash_of(synthetic_rom(internal_name));
  e.thumbnail = thumbnail;
  tarvo::register_game(e);
}

inline SDL_Event mouse_up(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

class LauncherFixture : public RuntimeFixture {
protected:
  static constexpr int width = 640, height = 360;

  void SetUp() override {
    // The games a test registers are the only ones: the launcher shows the first registered.
    tarvo::testing::forget_registered_games();
    config_before = tarvo::get_config_path();
    tarvo::set_config_path(folder);
    tarvo::set_project_version({0, 1, 17, "-test"});
    tarvoui::programconfig::set_program_name("Launcher Test Program");
    auto d = std::make_unique<ScriptedDialogs>();
    dialogs = d.get();
    tarvo::platform::set_file_dialogs(std::move(d));
    tarvo::set_start_request_handler([] { tarvo::game_status.store(tarvo::game_status_start); });
    tarvoui::reset_launcher();
  }
  void TearDown() override {
    RuntimeFixture::TearDown();
    tarvoui::reset_launcher();
    tarvo::platform::set_file_dialogs(nullptr);
    tarvo::set_start_request_handler(nullptr);
    tarvo::clear_current_game();
    tarvo::exit_flag.store(0);
    tarvo::testing::forget_registered_games();
    tarvo::set_config_path(config_before);
  }
  // Starts the UI with the launcher as its page (and the other pages' entries recorded) and
  // draws the first frame, which shows the launcher.
  void start_ui() {
    tarvoui::UiPageHooks hooks;
    hooks.build_documents = [] { tarvoui::create_launcher(); };
    hooks.get_launcher_context = [] { return tarvoui::get_launcher_context(); };
    hooks.update_launcher = [] { tarvoui::update_launcher(); };
    hooks.open_config_tab = [this](std::string_view tab) { log.push_back("tab " + std::string(tab) + context_note()); };
    hooks.open_config_modal = [this] {
      log.push_back(std::string("open, launcher ") +
                    (tarvoui::is_context_shown(tarvoui::get_launcher_context()) ? "shown" : "hidden") + context_note());
    };
    tarvoui::set_ui_page_hooks(hooks);
    RuntimeFixture::SetUp();
    frame();
  }
  // ", context open" when the calling thread had a UI context open.
  static std::string context_note() {
    tarvoui::ContextId open = tarvoui::ContextId::close_current();
    if (open.slot_id == tarvoui::handle_none) return {};
    open.open();
    return ", context open";
  }
  void frame() { RuntimeFixture::frame(width, height); }
  void push(const SDL_Event& e) { tarvoui::queue_event(e); }
  void key(SDL_Scancode sc, SDL_Keycode k) {
    push(key_down(sc, k));
    frame();
  }
  // The element's border box on screen (transforms applied): left, top, right, bottom.
  static std::array<float, 4> screen_box(const tarvoui::Element* e) {
    const tarvoui::engine::Element* b = e->base();
    const tarvoui::engine::Matrix2D m = b->accumulated_transform();
    const tarvoui::engine::Vector2f a = m.apply({b->absolute_left(), b->absolute_top()});
    const tarvoui::engine::Vector2f z = m.apply({b->absolute_left() + b->box().size.x, b->absolute_top() + b->box().size.y});
    return {a.x, a.y, z.x, z.y};
  }
  void click(const tarvoui::Element* e) {
    const std::array<float, 4> box = screen_box(e);
    const int x = static_cast<int>((box[0] + box[2]) / 2);
    const int y = static_cast<int>((box[1] + box[3]) / 2);
    push(mouse_motion(x, y));
    push(mouse_down(x, y));
    push(mouse_up(x, y));
    frame();
  }
  // The file dialog's answer, handed on by the next frame once the dialog (on a thread of its
  // own) has given it.
  void answered_frame() {
    ASSERT_TRUE(tarvoui::wait_for_file_dialog_answer(std::chrono::seconds(10))) << "the file dialog did not answer";
    frame();
  }
  tarvoui::LauncherMenu* launcher() { return tarvoui::get_launcher_menu(); }
  const std::vector<tarvoui::GameOption*>& options() { return launcher()->get_game_options_menu()->get_options(); }
  tarvoui::engine::Element* focused() { return tarvoui::get_ui_state()->context->focus_element(); }
  bool launcher_shown() { return tarvoui::is_context_shown(tarvoui::get_launcher_context()); }
  std::vector<std::string> captions() {
    std::vector<std::string> out;
    for (const tarvoui::GameOption* o : options()) out.push_back(o->get_label()->base()->text_content());
    return out;
  }

  // The configuration folder of the test (made fresh, removed with the fixture).
  fs::path config_before;
  const tarvo::testing::TempFolder config_folder{"tarvoui-launcher"};
  const fs::path folder = config_folder.path();
  ScriptedDialogs* dialogs = nullptr;
  std::vector<std::string> log;
};

}  // namespace uitest
