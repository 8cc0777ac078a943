#pragma once
// The controller pak: the memory card of a controller, emulated at the level of the console
// library's pak file system. Each port with a pak (the current game's pak_ports mask) has an
// image in host memory in the console's own format, loaded from and written through to
// "controllerpak_<port + 1>.mpk" in the save folder.
//
// Image format (big-endian fields): banks of 32768 bytes, each of 128 pages of 256 bytes; a
// page number is (bank << 8) | page. Page 0 holds the label (bytes 0-31) and the ID block
// (32-63, repeated at 96, 128 and 192); pages 1..banks the inode tables (one 16-bit entry per
// page of the bank: 3 free, 1 last page of a file, else the next page), banks+1..2*banks their
// backups; pages 2*banks+1 and +2 the directory (16 entries of 32 bytes); data from page
// 2*banks+3 in bank 0 and from page 1 in other banks.
//
// The console-library entry points (osPfsInitPak_tarvo and the others) read their arguments
// from the context, call the routine of the same name below and put its result in v0. Every
// routine takes the pak mutex for its whole run. Results: 0 done, 1 no pak on that port,
// 5 invalid argument or no such file, 7 not enough free pages, 8 directory full, 9 file exists.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

namespace tarvo::pak {

inline constexpr std::uint32_t bank_size = 32768;
inline constexpr std::uint32_t page_size = 256;
inline constexpr std::uint32_t pages_per_bank = 128;
inline constexpr std::uint32_t max_banks = 62;
inline constexpr std::uint32_t directory_entries = 16;
inline constexpr std::uint32_t directory_entry_size = 32;
inline constexpr std::uint32_t pak_record_size = 104;

enum Result : std::int32_t {
    PFS_OK = 0,
    PFS_NO_PAK = 1,
    PFS_INVALID = 5,
    PFS_DATA_FULL = 7,
    PFS_DIR_FULL = 8,
    PFS_EXISTS = 9,
};

// One port's image.
struct PakImage {
    std::uint32_t banks = 0;
    std::vector<std::uint8_t> bytes;
    bool loaded = false;
};

// ---- Console-library routines (console addresses are checked before use) ----

// osPfsInitPak: channel above 3, or no pak there: 1. Otherwise a multi-bank image whose files
// fit is reduced to one bank, and the pak record at `pfs` is filled; 0.
std::int32_t osPfsInitPak(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t pfs, std::int32_t channel);
// 0 when the record's port has a pak, else 1.
std::int32_t osPfsChecker(std::uint8_t* rdram, std::uint32_t pfs);
// Writes 256 x the number of free data pages as a signed 32-bit value at `bytes_free`.
std::int32_t osPfsFreeBlocks(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t bytes_free);
// Writes 16 at `max_files` and the number of entries in use at `files_used` (0 and 0 with no pak).
std::int32_t osPfsNumFiles(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t max_files, std::uint32_t files_used);
// Writes size, game code, company code, extension and name of file `file_no` at `state`.
std::int32_t osPfsFileState(std::uint8_t* rdram, std::uint32_t pfs, std::int32_t file_no, std::uint32_t state);
// Finds the file with these codes, 16-byte name and 4-byte extension; writes its number.
std::int32_t osPfsFindFile(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t company_code, std::uint32_t game_code,
                           std::uint32_t game_name, std::uint32_t ext_name, std::uint32_t file_no);
// Creates a file of `length` bytes and writes its number.
std::int32_t osPfsAllocateFile(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t company_code,
                               std::uint32_t game_code, std::uint32_t game_name, std::uint32_t ext_name,
                               std::int32_t length, std::uint32_t file_no);
std::int32_t osPfsDeleteFile(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t company_code, std::uint32_t game_code,
                             std::uint32_t game_name, std::uint32_t ext_name);
// Mode 1 writes `size` bytes from console RAM at `buffer` into the file at `offset`; any other
// mode reads. Offset and size are multiples of 32 within the file's pages.
std::int32_t osPfsReadWriteFile(std::uint8_t* rdram, std::uint32_t pfs, std::int32_t file_no, std::uint32_t mode,
                                std::int32_t offset, std::int32_t size, std::uint32_t buffer);

// ---- Image operations (the caller holds the pak mutex) ----

// The one lock of every pak image and operation.
std::mutex& pak_mutex();

// The port's image, loaded from its file at the first use in the process. A file that is not
// a pak image is copied aside as ".bad" (with a warning) and a fresh image is used.
PakImage& get_pak(int port);
// Makes the port's image a fresh one-bank image (not written to disk).
void format_pak(int port);
// Takes the first `count` free data pages, links them into a chain, zero-fills them and
// refreshes the inode checksums and backups. Empty (nothing changed) when too few are free.
std::vector<std::uint16_t> allocate_pages(PakImage& pak, std::uint32_t count);
// The pages of the chain from `first_page`, stopping at a page outside the data pages or after
// banks x 128 pages.
std::vector<std::uint16_t> file_pages(const PakImage& pak, std::uint16_t first_page);
// Writes the image to its file (through symbolic links, via a temporary file and a rename). On
// failure prints "[pak] <message>" and tells the user through the error report.
bool write_pak_file(int port);
std::filesystem::path pak_file_path(int port);

// A fresh one-bank image for a port (random value 0x52A92000 + port).
std::vector<std::uint8_t> make_formatted_image(int port);
std::uint32_t free_page_count(const PakImage& pak);

// Forgets every loaded image (tests, and a new game run).
void reset_paks();

}  // namespace tarvo::pak
