/*
 * Answers the console's controller pak calls from an image in memory, one per port, backed by a
 * file in the save folder. A routine checks the pak record and the console addresses, takes the
 * shared mutex, and gets the image through get_pak, which loads or formats it on first use. Files
 * are directory entries that point to chains of pages linked through inode tables. Routines that
 * change the image then write it all back with write_pak_file. osPfsInitPak has to come first for
 * a record, because the later calls read their port from the channel it stores.
 */
#include "tarvo/pak.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

#include "ostrel/error.hpp"
#include "tarvo/dma.hpp"
#include "tarvo/files.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/save.hpp"

namespace tarvo::pak {
namespace fs = std::filesystem;

namespace {

// Neither marker can be mistaken for a link to a data page: bank 0 has its first data page at 5 or
// higher, and pages of other banks start at 0x0101.
constexpr std::uint16_t inode_free = 0x0003;
constexpr std::uint16_t inode_last = 0x0001;
// The same 32-byte ID block is stored at these four offsets. The code here reads the copy at 32,
// so its bank count is image byte 58 and its version byte 59.
constexpr std::uint32_t id_block_offsets[4] = {32, 96, 128, 192};
constexpr std::uintmax_t max_file_size = max_banks * bank_size;  // 0x1F0000

// Guards g_paks and g_write_failing. get_pak hands out a reference into the array, so the lock
// must be held for as long as that reference is used.
std::mutex g_pak_mutex;
std::array<PakImage, 4> g_paks;
std::array<bool, 4> g_write_failing{};

// ---- Big-endian fields of the image ----

std::uint16_t get_u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The high byte comes first: bytes 0x12 0x34 give 0x1234.
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
void set_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
std::uint32_t get_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (static_cast<std::uint32_t>(get_u16(b, at)) << 16) | get_u16(b, at + 2);
}
void set_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    set_u16(b, at, static_cast<std::uint16_t>(v >> 16));
    set_u16(b, at + 2, static_cast<std::uint16_t>(v));
}

// ---- Console RAM, big-endian through the byte lanes ----

void store_be32(std::uint8_t* rdram, std::uint32_t vram, std::uint32_t v) {
    // Takes the top byte first: 0x12345678 is stored as 0x12, 0x34, 0x56, 0x78 at rising
    // addresses. Going byte by byte means vram needs no alignment.
    for (int i = 0; i < 4; ++i) rdram_write_u8(rdram, vram + i, static_cast<std::uint8_t>(v >> (24 - 8 * i)));
}
void store_be16(std::uint8_t* rdram, std::uint32_t vram, std::uint16_t v) {
    rdram_write_u8(rdram, vram, static_cast<std::uint8_t>(v >> 8));
    rdram_write_u8(rdram, vram + 1, static_cast<std::uint8_t>(v));
}
std::int32_t load_be32(const std::uint8_t* rdram, std::uint32_t vram) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | rdram_read_u8(rdram, vram + i);
    return static_cast<std::int32_t>(v);
}

// Called before console memory is touched, so a bad address from the game becomes a warning and an
// error status.
bool ram_ok(std::uint32_t vram, std::uint64_t size, const char* what) {
    if (rdram_range_valid(vram, size)) return true;
    std::fprintf(stderr, "[WARN] Controller pak: %s at console address 0x%08X is outside console RAM\n", what, vram);
    return false;
}

// ---- Layout ----

