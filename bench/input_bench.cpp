// Run with SDL_VIDEODRIVER=dummy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>

#include <SDL.h>

#include "tarvoinput/controls_file.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/n64_input.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/testing.hpp"

namespace {

// A virtual controller in single-player mode with the default profiles.
class Setup {
public:
    // The subsystem must be up before the virtual pad is attached, and the input state is reset
    // before the controls load and the pad is registered, so nothing left from an earlier run
    // carries over.
    Setup() {
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_VirtualJoystickDesc desc;
        // Zeroing first leaves the descriptor's callbacks and other unset fields null.
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Bench Pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        // Attaching returns a negative index on failure; pad_ then stays null, which ok() reports.
        pad_ = index_ >= 0 ? SDL_GameControllerOpen(index_) : nullptr;
        tarvoinput::testing::reset_input_state();
        tarvoinput::load_controls(std::filesystem::temp_directory_path() / "tarvoinput_bench_none.json");
        tarvoinput::set_single_player_mode(true);
        tarvoinput::register_controller(pad_);
    }
    // Undoes the constructor in reverse: the open handle is closed before its device is detached,
    // and the subsystem goes last.
    ~Setup() {
        if (pad_ != nullptr) SDL_GameControllerClose(pad_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    bool ok() const { return pad_ != nullptr; }

private:
    // -1 means nothing attached, since 0 is a valid device index.
    int index_ = -1;
    SDL_GameController* pad_ = nullptr;
};

void BM_ReadFourControllers(benchmark::State& state) {
    Setup setup;
    if (!setup.ok()) {
        state.SkipWithError("no virtual controller");
        return;
    }
    // One iteration is a single poll followed by four reads, so the reported time covers all four
    // players together.
    for (auto _ : state) {
        tarvoinput::poll_input();
        for (int player = 0; player < 4; ++player) {
            uint16_t buttons = 0;
            float x = 0, y = 0;
            tarvoinput::get_n64_input(player, &buttons, &x, &y);
            benchmark::DoNotOptimize(buttons);
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(y);
        }
    }
}
BENCHMARK(BM_ReadFourControllers);

}  // namespace

BENCHMARK_MAIN();
