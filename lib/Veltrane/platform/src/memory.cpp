#include "tarvo/platform/platform.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace tarvo::platform {

void* reserve_address_space(std::size_t size) {
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool commit_memory(void* base, std::size_t size) {
    return mprotect(base, size, PROT_READ | PROT_WRITE) == 0;
}

bool release_address_space(void* base, std::size_t size) {
    return munmap(base, size) == 0;
}

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

bool protect_memory(void* addr, std::size_t size, Protection prot) {
    const std::uintptr_t page = page_size();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(addr) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(addr) + size + page - 1) & ~(page - 1);
    int flags = PROT_NONE;
    switch (prot) {
        case Protection::None: flags = PROT_NONE; break;
        case Protection::Read: flags = PROT_READ; break;
        case Protection::ReadWrite: flags = PROT_READ | PROT_WRITE; break;
        case Protection::ReadExecute: flags = PROT_READ | PROT_EXEC; break;
        case Protection::ReadWriteExecute: flags = PROT_READ | PROT_WRITE | PROT_EXEC; break;
    }
    return mprotect(reinterpret_cast<void*>(start), end - start, flags) == 0;
}

}  // namespace tarvo::platform
