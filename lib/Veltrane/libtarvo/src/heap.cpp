/*
 * Runs a heap inside one block of memory, and uses it to give mods and the runtime memory within
 * the console RAM image. Fragments of whole multiples of 32 bytes tile the arena in address order,
 * and the free ones are also filed in bins by size class, with a bit mask of the bins that hold
 * something. Allocation takes a fragment from a bin and splits off the surplus; freeing merges it
 * with free neighbours and files the result. init_tarvo_heap has to run before the exported calls
 * can hand out memory. No lock is taken here, so two calls on one heap must not overlap in time.
 */
#include "tarvo/heap.hpp"

#include <bit>
#include <cstdio>
#include <cstring>

#include "tarvo/kit.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/rdram.hpp"

namespace tarvo {
namespace {

// A fragment's header; the free links occupy the first 8 payload bytes of a free fragment.
struct Fragment {
    // Links are byte offsets from the heap's start, not pointers. Offset 0 is the HeapInstance
    // itself, so no fragment can lie there and 0 is free to mean "none".
    std::uint32_t next;       // address order, 0 = last
    std::uint32_t prev;       // address order, 0 = first
    std::uint32_t size;       // header included
    std::uint8_t used;
    std::uint8_t pad[3];
    std::uint32_t next_free;  // same bin
    std::uint32_t prev_free;
};
// 16 bytes of header plus the two 4-byte free links: even the smallest fragment, 32 bytes, has
// room for them once it is free.
static_assert(sizeof(Fragment) == 24);

std::uint8_t* base(HeapInstance* h) { return reinterpret_cast<std::uint8_t*>(h); }
const std::uint8_t* base(const HeapInstance* h) { return reinterpret_cast<const std::uint8_t*>(h); }
Fragment* frag(HeapInstance* h, std::uint32_t off) { return reinterpret_cast<Fragment*>(base(h) + off); }
const Fragment* frag(const HeapInstance* h, std::uint32_t off) {
    return reinterpret_cast<const Fragment*>(base(h) + off);
}

// Size class of a fragment size s >= 32: floor(log2(s / 32)).
unsigned bin_of(std::uint32_t s) { return static_cast<unsigned>(std::bit_width(s / heap_min_fragment)) - 1u; }

// Files fragment `off` (of bin b) at the front of its bin.
[[gnu::always_inline]] inline void bin_insert(HeapInstance* h, std::uint32_t off, Fragment* f, unsigned b) {
    // The newest free fragment goes first, so it is also the next one handed out from this bin.
    // The links overwrite the start of the old payload.
    const std::uint32_t first = h->bins[b];
    f->prev_free = 0;
    f->next_free = first;
    if (first != 0) frag(h, first)->prev_free = off;
    h->bins[b] = off;
    h->nonempty_mask |= 1u << b;
}
void bin_insert(HeapInstance* h, std::uint32_t off) {
    Fragment* f = frag(h, off);
    bin_insert(h, off, f, bin_of(f->size));
}

// Takes fragment f (of bin b) out of its bin.
[[gnu::always_inline]] inline void bin_remove(HeapInstance* h, Fragment* f, unsigned b) {
    // No predecessor means f is the bin's head, so the head moves on instead of a neighbour's
    // link. b must be the bin f was filed under, or the wrong head is changed.
    if (f->prev_free != 0)
        frag(h, f->prev_free)->next_free = f->next_free;
    else
        h->bins[b] = f->next_free;
    if (f->next_free != 0) frag(h, f->next_free)->prev_free = f->prev_free;
    f->next_free = f->prev_free = 0;
    // heap_alloc trusts a set bit to mean a fragment is there, so the bit goes as soon as the bin
    // empties.
    if (h->bins[b] == 0) h->nonempty_mask &= ~(1u << b);
}
std::uint32_t offset_of_payload(const HeapInstance* h, const void* payload) {
    return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(payload) - base(h)) - heap_fragment_header_size;
}

// The runtime heap: its offset from the image's start (0 = not started).
std::uint32_t g_heap_offset = 0;

constexpr const char* kWarnFree = "[WARN] tarvo_free: 0x%08X is not a block of the tarvo heap\n";

// Mod code passes the size in a0 and gets a console address in v0, or 0 when the heap is not
// started, the size is 0 or nothing fits.
void export_tarvo_alloc(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t size = kit::reg_u32(ctx, kit::a0);
    void* p = heap_alloc_ptr(rdram, size);
    const std::uint32_t vram =
        p == nullptr ? 0u : static_cast<std::uint32_t>(static_cast<std::uint8_t*>(p) - rdram) + rdram_base_vram;
    kit::set_reg(ctx, kit::v0, vram);
}

}  // namespace

