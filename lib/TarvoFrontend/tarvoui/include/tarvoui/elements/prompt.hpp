#pragma once
// The program's one message box: a dialog in a context of its own, over everything else,
// with a header, a text and up to two buttons. Opening it while shown replaces its contents
// and counts the replaced prompt as cancelled. None of these may be called with the prompt
// lock held; no action runs while it is held, so an action may open or close the prompt.

#include <functional>
#include <string>

#include "tarvoui/button_style.hpp"
#include "tarvoui/ui_context.hpp"

namespace tarvoui {

class Button;
class Label;

// Builds the (hidden) prompt once at start-up; a second call does nothing.
void init_prompt_context();
void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_text,
                        const std::string& cancel_text, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonStyle confirm_style = ButtonStyle::Success,
                        ButtonStyle cancel_style = ButtonStyle::Danger, bool focus_cancel = true);
// One button, which acts as the cancel button.
void open_notification_prompt(const std::string& header, const std::string& content, const std::string& button_text,
                              std::function<void()> action, ButtonStyle button_style = ButtonStyle::Secondary);
// No buttons: only its owner closes it.
void open_info_prompt(const std::string& header, const std::string& content);
// Closes a shown prompt as cancelled; a hidden one is left alone.
void close_prompt();

// For tests and the runtime: the prompt's context and parts (null before init).
struct PromptParts {
  ContextId context;
  Label* header = nullptr;
  Label* content = nullptr;
  Element* button_row = nullptr;
  Button* confirm = nullptr;
  Button* cancel = nullptr;
};
PromptParts get_prompt_parts();
// Forgets the prompt (its context goes with the UI's contexts at shutdown).
void reset_prompt_state();

}  // namespace tarvoui
