#pragma once
// Full-screen dialogs, each alone in a context of its own: a dimming overlay, a framed
// header and body, and a strip of input hints for the menu actions it answers to. The tabbed
// form builds one page at a time into the body and asks the page being left whether it may go.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarvoui/element.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

class ConfigHeaderFooter;
class Document;
class TabSet;

enum class ModalType : std::uint32_t { Fullscreen = 0 };
enum class TabCloseContext : std::uint32_t { TabSwitch = 0, ModalClose = 1 };

class ModalOverlay : public Element {
public:
  ModalOverlay(ResourceId id, Element* parent, Element* modal);
  void process_event(const Event&) override {}
  std::string_view get_type_name() const override { return "ModalOverlay"; }

private:
  Element* modal_;
};

class Modal : public Element {
public:
  Modal(ResourceId id, Element* parent, ContextId context, ModalType type);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "Modal"; }
  virtual bool open();
  virtual bool close();

  void set_menu_action(MenuAction action, std::function<void()> callback, std::string label);
  void set_on_close(std::function<void()> callback) { on_close_ = std::move(callback); }
  void update_prompts();

  bool is_open() const { return open_; }
  Element* get_frame() const { return frame_; }
  ConfigHeaderFooter* get_header() const { return header_; }
  Element* get_body() const { return body_; }
  Element* get_prompt_bar() const { return prompt_bar_; }
  ContextId get_context() const { return context_; }
  int get_prompt_device() const { return prompt_device_; }

protected:
  struct MenuActionEntry {
    std::function<void()> callback;
    std::string label;
  };
  // The device kind and profile the hints are for (kind 2: none, profile -1).
  static std::pair<int, int> prompt_source();
  bool close_modal();

  bool open_ = false;
  Element* frame_ = nullptr;
  ConfigHeaderFooter* header_ = nullptr;
  ModalOverlay* overlay_ = nullptr;
  Element* body_ = nullptr;
  Element* prompt_bar_ = nullptr;
  ModalType modal_type_;
  std::function<void()> on_close_;
  std::unordered_map<MenuAction, MenuActionEntry> menu_actions_;
  int prompt_device_ = 2;
  int prompt_profile_ = -1;
  float prompt_dp_ratio_ = 1.0f;  // the UI's scale the prompts were built for
  // The hint strip is hidden while a context above this one takes the input.
  bool prompts_covered_ = false;
  ContextId context_;
};

struct TabContext {
  virtual ~TabContext() = default;
  std::string name;
  std::string id;
  std::function<void(ContextId, Element*)> builder;
  std::function<bool(TabCloseContext)> close_check;
  std::function<void(TabCloseContext)> close_action;
};

class TabbedModal : public Modal {
public:
  TabbedModal(ResourceId id, Element* parent, ContextId context, ModalType type);
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "TabbedModal"; }
  bool open() override;
  bool close() override;

  void add_tab(std::string name, std::string id, std::function<void(ContextId, Element*)> builder,
               std::function<bool(TabCloseContext)> close_check = {},
               std::function<void(TabCloseContext)> close_action = {});
  void initialize_tab(TabContext& tab);
  void select_tab(int index);
  void select_tab_by_id(std::string_view id);
  void set_tab_visible(std::string_view id, bool visible);
  // The program ends with the dialog open: the current tab's close action runs as a close of
  // the dialog runs it, without the close check's question (what waits to be applied is dropped).
  void end_with_program();
  TabSet* get_tab_set() const { return tab_set_; }
  int get_current_tab() const { return current_tab_; }
  int get_built_tab() const { return built_tab_; }

private:
  void tab_step(int step);
  void change_tab(int index);
  int find_tab(std::string_view id) const;

  std::vector<TabContext> tabs_;
  TabSet* tab_set_ = nullptr;
  int built_tab_ = -1;
  int current_tab_ = -1;
};

// Each makes a context, builds the modal in it and closes it again; no context may be open.
Modal* create_modal(ModalType type);
TabbedModal* create_tabbed_modal(ModalType type);

}  // namespace tarvoui
