#pragma once
// Open-addressing hash map from a 32-bit key to a non-null pointer: one probe sequence,
// no allocation on lookup. Used for the function lookup, which every jump through a
// register reaches.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {

template <typename Ptr>
class FlatU32Map {
public:
    FlatU32Map() { rehash(64); }

    [[gnu::always_inline]] Ptr find(std::uint32_t key) const {
        const std::size_t i = slot_of(key);
        const Slot& home = slots_[i];
        if (home.key == key && home.value != nullptr) [[likely]]
            return home.value;
        return find_probing(key, (i + 1) & mask_);
    }

    // The value when the key lies in its home slot (as nearly every key does), else null: the
    // caller goes on with find.
    [[gnu::always_inline]] Ptr find_at_home(std::uint32_t key) const {
        const Slot& home = slots_[slot_of(key)];
        return home.key == key ? home.value : nullptr;
    }

    // Inserts or replaces. `value` must not be null. The table is kept at most a quarter full,
    // so that nearly every key lies in its home slot (the one find_at_home reads).
    void insert_or_assign(std::uint32_t key, Ptr value) {
        if ((count_ + 1) * 4 > slots_.size()) rehash(slots_.size() * 2);
        std::size_t i = slot_of(key);
        for (;;) {
            Slot& s = slots_[i];
            if (s.value == nullptr) {
                s.key = key;
                s.value = value;
                ++count_;
                return;
            }
            if (s.key == key) {
                s.value = value;
                return;
            }
            i = (i + 1) & mask_;
        }
    }

    // Removes the key if present (backward-shift deletion keeps probe chains intact).
    bool erase(std::uint32_t key) {
        std::size_t i = slot_of(key);
        for (;;) {
            if (slots_[i].value == nullptr) return false;
            if (slots_[i].key == key) break;
            i = (i + 1) & mask_;
        }
        std::size_t hole = i;
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & mask_;
            if (slots_[j].value == nullptr) break;
            const std::size_t home = slot_of(slots_[j].key);
            // Move j into the hole when its home does not lie cyclically in (hole, j].
            const bool home_in_range = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (!home_in_range) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = Slot{};
        --count_;
        return true;
    }

    void clear() {
        for (auto& s : slots_) s = Slot{};
        count_ = 0;
    }

    std::size_t size() const { return count_; }

    template <typename F>
    void for_each(F&& f) const {
        for (const auto& s : slots_)
            if (s.value != nullptr) f(s.key, s.value);
    }

private:
    // The rest of the probe sequence from slot i (keys further away, and misses).
    [[gnu::noinline]] Ptr find_probing(std::uint32_t key, std::size_t i) const {
        for (;;) {
            const Slot& s = slots_[i];
            if (s.value == nullptr) return nullptr;
            if (s.key == key) return s.value;
            i = (i + 1) & mask_;
        }
    }

    struct Slot {
        std::uint32_t key = 0;
        Ptr value = nullptr;
    };

    std::size_t slot_of(std::uint32_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B1u) >> shift_) & mask_;
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        shift_ = 32 - std::countr_zero(capacity);
        count_ = 0;
        for (const auto& s : old)
            if (s.value != nullptr) insert_or_assign(s.key, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 0;
    std::size_t count_ = 0;
};

}  // namespace tarvo
