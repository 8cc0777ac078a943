#include "tarvo/files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <random>
#include <streambuf>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "ostrel/error.hpp"

namespace tarvo {
namespace fs = std::filesystem;

fs::path resolve_symlinks(fs::path p) {
    for (int i = 0; i < 40; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

fs::path backup_file_path(const fs::path& path) {
    fs::path p = path;
    p += ".bak";
    return p;
}

namespace {

// A temporary name: the file's name (cut to fit the name limit), a dot, 16 hex digits, ".temp".
constexpr std::size_t kNameLimit = NAME_MAX;
constexpr std::string_view kTemporarySuffix = ".temp";
constexpr std::size_t kTemporaryDigits = 16;
constexpr std::size_t kTemporaryAddition = 1 + kTemporaryDigits + kTemporarySuffix.size();

std::string temporary_prefix(const fs::path& path) {
    std::string name = path.filename().string();
    if (name.size() + kTemporaryAddition > kNameLimit) name.resize(kNameLimit - kTemporaryAddition);
    return name + ".";
}

bool is_temporary_name_of(const std::string& prefix, const std::string& name) {
    if (name.size() != prefix.size() + kTemporaryDigits + kTemporarySuffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - kTemporarySuffix.size(), kTemporarySuffix.size(), kTemporarySuffix) != 0) return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + kTemporaryDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

fs::path folder_of(const fs::path& path) {
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

std::mutex g_stage_hook_mutex;
testing::WriteStageHook g_stage_hook;

void reached(testing::WriteStage stage, const fs::path& temporary, int fd) {
    testing::WriteStageHook hook;
    {
        std::lock_guard lock(g_stage_hook_mutex);
        hook = g_stage_hook;
    }
    if (hook) hook(stage, temporary, fd);
}

// A temporary file of one writer, open for writing and locked (flock) while it is written: a
// writer that is gone holds no lock, which tells its leftovers from a live writer's file.
struct Temporary {
    fs::path path;
    int fd = -1;
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    // Removed before it is closed: its lock keeps it from other writers' clean-up until then.
    ~Temporary() {
        remove_file();
        close_file();
    }
    // Its data was flushed before any rename: a failure of the close changes nothing kept.
    void close_file() {
        if (fd < 0) return;
        ::close(fd);
        fd = -1;
    }
    // After a failure, or a move that left the name behind; a rename in place empties the path.
    void remove_file() {
        if (path.empty()) return;
        ::unlink(path.c_str());
        path.clear();
    }
};

// Removes the temporaries of `path` whose writers are gone: a regular file of the name pattern
// that no one holds locked.
void remove_stale_temporaries(const fs::path& path) {
    for (const fs::path& candidate : temporary_files_of(path)) {
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;  // gone meanwhile, or a link: never made by a writer
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(candidate.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            ::unlink(candidate.c_str());
        }
        ::close(fd);
    }
}

// Makes a new temporary file beside `path`: a name of its own, made exclusively (never a link,
// a pipe or a device already there), and locked. Stale temporaries of `path` go first.
bool create_temporary(const fs::path& path, Temporary& out, std::string& error) {
    remove_stale_temporaries(path);
    const fs::path folder = path.parent_path();
    const std::string prefix = temporary_prefix(path);
    std::random_device entropy;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::uint64_t n = (std::uint64_t{entropy()} << 32) | entropy();
        char digits[kTemporaryDigits + 1];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(n));
        const fs::path candidate = folder / (prefix + digits + std::string(kTemporarySuffix));
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = "could not open " + candidate.string() + " for writing: " + std::strerror(errno);
            return false;
        }
        // A file system without locks keeps the file unlocked: no clean-up can lock it either, so
        // none removes it. A cleaner may have taken the file between its creation and the lock:
        // then it is gone, and another name is made.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            error = "could not look at " + candidate.string() + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(candidate.c_str());
            return false;
        }
        if (st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        out.path = candidate;
        out.fd = fd;
        reached(testing::WriteStage::TemporaryCreated, out.path, out.fd);
        return true;
    }
    error = "could not find a free temporary name beside " + path.string();
    return false;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A stream buffer writing to a descriptor; keeps the errno of the first write that failed.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(64 * 1024) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        if (error_ != 0) return false;
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        if (size > 0 && !write_all(fd_, pbase(), size)) {
            error_ = errno;
            return false;
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return true;
    }
    int fd_;
    std::vector<char> buffer_;
    int error_ = 0;
};

// Puts the written temporary's data on the disk. It stays open, and so locked, until it is in
// place: a closed one would look like a dead writer's to another writer's clean-up.
bool finish_temporary(Temporary& temp, std::string& error) {
    if (::fsync(temp.fd) != 0) {
        error = "could not flush " + temp.path.string() + ": " + std::strerror(errno);
        return false;
    }
    reached(testing::WriteStage::TemporaryWritten, temp.path, temp.fd);
    return true;
}

// Copies the regular file `from` into a new temporary beside `beside`, flushed and closed.
bool copy_to_temporary(const fs::path& from, const fs::path& beside, Temporary& temp, std::string& error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        error = "could not open " + from.string() + ": " + std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = from.string() + " is not a regular file";
        return false;
    }
    if (!create_temporary(beside, temp, error)) return false;
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "could not read " + from.string() + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        if (!write_all(temp.fd, chunk.data(), static_cast<std::size_t>(n))) {
            error = "could not write " + temp.path.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    return finish_temporary(temp, error);
}

// Renames the finished temporary over `to`; across file systems it is copied into a temporary
// beside `to`, which is renamed over it, and then removed. `to` is never seen half written.
bool put_in_place(Temporary& temp, const fs::path& to, std::string& error) {
    if (::rename(temp.path.c_str(), to.c_str()) == 0) {
        temp.path.clear();
        return true;
    }
    if (errno != EXDEV) {
        error = "could not replace " + to.string() + " with " + temp.path.string() + ": " + std::strerror(errno);
        return false;
    }
    Temporary beside;
    if (!copy_to_temporary(temp.path, to, beside, error)) return false;
    reached(testing::WriteStage::CopiedBeside, beside.path, beside.fd);
    if (::rename(beside.path.c_str(), to.c_str()) != 0) {
        error = "could not replace " + to.string() + " with " + beside.path.string() + ": " + std::strerror(errno);
        return false;
    }
    beside.path.clear();
    temp.remove_file();
    return true;
}

// Puts a file's data on the disk, so that a rename after it never shows a file whose contents
// were lost with the power.
bool sync_file(const fs::path& p, std::string& error) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "could not open " + p.string() + " to flush it: " + std::strerror(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    if (!ok) error = "could not flush " + p.string() + ": " + std::strerror(e);
    return ok;
}

// Puts a folder's entries on the disk, so that a rename in it is kept.
bool sync_folder(const fs::path& folder, std::string& error) {
    const fs::path p = folder.empty() ? fs::path(".") : folder;
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "could not open " + p.string() + " to flush it: " + std::strerror(errno);
        return false;
    }
    // A file system that cannot flush a folder says so with EINVAL: its renames are as safe as it makes them.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int e = errno;
    ::close(fd);
    if (!ok) error = "could not flush " + p.string() + ": " + std::strerror(e);
    return ok;
}

// The folder flush comes after a file was put in place: when it fails the file is replaced all
// the same (only a power cut could still undo the rename), so it is told and not failed.
void sync_folder_after_rename(const fs::path& folder) {
    std::string error;
    if (!sync_folder(folder, error)) std::fprintf(stderr, "[WARN] %s; the file was replaced\n", error.c_str());
}

// Puts the written and closed temporary of `path` in place, the old contents kept as the backup.
bool finalize_with_backup(const fs::path& path, Temporary& temp, std::string& error) {
    std::error_code ec;
    const fs::path real = resolve_symlinks(path);
    const fs::path backup = resolve_symlinks(backup_file_path(path));
    const fs::file_status real_status = fs::status(real, ec);
    const bool had_file = fs::exists(real_status);
    // A folder, a named pipe or a device in the file's place is never read for the backup (a
    // pipe's open could block for good) nor replaced; nor is one in the backup's place.
    if (had_file && !fs::is_regular_file(real_status)) {
        error = real.string() + " is not a regular file";
        return false;
    }
    if (had_file) {
        const fs::file_status backup_status = fs::status(backup, ec);
        if (fs::exists(backup_status) && !fs::is_regular_file(backup_status)) {
            error = backup.string() + " is not a regular file";
            return false;
        }
        // The old contents become the backup the way the file itself is replaced: copied beside
        // it and renamed over it, so that a kill never leaves a backup half copied.
        Temporary backup_temp;
        std::string why;
        if (!copy_to_temporary(real, backup, backup_temp, why) || !put_in_place(backup_temp, backup, why)) {
            error = "could not keep " + real.string() + " as " + backup.string() + ": " + why;
            return false;
        }
        reached(testing::WriteStage::BackupKept, temp.path, temp.fd);
    }
    if (!put_in_place(temp, real, error)) return false;
    sync_folder_after_rename(real.parent_path());
    if (had_file && backup.parent_path() != real.parent_path()) sync_folder_after_rename(backup.parent_path());
    return true;
}

}  // namespace

