// PNG decoding through libpng. libpng reports errors by longjmp, so every libpng call sits in
// run_png_job, which holds no object with a destructor: the job it works on is plain data, and
// the C++ side (the buffer callback, the messages) stays outside it.

#include "tarvo/png_decode.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace tarvo {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The largest single chunk libpng may buffer; only "PLTE" and "tRNS" (at most 768 bytes) are
// read whole, every other ancillary chunk is skipped and the image data streams through.
constexpr png_alloc_size_t kChunkMallocMax = 64 * 1024;
// Ancillary chunks libpng would read and keep; none of them changes the decoded pixels.
constexpr png_byte kSkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                      "sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = 18;

// Every block libpng allocates carries its size in front, so that it is counted out again.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

// Compressed image data is read in pieces of this size (libpng's own is 8 KiB; a smaller one
// costs a pack image about 2 % more time): once the last row is out, libpng inflates at most
// what is left of the piece it holds, and reads on only through read_bytes.
constexpr std::size_t kImageDataPiece = 1024;
// Compressed image data a file may still have once its last row is out: the end of the deflate
// stream and its checksum take a few bytes (an encoder's closing empty blocks a few more). Past
// this the file is refused, since libpng would inflate whatever follows to the stream's end and
// the work would be set by the stream, not the image (a gigabyte of deflated zeros takes about
// a megabyte of file).
//
// The count is exact however the data is cut into chunks. libpng asks for the next piece only
// once it has inflated all of the piece it holds and needs more for a row, so the first byte of
// every piece read before the rows are out belongs to the rows. The pieces are cut so that one
// begins at the boundary: the byte after which more than the allowance would follow. The piece
// held when the rows are out then ends at or before the boundary (more follows than allowed) or
// begins at or after it (no more than the allowance follows).
constexpr std::uint64_t kMostImageDataAfterRows = 256;

using BufferThunk = std::uint8_t* (*)(void* user, const PngHeader* header, std::size_t stride, std::size_t bytes,
                                      char* message, std::size_t message_size) noexcept;

// Plain data only: it lives across the longjmp of run_png_job.
struct PngJob {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::uint32_t max_side = 0;
    std::uint64_t max_bytes = 0;
    std::size_t row_alignment = 1;
    BufferThunk get_buffer = nullptr;
    void* user = nullptr;

    // The chunk the file is being read in, found from the file itself as libpng reads on: where
    // its data begins and ends, where the next chunk begins and whether it holds image data.
    std::uint64_t chunk_data_begin = 0;
    std::uint64_t chunk_data_end = 0;
    std::uint64_t next_chunk = kSignature.size();
    bool chunk_is_image_data = false;
    bool reading_rows = false;
    // Offsets within the image data of all "IDAT" chunks before "IEND" together: its length,
    // the bytes read of it, the boundary of the allowance (see kMostImageDataAfterRows) and the
    // piece read last before the rows were out.
    std::uint64_t image_data_total = 0;
    std::uint64_t image_data_read = 0;
    std::uint64_t rows_end_boundary = 0;
    std::uint64_t piece_end = 0;
    std::size_t piece_size = 0;
    bool rows_end_judged = false;

    PngHeader header;
    std::uint64_t buffer_bytes = 0;
    std::uint64_t live_bytes = 0;
    std::uint64_t peak_library_bytes = 0;
    std::uint64_t peak_bytes = 0;
    bool over_budget = false;
    bool own_message = false;  // the message is ours, not libpng's
    char message[320] = {};
    char warning[160] = {};
};

void note_peak(PngJob* job) {
    job->peak_library_bytes = std::max(job->peak_library_bytes, job->live_bytes);
    job->peak_bytes = std::max(job->peak_bytes, job->live_bytes + job->buffer_bytes);
}

