#pragma once
// The game window as the OS layer and the renderer see it.

#include <cstdint>

namespace ostrel {

// The native window handle and the id of the thread that created the window. "None" is a
// null handle with thread id 0xFFFFFFFF.
struct WindowHandle {
    void* window = nullptr;
    std::uint32_t thread_id = 0xFFFFFFFFu;

    static WindowHandle none() { return {}; }
    bool is_none() const { return window == nullptr && thread_id == 0xFFFFFFFFu; }
};

}  // namespace ostrel