std::size_t page_offset(std::uint16_t page) {
    // A page number holds the bank in its high byte and the page within that bank in its low byte.
    // Page 0x0105 is page 5 of bank 1, so it starts (pages_per_bank + 5) pages into the image.
    return (static_cast<std::size_t>(page >> 8) * pages_per_bank + (page & 0xFF)) * page_size;
}
// Bank 0 begins with one ID page, one inode table per bank, a backup of each table and two
// directory pages, which makes 2 * banks + 3. With one bank the data starts at page 5. Later banks
// hold back just their page 0.
std::uint32_t first_data_page(const PakImage& pak, std::uint32_t bank) { return bank == 0 ? 2 * pak.banks + 3 : 1; }
bool is_data_page(const PakImage& pak, std::uint16_t page) {
    const std::uint32_t bank = page >> 8;
    const std::uint32_t index = page & 0xFF;
    return bank < pak.banks && index < pages_per_bank && index >= first_data_page(pak, bank);
}
std::size_t inode_offset(const PakImage& pak, std::uint16_t page) {
    // The table of bank b is page 1 + b of the image, with two bytes per page. The entry for page
    // 0x0105 is therefore 10 bytes into page 2.
    return static_cast<std::size_t>(1 + (page >> 8)) * page_size + 2 * (page & 0xFF);
}
std::size_t directory_offset(const PakImage& pak, std::uint32_t entry) {
    // The directory follows the inode tables and their backups: page 3 with one bank, page 5 with
    // two.
    return static_cast<std::size_t>(2 * pak.banks + 1) * page_size + entry * directory_entry_size;
}

// Every data page in walking order: bank 0 from its first data page, then the other banks.
template <typename F>
void for_each_data_page(const PakImage& pak, F&& f) {
    for (std::uint32_t bank = 0; bank < pak.banks; ++bank) {
        for (std::uint32_t index = first_data_page(pak, bank); index < pages_per_bank; ++index) {
            // The callback returns false to end the walk early, as allocate_pages does once it has
            // enough pages.
            if (!f(static_cast<std::uint16_t>((bank << 8) | index))) return;
        }
    }
}

// Must run after a change to the inode entries, as it renews both the checksum and the backup copy
// of each table.
void refresh_inode_tables(PakImage& pak) {
    for (std::uint32_t bank = 0; bank < pak.banks; ++bank) {
        const std::size_t table = static_cast<std::size_t>(1 + bank) * page_size;
        std::uint8_t sum = 0;
        // The sum, modulo 256, starts at the entry of the first data page. That is byte 2 or
        // later, so the checksum kept in byte 1 is never part of its own sum.
        for (std::size_t i = 2 * first_data_page(pak, bank); i < page_size; ++i) sum = static_cast<std::uint8_t>(sum + pak.bytes[table + i]);
        pak.bytes[table + 1] = sum;
        // Backups follow the tables in the same order: with two banks, tables are pages 1 and 2
        // and backups pages 3 and 4.
        const std::size_t backup = static_cast<std::size_t>(pak.banks + 1 + bank) * page_size;
        std::memcpy(pak.bytes.data() + backup, pak.bytes.data() + table, page_size);
    }
}

// A directory entry holds the game code at 0, the company code at 4, the first page at 6, the
// extension at 12 and the name at 16. Either code being zero marks the entry free, so
// osPfsAllocateFile refuses zero codes and osPfsDeleteFile can simply clear the entry.
bool entry_in_use(const PakImage& pak, std::uint32_t entry) {
    const std::size_t at = directory_offset(pak, entry);
    return get_u16(pak.bytes, at + 4) != 0 && get_u32(pak.bytes, at) != 0;
}

// The entry in use with these codes, name and extension.
std::optional<std::uint32_t> find_entry(const PakImage& pak, std::uint32_t company, std::uint32_t game,
                                        const std::uint8_t* name, const std::uint8_t* ext) {
    for (std::uint32_t e = 0; e < directory_entries; ++e) {
        if (!entry_in_use(pak, e)) continue;
        // Company codes are compared on their low 16 bits, as that is all an entry stores. Name
        // and extension are compared as raw bytes, padding included.
        const std::size_t at = directory_offset(pak, e);
        if (get_u32(pak.bytes, at) == game && get_u16(pak.bytes, at + 4) == (company & 0xFFFF) &&
            std::memcmp(pak.bytes.data() + at + 16, name, 16) == 0 && std::memcmp(pak.bytes.data() + at + 12, ext, 4) == 0) {
            return e;
        }
    }
    return std::nullopt;
}

// The port of a pak record: its channel modulo 4.
int record_port(const std::uint8_t* rdram, std::uint32_t pfs) {
    // The unsigned cast keeps the result within 0 to 3 even for a negative channel: -1 becomes
    // 0xFFFFFFFF, which gives 3.
    return static_cast<int>(static_cast<std::uint32_t>(load_be32(rdram, pfs + 8)) % 4);
}

