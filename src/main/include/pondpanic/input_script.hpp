#pragma once
// The input script of "--input": controller states and level changes played into the game,
// timed from the first controller read of player 0.
//
// File format, one entry per line ('#' starts a comment line):
//   <seconds> level <name>                  load the level <name> once the game is in state 9
//   <seconds> <buttons hex> [<x> [<y>]]     from <seconds> on, player 0 reads these buttons/stick

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pondpanic {

struct InputScriptEntry {
    double time = 0.0;
    std::uint32_t buttons = 0;
    float stick_x = 0.0f;
    float stick_y = 0.0f;
};

struct LevelEntry {
    double time = 0.0;
    std::string name;  // at most 31 characters
};

// Console addresses of the game state the script drives.
inline constexpr std::uint32_t game_state_vram = 0x800E1B50u;
inline constexpr std::uint32_t level_to_load_vram = 0x800E1B72u;
inline constexpr std::uint32_t level_to_load_size = 30;
inline constexpr std::uint32_t game_state_in_level = 9;
inline constexpr std::uint32_t game_state_load_level = 6;

class InputScript {
public:
    // Reads a script file; prints "--input: can't open <name>" and keeps nothing when it
    // cannot be opened. Returns whether it was read.
    bool load_file(const std::filesystem::path& path);
    // Adds one line of a script (comments and lines of neither form are skipped).
    void add_line(std::string_view line);

    bool has_stick_entries() const { return !entries_.empty(); }
    bool has_level_entries() const { return !levels_.empty(); }
    const std::vector<InputScriptEntry>& entries() const { return entries_; }
    const std::vector<LevelEntry>& levels() const { return levels_; }

    // The script's part of a controller read at host time `now_seconds` (any monotonic clock):
    // `answer` is the real input's result; returns the new answer. Player 0 starts the script
    // clock on its first read and takes the last entry whose time has come.
    bool apply_to_read(int player, std::uint16_t* buttons, float* stick_x, float* stick_y, bool answer,
                       double now_seconds);
    // Applies the next level entry once its time has come and the game is in state 9.
    void apply_levels(std::uint8_t* rdram);

    // Seconds since the script clock started, as of the last read of player 0.
    double script_time() const;

private:
    std::vector<InputScriptEntry> entries_;
    std::vector<LevelEntry> levels_;
    mutable std::mutex mutex_;  // next_level_ and script_time_
    std::size_t next_level_ = 0;
    double script_time_ = 0.0;
    bool clock_started_ = false;
    double clock_start_ = 0.0;
};

// The program's script (empty unless "--input" gave one).
InputScript& input_script();

}  // namespace pondpanic
