#pragma once

// A folder of a test's own: made fresh inside the temporary folder (TMPDIR; the test runner
// gives every test one of its own) under a name no other process can hold (mkdtemp), and
// removed with everything in it when the object goes, whether the test passed or failed.
// Names built from a process id are not used: ids come back, and a folder another user left
// under such a name can be neither written nor removed.
//
//   tarvo::testing::TempFolder folder{"qx64-screen"};   // $TMPDIR/qx64-screen-Ab3xYz
//   write(folder / "config.json");

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvo::testing {

// Makes a fresh folder "<prefix>-XXXXXX" inside `parent` and names it; throws, saying why, when it
// cannot. For a process that ends with _Exit (no destructor runs) inside a folder that goes
// with its test; everywhere else a TempFolder, which removes what it made.
inline std::filesystem::path make_temp_folder(const std::filesystem::path& parent, std::string_view prefix) {
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int error = errno;
        throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(error));
    }
    return pattern;
}

class TempFolder {
public:
    // A fresh folder "<prefix>-XXXXXX" inside the temporary folder.
    explicit TempFolder(std::string_view prefix = "tarvo-test") : TempFolder(std::filesystem::temp_directory_path(), prefix) {}
    // A fresh folder "<prefix>-XXXXXX" inside `parent`.
    TempFolder(const std::filesystem::path& parent, std::string_view prefix) : path_(make_temp_folder(parent, prefix)) {}
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    // A test may leave folders it made read-only or closed: they are opened up and removed too.
    void remove() noexcept {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (!ec) return;
        namespace fs = std::filesystem;
        std::error_code walk;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, walk);
        for (auto it = fs::recursive_directory_iterator(path_, walk); !walk && it != fs::recursive_directory_iterator();
             it.increment(walk)) {
            std::error_code ignored;
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        ec.clear();
        std::filesystem::remove_all(path_, ec);
        if (ec) std::fprintf(stderr, "TempFolder: cannot remove %s: %s\n", path_.c_str(), ec.message().c_str());
    }

    std::filesystem::path path_;
};

}  // namespace tarvo::testing
