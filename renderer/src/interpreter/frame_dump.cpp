// The frame dump's files: the writer of "frames.bin" and the side histogram of "sides.txt".

#include "qx64/interpreter/frame_dump.hpp"

#include <zstd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace QX64 {
namespace {

// Reads little-endian whatever the host's byte order, and gives 0 when the record is too short to
// hold the field.
std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (b.size() < at + 4) return 0;
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

void putU32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(v >> (8 * i));
}

// The steady clock can't be set back, so differences between two readings never go negative.
std::uint64_t steadyNs() {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

std::uint32_t FrameDump::Record::width() const { return readU32(bytes, 4); }
std::uint32_t FrameDump::Record::height() const { return readU32(bytes, 8); }
void FrameDump::Record::setDroppedBefore(std::uint32_t count) {
    if (bytes.size() >= RecordHeaderSize) putU32(bytes.data() + 20, count);
}

// Builds the settings from environment variables; an unset one keeps its default. An empty path
// means no dump, as instance and open both check.
FrameDump::Settings FrameDump::readSettings() {
    Settings s;
    if (const char* folder = std::getenv("QX64_FRAME_DUMP"); folder != nullptr) s.path = folder;
    if (const char* seconds = std::getenv("QX64_FRAME_DUMP_SECONDS"); seconds != nullptr) {
        // "begin-end"; a field that does not parse keeps its default.
        char* end = nullptr;
        const double begin = std::strtod(seconds, &end);
        if (end != seconds) s.rangeBegin = begin;
        // The end is read only after a dash: "5-10" sets both ends, "5" just the beginning.
        if (end != nullptr && *end == '-') {
            const char* second = end + 1;
            char* secondEnd = nullptr;
            const double last = std::strtod(second, &secondEnd);
            if (secondEnd != second) s.rangeEnd = last;
        }
    }
    if (const char* rate = std::getenv("QX64_FRAME_DUMP_RATE"); rate != nullptr) {
        const long parsed = std::strtol(rate, nullptr, 10);
        // Zero, negative and unreadable rates all become 0.
        s.rate = parsed > 0 ? std::uint32_t(std::min<long>(parsed, 1000000)) : 0u;
    }
    if (const char* gb = std::getenv("QX64_FRAME_DUMP_MIN_FREE_GB"); gb != nullptr) {
        // Whole gigabytes, 0 for no limit; a value that does not parse keeps the default.
        char* end = nullptr;
        const unsigned long long parsed = std::strtoull(gb, &end, 10);
        // The limit on parsed keeps the shift to bytes from overflowing 64 bits.
        if (end != gb && *end == '\0' && parsed <= (~0ull >> 30)) s.minFreeBytes = parsed << 30;
    }
    return s;
}

FrameDump* FrameDump::instance() {
    // Made once and never destroyed: its writer thread runs until the process ends.
    static FrameDump* const dump = [] {
        const Settings settings = readSettings();
        return settings.path.empty() ? nullptr : open(settings).release();
    }();
    return dump;
}

FrameDump::FrameDump(const Settings& s) : settings(s) {}

std::unique_ptr<FrameDump> FrameDump::open(const Settings& settings) {
    if (settings.path.empty()) return nullptr;
    const std::filesystem::path folder(settings.path);
    std::error_code ignored;
    // A failure here needs no handling, because opening the files below then fails and is
    // reported.
    std::filesystem::create_directories(folder, ignored);
    std::unique_ptr<FrameDump> dump(new FrameDump(settings));
    dump->framesFile_.reset(std::fopen((folder / "frames.bin").string().c_str(), "wb"));
    dump->sidesFile_.reset(std::fopen((folder / "sides.txt").string().c_str(), "w"));
    if (!dump->framesFile_ || !dump->sidesFile_) {
        std::fprintf(stderr, "QX64_FRAME_DUMP: can't write to %s\n", settings.path.c_str());
        return nullptr;
    }
    // Started last, once both files are open. The raw pointer stays valid because the destructor
    // joins the thread.
    dump->writer_ = std::thread([d = dump.get()] { d->writerLoop(); });
    return dump;
}

FrameDump::~FrameDump() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the writer can't miss it between testing its condition and going
        // to sleep. It still empties the queue before it returns.
        quit_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
}

double FrameDump::secondsSinceStart() {
    bool expected = false;
    // The first caller starts the clock, and later calls measure from that moment. A startTime of
    // 0 means it has not been stored yet.
    if (started.compare_exchange_strong(expected, true)) startTime.store(steadyNs());
    // Another thread may have won the exchange and not stored its time yet.
    std::uint64_t origin = startTime.load();
    while (origin == 0) origin = startTime.load();
    return double(steadyNs() - origin) / 1e9;
}

void FrameDump::queueRecord(Record record) {
    {
        std::lock_guard lock(mutex_);
        // A full queue drops the new record instead of making the caller wait for the disk. After
        // three drops, the next record accepted carries 3 in its header and the count starts
        // again.
        if (queue_.size() >= MaxQueuedRecords) {
            ++droppedCount_;
            return;
        }
        record.setDroppedBefore(droppedCount_);
        droppedCount_ = 0;
        queue_.push_back(std::move(record));
    }
    changed_.notify_all();
}

