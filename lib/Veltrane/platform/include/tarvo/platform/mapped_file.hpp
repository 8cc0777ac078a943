#pragma once
// Read-only memory-mapped files.

#include <cstdint>
#include <filesystem>

namespace tarvo::platform {

class MappedFile {
public:
    // The step of `open` that failed.
    enum class Step { None, Open, Size, Map };

    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the whole file read-only. On failure the object stays closed and `failedStep` and
    // `errorCode` (the host's error number) tell why; an empty file cannot be mapped (Map).
    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return data_ != nullptr; }
    const std::uint8_t* data() const { return data_; }
    std::int64_t size() const { return size_; }
    Step failedStep() const { return failedStep_; }
    int errorCode() const { return errorCode_; }

private:
    int file_ = -1;
    const std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
    Step failedStep_ = Step::None;
    int errorCode_ = 0;
};

}  // namespace tarvo::platform