void free_mod_block(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t vram = kit::reg_u32(ctx, kit::a0);
    if (vram == 0) return;
    HeapInstance* h = tarvo_heap(rdram);
    // The address comes from mod code: check it names a block in use before touching it.
    const std::uint64_t off = rdram_offset(vram);
    if (h == nullptr || off < g_heap_offset || off >= rdram_committed_size || !heap_owns(h, rdram + off)) {
        std::fprintf(stderr, kWarnFree, vram);
        return;
    }
    heap_free(h, rdram + off);
}

// Lays out an empty heap: the header, then one free fragment covering the rest. Returns null for a
// null or misaligned arena or one under 192 bytes. Only the two headers and the free links are
// written; the remaining bytes keep their contents.
HeapInstance* heap_init(void* arena, std::uint32_t size) {
    if (arena == nullptr || (reinterpret_cast<std::uintptr_t>(arena) & 15u) != 0 || size < 192) return nullptr;
    auto* h = static_cast<HeapInstance*>(arena);
    std::memset(h, 0, sizeof(HeapInstance));
    // Rounded down to a multiple of 32, so 1000 bytes after the header give a capacity of 992 and
    // the last 8 stay unused.
    h->capacity = (size - heap_header_size) & ~(heap_min_fragment - 1u);
    Fragment* f = frag(h, heap_header_size);
    std::memset(f, 0, sizeof(Fragment));
    f->size = h->capacity;
    bin_insert(h, heap_header_size);
    return h;
}

void* heap_alloc(HeapInstance* h, std::uint32_t amount) {
    // Records the size asked for, even when the request then fails.
    if (amount > h->peak_request) h->peak_request = amount;
    if (amount == 0) return nullptr;
    // Also keeps the addition of the header below from wrapping around.
    if (h->capacity < heap_fragment_header_size || amount > h->capacity - heap_fragment_header_size) [[unlikely]] {
        ++h->out_of_memory_count;
        return nullptr;
    }
    // The smallest power of two times 32 that holds amount + 16: bin o holds 32 << o. amount + 16
    // fits in 32 bits (it is at most the capacity); the fragment size may reach 2^32.
    const std::uint32_t need = amount + heap_fragment_header_size;
    // An amount of 16 needs 32 bytes: 31 / 32 is 0, so bin 0 and a 32-byte fragment. An amount of
    // 17 needs 33, which gives bin 1 and 64 bytes; 100 needs 116, which gives bin 2 and 128 bytes.
    const auto optimal = static_cast<unsigned>(std::bit_width((need - 1u) / heap_min_fragment));
    const std::uint64_t fsize = std::uint64_t{heap_min_fragment} << optimal;
    // Keeps only bins whose every fragment is large enough, so no list is searched. The price is
    // that a free 96-byte fragment in bin 1 is passed over for a need of 86, which asks for bin 2.
    const std::uint32_t candidates = optimal >= 32 ? 0u : h->nonempty_mask & (~0u << optimal);
    if (candidates == 0) [[unlikely]] {
        ++h->out_of_memory_count;
        return nullptr;
    }
    // The lowest set bit is the smallest class that fits, which leaves larger fragments whole for
    // larger requests.
    const auto b = static_cast<unsigned>(std::countr_zero(candidates));
    const std::uint32_t off = h->bins[b];
    Fragment* f = frag(h, off);
    bin_remove(h, f, b);
    const auto fs = static_cast<std::uint32_t>(fsize);
    const std::uint32_t rest_size = f->size - fs;  // fs <= f->size: f lies in a bin at least o
    // Sizes are multiples of 32, so the surplus is either 0 or big enough to be a fragment of its
    // own. It needs no merging: free fragments never lie side by side, so the one after f is in
    // use.
    if (rest_size >= heap_min_fragment) {
        const std::uint32_t rest_off = off + fs;
        Fragment* rest = frag(h, rest_off);
        rest->next = f->next;
        rest->prev = off;
        rest->size = rest_size;
        rest->used = 0;
        rest->pad[0] = rest->pad[1] = rest->pad[2] = 0;
        if (f->next != 0) frag(h, f->next)->prev = rest_off;
        f->next = rest_off;
        f->size = fs;
        bin_insert(h, rest_off, rest, bin_of(rest_size));
    }
    // Counts whole fragments, header and rounding included: a request for 100 adds 128.
    h->allocated += f->size;
    if (h->allocated > h->peak_allocated) h->peak_allocated = h->allocated;
    f->used = 1;
    return base(h) + off + heap_fragment_header_size;
}

