#include "varne/block_allocator.hpp"


namespace varne {

OffsetMap::OffsetMap() : slots_(16, Slot{Empty, 0}), shift_(64 - 4) {}

void OffsetMap::grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{Empty, 0});
    old.swap(slots_);
    --shift_;
    const size_t mask = slots_.size() - 1;
    for (const Slot &s : old) {
        if (s.key == Empty) continue;
        size_t i = home(s.key);
        while (slots_[i].key != Empty) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

bool OffsetMap::insert(uint64_t key, uint64_t value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();  // at most half full
    const size_t mask = slots_.size() - 1;
    size_t i = home(key);
    for (; slots_[i].key != Empty; i = (i + 1) & mask)
        if (slots_[i].key == key) return false;
    slots_[i] = {key, value};
    ++count_;
    return true;
}

uint64_t *OffsetMap::lookup(uint64_t key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(key); slots_[i].key != Empty; i = (i + 1) & mask)
        if (slots_[i].key == key) return &slots_[i].value;
    return nullptr;
}

bool OffsetMap::find(uint64_t key, uint64_t &value) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(key); slots_[i].key != Empty; i = (i + 1) & mask) {
        if (slots_[i].key == key) {
            value = slots_[i].value;
            return true;
        }
    }
    return false;
}

bool OffsetMap::erase(uint64_t key, uint64_t &value) {
    const size_t mask = slots_.size() - 1;
    size_t i = home(key);
    for (; slots_[i].key != key; i = (i + 1) & mask)
        if (slots_[i].key == Empty) return false;
    value = slots_[i].value;
    // Shift later members of the probe run back so that no lookup stops early at the hole.
    for (size_t j = (i + 1) & mask; slots_[j].key != Empty; j = (j + 1) & mask) {
        const size_t h = home(slots_[j].key);
        const bool movable = (j > i) ? (h <= i || h > j) : (h <= i && h > j);
        if (movable) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i].key = Empty;
    --count_;
    return true;
}

// ---------------------------------------------------------------------------------------------

FreeListBlock::FreeListBlock(uint64_t capacity) : capacity_(capacity), freeBytes_(capacity) {
    for (auto &level : heads_)
        for (uint32_t &head : level) head = None;
    if (capacity > 0) insertRange(0, capacity);
}

// Sizes below 16 have a class each; above, the first level is the power of two and the second
// the next four bits.
void FreeListBlock::classOf(uint64_t size, unsigned &fl, unsigned &sl) {
    if (size < SecondLevels) {
        fl = 0;
        sl = static_cast<unsigned>(size);
        return;
    }
    const unsigned top = 63u - static_cast<unsigned>(__builtin_clzll(size));
    fl = top - SecondLevelBits + 1;
    sl = static_cast<unsigned>(size >> (top - SecondLevelBits)) & (SecondLevels - 1);
}

// The first non-empty class at or above (fl, sl); false when there is none.
bool FreeListBlock::firstNonEmptyFrom(unsigned &fl, unsigned &sl) const {
    if (fl >= FirstLevels) return false;
    uint32_t second = sl < SecondLevels ? secondLevelMap_[fl] & (~0u << sl) : 0;
    if (second == 0) {
        const uint64_t first = fl + 1 < 64 ? firstLevelMap_ & (~0ull << (fl + 1)) : 0;
        if (first == 0) return false;
        fl = static_cast<unsigned>(__builtin_ctzll(first));
        second = secondLevelMap_[fl];
    }
    sl = static_cast<unsigned>(__builtin_ctz(second));
    return true;
}

uint32_t FreeListBlock::newRange(uint64_t offset, uint64_t size) {
    uint32_t index;
    if (!spare_.empty()) {
        index = spare_.back();
        spare_.pop_back();
    } else {
        index = static_cast<uint32_t>(ranges_.size());
        ranges_.push_back({});
    }
    ranges_[index] = {offset, size, None, None};
    return index;
}

// Puts range `index` at the head of its class's list.
void FreeListBlock::link(uint32_t index) {
    unsigned fl, sl;
    Range &r = ranges_[index];
    classOf(r.size, fl, sl);
    r.prev = None;
    r.next = heads_[fl][sl];
    if (r.next != None) ranges_[r.next].prev = index;
    heads_[fl][sl] = index;
    secondLevelMap_[fl] |= 1u << sl;
    firstLevelMap_ |= 1ull << fl;
}

