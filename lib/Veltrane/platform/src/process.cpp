#include "tarvo/platform/platform.hpp"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace tarvo::platform {

void exit_immediately(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
}

std::filesystem::path executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : p;
}

}  // namespace tarvo::platform
