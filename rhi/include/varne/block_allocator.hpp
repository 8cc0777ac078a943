// Block sub-allocators shared by the back-ends: ranges of one device-memory block (a Vulkan
// memory object or a Direct3D 12 heap) handed out by offset, with no knowledge of the API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varne {

// Alignments are nearly always powers of two: those take a mask, not a division.
constexpr uint64_t alignUp(uint64_t value, uint64_t alignment) {
    if ((alignment & (alignment - 1)) == 0) return alignment == 0 ? value : (value + alignment - 1) & ~(alignment - 1);
    return (value + alignment - 1) / alignment * alignment;
}

// Open-addressing map from an offset to a value (linear probing, backward-shift erase), so that
// the sub-allocators find a range by its offset without a node allocation per entry.
class OffsetMap {
public:
    OffsetMap();
    // False when the key was there already (the value is left as it was).
    bool insert(uint64_t key, uint64_t value);
    // True with the value when the key is there.
    bool find(uint64_t key, uint64_t &value) const;
    // The value of a key that is there, to change in place; null when it is not there. Valid
    // until the next insert or erase.
    uint64_t *lookup(uint64_t key);
    // True (with the value) when the key was there and is now gone.
    bool erase(uint64_t key, uint64_t &value);
    size_t size() const { return count_; }

private:
    static constexpr uint64_t Empty = UINT64_MAX;
    struct Slot {
        uint64_t key;
        uint64_t value;
    };
    size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void grow();

    std::vector<Slot> slots_;
    size_t count_ = 0;
    unsigned shift_ = 0;
};

// Good-fit sub-allocation of the range [0, capacity) with segregated free lists indexed by a
// two-level bitmap: a first level per power of two and sixteen classes within each. A request
// takes the smallest of a few ranges of the first class between its own size and the lowest
// class whose every range fits it that has a fitting one, else the smallest of the first few
// ranges of that lowest non-empty class (found with a constant number of bit operations), and
// only when there is none searches the tighter classes further (a bounded number of ranges), so
// that a nearly full block still finds a range that fits and fails about as often as a best
// fit. Freed ranges merge with free neighbours at once.
class FreeListBlock {
public:
    explicit FreeListBlock(uint64_t capacity);
    // True with the chosen offset when [offset, offset + size) fits at the alignment.
    bool allocate(uint64_t size, uint64_t alignment, uint64_t &offset);
    void free(uint64_t offset, uint64_t size);
    uint64_t capacity() const { return capacity_; }
    uint64_t freeBytes() const { return freeBytes_; }
    bool empty() const { return freeBytes_ == capacity_; }
    size_t freeRangeCount() const { return starts_.size(); }

private:
    static constexpr unsigned SecondLevelBits = 4;
    static constexpr unsigned SecondLevels = 1u << SecondLevelBits;
    static constexpr unsigned FirstLevels = 64 - SecondLevelBits + 1;
    static constexpr uint32_t None = UINT32_MAX;
    // Ranges looked at in a class before one is chosen, and in the tighter classes before a
    // request is refused.
    static constexpr unsigned FirstScanLimit = 8;
    static constexpr unsigned FallbackScanLimit = 64;

    struct Range {
        uint64_t offset;
        uint64_t size;
        uint32_t prev;
        uint32_t next;
    };
    static void classOf(uint64_t size, unsigned &fl, unsigned &sl);
    bool firstNonEmptyFrom(unsigned &fl, unsigned &sl) const;
    uint32_t firstFitBelow(unsigned fl, unsigned sl, unsigned endFl, unsigned endSl, uint64_t size, uint64_t alignment,
                           unsigned limit) const;
    uint32_t newRange(uint64_t offset, uint64_t size);
    void link(uint32_t index);
    void unlink(uint32_t index);
    void insertRange(uint64_t offset, uint64_t size);
    void carve(uint32_t index, uint64_t aligned, uint64_t size);

