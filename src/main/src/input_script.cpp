/*
 * Plays back a timed script of controller input and level changes. Parsed lines become button
 * entries or level entries; apply_to_read lays the button entries over player 0's reads and sets
 * the script time, and apply_levels compares its next level entry with that time. The clock starts
 * at player 0's first scripted read, so levels wait until reads happen. The mutex guards the clock
 * and the level position, not the entry lists, so loading belongs before playback.
 */
#include "pondpanic/input_script.hpp"

#include <cstdio>
#include <fstream>

#include "tarvo/rdram.hpp"

namespace pondpanic {
namespace {
constexpr std::size_t kMaxLine = 255;
}

bool InputScript::load_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "--input: can't open %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) add_line(line);
    return true;
}

void InputScript::add_line(std::string_view text) {
    if (text.empty() || text.front() == '#') return;
    // The copy gives sscanf the terminating zero a string_view lacks; text past 255 characters is
    // dropped.
    const std::string line(text.substr(0, kMaxLine));
    double time = 0.0;
    char name[32] = {};
    if (std::sscanf(line.c_str(), "%lf level %31s", &time, name) == 2) {
        levels_.push_back({time, name});
        return;
    }
    unsigned int buttons = 0;
    float x = 0.0f, y = 0.0f;
    // Two matches are enough: "1.5 8000" sets buttons 0x8000 from 1.5 seconds on with the stick at
    // 0, 0.
    if (std::sscanf(line.c_str(), "%lf %x %f %f", &time, &buttons, &x, &y) >= 2)
        entries_.push_back({time, buttons, x, y});
}

bool InputScript::apply_to_read(int player, std::uint16_t* buttons, float* stick_x, float* stick_y, bool answer,
                                double now_seconds) {
    // With levels but no button entries, player 0's read still goes on, as it moves the script
    // time.
    if (entries_.empty() && !(player == 0 && !levels_.empty())) return answer;
    if (player != 0) return answer;
    double t;
    {
        std::lock_guard lock(mutex_);
        if (!clock_started_) {
            clock_started_ = true;
            clock_start_ = now_seconds;
        }
        t = now_seconds - clock_start_;
        script_time_ = t;
    }
    // The last entry (in file order) whose time has come wins.
    for (const InputScriptEntry& e : entries_) {
        if (e.time > t) continue;
        *buttons = static_cast<std::uint16_t>(e.buttons);
        *stick_x = e.stick_x;
        *stick_y = e.stick_y;
        answer = true;
    }
    return answer;
}

void InputScript::apply_levels(std::uint8_t* rdram) {
    std::lock_guard lock(mutex_);
    if (next_level_ >= levels_.size()) return;
    const LevelEntry& e = levels_[next_level_];
    // Storing the load state below holds back the next level until the game is in a level again.
    if (e.time > script_time_ || tarvo::rdram_read_u32(rdram, game_state_vram) != game_state_in_level) return;
    ++next_level_;
    // Keep a terminating zero inside the game's 30-byte name.
    const std::string name = e.name.substr(0, level_to_load_size - 1);
    for (std::uint32_t i = 0; i < level_to_load_size; ++i)
        tarvo::rdram_write_u8(rdram, level_to_load_vram + i, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    tarvo::rdram_write_u32(rdram, game_state_vram, game_state_load_level);
    std::fprintf(stderr, "--input: level %s\n", name.c_str());
}

double InputScript::script_time() const {
    std::lock_guard lock(mutex_);
    return script_time_;
}

InputScript& input_script() {
    static InputScript script;
    return script;
}

}  // namespace pondpanic
