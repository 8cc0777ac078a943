#pragma once
// Host desktop services: native file dialogs, opening a folder in the desktop's file
// manager, the per-user data folder, and running a helper program.
//
// File dialogs run the "zenity" program; helper programs are always started with an
// argument vector (posix_spawn), never through a shell, so no file name, title or filter
// text can change the command that runs.

#include <atomic>
#include <filesystem>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarvo/platform/program_waits.hpp"

namespace tarvo::platform {

// One entry of a dialog's filter list, e.g. {"N64 cartridge images", {"*.z64", "*.n64", "*.v64"}}.
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};

enum class DialogStatus {
    Ok,           // the user chose; `paths` holds the choice
    Cancelled,    // the user closed the dialog without choosing
    Unavailable,  // no dialog program could be found
    Failed,       // the dialog program could not be started or ended with an error
};

struct DialogResult {
    DialogStatus status = DialogStatus::Failed;
    std::vector<std::filesystem::path> paths;  // in the dialog's order
    std::string error;                         // set for Unavailable and Failed
};

// The dialogs the program uses. Every call blocks until the dialog is closed (a program that
// must go on drawing runs them on a thread of its own). `title` names what
// is being chosen (the desktop's window list shows it).
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual DialogResult open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                   const std::filesystem::path& default_path) = 0;
    virtual DialogResult open_files(const std::string& title, const std::vector<FileFilter>& filters,
                                    const std::filesystem::path& default_path) = 0;
    virtual DialogResult pick_folder(const std::filesystem::path& default_path) = 0;
};

// Dialogs over the zenity program found in PATH (or at `program` when given). When no
// zenity exists every call answers Unavailable.
std::unique_ptr<FileDialogs> make_zenity_file_dialogs(std::optional<std::filesystem::path> program = std::nullopt);

// The process-wide dialogs: zenity unless replaced. Tests replace them with scripted answers;
// passing nullptr restores zenity. Not thread-safe against concurrent dialog calls.
FileDialogs& file_dialogs();
void set_file_dialogs(std::unique_ptr<FileDialogs> dialogs);

// The size a dialog is given on a screen whose usable area (without panels and docks) is
// `usable_width` x `usable_height`: three quarters of it each way, at most 1024x768, so that
// the dialog, its frame included, fits the screen and leaves the program's window (its title
// bar and close button) in sight.
struct DialogSize {
    int width = 0;
    int height = 0;
};
DialogSize dialog_size_for_screen(int usable_width, int usable_height);
// The usable area of the screen the program's window is on, which the dialogs are sized to fit
// (the UI tells it before each dialog). Without it (0 x 0, the start) zenity picks the size.
// Any thread.
void set_dialog_screen_area(int usable_width, int usable_height);
// The size for the screen last told, if any.
std::optional<DialogSize> dialog_size_for_told_screen();

// Builds the zenity argument vector (without the program name) for a dialog; exposed so the
// exact arguments can be checked. `multiple` adds the multiple-selection flags, `directory`
// makes it a folder picker, a `title` that is not empty titles the dialog; `size`, when given,
// becomes "--width" and "--height".
std::vector<std::string> zenity_arguments(const std::vector<FileFilter>& filters, const std::filesystem::path& default_path,
                                          bool multiple, bool directory, const std::string& title = {},
                                          std::optional<DialogSize> size = std::nullopt);
// Splits zenity's standard output into paths (one trailing newline removed, then split at the
// separator used by zenity_arguments).
std::vector<std::filesystem::path> parse_zenity_output(const std::string& output, bool multiple);
// Runs the zenity at `program` with `args` and turns its answer into a dialog result: exit 0
// with at least one path Ok, 1 Cancelled, anything else Failed; an empty `program` or one that
// cannot be started is Unavailable. A dialog stopped because the program is ending (see
// end_waits_while_set) is Cancelled.
// Where no window manager places the dialog's windows (zenity's file chooser sizes itself from its
// font, whatever size it is asked for, and comes up in the screen's top-left corner), a window of
// it that does not lie wholly on the X screen is moved onto it, and when too large given the size
// dialog_size_for_screen gives for the screen (no smaller than the window's own smallest size) in
// the screen's middle. This is done by a thread named "Dialog Placer" over an X connection of its
// own, which ends before the call returns.
DialogResult run_zenity_dialog(const std::filesystem::path& program, const std::vector<std::string>& args,
                               bool multiple);

// Result of running a helper program to its end.
struct ProcessResult {
    bool started = false;       // false: the program could not be started (`error` says why)
    bool stopped = false;       // the waits for programs were ended (end_waits_while_set):
                                // the program was stopped, or not started at all
    int exit_status = -1;       // exit status when it exited normally, else -1
    std::string standard_output;  // captured only when asked (what came before a stop)
    std::string error;
};

