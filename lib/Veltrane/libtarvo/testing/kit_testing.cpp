#include "tarvo/kit_testing.hpp"

#include <cstring>
#include <sstream>
#include <unordered_map>

#include "tarvo/platform/platform.hpp"

namespace tarvo::kit::testing {
namespace {
std::unordered_map<const void*, Double>& registry() {
    static std::unordered_map<const void*, Double> r;
    return r;
}
}  // namespace

// The pointer leads into the map itself: it outlives later insertions, but not the end of a
// Doubles that replaced this target.
const Double* find_double(const void* target) {
    auto& r = registry();
    if (r.empty()) return nullptr;
    auto it = r.find(target);
    return it == r.end() ? nullptr : &it->second;
}

ConsoleRam::ConsoleRam() {
    base_ = static_cast<std::uint8_t*>(platform::reserve_address_space(rdram_reserved_size));
    if (base_ == nullptr || !platform::commit_memory(base_, rdram_committed_size))
        throw std::runtime_error("could not reserve the console RAM image");
}

ConsoleRam::~ConsoleRam() {
    if (base_ != nullptr) platform::release_address_space(base_, rdram_reserved_size);
}

void ConsoleRam::put_bytes(std::uint32_t vram, const std::vector<std::uint8_t>& bytes) {
    rdram_copy_in(base_, vram, bytes.data(), bytes.size());
}

void ConsoleRam::put_words(std::uint32_t vram, const std::vector<std::uint32_t>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) rdram_write_u32(base_, vram + 4 * static_cast<std::uint32_t>(i), words[i]);
}

void ConsoleRam::put_string(std::uint32_t vram, const std::string& text) {
    // The extra byte is the terminating zero, which get_string stops at: "abc" takes 4 bytes.
    rdram_copy_in(base_, vram, reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1);
}

std::string ConsoleRam::get_string(std::uint32_t vram, std::size_t max) const {
    std::string s;
    // Without a zero in the first `max` bytes, the result is cut at `max` characters.
    for (std::size_t i = 0; i < max; ++i) {
        const char c = static_cast<char>(rdram_read_u8(base_, vram + static_cast<std::uint32_t>(i)));
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

cpu_context make_context(std::uint32_t sp) {
    cpu_context ctx;
    reset_context(&ctx);
    // The cast makes the widening carry the sign, as MIPS keeps 32-bit values in 64-bit registers:
    // 0x80200000 becomes 0xFFFFFFFF80200000.
    ctx.r[29] = static_cast<std::int32_t>(sp);
    return ctx;
}

Doubles::Doubles() = default;

// Erases the targets while entries_ still exists, so the map never holds a pointer to a freed
// Entry. An earlier double for the same target is not brought back.
Doubles::~Doubles() {
    auto& r = registry();
    for (const void* t : targets_) r.erase(t);
}

void Doubles::replace(const void* target, std::string name, Handler handler) {
    // Each Entry has its own heap allocation because the map keeps its raw address, which must
    // survive growth of entries_.
    entries_.push_back(std::make_unique<Entry>(Entry{this, std::move(name), std::move(handler)}));
    registry()[target] = Double{&Doubles::trampoline, entries_.back().get()};
    targets_.push_back(target);
}

void Doubles::replace_yield(Handler handler) {
    replace(&yield_key, "ostrel::yield_self", std::move(handler));
}

void Doubles::trampoline(void* user, std::uint8_t* rdram, cpu_context* ctx) {
    auto* e = static_cast<Entry*>(user);
    Call c{e->name, {0, 0, 0, 0}, 0, 0.0f, 0.0f};
    if (ctx != nullptr) {
        for (int i = 0; i < 4; ++i) c.a[i] = reg_u32(ctx, a0 + i);
        c.sp = reg_u32(ctx, sp);
        c.f12 = fpr_f32(ctx, 12);
        c.f14 = fpr_f32(ctx, 14);
    }
    // Logged before the handler runs, so the record holds the registers as the caller set them,
    // and a double called from within the handler comes later in the list.
    e->owner->calls_.push_back(c);
    if (e->handler) e->handler(rdram, ctx);
}

std::vector<std::string> Doubles::call_names() const {
    std::vector<std::string> names;
    for (const auto& c : calls_) names.push_back(c.name);
    return names;
}

CallList Doubles::calls_of(const std::string& name) const {
    CallList v;
    for (const auto& c : calls_)
        if (c.name == name) v.push_back(c);
    return v;
}

std::uint32_t call_with_args(TranslatedFunc f, std::uint8_t* rdram, cpu_context* ctx, std::uint32_t x0,
                             std::uint32_t x1, std::uint32_t x2, std::uint32_t x3) {
    set_reg(ctx, a0, x0);
    set_reg(ctx, a1, x1);
    set_reg(ctx, a2, x2);
    set_reg(ctx, a3, x3);
    // A changed register fails the test without stopping it, so the result is still returned.
    EXPECT_TRUE(call_checked(f, rdram, ctx));
    return ret_u32(ctx);
}

std::size_t Doubles::count(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& c : calls_) n += c.name == name;
    return n;
}

::testing::AssertionResult call_checked(TranslatedFunc f, std::uint8_t* rdram, cpu_context* ctx) {
    static constexpr int saved[] = {16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30};
    std::int64_t before[std::size(saved)];
    for (std::size_t i = 0; i < std::size(saved); ++i) before[i] = ctx->r[saved[i]];
    std::uint64_t fbefore[12];
    // Compared as raw bits, so an untouched NaN counts as equal and a change from 0.0 to -0.0 is
    // noticed.
    for (int i = 0; i < 12; ++i) fbefore[i] = ctx->f[20 + i].u64;
    f(rdram, ctx);
    std::ostringstream bad;
    for (std::size_t i = 0; i < std::size(saved); ++i)
        if (ctx->r[saved[i]] != before[i]) bad << " r" << saved[i];
    for (int i = 0; i < 12; ++i)
        if (ctx->f[20 + i].u64 != fbefore[i]) bad << " f" << (20 + i);
    if (!bad.str().empty()) return ::testing::AssertionFailure() << "callee-saved registers changed:" << bad.str();
    return ::testing::AssertionSuccess();
}

}  // namespace tarvo::kit::testing