// Bit n of the mask stands for port n.
bool port_has_pak(int port) { return port >= 0 && port < 4 && ((current_game_pak_ports() >> port) & 1); }

// Checks a pak record and finds its port: PFS_OK with the port, or the status the routine returns.
std::int32_t open_record(const std::uint8_t* rdram, std::uint32_t pfs, int& port) {
    // The range check has to come first, since record_port reads the channel out of the record.
    if (!ram_ok(pfs, pak_record_size, "pak record")) return PFS_INVALID;
    port = record_port(rdram, pfs);
    return port_has_pak(port) ? PFS_OK : PFS_NO_PAK;
}

// A file number that names a directory entry in use.
bool file_in_use(const PakImage& pak, std::int32_t file_no) {
    // The sign is tested before the cast to unsigned, so a negative number from the game cannot
    // become a large index.
    return file_no >= 0 && file_no < static_cast<std::int32_t>(directory_entries) &&
           entry_in_use(pak, static_cast<std::uint32_t>(file_no));
}

// A file's 16-byte name and 4-byte extension, copied out of console memory.
struct FileName {
    std::uint8_t name[16];
    std::uint8_t ext[4];
};
std::optional<FileName> read_file_name(const std::uint8_t* rdram, std::uint32_t game_name, std::uint32_t ext_name) {
    if (!ram_ok(game_name, 16, "file name") || !ram_ok(ext_name, 4, "extension")) return std::nullopt;
    FileName out;
    rdram_copy_out(rdram, game_name, out.name, 16);
    rdram_copy_out(rdram, ext_name, out.ext, 4);
    return out;
}

// Writes the record that the game passes back on later calls. Offset 8 matters most, since
// record_port reads the channel from there.
void fill_record(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t queue, std::int32_t channel, const PakImage& pak) {
    store_be32(rdram, pfs + 0, 1);
    store_be32(rdram, pfs + 4, queue);
    store_be32(rdram, pfs + 8, static_cast<std::uint32_t>(channel));
    rdram_copy_in(rdram, pfs + 12, pak.bytes.data() + 32, 32);
    rdram_copy_in(rdram, pfs + 44, pak.bytes.data(), 32);
    store_be32(rdram, pfs + 76, pak.bytes[59]);
    store_be32(rdram, pfs + 80, directory_entries);
    store_be32(rdram, pfs + 84, 8);
    // The next three values are the starts of the inode tables, their backups and the directory,
    // counted in 32-byte blocks with eight to a page. With one bank they are 8, 16 and 24,
    // matching pages 1, 2 and 3; the value at 96 is a page number, 5.
    store_be32(rdram, pfs + 88, 8 * pak.banks + 8);
    store_be32(rdram, pfs + 92, 16 * pak.banks + 8);
    store_be32(rdram, pfs + 96, 2 * pak.banks + 3);
    rdram_write_u8(rdram, pfs + 100, static_cast<std::uint8_t>(pak.banks));
    rdram_write_u8(rdram, pfs + 101, 0);
}

// Keeps a file that is no pak image under "<file>.bad" (or ".bad.1" and up when taken).
void keep_bad_file(const fs::path& path, const char* why) {
    std::error_code ec;
    fs::path target = path;
    target += ".bad";
    // Looking at the link itself makes a dangling symbolic link count as a taken name. After
    // .bad.99 the search stops, and copy_file then fails if that name is taken too, because
    // copy_options::none does not overwrite.
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)) && n < 100; ++n) {
        target = path;
        target += ".bad." + std::to_string(n);
    }
    if (fs::copy_file(path, target, fs::copy_options::none, ec)) {
        std::fprintf(stderr, "[WARN] Controller pak file %s %s; kept as %s, using a fresh pak\n", path.string().c_str(), why,
                     target.string().c_str());
    } else {
        std::fprintf(stderr, "[WARN] Controller pak file %s %s and could not be kept (%s); using a fresh pak\n",
                     path.string().c_str(), why, ec.message().c_str());
    }
}

