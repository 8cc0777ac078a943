#pragma once
// Files written with a backup: every settings, profile and save file is written to a temporary
// file of its writer's own beside it first, checked, and only then put in place, while the
// previous contents are kept as "<path>.bak". Readers that cannot use the file fall back to the
// backup; temporary files are never read.

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvo/json_reader.hpp"

namespace tarvo {

// "<path>.bak" (the suffix is appended to the whole file name).
std::filesystem::path backup_file_path(const std::filesystem::path& path);
// The temporary files of writes of `path` now in its folder: "<name>.<16 hex digits>.temp", the
// name cut short so that the whole stays within the file name limit. Each writer makes its own,
// exclusively (never through a link, a pipe or a device found there), and holds it open and
// locked until it is in place or removed; one whose writer is gone (killed) is removed by the
// next write of `path`. Readers never take them for the file.
std::vector<std::filesystem::path> temporary_files_of(const std::filesystem::path& path);

// One plain file or folder name, safe to join to a folder: not empty, not "." or "..", and
// without a separator ('/' or '\\') or a NUL.
bool is_plain_file_name(std::string_view name);

// Follows a chain of symbolic links (at most 40) to the file that a write of `path` replaces.
// A relative link target is taken relative to the link's folder.
std::filesystem::path resolve_symlinks(std::filesystem::path path);

// Input stream on the backup of `path`.
std::ifstream open_input_backup_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);
// Input stream on `path` when it opens, else on its backup (the caller tests the stream).
std::ifstream open_input_file_with_backup(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);
// Moves the file `from` over `to`, replacing it: its data is flushed to the disk and it is
// renamed; across file systems it is copied into a temporary file beside `to`, flushed, that
// copy is renamed over `to` and `from` removed. `to` is never seen half written. False with
// `error` set when it failed; `to` is then unchanged and `from` stays.
bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// The whole write: makes a temporary file of this write beside `path`, lets `writer` fill it,
// checks the stream, flushes the data to the disk, then puts it in place: when
// `path` exists its contents are copied into a temporary file beside the backup and that copy
// renamed over the backup, then the temporary file is renamed over `path`. Symbolic links are
// followed, at `path` and at the backup alike: their targets are the files replaced
// (move_file_replacing), so that neither a killed process nor a power cut leaves the file or
// its backup half written; the folders are flushed after. Something other than a regular file
// at `path` or at its backup (after their links: a folder, a named pipe, a device) is neither
// read nor replaced. On a failure before the rename over `path` the temporary file is removed,
// `path` keeps its contents (the backup may already hold them), `error` (when given) says what
// failed and the system's reason, and false is returned. Once that rename is done the result is
// true: a folder that cannot be flushed then is only warned about on standard error. Writers
// of one file at once (two copies of the program) each put a whole version in place. `mode` is
// accepted for the callers' streams; the bytes are written as given.
bool write_file_with_backup(const std::filesystem::path& path, const std::function<void(std::ostream&)>& writer,
                            std::ios::openmode mode = std::ios::out, std::string* error = nullptr);

// A write without a backup: `bytes` go to a temporary file beside `target` (as for
// write_file_with_backup), which is checked, flushed to the disk and then renamed over `target`
// (its folder flushed after; a failure of that flush is only warned about). On failure the
// temporary file is removed, `target` keeps its contents, `error` says what failed, and false
// is returned.
bool replace_file_with_bytes(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                             std::string& error);

// The text of a document as every JSON file of the program holds it: 4-space indent, keys in
// ascending byte order, UTF-8 unescaped, no newline after the last brace. Throws the JSON
// library's type error for strings that are not valid UTF-8.
std::string json_file_text(const nlohmann::json& document);

// True when `path` names a regular file (after following symbolic links).
bool is_regular_file_path(const std::filesystem::path& path);
// Input stream on `path` only when it is a regular file: a named pipe, socket or device is
// never opened (it could block for good). The caller tests the stream.
std::ifstream open_regular_input_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);

// Reads one JSON value from the start of the stream (what follows it is not looked at), under
// the nesting limit of outside JSON (tarvo/json_reader.hpp). False when the stream is not good
// or the text cannot be read as JSON (any error of the JSON library, a number too large for a
// double among them, or a nesting past the limit); `error` then says why, naming `source`.
bool read_json(std::istream& stream, nlohmann::json& out, std::string* error = nullptr, std::string_view source = {});
// read_json on `path` (a regular file only); when that fails, read_json on its backup, whose
// result is returned. A file that opened but did not read is kept first (keep_damaged_file).
bool read_json_file(const std::filesystem::path& path, nlohmann::json& out);

// Called once for each damaged file that was kept: the file and the copy of its text.
using DamagedFileHandler = std::function<void(const std::filesystem::path& file, const std::filesystem::path& kept)>;
// Installs the handler (the UI shows its notice through it); an empty one removes it.
void set_damaged_file_handler(DamagedFileHandler handler);
// Keeps the text of a damaged file as "<path>.bad" (or ".bad.1" and up when taken), a name the
// backup rotation never writes, reports it with a warning and to the handler, and returns the
// copy. Nothing is kept or reported for an empty or unreadable file, nor when a kept copy
// already holds the same text (it was reported then).
std::optional<std::filesystem::path> keep_damaged_file(const std::filesystem::path& path);
// Writes a settings file's text through write_file_with_backup. A failure is told to the player
// through the error report (with the file and the reason) once, when a save of that file first
// fails; the saves that fail after it only warn on standard error, until one succeeds again.
bool save_settings_file(const std::filesystem::path& path, const std::string& text);
// Writes the document as a settings file (save_settings_file). Throws like json_file_text before
// any file is touched.
bool save_json_file(const std::filesystem::path& path, const nlohmann::json& document);

// Test seams of the writes.
namespace testing {
// The points of a write where a test may stop it or break its disk: a temporary file made (still
// empty), one written and flushed, the backup put in place with the file's temporary still
// there, a copy beside a file on another file system made. `fd` is open on `temporary`.
enum class WriteStage { TemporaryCreated, TemporaryWritten, BackupKept, CopiedBeside };
using WriteStageHook = std::function<void(WriteStage stage, const std::filesystem::path& temporary, int fd)>;
// Runs `hook` at each stage of every write of this process (an empty one removes it).
void set_write_stage_hook(WriteStageHook hook);
}  // namespace testing

}  // namespace tarvo