png_voidp counted_malloc(png_structp png, png_alloc_size_t size) {
    auto* job = static_cast<PngJob*>(png_get_mem_ptr(png));
    if (size > job->max_bytes || job->live_bytes + job->buffer_bytes + size > job->max_bytes) {
        job->over_budget = true;
        return nullptr;
    }
    void* block = std::malloc(size + kBlockHeader);
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    job->live_bytes += size;
    note_peak(job);
    return static_cast<char*>(block) + kBlockHeader;
}

void counted_free(png_structp png, png_voidp pointer) {
    if (pointer == nullptr) return;
    auto* job = static_cast<PngJob*>(png_get_mem_ptr(png));
    void* block = static_cast<char*>(pointer) - kBlockHeader;
    png_alloc_size_t size;
    std::memcpy(&size, block, sizeof size);
    job->live_bytes -= size;
    std::free(block);
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (!job->own_message) std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job->warning[0] == '\0') std::snprintf(job->warning, sizeof job->warning, "%s", message);
}

// Refuses the image with a message of ours.
[[noreturn]] void refuse(png_structp png, PngJob* job) {
    job->own_message = true;
    png_error(png, job->message);
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Moves the chunk cursor on to the chunk that holds the byte at `at`. libpng reads the file in
// order, chunk by chunk, so the chunk it reads in is the one the file's own lengths say.
void follow_chunks(PngJob* job, std::uint64_t at) {
    while (at >= job->next_chunk && job->next_chunk <= job->size && job->size - job->next_chunk >= 8) {
        const std::uint8_t* header = job->data + job->next_chunk;
        job->chunk_data_begin = job->next_chunk + 8;
        job->chunk_data_end = job->chunk_data_begin + be32(header);
        job->next_chunk = job->chunk_data_end + 4;  // past the CRC
        job->chunk_is_image_data = std::memcmp(header + 4, "IDAT", 4) == 0;
    }
}

// Whether every row of the image has been decoded: libpng is then finishing the image data.
bool rows_done(png_structp png, const PngJob* job) {
    if (!job->reading_rows) return false;
    if (job->header.interlaced) return png_get_current_pass_number(png) >= 7;
    return png_get_current_row_number(png) >= job->header.height;
}

// The length of the image data of all "IDAT" chunks before "IEND", from the file's own chunk
// lengths: libpng stops reading at "IEND", so chunks after it are no part of the image.
std::uint64_t image_data_length(const PngJob* job) {
    std::uint64_t total = 0;
    for (std::uint64_t at = kSignature.size(); at <= job->size && job->size - at >= 8;) {
        const std::uint64_t length = be32(job->data + at);
        if (std::memcmp(job->data + at + 4, "IEND", 4) == 0) break;
        if (std::memcmp(job->data + at + 4, "IDAT", 4) == 0) total += length;
        at += 12 + length;
    }
    return total;
}

// Sizes libpng's next piece of image data so that no piece reaches across the boundary.
void plan_next_piece(png_structp png, PngJob* job) {
    std::size_t size = kImageDataPiece;
    if (job->image_data_read < job->rows_end_boundary)
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, job->rows_end_boundary - job->image_data_read));
    if (size != job->piece_size) {
        png_set_compression_buffer_size(png, size);
        job->piece_size = size;
    }
}

// Once the rows are out: refused when the piece libpng held then ended at or before the
// boundary, since more than the allowance follows the rows.
void judge_rows_end(png_structp png, PngJob* job) {
    if (job->rows_end_judged) return;
    job->rows_end_judged = true;
    if (job->piece_end > job->rows_end_boundary) return;
    std::snprintf(job->message, sizeof job->message,
                  "the compressed image data goes on past the last row of the %ux%u image (more than %llu bytes "
                  "after it)",
                  job->header.width, job->header.height, static_cast<unsigned long long>(kMostImageDataAfterRows));
    refuse(png, job);
}

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->size - job->at) png_error(png, "the file ends before its \"IEND\" chunk");
    if (length != 0) {
        follow_chunks(job, job->at);
        const std::uint64_t end = job->at + length;
        if (job->chunk_is_image_data && job->at < job->chunk_data_end && end > job->chunk_data_begin) {
            const std::uint64_t piece =
                std::min(end, job->chunk_data_end) - std::max<std::uint64_t>(job->at, job->chunk_data_begin);
            if (rows_done(png, job))
                judge_rows_end(png, job);
            else
                job->piece_end = job->image_data_read + piece;
            job->image_data_read += piece;
            plan_next_piece(png, job);
        }
    }
    std::memcpy(out, job->data + job->at, length);
    job->at += length;
}