// The payload must be a block in use from this heap; nothing is checked here. free_mod_block does
// that check first for addresses from mods.
void heap_free(HeapInstance* h, void* payload) {
    if (payload == nullptr) return;
    std::uint32_t off = offset_of_payload(h, payload);
    Fragment* f = frag(h, off);
    f->used = 0;
    // Must come before the merging below, which changes the sizes.
    h->allocated -= f->size;
    if (f->prev != 0) {
        const std::uint32_t left_off = f->prev;
        Fragment* left = frag(h, left_off);
        if (left->used == 0) {
            // Unfiled before its size grows, since the bin is worked out from the size. The same
            // holds for the right neighbour.
            bin_remove(h, left, bin_of(left->size));
            left->size += f->size;
            left->next = f->next;
            if (f->next != 0) frag(h, f->next)->prev = left_off;
            // This header now lies inside a larger free fragment; size 0 makes heap_owns turn down
            // an old pointer to it.
            f->size = 0;
            off = left_off;
            f = left;
        }
    }
    if (f->next != 0) {
        Fragment* right = frag(h, f->next);
        if (right->used == 0) {
            bin_remove(h, right, bin_of(right->size));
            f->size += right->size;
            f->next = right->next;
            if (right->next != 0) frag(h, right->next)->prev = off;
            right->size = 0;
        }
    }
    bin_insert(h, off, f, bin_of(f->size));
}

// The whole fragment, header included: a block requested as 100 bytes reports 128, of which 112
// are payload.
std::uint32_t heap_block_size(const HeapInstance* h, const void* payload) {
    return frag(h, offset_of_payload(h, payload))->size;
}

// Tells whether payload is the start of a block in use. A pointer into the middle of a block would
// have payload bytes read as a header, so the fields must also fit the neighbouring fragments.
bool heap_owns(const HeapInstance* h, const void* payload) {
    const auto* p = static_cast<const std::uint8_t*>(payload);
    const std::uint8_t* first = base(h) + heap_header_size + heap_fragment_header_size;
    const std::uint8_t* end = base(h) + heap_header_size + h->capacity;
    if (p < first || p >= end || ((p - base(h)) & 15) != 0) return false;
    const Fragment* f = frag(h, offset_of_payload(h, payload));
    // A fragment in use, of a plausible size, that its neighbours agree about.
    if (f->used != 1 || f->size < heap_min_fragment || f->size > h->capacity) return false;
    const std::uint32_t off = offset_of_payload(h, payload);
    // The link is compared with the expected offset before it is followed, so a made-up value is
    // not used as an address.
    if (f->next != 0 && (f->next != off + f->size || frag(h, f->next)->prev != off)) return false;
    if (f->prev != 0 && (f->prev >= off || frag(h, f->prev)->next != off)) return false;
    // Only the first fragment of the arena may have no predecessor.
    return f->prev != 0 || off == heap_header_size;
}

bool init_tarvo_heap(std::uint8_t* rdram, std::uint32_t vram) {
    // The start follows the mods' code, whose size comes from the mods: check it leaves an arena.
    const std::uint64_t aligned = (std::uint64_t{vram} + 15u) & ~std::uint64_t{15};
    // The 192 bytes kept back are the smallest arena heap_init takes. It tests the host address
    // for alignment, so rdram itself must be 16-byte aligned too.
    if (aligned < rdram_base_vram || aligned - rdram_base_vram > rdram_committed_size - 192u) {
        std::fprintf(stderr, "[ERROR] No room for the tarvo heap at 0x%08X\n", vram);
        return false;
    }
    const auto offset = static_cast<std::uint32_t>(aligned - rdram_base_vram);
    const std::uint32_t size = static_cast<std::uint32_t>(rdram_committed_size) - offset;
    std::printf("Initializing tarvo heap at offset 0x%08X with size 0x%08X\n", offset, size);
    std::fflush(stdout);
    // Starting again lays a new, empty heap over the RAM, so blocks from an earlier start must no
    // longer be used or freed.
    heap_init(rdram + offset, size);
    g_heap_offset = offset;
    return true;
}

HeapInstance* tarvo_heap(std::uint8_t* rdram) {
    if (g_heap_offset == 0 || rdram == nullptr) return nullptr;
    return reinterpret_cast<HeapInstance*>(rdram + g_heap_offset);
}

void* heap_alloc_ptr(std::uint8_t* rdram, std::uint32_t size) {
    HeapInstance* h = tarvo_heap(rdram);
    return h == nullptr ? nullptr : heap_alloc(h, size);
}

// Does nothing before the heap is started. Otherwise ptr goes to heap_free unchecked, so it must
// be null or a block in use.
void heap_free_ptr(std::uint8_t* rdram, void* ptr) {
    HeapInstance* h = tarvo_heap(rdram);
    if (h != nullptr) heap_free(h, ptr);
}

void register_heap_exports() {
    register_base_export("tarvo_alloc", export_tarvo_alloc);
    register_base_export("tarvo_free", free_mod_block);
}

// Only forgets where the heap is: allocations return null until init_tarvo_heap runs again, and
// the arena's bytes stay as they were.
void reset_tarvo_heap_for_tests() { g_heap_offset = 0; }

}  // namespace tarvo
