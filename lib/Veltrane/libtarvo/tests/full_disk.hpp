#pragma once
// A full disk for the writes of this process: each temporary file a write makes writes to
// /dev/full from its start, so that the system answers "No space left on device".

#include <fcntl.h>
#include <unistd.h>

#include "tarvo/files.hpp"

namespace tarvo::testing {

inline bool full_disk_available() { return ::access("/dev/full", W_OK) == 0; }

// While `full`, every temporary file made is put on /dev/full.
inline void fill_the_disk(bool full) {
    if (!full) {
        set_write_stage_hook(nullptr);
        return;
    }
    set_write_stage_hook([](WriteStage stage, const std::filesystem::path&, int fd) {
        if (stage != WriteStage::TemporaryCreated) return;
        const int device = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (device < 0) return;
        ::dup3(device, fd, O_CLOEXEC);
        ::close(device);
    });
}

}  // namespace tarvo::testing
