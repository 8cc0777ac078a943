#pragma once
// A fresh temporary folder per test, removed afterwards, a guard that restores the working
// directory and the configuration folder, and whole-file reads and writes.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "tarvo/folders.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace tarvo::testing {

// The shared temporary folder (temp_folder.hpp) under the name these tests give it.
class TempDir : public TempFolder {
public:
    TempDir() : TempFolder("tarvo-test") {}
    // A fresh folder inside `parent`.
    explicit TempDir(const std::filesystem::path& parent) : TempFolder(parent, "tarvo-test") {}
};

// Makes `dir` the configuration folder for the lifetime of the object.
class ConfigFolder {
public:
    explicit ConfigFolder(const std::filesystem::path& dir) : old_(get_config_path()) { set_config_path(dir); }
    ~ConfigFolder() { set_config_path(old_); }

private:
    std::filesystem::path old_;
};

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Makes a named pipe at `p`; false when the file system cannot hold one.
inline bool make_fifo(const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }

// Runs `work` and answers whether it finished within a minute (a guard: a busy machine may take
// seconds over work that does not block). A reader that blocked on
// the named pipe `fifo` is released (a writer opens and closes it) before false is returned,
// so that a failing test still ends.
inline bool finishes_without_blocking(const std::filesystem::path& fifo, const std::function<void()>& work) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        done.get();
        return true;
    }
    for (int i = 0; i < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    done.wait();
    return false;
}

}  // namespace tarvo::testing
