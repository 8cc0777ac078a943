#include "tarvo/platform/mapped_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::platform {

MappedFile::~MappedFile() { close(); }

bool MappedFile::open(const std::filesystem::path& path) {
    close();
    failedStep_ = Step::None;
    errorCode_ = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failedStep_ = Step::Open;
        errorCode_ = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failedStep_ = Step::Size;
        errorCode_ = errno != 0 ? errno : EINVAL;
        ::close(fd);
        return false;
    }
    if (st.st_size <= 0) {
        failedStep_ = Step::Map;
        errorCode_ = EINVAL;
        ::close(fd);
        return false;
    }
    void* view = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        failedStep_ = Step::Map;
        errorCode_ = errno;
        ::close(fd);
        return false;
    }
    file_ = fd;
    data_ = static_cast<const std::uint8_t*>(view);
    size_ = static_cast<std::int64_t>(st.st_size);
    return true;
}

void MappedFile::close() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), static_cast<std::size_t>(size_));
    if (file_ >= 0) ::close(file_);
    data_ = nullptr;
    file_ = -1;
    size_ = 0;
}

}  // namespace tarvo::platform
