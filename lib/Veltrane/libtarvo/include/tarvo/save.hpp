#pragma once
// Save data: the cartridge's battery-backed memory as one byte buffer per game run, sized by
// the game's save type, read from the save file when the game starts and written back by the
// saving thread shortly after the game stops writing to it.
//
// Save types and sizes: 1 = 512 bytes, 2 = 2048, 3 = 32768 (SRAM), 4 = 131072, 5 = 131072
// (SRAM); 0 and any other value = none. Only 3 and 5 may be reached through cartridge DMA.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tarvo/platform/clock.hpp"

namespace tarvo {

std::uint32_t save_size_for_type(std::uint32_t save_type);

// The running game's save type (0 until a game starts; the game start sets it).
void set_save_type(std::uint32_t save_type);
std::uint32_t get_save_type();
bool save_type_allows_sram();

// Called once on the game start thread before the game's entry runs: the path becomes
// config folder / "saves" / "<current game id>.bin", the save data is sized by the save type
// (new bytes 0) and read from the file, and the saving thread starts. Starting it twice in one
// process is not supported (throws std::logic_error).
void init_saving(std::uint8_t* rdram);

// config folder / "saves" / [subfolder /] name ".bin" (subfolder left out when empty). The
// names come from mods, so they must stay inside the save folder: the subfolder is one or more
// plain names joined by "/", the name one plain name (no "." or "..", no "\\", no NUL, not
// empty). Anything else is refused with a "[WARN] " line and false, the path unchanged.
bool set_save_file_path(const std::string& subfolder, const std::string& name);
std::filesystem::path get_save_file_path();
// The folder of the save file (config folder / "saves" when no save file is set yet).
std::filesystem::path get_save_folder();

// Switches to another save file: waits until the saving thread has written what was announced
// before, then sets the path and reads the new file. Until that read the save data still belongs
// to the file before, and a write of it (one that failed before the switch and is retried, or the
// one at a shutdown that did not finish) goes there, never to the new path. False (nothing
// changed) for names that set_save_file_path refuses.
bool change_save_file(const std::string& subfolder, const std::string& name);

// Copies `size` bytes from console RAM at `vram` into the save data at `offset` and announces
// a write to the saving thread. False (with a "[WARN] " line, nothing copied) when the range
// lies outside the save data or console RAM.
bool save_write(std::uint8_t* rdram, std::uint32_t vram, std::uint32_t offset, std::uint32_t size);
// Copies `size` bytes of the save data at `offset` to console RAM at `vram`; checked like
// save_write.
bool save_read(std::uint8_t* rdram, std::uint32_t vram, std::uint32_t offset, std::uint32_t size);

// Reads the save file (or, when it cannot be read, its backup) into the save data, creating the
// save folder first. A missing file gives zeroed save data; a shorter file fills the front.
void read_save_file();
// Writes the whole save data through the backup scheme, to the file it was read from. On failure
// the user is told and false is returned; the data is written again at the next write notice.
bool write_save_file();

// Ends the saving thread after its current cycle (a burst being collected is still written)
// and joins it. Does nothing when it was never started.
void join_saving_thread();
bool is_saving_thread_running();

// For a process that ends without the saving thread (a shutdown that did not finish): when the
// game changed the save data since the file last took it, writes it now to the file it belongs to
// (as write_save_file), on the calling thread,
// without the saving thread's lock (whose holder may be the join that hangs). It waits for a
// write of the file under way on the saving thread (two writers would mix the temporary file):
// a caller that must not wait for ever runs it on a thread of its own and bounds its wait for
// that thread. Failures are told on standard error only. True when nothing was owed or the
// write succeeded.
bool write_owed_save_data();

// A copy of the save data (for the mod export and tests).
std::vector<std::uint8_t> get_save_data();

// Test seams of the saving thread.
namespace testing {
// The clock of a burst's quiet time. Tests stop it (a stopped clock's quiet time passes only
// by its shifts) and wait until the saving thread waits for a notice having taken every notice
// announced and every move of the clock so far into account, and having finished any write they
// led to (wait_until_idle).
platform::Clock& saving_clock();
// A saving thread that stops answering: while held, it stops at the start of its next cycle and
// neither takes notices, writes nor ends (an exit included) until released.
void hold_saving_thread(bool held);
// A saving thread stuck inside a write: while held, a write_save_file stops once the save data is
// in the temporary file, the file-write lock held, until released.
void hold_saving_thread_in_writes(bool held);
// Waits until a write stands held inside the file (hold_saving_thread_in_writes).
void wait_until_held_in_write();
// Runs `hook` inside change_save_file, between the new path and the read of its file (an empty
// one removes it).
void set_save_file_switch_hook(std::function<void()> hook);
}  // namespace testing

}  // namespace tarvo
