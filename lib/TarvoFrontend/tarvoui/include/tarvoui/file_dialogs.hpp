#pragma once
// The menus' file dialogs, shown beside the UI: the dialog program runs on a thread of its own
// while the UI frame goes on drawing the window. The dialog is modal: until its answer has been
// handled the window's input is dropped (no entry can be pressed behind it), and no second
// dialog opens. The answer is handed on by the UI frame, with the UI mutex held and no context
// open. A program that ends while a dialog is up ends the dialog with it (the exit request stops
// the dialog program), and the UI's shutdown stops it and waits for its thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvoui {

using FileChosen = std::function<void(bool chosen, const std::filesystem::path& path)>;
using FilesChosen = std::function<void(bool chosen, const std::vector<std::filesystem::path>& paths)>;

// Shows the open-file dialog (tarvo::open_file_dialog) titled `title`; `done` gets (true, path)
// for a choice, (false, empty) for a cancel, a failure or the program's end (the dialog's size
// is the one told by tarvo::platform::set_dialog_screen_area). False when a dialog is up
// already: nothing is shown and `done` is never called.
bool open_file_dialog_beside_frame(std::string title, FileChosen done);
// The same with several files chosen at once (tarvo::open_file_dialog_multiple).
bool open_files_dialog_beside_frame(std::string title, FilesChosen done);

// Whether a dialog is up: shown, or answered and its answer not yet handled. Any thread.
bool is_file_dialog_up();

// Waits until the dialog up, if any, has answered (its answer is then handed on by the next UI
// frame); false when it has not within `limit`.
bool wait_for_file_dialog_answer(std::chrono::milliseconds limit);

// Ends the dialog that is up, if any: its program is stopped and reaped, its thread joined, and
// its answer never handed on. The UI's shutdown calls it.
void close_file_dialogs();

}  // namespace tarvoui