void FreeListBlock::unlink(uint32_t index) {
    const Range &r = ranges_[index];
    unsigned fl, sl;
    classOf(r.size, fl, sl);
    if (r.prev != None) ranges_[r.prev].next = r.next;
    else heads_[fl][sl] = r.next;
    if (r.next != None) ranges_[r.next].prev = r.prev;
    if (heads_[fl][sl] == None) {
        secondLevelMap_[fl] &= ~(1u << sl);
        if (secondLevelMap_[fl] == 0) firstLevelMap_ &= ~(1ull << fl);
    }
}

void FreeListBlock::insertRange(uint64_t offset, uint64_t size) {
    const uint32_t index = newRange(offset, size);
    link(index);
    starts_.insert(offset, index);
    ends_.insert(offset + size, index);
}

// Takes [aligned, aligned + size) out of free range `index`; what is left on either side stays
// free. A side that keeps a boundary of the old range keeps its map entry.
void FreeListBlock::carve(uint32_t index, uint64_t aligned, uint64_t size) {
    const uint64_t rangeOffset = ranges_[index].offset;
    const uint64_t rangeEnd = rangeOffset + ranges_[index].size;
    const uint64_t end = aligned + size;
    unlink(index);
    uint64_t ignored;
    if (aligned > rangeOffset) {
        ranges_[index].size = aligned - rangeOffset;
        link(index);
        ends_.insert(aligned, index);
        if (end < rangeEnd) {
            const uint32_t rest = newRange(end, rangeEnd - end);
            link(rest);
            starts_.insert(end, rest);
            *ends_.lookup(rangeEnd) = rest;
        } else {
            ends_.erase(rangeEnd, ignored);
        }
    } else {
        starts_.erase(rangeOffset, ignored);
        if (end < rangeEnd) {
            ranges_[index].offset = end;
            ranges_[index].size = rangeEnd - end;
            link(index);
            starts_.insert(end, index);
        } else {
            ends_.erase(rangeEnd, ignored);
            spare_.push_back(index);
        }
    }
    freeBytes_ -= size;
}

// The smallest range that fits in the first class that has one, from class (fl, sl) up to but
// not including class (endFl, endSl), looking at `limit` ranges at most; None when there is none.
uint32_t FreeListBlock::firstFitBelow(unsigned fl, unsigned sl, unsigned endFl, unsigned endSl, uint64_t size,
                                      uint64_t alignment, unsigned limit) const {
    unsigned looked = 0;
    while (firstNonEmptyFrom(fl, sl) && (fl < endFl || (fl == endFl && sl < endSl))) {
        // The smallest range that fits among those of this class looked at.
        uint32_t best = None;
        for (uint32_t index = heads_[fl][sl]; index != None; index = ranges_[index].next) {
            const Range &r = ranges_[index];
            if (alignUp(r.offset, alignment) + size <= r.offset + r.size && (best == None || r.size < ranges_[best].size))
                best = index;
            if (++looked == limit) return best;
        }
        if (best != None) return best;
        if (++sl == SecondLevels) {
            sl = 0;
            ++fl;
        }
    }
    return None;
}

bool FreeListBlock::allocate(uint64_t size, uint64_t alignment, uint64_t &offset) {
    if (size == 0 || size > freeBytes_) return false;
    const uint64_t padding = alignment > 1 ? alignment - 1 : 0;
    if (padding > (UINT64_MAX >> 2)) return false;  // keeps the sums below from overflowing
    // Every range of the class above `need` (rounded up to its class) fits, whatever its alignment.
    uint64_t need = size + padding;
    if (need >= SecondLevels) {
        const unsigned top = 63u - static_cast<unsigned>(__builtin_clzll(need));
        need += (uint64_t(1) << (top - SecondLevelBits)) - 1;
    }
    unsigned fitFl, fitSl, ownFl, ownSl;
    classOf(need, fitFl, fitSl);
    classOf(size, ownFl, ownSl);
    // The tighter classes between the request's own and the one that surely fits first (a few
    // ranges), so that large ranges are not split while a close one would do; then the class
    // that surely fits; then the tighter classes again, further.
    uint32_t index = firstFitBelow(ownFl, ownSl, fitFl, fitSl, size, alignment, FirstScanLimit);
    if (index == None) {
        // Every range of this class fits: the smallest of its first few.
        unsigned fl = fitFl, sl = fitSl;
        if (firstNonEmptyFrom(fl, sl)) {
            index = heads_[fl][sl];
            unsigned looked = 1;
            for (uint32_t i = ranges_[index].next; i != None && looked < FirstScanLimit; i = ranges_[i].next, ++looked)
                if (ranges_[i].size < ranges_[index].size) index = i;
        }
    }
    if (index == None) index = firstFitBelow(ownFl, ownSl, fitFl, fitSl, size, alignment, FallbackScanLimit);
    if (index == None) return false;
    const uint64_t aligned = alignUp(ranges_[index].offset, alignment);
    carve(index, aligned, size);
    offset = aligned;
    return true;
}