// The pak argument must be the g_paks slot of this port, because the fallback paths fill that slot
// through format_pak. A fresh pak exists in memory alone until some routine writes it out.
void load_pak(int port, PakImage& pak) {
    const fs::path path = pak_file_path(port);
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    pak.loaded = true;
    if (ec || !fs::exists(st)) {
        format_pak(port);
        return;
    }
    if (!fs::is_regular_file(st)) {
        std::fprintf(stderr, "[WARN] Controller pak file %s is not a regular file; using a fresh pak\n", path.string().c_str());
        format_pak(port);
        return;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    // An empty file passes the modulo test, as 0 is a multiple of the bank size, so the minimum is
    // tested separately. The upper limit also bounds the buffer allocated below.
    if (ec || size % bank_size != 0 || size < bank_size || size > max_file_size) {
        keep_bad_file(path, "has no pak image size");
        format_pak(port);
        return;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::uint32_t banks = static_cast<std::uint32_t>(size / bank_size);
    // The layout offsets depend on the bank count, so the count in the ID block must agree with
    // the file size before the image is used.
    if (!in || bytes[58] != banks) {
        keep_bad_file(path, !in ? "could not be read" : "holds a bank count that does not match its size");
        format_pak(port);
        return;
    }
    pak.banks = banks;
    pak.bytes = std::move(bytes);
}

// Moves the files of a multi-bank image into one bank when they fit. True when it did.
bool reduce_to_one_bank(int port, PakImage& pak) {
    // Everything is built in a separate image, so returning false at any point leaves the old pak
    // as it was.
    PakImage fresh{1, make_formatted_image(port), true};
    for (std::uint32_t e = 0; e < directory_entries; ++e) {
        if (!entry_in_use(pak, e)) continue;
        const std::size_t at = directory_offset(pak, e);
        const std::vector<std::uint16_t> chain = file_pages(pak, get_u16(pak.bytes, at + 6));
        const std::vector<std::uint16_t> moved = allocate_pages(fresh, static_cast<std::uint32_t>(chain.size()));
        // An empty chain has to be tested by itself: asking for zero pages also gives an empty
        // list, so the sizes would agree and moved[0] below would read past the end.
        if (chain.empty() || moved.size() != chain.size()) return false;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            std::memcpy(fresh.bytes.data() + page_offset(moved[i]), pak.bytes.data() + page_offset(chain[i]), page_size);
        }
        // Each entry keeps its place in the directory, so file numbers stay the same. Just its
        // first page is rewritten, since the old number belongs to the old layout.
        const std::size_t new_at = directory_offset(fresh, e);
        std::memcpy(fresh.bytes.data() + new_at, pak.bytes.data() + at, directory_entry_size);
        set_u16(fresh.bytes, new_at + 6, moved[0]);
    }
    pak = std::move(fresh);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Image operations

std::vector<std::uint8_t> make_formatted_image(int port) {
    std::vector<std::uint8_t> b(bank_size, 0);
    b[0] = 0x81;
    for (std::uint8_t i = 1; i < 32; ++i) b[i] = i;
    std::vector<std::uint8_t> block(32, 0);
    set_u32(block, 0, 0xFFFFFFFFu);
    set_u32(block, 4, 0x52A92000u + static_cast<std::uint32_t>(port));
    set_u16(block, 24, 0x0001);  // device id
    block[26] = 1;               // banks
    block[27] = 0;               // version
    std::uint16_t sum = 0;
    // Adds the fourteen 16-bit words before the checksums, modulo 65536. For port 0 the sum is
    // 0x73A8, and the second value is 0xFFF2 - 0x73A8 = 0x8C4A, so the two always add up to
    // 0xFFF2.
    for (std::size_t i = 0; i < 28; i += 2) sum = static_cast<std::uint16_t>(sum + get_u16(block, i));
    set_u16(block, 28, sum);
    set_u16(block, 30, static_cast<std::uint16_t>(0xFFF2 - sum));
    for (std::uint32_t at : id_block_offsets) std::memcpy(b.data() + at, block.data(), 32);

    PakImage pak{1, std::move(b), true};
    // Reserved pages keep inode entry 0; data pages are marked free.
    for_each_data_page(pak, [&](std::uint16_t page) {
        set_u16(pak.bytes, inode_offset(pak, page), inode_free);
        return true;
    });
    refresh_inode_tables(pak);
    // A member of a local is not moved out by a plain return, so the move is written out to avoid
    // copying the image.
    return std::move(pak.bytes);
}

std::mutex& pak_mutex() { return g_pak_mutex; }

// Resets the image in memory and leaves the file alone. The caller holds the pak mutex, and a port
// outside 0 to 3 makes at() throw.
void format_pak(int port) {
    PakImage& pak = g_paks.at(static_cast<std::size_t>(port));
    pak.banks = 1;
    pak.bytes = make_formatted_image(port);
    pak.loaded = true;
}

// Loads on first use, with the pak mutex held by the caller. load_pak always leaves a usable
// image, so there is no failure to handle.
PakImage& get_pak(int port) {
    PakImage& pak = g_paks.at(static_cast<std::size_t>(port));
    if (!pak.loaded) load_pak(port, pak);
    return pak;
}

std::uint32_t free_page_count(const PakImage& pak) {
    std::uint32_t n = 0;
    for_each_data_page(pak, [&](std::uint16_t page) {
        n += get_u16(pak.bytes, inode_offset(pak, page)) == inode_free;
        return true;
    });
    return n;
}

// Takes all the pages or none. Free pages are collected first and the image is changed only when
// there are enough, so an empty result means nothing was touched; a count of 0 gives the same
// result.
std::vector<std::uint16_t> allocate_pages(PakImage& pak, std::uint32_t count) {
    std::vector<std::uint16_t> pages;
    if (count == 0) return pages;
    for_each_data_page(pak, [&](std::uint16_t page) {
        if (get_u16(pak.bytes, inode_offset(pak, page)) == inode_free) pages.push_back(page);
        return pages.size() < count;
    });
    if (pages.size() < count) return {};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Each page's entry names the next one and the last gets the end marker. For free pages 5
        // and 6, entry 5 becomes 6 and entry 6 becomes 1.
        set_u16(pak.bytes, inode_offset(pak, pages[i]), i + 1 < pages.size() ? pages[i + 1] : inode_last);
        // Clearing the page keeps the contents of a deleted file from showing up in the new one.
        std::memset(pak.bytes.data() + page_offset(pages[i]), 0, page_size);
    }
    refresh_inode_tables(pak);
    return pages;
}

// Follows the chain until the end marker or a value that is no data page. The result is empty when
// first_page itself is no data page, and the limit ends the walk if damaged links form a loop.
std::vector<std::uint16_t> file_pages(const PakImage& pak, std::uint16_t first_page) {
    std::vector<std::uint16_t> pages;
    const std::size_t limit = static_cast<std::size_t>(pak.banks) * pages_per_bank;
    std::uint16_t page = first_page;
    while (is_data_page(pak, page) && pages.size() < limit) {
        pages.push_back(page);
        const std::uint16_t next = get_u16(pak.bytes, inode_offset(pak, page));
        if (next == inode_last) break;
        page = next;
    }
    return pages;
}

// File names count from 1, so port 0 uses controllerpak_1.mpk.
fs::path pak_file_path(int port) { return get_save_folder() / ("controllerpak_" + std::to_string(port + 1) + ".mpk"); }

// Writes the whole image, with the pak mutex held by the caller. After a failure the image in
// memory keeps its changes, and the next write that succeeds stores them all.
bool write_pak_file(int port) {
    const PakImage& pak = g_paks.at(static_cast<std::size_t>(port));
    const fs::path real = resolve_symlinks(pak_file_path(port));
    std::string message;
    if (!replace_file_with_bytes(real, pak.bytes, message)) {
        std::fprintf(stderr, "[pak] %s\n", message.c_str());
        // Told once per run of failures, so that a read-only folder does not flood the user.
        if (!g_write_failing[static_cast<std::size_t>(port)]) {
            g_write_failing[static_cast<std::size_t>(port)] = true;
            ostrel::report_error("Failed to write to the controller pak file (" + message +
                                 "). Check your file permissions and whether the save folder has been moved to Dropbox "
                                 "or similar, as this can cause issues.");
        }
        return false;
    }
    // A success clears the flag, so a later run of failures is shown to the user again.
    g_write_failing[static_cast<std::size_t>(port)] = false;
    return true;
}

// Takes the mutex itself, so it must not be called by code that already holds it.
void reset_paks() {
    std::lock_guard lock(g_pak_mutex);
    for (auto& p : g_paks) p = PakImage{};
    g_write_failing.fill(false);
}

// ---------------------------------------------------------------------------------------
// Console-library routines

std::int32_t osPfsInitPak(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t pfs, std::int32_t channel) {
    if (channel < 0 || channel > 3 || !port_has_pak(channel)) return PFS_NO_PAK;
    if (!ram_ok(pfs, pak_record_size, "pak record")) return PFS_INVALID;
    std::lock_guard lock(g_pak_mutex);
    PakImage& pak = get_pak(channel);
    if (pak.banks > 1) {
        const std::uint32_t old_banks = pak.banks;
        if (reduce_to_one_bank(channel, pak)) {
            std::fprintf(stderr, "[pak] port %d: %d banks -> 1\n", channel + 1, static_cast<int>(old_banks));
            write_pak_file(channel);
        } else {
            std::fprintf(stderr, "[pak] port %d: its files don't fit in 1 bank, keeping %d\n", channel + 1,
                         static_cast<int>(old_banks));
        }
    }
    // Has to follow the reduction, because the block positions in the record depend on the bank
    // count.
    fill_record(rdram, pfs, queue, channel, pak);
    return PFS_OK;
}

// The get_pak call makes sure the image is loaded; no structure of the pak is checked here.
std::int32_t osPfsChecker(std::uint8_t* rdram, std::uint32_t pfs) {
    int port = 0;
    if (const std::int32_t status = open_record(rdram, pfs, port); status != PFS_OK) return status;
    std::lock_guard lock(g_pak_mutex);
    get_pak(port);
    return PFS_OK;
}

std::int32_t osPfsFreeBlocks(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t bytes_free) {
    int port = 0;
    if (const std::int32_t status = open_record(rdram, pfs, port); status != PFS_OK) return status;
    if (!ram_ok(bytes_free, 4, "free-bytes result")) return PFS_INVALID;
    std::lock_guard lock(g_pak_mutex);
    // Space is counted in whole pages. A freshly formatted pak reports pages_per_bank - 5 pages'
    // worth of bytes.
    store_be32(rdram, bytes_free, page_size * free_page_count(get_pak(port)));
    return PFS_OK;
}

std::int32_t osPfsNumFiles(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t max_files, std::uint32_t files_used) {
    // This does not use open_record, because both results are set to 0 when there is no pak, and
    // their addresses must be checked before that.
    if (!ram_ok(pfs, pak_record_size, "pak record") || !ram_ok(max_files, 4, "file-count result") ||
        !ram_ok(files_used, 4, "file-count result")) {
        return PFS_INVALID;
    }
    const int port = record_port(rdram, pfs);
    if (!port_has_pak(port)) {
        store_be32(rdram, max_files, 0);
        store_be32(rdram, files_used, 0);
        return PFS_NO_PAK;
    }
    std::lock_guard lock(g_pak_mutex);
    const PakImage& pak = get_pak(port);
    std::uint32_t used = 0;
    for (std::uint32_t e = 0; e < directory_entries; ++e) used += entry_in_use(pak, e);
    store_be32(rdram, max_files, directory_entries);
    store_be32(rdram, files_used, used);
    return PFS_OK;
}

// The result takes 30 bytes: size at 0, game code at 4, company code at 8, extension at 10 and
// name at 14.
std::int32_t osPfsFileState(std::uint8_t* rdram, std::uint32_t pfs, std::int32_t file_no, std::uint32_t state) {
    int port = 0;
    if (const std::int32_t status = open_record(rdram, pfs, port); status != PFS_OK) return status;
    std::lock_guard lock(g_pak_mutex);
    const PakImage& pak = get_pak(port);
    if (!file_in_use(pak, file_no)) return PFS_INVALID;
    if (!ram_ok(state, 30, "file state")) return PFS_INVALID;
    const std::size_t at = directory_offset(pak, static_cast<std::uint32_t>(file_no));
    // An entry stores no length, so the size comes from counting the chain. It is a whole number
    // of pages and can be larger than the length the game asked for.
    const std::size_t pages = file_pages(pak, get_u16(pak.bytes, at + 6)).size();
    store_be32(rdram, state + 0, static_cast<std::uint32_t>(pages * page_size));
    store_be32(rdram, state + 4, get_u32(pak.bytes, at));
    store_be16(rdram, state + 8, get_u16(pak.bytes, at + 4));
    rdram_copy_in(rdram, state + 10, pak.bytes.data() + at + 12, 4);
    rdram_copy_in(rdram, state + 14, pak.bytes.data() + at + 16, 16);
    return PFS_OK;
}

std::int32_t osPfsFindFile(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t company_code, std::uint32_t game_code,
                           std::uint32_t game_name, std::uint32_t ext_name, std::uint32_t file_no) {
    int port = 0;
    if (const std::int32_t status = open_record(rdram, pfs, port); status != PFS_OK) return status;
    // The names are copied out of console memory before the lock is taken, which keeps the locked
    // part to work on the image.
    const std::optional<FileName> file = read_file_name(rdram, game_name, ext_name);
    if (!file || !ram_ok(file_no, 4, "file number")) return PFS_INVALID;
    std::lock_guard lock(g_pak_mutex);
    const auto found = find_entry(get_pak(port), company_code, game_code, file->name, file->ext);
    if (!found) return PFS_INVALID;
    store_be32(rdram, file_no, *found);
    return PFS_OK;
}

std::int32_t osPfsAllocateFile(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t company_code,
                               std::uint32_t game_code, std::uint32_t game_name, std::uint32_t ext_name,
                               std::int32_t length, std::uint32_t file_no) {
    int port = 0;
    if (const std::int32_t status = open_record(rdram, pfs, port); status != PFS_OK) return status;
    // An entry with a zero code would count as free, and the next allocation could then take it
    // over.
    if ((company_code & 0xFFFF) == 0 || game_code == 0 || length < 1) return PFS_INVALID;
    const std::optional<FileName> file = read_file_name(rdram, game_name, ext_name);
    if (!file || !ram_ok(file_no, 4, "file number")) return PFS_INVALID;

    std::lock_guard lock(g_pak_mutex);
    PakImage& pak = get_pak(port);
    if (find_entry(pak, company_code, game_code, file->name, file->ext)) return PFS_EXISTS;
    // The directory slot is found before any page is claimed, so a full directory cannot leave
    // pages allocated with no file that owns them.
    std::optional<std::uint32_t> free_entry;
    for (std::uint32_t e = 0; e < directory_entries && !free_entry; ++e) {
        if (!entry_in_use(pak, e)) free_entry = e;
    }
    if (!free_entry) return PFS_DIR_FULL;
    // Rounds up to whole pages: length 1 takes one page and page_size + 1 takes two. The sum is
    // done in 64 bits so that a length near the 32-bit limit does not overflow.
    const std::uint64_t count = (static_cast<std::uint64_t>(length) + page_size - 1) / page_size;
    const std::vector<std::uint16_t> pages =
        count > static_cast<std::uint64_t>(pak.banks) * pages_per_bank ? std::vector<std::uint16_t>{}
                                                                       : allocate_pages(pak, static_cast<std::uint32_t>(count));
    // The count is at least 1 here, so an empty list can only mean that the pages did not fit.
    if (pages.empty()) return PFS_DATA_FULL;

    const std::size_t at = directory_offset(pak, *free_entry);
    set_u32(pak.bytes, at, game_code);
    set_u16(pak.bytes, at + 4, static_cast<std::uint16_t>(company_code));
    set_u16(pak.bytes, at + 6, pages[0]);
    pak.bytes[at + 8] = 2;
    pak.bytes[at + 9] = 0;
    set_u16(pak.bytes, at + 10, 0);
    std::memcpy(pak.bytes.data() + at + 12, file->ext, 4);
    std::memcpy(pak.bytes.data() + at + 16, file->name, 16);
    write_pak_file(port);
    store_be32(rdram, file_no, *free_entry);
    return PFS_OK;
}

std::int32_t osPfsDeleteFile(std::uint8_t* rdram, std::uint32_t pfs, std::uint32_t company_code, std::uint32_t game_code,
                             std::uint32_t game_name, std::uint32_t ext_name) {
    int port = 0;
    if (const std::int32_t status = open_record(rdram, pfs, port); status != PFS_OK) return status;
    const std::optional<FileName> file = read_file_name(rdram, game_name, ext_name);
    if (!file) return PFS_INVALID;

    std::lock_guard lock(g_pak_mutex);
    PakImage& pak = get_pak(port);
    const auto found = find_entry(pak, company_code, game_code, file->name, file->ext);
    if (!found) return PFS_INVALID;
    const std::size_t at = directory_offset(pak, *found);
    // file_pages returns the complete list before the loop starts, so freeing an entry does not
    // cut the chain that is still being followed.
    for (std::uint16_t page : file_pages(pak, get_u16(pak.bytes, at + 6))) {
        set_u16(pak.bytes, inode_offset(pak, page), inode_free);
    }
    refresh_inode_tables(pak);
    // Zeroed codes are what makes the slot free again. The page contents stay until allocate_pages
    // clears them for a new file.
    std::memset(pak.bytes.data() + at, 0, directory_entry_size);
    write_pak_file(port);
    return PFS_OK;
}

std::int32_t osPfsReadWriteFile(std::uint8_t* rdram, std::uint32_t pfs, std::int32_t file_no, std::uint32_t mode,
                                std::int32_t offset, std::int32_t size, std::uint32_t buffer) {
    int port = 0;
    if (const std::int32_t status = open_record(rdram, pfs, port); status != PFS_OK) return status;
    std::lock_guard lock(g_pak_mutex);
    PakImage& pak = get_pak(port);
    if (!file_in_use(pak, file_no)) return PFS_INVALID;
    // Offsets and sizes must be multiples of 32 bytes. A size of 0 is accepted and copies nothing.
    if (offset < 0 || size < 0 || offset % 32 != 0 || size % 32 != 0) return PFS_INVALID;
    const std::vector<std::uint16_t> pages =
        file_pages(pak, get_u16(pak.bytes, directory_offset(pak, static_cast<std::uint32_t>(file_no)) + 6));
    // The limit is the allocated chain, as a file does not grow here. Both values are known not to
    // be negative, and the 64-bit sum cannot wrap. All checks come before the copy, so a refused
    // call changes neither side.
    if (static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) > pages.size() * page_size) return PFS_INVALID;
    if (!ram_ok(buffer, static_cast<std::uint64_t>(size), "file buffer")) return PFS_INVALID;

    for (std::int32_t i = 0; i < size; ++i) {
        const std::uint32_t file_byte = static_cast<std::uint32_t>(offset + i);
        // Pages of a file need not be neighbours, so each byte goes through the page list. File
        // byte page_size + 32 is byte 32 of pages[1], wherever that page lies in the image.
        const std::size_t at = page_offset(pages[file_byte / page_size]) + file_byte % page_size;
        const std::uint32_t vram = buffer + static_cast<std::uint32_t>(i);
        // Mode 1 copies from console memory into the pak; any other value reads from the pak.
        if (mode == 1) pak.bytes[at] = rdram_read_u8(rdram, vram);
        else rdram_write_u8(rdram, vram, pak.bytes[at]);
    }
    if (mode == 1) write_pak_file(port);
    return PFS_OK;
}

}  // namespace tarvo::pak