    uint64_t capacity_;
    uint64_t freeBytes_;
    std::vector<Range> ranges_;
    std::vector<uint32_t> spare_;  // unused entries of ranges_
    uint64_t firstLevelMap_ = 0;
    uint32_t secondLevelMap_[FirstLevels] = {};
    uint32_t heads_[FirstLevels][SecondLevels];
    OffsetMap starts_;  // free range offset -> index
    OffsetMap ends_;    // free range end -> index
};

// Linear allocation in ring order: new allocations go after the newest one and wrap to the start
// once the oldest ones have been freed. Suits upload rings freed in the order they were made: a
// free of the oldest allocation costs a comparison and the newest one a load; any other is found
// by a binary search, since the live entries are sorted by offset once rotated to the oldest.
class LinearRingBlock {
public:
    explicit LinearRingBlock(uint64_t capacity);
    // Inline: an upload ring allocates for every draw call's data.
    bool allocate(uint64_t size, uint64_t alignment, uint64_t &offset) {
        // Members are read before the entry is written: the entry's stores could alias them.
        const uint64_t capacity = capacity_, head = head_, tail = tail_;
        if (size - 1 >= capacity) return false;  // zero (wraps round) or larger than the block
        uint64_t o = 0;
        if (head != tail) {
            const uint64_t backEnd = backEnd_, front = frontOffset_, end = alignUp(backEnd, alignment);
            // The newest entry ends after the oldest one's start exactly while the live range
            // has not wrapped: after a wrap every entry ends at or before the oldest one.
            if (backEnd > front) {
                if (end + size <= capacity) o = end;
                else if (size > front) return false;  // else wrap, in front of the oldest
            } else {
                if (end + size > front) return false;
                o = end;
            }
        } else {
            frontOffset_ = 0;
        }
        if (tail - head > mask_) grow();
        backEnd_ = o + size;
        tail_ = tail + 1;
        entries_[tail & mask_] = Entry{o, size};
        offset = o;
        return true;
    }
    // An offset it never gave, or one already freed, is ignored.
    void free(uint64_t offset) {
        if (offset == frontOffset_) popFront();  // NoOffset while empty: popFront ignores it
        else freeNotOldest(offset);
    }
    uint64_t capacity() const { return capacity_; }
    bool empty() const { return head_ == tail_; }
    size_t liveCount() const { return static_cast<size_t>(tail_ - head_ - marked_); }

private:
    struct Entry {
        uint64_t offset;  // FreedBit set once freed out of order
        uint64_t size;
    };
    static constexpr uint64_t FreedBit = uint64_t(1) << 63;
    static constexpr uint64_t NoOffset = UINT64_MAX;  // frontOffset_ while empty
    Entry &at(uint64_t sequence) { return entries_[sequence & mask_]; }
    void grow();
    // The oldest and the newest entries are never marked freed: freeing one pops it together
    // with the freed ones behind it.
    void popFront() {
        const uint64_t head = head_ + 1, tail = tail_;
        // The slot is in the array even when the ring is now empty: read it either way.
        const uint64_t next = entries_[head & mask_].offset;
        if (head < tail) {
            head_ = head;
            if (next & FreedBit) skipFreedFront();
            else frontOffset_ = next;
        } else if (head == tail) {
            head_ = head;
            frontOffset_ = NoOffset;
        }
        // else the ring was empty and the caller passed NoOffset itself: nothing to free
    }
    void skipFreedFront();
    void freeNotOldest(uint64_t offset);
    void popBack();
    void freeInside(uint64_t offset);

    uint64_t capacity_;
    std::vector<Entry> entries_;  // circular, a power of two long; [head_, tail_) in use
    uint64_t mask_;
    uint64_t head_ = 0;           // sequence number of the oldest entry
    uint64_t tail_ = 0;           // one past the newest
    uint64_t marked_ = 0;         // entries in [head_, tail_) freed out of order
    // The oldest entry's offset (NoOffset while empty) and the newest one's end.
    uint64_t frontOffset_ = NoOffset, backEnd_ = 0;
};

}  // namespace varne
