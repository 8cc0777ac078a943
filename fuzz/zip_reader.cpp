// The zip reader over an archive file: its directory, every entry extracted both ways, and the
// entry names as paths inside a folder.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "tarvo/zip_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace zip = tarvo::zip;
    const auto path = tarvo::fuzz::scratch_dir() / "input.zip";
    tarvo::fuzz::write_file(path, {data, size});
    std::string error;
    auto reader = zip::ZipReader::open(path, error);
    if (!reader) return 0;
    const std::size_t count = std::min<std::size_t>(reader->entry_count(), 64);
    for (std::size_t i = 0; i < count; ++i) {
        const zip::ZipEntry& e = reader->entry(i);
        (void)zip::safe_entry_path(tarvo::fuzz::scratch_dir() / "out", e.name);
        (void)reader->find(e.name);
        // A few bytes of zstd can stand for gigabytes: such entries only cost time here.
        if (e.uncompressed_size > (64u << 20)) continue;
        std::vector<std::uint8_t> bytes;
        const bool whole = reader->extract(i, bytes, error);
        if (whole && bytes.size() != e.uncompressed_size) __builtin_trap();
        std::uint64_t streamed = 0;
        const bool ok = reader->extract_to(i, [&](std::uint64_t offset, std::span<const std::uint8_t> chunk) {
            if (offset != streamed) __builtin_trap();  // chunks come in order
            streamed += chunk.size();
            return true;
        }, error);
        if (ok && streamed != e.uncompressed_size) __builtin_trap();
        if (whole != ok) __builtin_trap();  // both ways agree below the in-memory limit
    }
    return 0;
}
