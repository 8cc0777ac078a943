#pragma once
// A folder made read-only for one process (a copy of the test process): the way a read-only
// mount is had without changing the machine's own mounts. Apart from temp_dir.hpp because the
// system's mount header defines names (BLOCK_SIZE) that other headers use.

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>

namespace tarvo::testing {

// Makes `dir` read-only for this process alone (and what it starts): a mount namespace of its own
// in which `dir` is bound over itself read-only, gone with the process. Call it in a copy of the
// test process (fork_tied), never in the test process itself. False when this process may not
// mount (no privilege), and nothing changed.
inline bool mount_read_only_here(const std::filesystem::path& dir) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

}  // namespace tarvo::testing
