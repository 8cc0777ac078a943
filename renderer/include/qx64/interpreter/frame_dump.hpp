#pragma once
// The frame dump: small RGB copies of the presented frames ("frames.bin", zstd-compressed, most
// of them as differences to the frame before) and, per console frame, a histogram of where the
// perspective triangles lie across the viewport ("sides.txt"), written into the folder that
// "QX64_FRAME_DUMP" names. The present thread queues frame records (at most 64 wait) and a
// writer thread compresses and writes them; the interpreter adds the side samples.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QX64 {

class FrameDump {
public:
    static constexpr std::size_t Bins = 60;
    static constexpr std::size_t MaxQueuedRecords = 64;
    static constexpr std::size_t RecordHeaderSize = 40;
    // At most this many delta frames follow a full one.
    static constexpr std::uint32_t MaxDeltaRun = 29;
    // Writing stops for good once the folder's drive has less free space than this.
    static constexpr std::uint64_t MinFreeBytes = 0x280000000ull;

    struct Settings {
        std::string path;  // empty: no dump
        double rangeBegin = 0.0, rangeEnd = 1e30;  // seconds since the first record attempt
        std::uint32_t rate = 0;                    // Hz to pace to without vsync; 0: none
        std::uint64_t minFreeBytes = MinFreeBytes;  // writing stops below this much free space
    };

    // A frame as the present thread builds it: the 40-byte header (magic "QXFD", sizes, frame
    // index and count, records dropped before it, present id, wall-clock milliseconds) followed
    // by width x height RGB pixels.
    struct Record {
        std::vector<std::uint8_t> bytes;
        std::uint32_t width() const;
        std::uint32_t height() const;
        void setDroppedBefore(std::uint32_t count);
    };

    // The settings from the environment ("QX64_FRAME_DUMP", "QX64_FRAME_DUMP_SECONDS",
    // "QX64_FRAME_DUMP_RATE", "QX64_FRAME_DUMP_MIN_FREE_GB").
    static Settings readSettings();
    // The process's dump, made from the environment on the first call (null when none is
    // configured or its files can't be opened); lives until the process ends.
    static FrameDump* instance();

    // Creates the folder, opens both files and starts the writer thread; null (after printing
    // "QX64_FRAME_DUMP: can't write to <folder>") when a file can't be opened.
    static std::unique_ptr<FrameDump> open(const Settings& settings);
    // Stops and joins the writer after it has written what is queued.
    ~FrameDump();
    FrameDump(const FrameDump&) = delete;
    FrameDump& operator=(const FrameDump&) = delete;

    // Queues a record for the writer, or counts it as dropped when 64 are waiting.
    void queueRecord(Record record);
    // Returns once the writer has handled every queued record (for tests and shutdown).
    void waitUntilWritten();
    // Seconds since the first record attempt, taking that origin on the first call.
    double secondsSinceStart();
    bool inRange(double seconds) const { return seconds >= settings.rangeBegin && seconds <= settings.rangeEnd; }

    // One triangle of the frame keyed by `key`: a new key ends the frame before it (writing
    // its line while the time window is open). a and b are the triangle's horizontal
    // extremes, c the viewport's left edge and d its width; the bins span c - d to c + 2d.
    void addSideSample(const void* key, float a, float b, float c, float d);

    const Settings settings;
    std::atomic<bool> started{false};
    std::atomic<std::uint64_t> startTime{0};  // steady-clock ns of the first record attempt

    // Side-sample state (Gfx Thread only).
    const void* sideKey = nullptr;
    std::uint64_t sideCounter = 0;
    std::array<std::uint32_t, Bins> bins{};

    // Writer state (writer thread only, read by tests after waitUntilWritten).
    std::uint64_t framesWritten = 0;
    std::uint32_t deltaRun = 0;
    bool stopped = false;

private:
    explicit FrameDump(const Settings& settings);
    void writerLoop();
    void writeRecord(Record& record);

    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> framesFile_, sidesFile_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Record> queue_;
    std::uint32_t droppedCount_ = 0;
    bool writing_ = false;
    bool quit_ = false;
    std::thread writer_;

    std::vector<std::uint8_t> previous_, delta_, compressed_;
};

}  // namespace QX64