// Runs the whole decode; false with job->message on refusal.
bool run_png_job(PngJob* job) {
    png_structp png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job, on_error, on_warning, job, counted_malloc, counted_free);
    if (png == nullptr) {
        std::snprintf(job->message, sizeof job->message, "libpng could not start (out of memory)");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(job->message, sizeof job->message, "libpng could not start (out of memory)");
        return false;
    }
    png_bytepp volatile rows = nullptr;  // set after setjmp, freed after a longjmp
    if (setjmp(png_jmpbuf(png))) {
        if (rows != nullptr) png_free(png, rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, job->max_side, job->max_side);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    png_set_chunk_cache_max(png, 64);
    // Unknown chunks are never kept (unknown critical ones are refused); the known ancillary
    // chunks that do not change the pixels are skipped like them.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    png_set_read_fn(png, job, read_bytes);
    png_set_compression_buffer_size(png, kImageDataPiece);

    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    job->header.width = width;
    job->header.height = height;
    job->header.bit_depth = static_cast<std::uint8_t>(depth);
    job->header.colour_type = static_cast<std::uint8_t>(colour);
    job->header.interlaced = interlace != PNG_INTERLACE_NONE;

    const std::uint64_t pixel_bytes = rgba8_bytes(width, height);
    if (pixel_bytes > job->max_bytes) {
        std::snprintf(job->message, sizeof job->message,
                      "image size %ux%u takes %llu bytes, more than the %llu allowed here", width, height,
                      static_cast<unsigned long long>(pixel_bytes), static_cast<unsigned long long>(job->max_bytes));
        refuse(png, job);
    }
    // What the decode will hold besides what it holds now: the buffer, libpng's two rows (at
    // most 8 bytes a pixel before the transformations), the row pointers of an interlaced
    // image and the inflate state with its window.
    const std::size_t alignment = std::max<std::size_t>(job->row_alignment, 1);
    const std::uint64_t stride = (std::uint64_t{width} * 4 + alignment - 1) / alignment * alignment;
    const std::uint64_t buffer_bytes = stride * height;
    const std::uint64_t working = 2 * (std::uint64_t{width} * 8 + 64) +
                                  (job->header.interlaced ? std::uint64_t{height} * sizeof(png_bytep) : 0) + 64 * 1024;
    if (buffer_bytes + working + job->live_bytes > job->max_bytes) {
        std::snprintf(job->message, sizeof job->message,
                      "image size %ux%u needs %llu bytes to decode, more than the %llu allowed here", width, height,
                      static_cast<unsigned long long>(buffer_bytes + working + job->live_bytes),
                      static_cast<unsigned long long>(job->max_bytes));
        refuse(png, job);
    }
    std::uint8_t* const buffer = job->get_buffer(job->user, &job->header, static_cast<std::size_t>(stride),
                                                 static_cast<std::size_t>(buffer_bytes), job->message,
                                                 sizeof job->message);
    if (buffer == nullptr) refuse(png, job);
    job->buffer_bytes = buffer_bytes;
    note_peak(job);

    // Every format becomes 8-bit RGBA rows: palettes, grey below 8 bits and "tRNS" expanded,
    // 16-bit samples cut to their high byte, grey copied to red, green and blue, and an opaque
    // alpha added where the file has none.
    png_set_expand(png);
    png_set_strip_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && png_get_valid(png, info, PNG_INFO_tRNS) == 0) {
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    if (job->header.interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4 || png_get_bit_depth(png, info) != 8 ||
        png_get_channels(png, info) != 4) {
        std::snprintf(job->message, sizeof job->message, "the pixel format did not become 8-bit RGBA");
        refuse(png, job);
    }
    job->image_data_total = image_data_length(job);
    if (job->image_data_total > kMostImageDataAfterRows)
        job->rows_end_boundary = job->image_data_total - kMostImageDataAfterRows - 1;
    plan_next_piece(png, job);
    job->reading_rows = true;
    if (!job->header.interlaced) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, buffer + y * stride, nullptr);
    } else {
        // The passes fill the rows in place, so they point straight into the buffer.
        rows = static_cast<png_bytepp>(png_malloc(png, std::size_t{height} * sizeof(png_bytep)));
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = buffer + y * stride;
        png_read_image(png, rows);
        png_free(png, rows);
        rows = nullptr;
    }
    // libpng may have finished the image data within the piece it held.
    judge_rows_end(png, job);
    // The chunks after the image data, to "IEND", with their CRCs. Given the info, libpng
    // handles them as it does those before the image data: an unknown critical chunk is refused
    // (without it, it skips every chunk).
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::uint8_t* call_buffer(void* user, const PngHeader* header, std::size_t stride, std::size_t bytes, char* message,
                          std::size_t message_size) noexcept {
    try {
        std::uint8_t* buffer = (*static_cast<const PngBufferFn*>(user))(*header, stride, bytes);
        if (buffer == nullptr) std::snprintf(message, message_size, "no buffer of %zu bytes for the image", bytes);
        return buffer;
    } catch (const std::exception& e) {
        std::snprintf(message, message_size, "no buffer of %zu bytes for the image (%s)", bytes, e.what());
        return nullptr;
    }
}

