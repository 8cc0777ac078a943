#include "tarvo/start.hpp"

#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"

namespace tarvo {

void request_exit() {
    exit_flag.store(1, std::memory_order_release);
    std::uint32_t expected = game_status_none;
    game_status.compare_exchange_strong(expected, game_status_exit, std::memory_order_acq_rel);
    game_status.notify_all();
    clear_current_game();
}

}  // namespace tarvo
