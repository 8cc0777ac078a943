#include "tarvo/platform/dynamic_library.hpp"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tarvo/platform/platform.hpp"

namespace tarvo::platform {

SharedLibrary::~SharedLibrary() { close(); }

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

bool SharedLibrary::open(const std::filesystem::path& path, std::string& error) {
    close();
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    handle_ = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : "unknown loader error";
        return false;
    }
    return true;
}

void* SharedLibrary::find_symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return dlsym(handle_, name);
}

std::size_t SharedLibrary::symbol_size(const void* address) const {
    if (handle_ == nullptr || address == nullptr) return 0;
    Dl_info info{};
    void* entry = nullptr;
    if (dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) return 0;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    // Only the symbol that starts at the address describes it.
    if (info.dli_saddr != address) return 0;
    return static_cast<std::size_t>(symbol->st_size);
}

void SharedLibrary::close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

namespace {

// The protection flags of the mapping holding `address`, from the process's memory map;
// -1 when no mapping holds it.
int current_protection(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t lo = 0;
        std::uintptr_t hi = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) != 3) continue;
        if (address < lo || address >= hi) continue;
        int flags = PROT_NONE;
        if (perms[0] == 'r') flags |= PROT_READ;
        if (perms[1] == 'w') flags |= PROT_WRITE;
        if (perms[2] == 'x') flags |= PROT_EXEC;
        return flags;
    }
    return -1;
}

}  // namespace

bool patch_code(void* address, const void* bytes, std::size_t size) {
    if (size == 0) return true;  // nothing to write (and no page range to change)
    const std::uintptr_t page = page_size();
    const auto addr = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t start = addr & ~(page - 1);
    const std::uintptr_t end = (addr + size + page - 1) & ~(page - 1);
    // Each page keeps its own protection; the range may span two mappings.
    int first = current_protection(start);
    int last = current_protection(end - page);
    if (first < 0 || last < 0) return false;
    if (mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) return false;
    std::memcpy(address, bytes, size);
    bool ok = true;
    if (end - start > page && first != last) {
        ok = mprotect(reinterpret_cast<void*>(start), page, first) == 0 &&
             mprotect(reinterpret_cast<void*>(end - page), page, last) == 0;
    } else {
        ok = mprotect(reinterpret_cast<void*>(start), end - start, first) == 0;
    }
    __builtin___clear_cache(static_cast<char*>(address), static_cast<char*>(address) + size);
    return ok;
}

}  // namespace tarvo::platform
