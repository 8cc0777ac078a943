// Preparing and starting the OS layer.
#include "ostrel/ostrel.hpp"

#include "tarvo/dma.hpp"

namespace ostrel {

// Registers the host's callbacks and the DMA completion poster; it takes no rdram and starts no
// thread itself, which is left to init.
void preinit(const RspCallbacks& rsp, const renderer::RendererCallbacks& renderer, const AudioCallbacks& audio,
             const InputCallbacks& input, WindowHandle, const EventsCallbacks& events, ErrorCallback error,
             ThreadNameCallback thread_name) {
    set_rsp_callbacks(rsp);
    renderer::set_callbacks(renderer);
    set_audio_callbacks(audio);
    set_input_callbacks(input);
    set_events_callbacks(events);
    set_error_callback(error);
    set_thread_name_callback(thread_name);
    // Cartridge DMA completions reach the game as PI events.
    tarvo::set_dma_completion_poster([](std::uint32_t queue, std::uint32_t message) {
        // Posting through the external queue means the completion never touches console RAM here;
        // a later drain delivers it, at the back of the queue since jam is false.
        enqueue_external_message(queue, message, false, EventKind::PI);
    });
}

void init(std::uint8_t* rdram, WindowHandle window) {
    // Marks the calling thread before the rest of the setup, because sends from an unmarked thread
    // are diverted to the external queue.
    mark_game_thread();
    init_events(rdram, window);
    start_timer_thread(rdram);
    osAiSetFrequency(48000);
    start_thread_cleaner();
}

}  // namespace ostrel
