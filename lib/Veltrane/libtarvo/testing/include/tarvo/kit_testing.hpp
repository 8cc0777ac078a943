#pragma once
// Test support for translated functions: a console RAM image, test doubles that replace a
// callee for one test and record its calls, and a call that checks the callee-saved registers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"

namespace tarvo::kit::testing {

// A console RAM image like the runtime's: 4 GiB reserved, 512 MiB committed, zeroed.
class ConsoleRam {
public:
    ConsoleRam();
    ~ConsoleRam();
    ConsoleRam(const ConsoleRam&) = delete;
    ConsoleRam& operator=(const ConsoleRam&) = delete;

    std::uint8_t* rdram() const { return base_; }
    operator std::uint8_t*() const { return base_; }

    // Plants console-order bytes (for example a big-endian table) at a console address.
    void put_bytes(std::uint32_t vram, const std::vector<std::uint8_t>& bytes);
    void put_words(std::uint32_t vram, const std::vector<std::uint32_t>& words);
    void put_string(std::uint32_t vram, const std::string& text);  // with its terminating 0
    std::string get_string(std::uint32_t vram, std::size_t max = 4096) const;

private:
    std::uint8_t* base_ = nullptr;
};

// A fresh context as a console thread starts with: zeroed, FR clear, sp set.
cpu_context make_context(std::uint32_t sp = 0x80400000u);

// One recorded call of a replaced callee.
struct Call {
    std::string name;
    std::uint32_t a[4];
    std::uint32_t sp;
    float f12, f14;
};

// The recorded calls of one double. Element access on a temporary list returns a copy, so
// `const Call& c = calls_of("f").at(0);` keeps its own Call alive instead of pointing into a
// vector destroyed at the end of the statement.
class CallList : public std::vector<Call> {
public:
    using std::vector<Call>::vector;
    const Call& at(std::size_t i) const& { return std::vector<Call>::at(i); }
    Call at(std::size_t i) const&& { return std::vector<Call>::at(i); }
    const Call& operator[](std::size_t i) const& { return std::vector<Call>::operator[](i); }
    Call operator[](std::size_t i) const&& { return std::vector<Call>::at(i); }
    const Call& front() const& { return std::vector<Call>::front(); }
    Call front() const&& { return std::vector<Call>::at(0); }
    const Call& back() const& { return std::vector<Call>::back(); }
    Call back() const&& { return std::vector<Call>::at(size() - 1); }
};

// Replaces callees for the lifetime of the object (one test) and records each call.
class Doubles {
public:
    using Handler = std::function<void(std::uint8_t* rdram, cpu_context* ctx)>;
    Doubles();
    ~Doubles();
    Doubles(const Doubles&) = delete;
    Doubles& operator=(const Doubles&) = delete;

    // Replace `target` (a translated function or entry point) by `handler`; nullptr only records.
    void replace(const void* target, std::string name, Handler handler = nullptr);
    // Replace ostrel::yield_self.
    void replace_yield(Handler handler = nullptr);

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<std::string> call_names() const;
    std::size_t count(const std::string& name) const;
    // The recorded calls of one double, in order.
    CallList calls_of(const std::string& name) const;

private:
    struct Entry {
        Doubles* owner;
        std::string name;
        Handler handler;
    };
    static void trampoline(void* user, std::uint8_t* rdram, cpu_context* ctx);
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<const void*> targets_;
    std::vector<Call> calls_;
};

#define TARVO_REPLACE(doubles, fn, ...) \
    (doubles).replace(reinterpret_cast<const void*>(&fn), #fn __VA_OPT__(, ) __VA_ARGS__)

// Calls a translated function and checks that s0-s8, gp, sp and f20-f31 came back unchanged.
::testing::AssertionResult call_checked(TranslatedFunc f, std::uint8_t* rdram, cpu_context* ctx);
// Sets a0..a3, calls `f` through call_checked (a failure is a test failure) and returns v0.
std::uint32_t call_with_args(TranslatedFunc f, std::uint8_t* rdram, cpu_context* ctx, std::uint32_t x0 = 0,
                             std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0);

}  // namespace tarvo::kit::testing