std::vector<fs::path> temporary_files_of(const fs::path& path) {
    std::vector<fs::path> found;
    const std::string prefix = temporary_prefix(path);
    std::error_code ec;
    for (fs::directory_iterator it(folder_of(path), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (is_temporary_name_of(prefix, name.string())) found.push_back(path.parent_path() / name);
    }
    return found;
}

std::ifstream open_input_backup_file(const fs::path& path, std::ios::openmode mode) {
    return std::ifstream(backup_file_path(path), mode | std::ios::in);
}

std::ifstream open_input_file_with_backup(const fs::path& path, std::ios::openmode mode) {
    std::ifstream in(path, mode | std::ios::in);
    if (in.is_open()) return in;
    return open_input_backup_file(path, mode);
}

bool move_file_replacing(const fs::path& from, const fs::path& to, std::string& error) {
    if (!sync_file(from, error)) return false;
    Temporary moved;
    moved.path = from;
    if (put_in_place(moved, to, error)) return true;
    moved.path.clear();  // `from` stays after a failure
    return false;
}

bool write_file_with_backup(const fs::path& path, const std::function<void(std::ostream&)>& writer,
                            std::ios::openmode mode, std::string* error) {
    (void)mode;  // bytes are written as given: the host makes no difference of text and binary
    std::string what;
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    Temporary temp;
    if (!create_temporary(path, temp, what)) return fail(what);
    DescriptorBuffer buffer(temp.fd);
    std::ostream out(&buffer);
    // The system's reason for a stream that failed, as its last call left it.
    auto reason = [](int e) { return e != 0 ? std::string(": ") + std::strerror(e) : std::string(); };
    writer(out);
    out.flush();
    if (!out.good()) return fail("could not write " + temp.path.string() + reason(buffer.error()));
    if (!finish_temporary(temp, what) || !finalize_with_backup(path, temp, what)) return fail(what);
    return true;
}

bool replace_file_with_bytes(const fs::path& target, std::span<const std::uint8_t> bytes, std::string& error) {
    Temporary temp;
    if (!create_temporary(target, temp, error)) return false;
    if (!write_all(temp.fd, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        error = "could not write " + temp.path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!finish_temporary(temp, error)) return false;
    if (::rename(temp.path.c_str(), target.c_str()) != 0) {
        error = "could not replace " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    temp.path.clear();
    sync_folder_after_rename(target.parent_path());
    return true;
}

namespace testing {

void set_write_stage_hook(WriteStageHook hook) {
    std::lock_guard lock(g_stage_hook_mutex);
    g_stage_hook = std::move(hook);
}

}  // namespace testing

bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string json_file_text(const nlohmann::json& document) {
    return document.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
}

bool read_json(std::istream& stream, nlohmann::json& out, std::string* error, std::string_view source) {
    if (!stream.good()) {
        if (error) *error = "cannot be read";
        return false;
    }
    // Not only parse errors: a number beyond a double, a nesting past the limit and the like
    // are damage of the file just the same.
    std::string why;
    if (!parse_json_stream(stream, out, why, source)) {
        if (error) *error = std::move(why);
        return false;
    }
    return true;
}

bool is_regular_file_path(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

std::ifstream open_regular_input_file(const fs::path& path, std::ios::openmode mode) {
    std::ifstream in;
    // A named pipe or a device would block the open or the read: only regular files are read.
    if (is_regular_file_path(path)) in.open(path, mode | std::ios::in);
    return in;
}

namespace {

std::mutex g_damaged_mutex;
DamagedFileHandler g_damaged_handler;

std::optional<std::vector<char>> read_all_bytes(const fs::path& path) {
    std::ifstream in = open_regular_input_file(path, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

void set_damaged_file_handler(DamagedFileHandler handler) {
    std::lock_guard lock(g_damaged_mutex);
    g_damaged_handler = std::move(handler);
}

std::optional<fs::path> keep_damaged_file(const fs::path& path) {
    const auto bytes = read_all_bytes(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    std::error_code ec;
    fs::path target;
    for (int n = 0; n < 100; ++n) {
        fs::path candidate = path;
        candidate += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        if (!fs::exists(fs::symlink_status(candidate, ec))) {
            target = std::move(candidate);
            break;
        }
        // The same text kept before: it was reported then.
        if (read_all_bytes(candidate) == bytes) return std::nullopt;
    }
    if (target.empty()) {
        std::fprintf(stderr, "[WARN] File %s is damaged and could not be kept: too many kept copies\n",
                     path.string().c_str());
        return std::nullopt;
    }
    if (!fs::copy_file(path, target, fs::copy_options::none, ec)) {
        std::fprintf(stderr, "[WARN] File %s is damaged and could not be kept (%s)\n", path.string().c_str(),
                     ec.message().c_str());
        return std::nullopt;
    }
    std::fprintf(stderr, "[WARN] File %s is damaged; its text is kept as %s\n", path.string().c_str(),
                 target.string().c_str());
    DamagedFileHandler handler;
    {
        std::lock_guard lock(g_damaged_mutex);
        handler = g_damaged_handler;
    }
    if (handler) handler(path, target);
    return target;
}

bool read_json_file(const fs::path& path, nlohmann::json& out) {
    {
        std::ifstream in = open_regular_input_file(path);
        std::string error;
        if (read_json(in, out, &error, path.string())) return true;
        // It opened but did not read: keep its text before a save replaces it.
        if (in.is_open()) {
            std::fprintf(stderr, "[WARN] File %s does not read as JSON: %s\n", path.string().c_str(), error.c_str());
            keep_damaged_file(path);
        }
    }
    const fs::path backup_path = backup_file_path(path);
    std::ifstream backup = open_regular_input_file(backup_path);
    return read_json(backup, out, nullptr, backup_path.string());
}

namespace {

// Settings files whose last save failed and was told to the player.
std::mutex g_failing_settings_mutex;
std::set<fs::path> g_failing_settings;

}  // namespace

bool save_settings_file(const fs::path& path, const std::string& text) {
    std::string error;
    const bool ok = write_file_with_backup(path, [&](std::ostream& out) { out << text; }, std::ios::out, &error);
    bool first_failure = false;
    {
        std::lock_guard lock(g_failing_settings_mutex);
        if (ok) {
            g_failing_settings.erase(path);
        } else {
            first_failure = g_failing_settings.insert(path).second;
        }
    }
    if (first_failure) {
        ostrel::report_error("The settings could not be saved to " + path.string() + " (" + error +
                             "). The changed settings last only until the program ends.");
    } else if (!ok) {
        std::fprintf(stderr, "[WARN] Settings still not saved to %s: %s\n", path.string().c_str(), error.c_str());
    }
    return ok;
}

bool save_json_file(const fs::path& path, const nlohmann::json& document) {
    return save_settings_file(path, json_file_text(document));
}

}  // namespace tarvo
