#pragma once
// A generational slot map: values live in blocks of 4096 that never move, named by keys
// that carry the slot's generation so that a key of a freed slot is refused.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "tarvoui/handles.hpp"

namespace tarvoui {

template <typename T>
class SlotMap {
public:
  static constexpr std::uint32_t block_size = 4096;
  static constexpr std::uint32_t max_blocks = 256;
  // Freed slots are handed out again only once more than this many wait.
  static constexpr std::size_t reuse_threshold = 64;

  SlotMap() { blocks_.reserve(8); }
  ~SlotMap() { clear(); }
  SlotMap(const SlotMap&) = delete;
  SlotMap& operator=(const SlotMap&) = delete;

  // Constructs a value in a free slot and answers its key (bits 0-29), or handle_none when
  // the table is full.
  template <typename... Args>
  std::uint32_t insert(Args&&... args) {
    if (free_.size() > reuse_threshold) {
      const std::uint32_t key = free_.front();
      free_.pop_front();
      const std::uint32_t index = key & handle_index_mask;
      Block& b = blocks_[index >> 12];
      Meta& m = b.meta[index & 0xFFF];
      new (&b.values[index & 0xFFF]) T(std::forward<Args>(args)...);
      m.tombstone = 0;
      ++live_;
      return key;
    }
    if (blocks_.empty() || blocks_.back().used == block_size) {
      if (blocks_.size() == max_blocks) return handle_none;
      blocks_.push_back(make_block());
    }
    const std::uint32_t block = static_cast<std::uint32_t>(blocks_.size() - 1);
    Block& b = blocks_.back();
    const std::uint32_t slot = b.used;
    new (&b.values[slot]) T(std::forward<Args>(args)...);
    ++b.used;
    b.meta[slot] = Meta{1, 0};
    const std::uint32_t index = block * block_size + slot;
    if (index > max_index_) max_index_ = index;
    ++live_;
    return (index | (1u << handle_generation_shift)) & handle_key_mask;
  }

  // The key names a slot that is in use now with the key's generation. Unlike a bare
  // generation compare this also refuses a freed slot whose next generation a caller
  // guessed, so a forged key never reaches a destroyed value.
  bool valid(std::uint32_t key) const {
    const Meta* m = meta_of(key);
    return m && m->tombstone == 0;
  }

  T* get(std::uint32_t key) {
    if (!valid(key)) return nullptr;
    const std::uint32_t index = key & handle_index_mask;
    return &blocks_[index >> 12].values[index & 0xFFF];
  }

  // Takes the value out, frees the slot and then destroys the value (so that destruction
  // may use the map again). False when the key is not valid.
  bool erase(std::uint32_t key) {
    const Meta* cm = meta_of(key);
    if (!cm || cm->tombstone != 0 || cm->generation == 0) return false;
    const std::uint32_t index = key & handle_index_mask;
    Block& b = blocks_[index >> 12];
    Meta& m = b.meta[index & 0xFFF];
    T* slot = &b.values[index & 0xFFF];
    [[maybe_unused]] T taken(std::move(*slot));
    slot->~T();
    m.generation = static_cast<std::uint16_t>(m.generation + 1);
    m.tombstone = 1;
    --live_;
    // A slot whose generation would wrap in the handle's 10 bits is retired for good, so that
    // no handle of an earlier life can name it again.
    if (m.generation <= handle_generation_mask) {
      free_.push_back(index | (static_cast<std::uint32_t>(m.generation) << handle_generation_shift));
    }
    return true;
  }

  // Calls f(key, value) for every live slot in index order.
  template <typename F>
  void for_each(F&& f) {
    if (blocks_.empty()) return;
    for (std::uint32_t index = 0; index <= max_index_; ++index) {
      Block& b = blocks_[index >> 12];
      if ((index & 0xFFF) >= b.used) continue;
      Meta& m = b.meta[index & 0xFFF];
      if (m.tombstone) continue;
      f((index | (static_cast<std::uint32_t>(m.generation & handle_generation_mask) << handle_generation_shift)),
        b.values[index & 0xFFF]);
    }
  }

  // Destroys every live value in index order and releases every block.
  void clear() {
    for (std::uint32_t bi = 0; bi < blocks_.size(); ++bi) {
      Block& b = blocks_[bi];
      for (std::uint32_t s = 0; s < b.used; ++s) {
        if (b.meta[s].tombstone) continue;
        // Marked free before the value goes, so that a destructor that looks the map up
        // again does not see a half-destroyed value.
        b.meta[s].tombstone = 1;
        if constexpr (std::is_move_constructible_v<T>) {
          [[maybe_unused]] T taken(std::move(b.values[s]));
          b.values[s].~T();
        } else {
          b.values[s].~T();
        }
      }
    }
    for (Block& b : blocks_) ::operator delete(b.allocation, std::align_val_t(alignment));
    blocks_.clear();
    free_.clear();
    live_ = 0;
    max_index_ = 0;
  }

  std::uint32_t live_count() const { return live_; }
  std::uint32_t max_index() const { return max_index_; }
  std::size_t free_count() const { return free_.size(); }

private:
  struct Meta {
    std::uint16_t generation = 0;
    std::uint8_t tombstone = 1;
  };
  struct Block {
    void* allocation = nullptr;
    T* values = nullptr;
    Meta* meta = nullptr;
    std::uint32_t used = 0;
  };
  static constexpr std::size_t alignment = alignof(T) > 16 ? alignof(T) : 16;
  static constexpr std::size_t values_bytes = ((sizeof(T) * block_size + alignof(Meta) - 1) / alignof(Meta)) * alignof(Meta);

  static Block make_block() {
    Block b;
    b.allocation = ::operator new(values_bytes + sizeof(Meta) * block_size, std::align_val_t(alignment));
    b.values = static_cast<T*>(b.allocation);
    b.meta = reinterpret_cast<Meta*>(static_cast<std::byte*>(b.allocation) + values_bytes);
    for (std::uint32_t i = 0; i < block_size; ++i) new (&b.meta[i]) Meta{};
    return b;
  }

  const Meta* meta_of(std::uint32_t key) const {
    const std::uint32_t index = key & handle_index_mask;
    if (blocks_.empty() || index > max_index_) return nullptr;
    const std::uint32_t block = (key >> 12) & 0xFF;
    if (block >= blocks_.size() || blocks_[block].meta == nullptr) return nullptr;
    const Block& b = blocks_[block];
    if ((index & 0xFFF) >= b.used) return nullptr;
    const Meta& m = b.meta[index & 0xFFF];
    if (m.generation == 0 || m.generation != ((key >> handle_generation_shift) & handle_generation_mask)) return nullptr;
    return &m;
  }

  std::vector<Block> blocks_;
  std::deque<std::uint32_t> free_;
  std::uint32_t live_ = 0;
  std::uint32_t max_index_ = 0;
};

}  // namespace tarvoui
