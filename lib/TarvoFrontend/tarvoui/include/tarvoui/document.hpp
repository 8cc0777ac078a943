#pragma once
// The root element of a UI context: fills the window, is the outermost focus group, moves
// focus between focus groups with the arrow keys, and remembers the last focused element
// and the last focusable element the mouse went over.

#include "tarvoui/element.hpp"
#include "tarvoui/engine/document.hpp"

namespace tarvoui {

class Document final : public Element {
public:
  Document(ResourceId id, engine::Document* document);
  ~Document() override;

  bool handle_navigation_key(engine::Event& event) override;
  void process_event(const Event& event) override;
  std::string_view get_type_name() const override { return "Document"; }

  void on_element_focused();
  void on_element_hovered(Element* element);
  void on_element_destroyed(Element* element);

  Element* get_remembered_focus() const { return remembered_focus_; }
  Element* get_default_focus() const { return default_focus_; }

private:
  struct Search {
    Element* from = nullptr;
    int sign = 1;
    std::uint32_t axis = focus_group_vertical;
    NavDirection direction = NavDirection::Down;
  };
  Element* find_next(const Search& s, Element* p, int column);
  Element* find_by_position(const Search& s, Element* p, const std::vector<Element*>& candidates);
  Element* enter(const Search& s, Element* t);
  Element* nearest_to(const Search& s, const std::vector<Element*>& children);

  Element* remembered_focus_ = nullptr;
  Element* default_focus_ = nullptr;
  bool focus_update_pending_ = false;
};

}  // namespace tarvoui