void FreeListBlock::free(uint64_t offset, uint64_t size) {
    if (size == 0) return;
    const uint64_t end = offset + size;
    uint64_t before = None, after = None, ignored;
    const bool hasBefore = ends_.find(offset, before);
    const bool hasAfter = starts_.find(end, after);
    if (hasBefore && hasAfter) {
        // The range before grows over this one and the one after, which goes.
        const uint32_t b = static_cast<uint32_t>(before), a = static_cast<uint32_t>(after);
        const uint64_t afterEnd = ranges_[a].offset + ranges_[a].size;
        unlink(b);
        unlink(a);
        ends_.erase(offset, ignored);
        starts_.erase(end, ignored);
        ranges_[b].size = afterEnd - ranges_[b].offset;
        *ends_.lookup(afterEnd) = b;
        spare_.push_back(a);
        link(b);
    } else if (hasBefore) {
        const uint32_t b = static_cast<uint32_t>(before);
        unlink(b);
        ends_.erase(offset, ignored);
        ranges_[b].size += size;
        ends_.insert(end, b);
        link(b);
    } else if (hasAfter) {
        const uint32_t a = static_cast<uint32_t>(after);
        unlink(a);
        starts_.erase(end, ignored);
        ranges_[a].offset = offset;
        ranges_[a].size += size;
        starts_.insert(offset, a);
        link(a);
    } else {
        insertRange(offset, size);
    }
    freeBytes_ += size;
}

// ---------------------------------------------------------------------------------------------

LinearRingBlock::LinearRingBlock(uint64_t capacity) : capacity_(capacity), entries_(16), mask_(15) {}

void LinearRingBlock::grow() {
    std::vector<Entry> bigger(entries_.size() * 2);
    for (uint64_t s = head_; s != tail_; ++s) bigger[s & (bigger.size() - 1)] = at(s);
    entries_.swap(bigger);
    mask_ = entries_.size() - 1;
}

void LinearRingBlock::freeNotOldest(uint64_t offset) {
    if (head_ == tail_) return;
    if (offset == at(tail_ - 1).offset) popBack();
    else freeInside(offset);
}

void LinearRingBlock::skipFreedFront() {
    // head_ names a freed entry; the newest one is never marked, so one that is not follows.
    do {
        ++head_;
        --marked_;
    } while (at(head_).offset & FreedBit);
    frontOffset_ = at(head_).offset;
}

void LinearRingBlock::popBack() {
    --tail_;
    while (head_ != tail_ && (at(tail_ - 1).offset & FreedBit)) {
        --tail_;
        --marked_;
    }
    if (head_ != tail_) backEnd_ = at(tail_ - 1).offset + at(tail_ - 1).size;
    else frontOffset_ = NoOffset;
}

void LinearRingBlock::freeInside(uint64_t offset) {
    // Offsets rise from the oldest entry, wrap to the start at most once and stay below the
    // oldest one's offset: ranked by distance after it, they rise all the way.
    if (offset >= capacity_) return;
    const auto rank = [&](uint64_t o) { return o >= frontOffset_ ? o - frontOffset_ : o + capacity_ - frontOffset_; };
    const uint64_t wanted = rank(offset);
    uint64_t low = head_, high = tail_;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        if (rank(at(middle).offset & ~FreedBit) < wanted) low = middle + 1;
        else high = middle;
    }
    if (low == tail_ || at(low).offset != offset) return;  // also when marked already
    at(low).offset |= FreedBit;
    ++marked_;
}

}  // namespace varne