std::string job_error(const PngJob& job) {
    if (job.own_message) return job.message;
    if (job.over_budget) {
        // Before the header is taken (libpng's own state, the palette) the size is not known yet.
        const std::string image = job.header.width == 0 ? std::string("image")
                                                        : std::to_string(job.header.width) + "x" +
                                                              std::to_string(job.header.height) + " image";
        return "decoding the " + image + " needs more memory than the " + std::to_string(job.max_bytes) +
               " bytes allowed here";
    }
    std::string error = std::string("damaged or unsupported PNG file: ") + job.message;
    // libpng warns with the particular reason before a general error ("Invalid IHDR data").
    if (job.warning[0] != '\0') error += std::string(" (") + job.warning + ")";
    return error;
}

std::string start_job(std::span<const std::uint8_t> bytes, const PngLimits& limits, PngJob& job) {
    if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
        return "not a PNG file (no PNG signature)";
    }
    job.data = bytes.data();
    job.size = bytes.size();
    job.max_side = limits.max_side;
    job.max_bytes = limits.max_bytes;
    return {};
}

}  // namespace

std::string decode_png_rgba8(std::span<const std::uint8_t> bytes, const PngLimits& limits, std::size_t row_alignment,
                             const PngBufferFn& buffer, PngDecodeStats* stats) {
    PngJob job;
    if (std::string error = start_job(bytes, limits, job); !error.empty()) return error;
    job.row_alignment = row_alignment;
    job.get_buffer = call_buffer;
    job.user = const_cast<PngBufferFn*>(&buffer);
    const bool ok = run_png_job(&job);
    if (stats != nullptr) *stats = {job.buffer_bytes, job.peak_library_bytes, job.peak_bytes, job.at};
    return ok ? std::string() : job_error(job);
}

std::string decode_png_rgba8(std::span<const std::uint8_t> bytes, const PngLimits& limits, PngImage& out,
                             PngDecodeStats* stats) {
    PngImage image;
    const PngBufferFn buffer = [&](const PngHeader& header, std::size_t, std::size_t size) {
        image.width = header.width;
        image.height = header.height;
        image.rgba.resize(size);
        return image.rgba.data();
    };
    if (std::string error = decode_png_rgba8(bytes, limits, 1, buffer, stats); !error.empty()) return error;
    out = std::move(image);
    return {};
}

}  // namespace tarvo
