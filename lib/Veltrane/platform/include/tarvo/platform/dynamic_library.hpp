#pragma once
// Host shared libraries (native mod code) and in-place patching of executable code.

#include <cstddef>
#include <filesystem>
#include <string>

namespace tarvo::platform {

// File-name ending of a shared library on this host.
inline constexpr const char* shared_library_suffix = ".so";

// An opened shared library; closes it when destroyed. Symbols of one library do not bind
// symbols of another (local binding), and libraries beside it are found through its own
// search path ($ORIGIN in its run path) and the default search folders.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library at `path` (made absolute first). False with `error` set on failure.
    bool open(const std::filesystem::path& path, std::string& error);
    bool is_open() const { return handle_ != nullptr; }
    // Address of an exported symbol, or null when the library lacks it.
    void* find_symbol(const char* name) const;
    // Size in bytes that the library declares for the exported object at `address` (as
    // find_symbol returned it); 0 when it declares none.
    std::size_t symbol_size(const void* address) const;
    void close();

private:
    void* handle_ = nullptr;
};

// Overwrites `size` bytes of code at `address` with `bytes`: the page-aligned range that
// covers them is made writable, written, then given back the protection it had. False when
// the protection could not be changed (nothing is written then).
bool patch_code(void* address, const void* bytes, std::size_t size);

}  // namespace tarvo::platform
