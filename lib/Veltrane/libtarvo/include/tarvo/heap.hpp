#pragma once
// The runtime heap: a constant-time segregated-fit allocator whose whole state lives inside
// console RAM (offsets from the arena's start, never host pointers), so mod code and
// translated code can address every block it hands out.

#include <cstdint>

#include "tarvo/cpu_context.hpp"

namespace tarvo {

// Header of an arena (its first 160 bytes). Host-order fields, the allocator's own view.
struct HeapInstance {
    std::uint32_t bins[32];          // first free fragment of each size class, 0 = none
    std::uint32_t nonempty_mask;     // bit b set when bins[b] is not empty
    std::uint32_t capacity;          // arena size - 160, rounded down to a multiple of 32
    std::uint32_t allocated;         // sum of the sizes of the fragments in use
    std::uint32_t peak_allocated;
    std::uint32_t peak_request;      // largest amount ever asked for
    std::uint32_t reserved;
    std::uint64_t out_of_memory_count;
};
static_assert(sizeof(HeapInstance) == 160);

inline constexpr std::uint32_t heap_header_size = 160;
inline constexpr std::uint32_t heap_fragment_header_size = 16;
inline constexpr std::uint32_t heap_min_fragment = 32;

// Initialises an arena of `size` bytes at `arena`. Null when the pointer is null, not
// 16-byte aligned, or the size is below 192.
HeapInstance* heap_init(void* arena, std::uint32_t size);
// A 16-byte aligned payload of at least `amount` bytes, or null.
void* heap_alloc(HeapInstance* heap, std::uint32_t amount);
// Releases a payload; null is ignored.
void heap_free(HeapInstance* heap, void* payload);
// Size of the fragment (header included) that holds a payload handed out by heap_alloc.
std::uint32_t heap_block_size(const HeapInstance* heap, const void* payload);
// Whether `payload` is the payload of a fragment in use (checked walk-free: bounds,
// alignment and the fragment's own header).
bool heap_owns(const HeapInstance* heap, const void* payload);

// The runtime heap of the game run: from `vram` (rounded up to 16) to the end of the
// committed console RAM. Prints "Initializing tarvo heap at offset 0x%08X with size 0x%08X\n".
// False, with the heap left unstarted, when that leaves less than the smallest arena (or
// `vram` lies below console RAM).
bool init_tarvo_heap(std::uint8_t* rdram, std::uint32_t vram);
// The runtime heap's instance inside `rdram`, or null before init_tarvo_heap.
HeapInstance* tarvo_heap(std::uint8_t* rdram);
// Native forms for runtime code: host pointers into the image.
void* heap_alloc_ptr(std::uint8_t* rdram, std::uint32_t size);
void heap_free_ptr(std::uint8_t* rdram, void* ptr);

// Frees the block at a console address that mod code handed back (a0); 0 is ignored, and an
// address that is not a block of the heap is reported and left alone.
void free_mod_block(std::uint8_t* rdram, cpu_context* ctx);

// Registers the mod exports "tarvo_alloc" and "tarvo_free" as base exports.
void register_heap_exports();

// Forgets the runtime heap (tests only: the program starts one heap per run).
void reset_tarvo_heap_for_tests();

}  // namespace tarvo
