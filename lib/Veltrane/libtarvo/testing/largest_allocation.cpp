// Replaces the global operator new of the test executable it is linked into. The array and
// nothrow forms are replaced too, so each pairs with the deletes below even where a sanitizer
// supplies its own forms of new.

#include "tarvo/testing/largest_allocation.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_largest{0};
// Bytes held now, the peak since the last reset, and what was held at that reset.
std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_base{0};

void raise_to(std::atomic<std::size_t>& value, std::size_t candidate) {
    std::size_t seen = value.load(std::memory_order_relaxed);
    while (candidate > seen && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    g_held.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

namespace tarvo::testing {
void reset_largest_allocation() { g_largest.store(0); }
std::size_t largest_allocation() { return g_largest.load(); }
void reset_heap_peak() {
    const std::size_t held = g_held.load();
    g_base.store(held);
    g_peak.store(held);
}
std::size_t heap_peak() {
    const std::size_t peak = g_peak.load(), base = g_base.load();
    return peak > base ? peak - base : 0;
}
}  // namespace tarvo::testing

void* operator new(std::size_t size) {
    raise_to(g_largest, size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        const std::size_t held = g_held.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
        raise_to(g_peak, held);
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