void FrameDump::waitUntilWritten() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the writer removes a record before writing it; writing_
    // covers that gap.
    changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
}

void FrameDump::writerLoop() {
    for (;;) {
        Record record;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) return;  // quitting with nothing left
            record = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the removal, so waitUntilWritten can't see an empty queue
            // and an idle writer too early.
            writing_ = true;
        }
        // Runs without the lock, so callers can queue records during compression and disk writes.
        writeRecord(record);
        {
            std::lock_guard lock(mutex_);
            writing_ = false;
        }
        changed_.notify_all();
    }
}

void FrameDump::writeRecord(Record& record) {
    // Free space is checked on every 64th record. Once stopped is set, later records are still
    // taken from the queue but discarded.
    if (!stopped && framesWritten % 64 == 0) {
        std::error_code ec;
        const std::filesystem::space_info space = std::filesystem::space(settings.path, ec);
        if (!ec && space.available < settings.minFreeBytes) {
            std::fprintf(stderr, "QX64_FRAME_DUMP: stopped writing frames, %s has under %llu GB free\n",
                         settings.path.c_str(),
                         static_cast<unsigned long long>(settings.minFreeBytes / 0x40000000ull));
            stopped = true;
        }
    }
    ++framesWritten;
    if (stopped || record.bytes.size() < RecordHeaderSize) return;

    const std::uint8_t* pixels = record.bytes.data() + RecordHeaderSize;
    const std::size_t pixelBytes = record.bytes.size() - RecordHeaderSize;
    const std::uint8_t* source = pixels;
    std::uint32_t isDelta = 0;
    std::uint32_t nextRun = 1;
    // A delta needs a previous frame of equal size. A full frame sets the run to 1 and each delta
    // adds 1, so at most MaxDeltaRun deltas follow it before the next full frame.
    if (deltaRun < MaxDeltaRun + 1 && deltaRun != 0 && pixelBytes == previous_.size()) {
        delta_.resize(pixelBytes);
        // Differences wrap modulo 256: 3 after 250 is stored as 9, and adding 250 back gives 3.
        for (std::size_t i = 0; i < pixelBytes; ++i) delta_[i] = std::uint8_t(pixels[i] - previous_[i]);
        source = delta_.data();
        isDelta = 1;
        nextRun = deltaRun + 1;
    }

    compressed_.resize(ZSTD_compressBound(pixelBytes));
    const std::size_t size = ZSTD_compress(compressed_.data(), compressed_.size(), source, pixelBytes, 3);
    if (ZSTD_isError(size)) {
        std::fprintf(stderr, "QX64_FRAME_DUMP: a frame didn't compress: %s\n", ZSTD_getErrorName(size));
        // Returning before deltaRun and previous_ change keeps the next delta relative to the last
        // frame that was written.
        return;
    }
    deltaRun = nextRun;

    std::uint8_t header[RecordHeaderSize + 8];
    std::memcpy(header, record.bytes.data(), RecordHeaderSize);
    // The file header is the record's own with its first four bytes replaced, followed by the
    // compressed size and the delta flag.
    std::memcpy(header, "QXFZ", 4);
    putU32(header + RecordHeaderSize, std::uint32_t(size));
    putU32(header + RecordHeaderSize + 4, isDelta);
    std::FILE* out = framesFile_.get();
    std::fwrite(header, 1, sizeof header, out);
    std::fwrite(compressed_.data(), 1, size, out);
    std::fflush(out);
    // Keeps the real pixels, not the delta, as the base for the next frame.
    previous_.assign(pixels, pixels + pixelBytes);
}

// Counts samples in a histogram per key; a new key writes out the finished one and starts afresh.
// It takes no lock, so calls must not overlap. Lines appear only once secondsSinceStart has
// started the clock and the time is in range, but sideCounter advances with every key change.
void FrameDump::addSideSample(const void* key, float a, float b, float c, float d) {
    if (key != sideKey) {
        if (sideKey != nullptr && started.load() && sidesFile_ != nullptr) {
            const std::uint64_t origin = startTime.load();
            const double elapsed = origin != 0 ? double(steadyNs() - origin) / 1e9 : -1.0;
            if (elapsed >= 0.0 && inRange(elapsed)) {
                const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
                std::FILE* out = sidesFile_.get();
                std::fprintf(out, "%llu\t%llu", static_cast<unsigned long long>(sideCounter),
                             static_cast<unsigned long long>(now));
                for (const std::uint32_t bin : bins) std::fprintf(out, "\t%u", bin);
                std::fputc('\n', out);
                std::fflush(out);
            }
        }
        bins.fill(0);
        sideKey = key;
        ++sideCounter;
    }
    // Written so that NaN is rejected along with zero and negative values.
    if (!(d > 0.0f)) return;
    // Places the middle of a and b relative to c in units of d, with -1 at bin 0 and 20 bins per
    // unit. For a 100, b 140, c 160 and d 160 that is (-0.25 + 1) * 20 = 15. Values outside the
    // bins are dropped.
    const double bin = std::floor(((static_cast<double>(a + b) / 2.0 - c) / d + 1.0) * 20.0);
    if (bin >= 0.0 && bin < static_cast<double>(Bins)) ++bins[static_cast<std::size_t>(bin)];
}

}  // namespace QX64