// Helper programs run in a process group of their own: a Ctrl+C in the terminal reaches only
// this program (which ends them itself), and stopping one also stops what it started.

// Where helper programs write: their standard error, and their standard output where it is not
// the answer read from them, go to the end of this file (the program's data folder holds it),
// after a line naming the program; the terminal is left to the program's own messages. Empty
// (the start): they write where the program does. A file that cannot be opened is warned about
// once and the output then goes where the program's does. Any thread.
// The programs write into a pipe that this program reads into the file, so that what they write,
// and what the programs they start write (which may outlive them), is bounded for as long as it
// is written. Once a program has been found ended (run_program, program_ended, wait_for_program,
// stop_program) what it wrote is in the file.
void set_child_output_log(std::filesystem::path path);
std::filesystem::path child_output_log();
// The log never grows past this size: what would take it past begins it afresh.
inline constexpr std::uintmax_t child_output_log_limit = 1u << 20;
// The one line that tells how a helper program failed: `what` (e.g. "zenity ended with status
// 5"), and where its output went when that is the log.
std::string with_child_output_note(const std::string& what);

// Ends the waits for helper programs of one thread, as the program's end ends them all: the
// UI's shutdown ends a dialog that runs on a thread of its own. While a WaitStopScope for it
// lives on a thread, that thread's waits (run_program and the dialogs, wait_for_program) also end
// once request() was called: the program waited for is stopped and reaped and the wait returns
// as stopped; no further program is waited for on that thread.
class WaitStop {
public:
    WaitStop();
    ~WaitStop();
    WaitStop(const WaitStop&) = delete;
    WaitStop& operator=(const WaitStop&) = delete;
    void request();  // any thread, more than once
    bool requested() const { return requested_.load(std::memory_order_acquire); }
    int fd() const { return fd_; }  // readable once requested (-1 when none could be made)

private:
    int fd_;
    std::atomic<bool> requested_{false};
};
class WaitStopScope {
public:
    explicit WaitStopScope(const WaitStop& stop);
    ~WaitStopScope();
    WaitStopScope(const WaitStopScope&) = delete;
    WaitStopScope& operator=(const WaitStopScope&) = delete;

private:
    const WaitStop* outer_;
};

// Runs `program` (an absolute or relative path; no PATH search) with `args` (the program name
// is added as argv[0]), standard input from /dev/null, and waits for it. Standard output is
// captured when `capture_output` is set; standard error (and standard output when it is not
// captured) goes to the child output log. Once the waits for programs are ended (or this
// thread's WaitStop was requested) the wait stops the program and returns with `stopped` set;
// after that nothing is started.
ProcessResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args, bool capture_output);

// A helper program started without waiting for it (a box the program keeps drawing beside).
struct StartedProgram {
    bool started = false;  // false: it could not be started (`error` says why)
    int pid = -1;
    std::string error;
};
// Starts `program` as run_program does (argument vector, standard input from /dev/null,
// standard output and error to the child output log) and returns at once.
StartedProgram start_program(const std::filesystem::path& program, const std::vector<std::string>& args);
// Whether a started program has ended; when it has, it is reaped and `exit_status` receives its
// exit status (-1 when it did not exit normally). Call until it answers true.
bool program_ended(const StartedProgram& program, int* exit_status);
// Waits until a started program ends (true; it is reaped and `exit_status`, when given, set as
// program_ended sets it) or until the waits for programs are ended (false; the program is
// stopped as stop_program stops it). Sleeps on the program's end and on the end of the waits,
// without polling.
bool wait_for_program(const StartedProgram& program, int* exit_status);
// Ends a started program that is still running and reaps it: SIGTERM, and when it has not ended
// within a grace period (it ignores the signal, or hangs), SIGKILL to its process group. What it
// started and left in its group receives SIGTERM before it is reaped, so that nothing of it is
// left running.
void stop_program(const StartedProgram& program);

// Looks a program name up in the absolute folders of PATH (empty and relative entries are
// skipped); empty when it is not found as an executable file.
std::filesystem::path find_program_in_path(const std::string& name);

// Opens a folder in the desktop's file manager through "xdg-open" (found as find_program_in_path
// finds it, started with an argument vector). Waits for xdg-open itself, which hands the
// folder on and returns. False with `error` set when xdg-open cannot be started or reports
// failure.
bool open_folder_in_file_manager(const std::filesystem::path& folder, std::string* error = nullptr);

// The current user's local data folder: $XDG_DATA_HOME when it is set to an absolute path,
// else $HOME/.local/share (HOME from the environment, else the password database). Empty when
// neither can be found. `home_folder`, when given, receives the home folder the result lies in
// when it comes from the home (a folder the program may make its own folders in, never make
// itself), else an empty path.
std::filesystem::path local_app_data_folder(std::filesystem::path* home_folder = nullptr);

}  // namespace tarvo::platform
