#include "tarvo/bps_patch.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tarvo::mods {
namespace {

constexpr std::size_t footer_size = 12;

class PatchReader {
public:
    PatchReader(std::span<const std::uint8_t> patch, std::size_t end) : patch_(patch), end_(end) {}
    std::size_t pos() const { return pos_; }
    bool at_end() const { return pos_ >= end_; }

    // A BPS number: seven bits per byte, the last byte marked by its top bit, each further
    // byte offset so that every value has one encoding. None when it runs past the end or
    // past 64 bits.
    std::optional<std::uint64_t> number() {
        std::uint64_t value = 0;
        std::uint64_t shift = 1;
        for (int i = 0; i < 10; ++i) {
            if (pos_ >= end_) return std::nullopt;
            const std::uint8_t b = patch_[pos_++];
            const std::uint64_t part = std::uint64_t{b & 0x7Fu} * shift;
            if (shift != 0 && part / shift != (b & 0x7Fu)) return std::nullopt;
            if (value + part < value) return std::nullopt;
            value += part;
            if ((b & 0x80) != 0) return value;
            if (shift > (~std::uint64_t{0} >> 7)) return std::nullopt;
            shift <<= 7;
            if (value + shift < value) return std::nullopt;
            value += shift;
        }
        return std::nullopt;
    }
    bool bytes(std::size_t n, const std::uint8_t*& at) {
        if (n > end_ - pos_) return false;
        at = patch_.data() + pos_;
        pos_ += n;
        return true;
    }

private:
    std::span<const std::uint8_t> patch_;
    std::size_t end_;
    std::size_t pos_ = 0;
};

// Moves a relative offset by a signed BPS delta (bit 0 the sign); false when it would leave
// [0, limit).
bool move_offset(std::uint64_t& offset, std::uint64_t delta, std::uint64_t limit) {
    const std::uint64_t magnitude = delta >> 1;
    std::uint64_t moved = offset;
    if ((delta & 1) != 0) {
        if (magnitude > moved) return false;
        moved -= magnitude;
    } else {
        if (magnitude > limit || moved > limit - magnitude) return false;
        moved += magnitude;
    }
    if (moved >= limit) return false;
    offset = moved;
    return true;
}

bool fits(const std::vector<std::uint8_t>& target, std::uint64_t length, std::uint64_t target_limit) {
    return target.size() <= target_limit && length <= target_limit - target.size();
}

}  // namespace

bool bps_source_copy(std::span<const std::uint8_t> source, std::uint64_t& offset, std::uint64_t delta,
                     std::uint64_t length, std::vector<std::uint8_t>& target, std::uint64_t target_limit) {
    std::uint64_t from = offset;
    if (!move_offset(from, delta, source.size())) return false;
    if (length > source.size() - from || !fits(target, length, target_limit)) return false;
    target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(from),
                  source.begin() + static_cast<std::ptrdiff_t>(from + length));
    offset = from + length;
    return true;
}

bool bps_target_copy(std::uint64_t& offset, std::uint64_t delta, std::uint64_t length,
                     std::vector<std::uint8_t>& target, std::uint64_t target_limit) {
    std::uint64_t from = offset;
    if (!move_offset(from, delta, target.size()) || !fits(target, length, target_limit)) return false;
    // `from` is below the size before the copy and advances as fast as the end, so every byte
    // read is one already written.
    target.reserve(target.size() + static_cast<std::size_t>(length));
    for (std::uint64_t i = 0; i < length; ++i) target.push_back(target[static_cast<std::size_t>(from++)]);
    offset = from;
    return true;
}

int apply_bps_patch(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
                    std::vector<std::uint8_t>& out) {
    if (patch.size() < 4 + footer_size || std::memcmp(patch.data(), "BPS1", 4) != 0) return bps_malformed;
    PatchReader r(patch, patch.size() - footer_size);
    const std::uint8_t* skipped = nullptr;
    r.bytes(4, skipped);
    const auto source_size = r.number();
    const auto target_size = r.number();
    const auto metadata_size = r.number();
    if (!source_size || !target_size || !metadata_size) return bps_malformed;
    if (*target_size > bps_max_target_size) return bps_malformed;
    if (*metadata_size > patch.size() || !r.bytes(static_cast<std::size_t>(*metadata_size), skipped))
        return bps_malformed;
    if (*source_size != source.size()) return bps_wrong_source;

    const std::uint64_t limit = *target_size;
    std::vector<std::uint8_t> target;
    // Only what the inputs can produce without runs is reserved up front; the rest grows.
    target.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, source.size() + patch.size())));
    std::uint64_t source_offset = 0;
    std::uint64_t target_offset = 0;
    while (!r.at_end()) {
        const auto action = r.number();
        if (!action) return bps_malformed;
        const std::uint64_t length = (*action >> 2) + 1;
        if (!fits(target, length, limit)) return bps_malformed;
        switch (*action & 3) {
        case 0: {  // SourceRead: the source bytes at the same offset as the target
            const std::uint64_t at = target.size();
            if (at > source.size() || length > source.size() - at) return bps_malformed;
            target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(at),
                          source.begin() + static_cast<std::ptrdiff_t>(at + length));
            break;
        }
        case 1: {  // TargetRead: bytes from the patch
            const std::uint8_t* at = nullptr;
            if (!r.bytes(static_cast<std::size_t>(length), at)) return bps_malformed;
            target.insert(target.end(), at, at + length);
            break;
        }
        case 2: {  // SourceCopy: from anywhere in the source
            const auto delta = r.number();
            if (!delta || !bps_source_copy(source, source_offset, *delta, length, target, limit)) return bps_malformed;
            break;
        }
        default: {  // TargetCopy: from the target written so far
            const auto delta = r.number();
            if (!delta || !bps_target_copy(target_offset, *delta, length, target, limit)) return bps_malformed;
            break;
        }
        }
    }
    if (r.pos() != patch.size() - footer_size || target.size() != limit) return bps_malformed;
    out = std::move(target);
    return bps_ok;
}

}  // namespace tarvo::mods
