// The script commands that switch an object's script instances to another state, and whether
// the switch stops the script that is running.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Operands are tokens 8 bytes apart starting at kOps. An object reaches its two instances through
// a chain: object + 0x04 to info, info + 0x0C to cell, cell to runner, then runner + 0x04 for A
// and + 0x08 for B.
constexpr std::uint32_t kOps = 0x80110008u, kOwner = 0x80120000u, kInfo = 0x80121000u, kCell = 0x80122000u,
                        kRunner = 0x80123000u, kInstA = 0x80124000u, kInstB = 0x80125000u;
constexpr std::uint32_t kOther = 0x80130000u, kOtherInfo = 0x80131000u, kOtherCell = 0x80132000u,
                        kOtherRunner = 0x80133000u, kOtherA = 0x80134000u, kOtherB = 0x80135000u;
// A reference leads to its object in two steps: + 0x04 to an options block, whose + 0x08 holds the
// object. kRefNone is given no options block.
constexpr std::uint32_t kRefOwner = 0x80140000u, kRefOther = 0x80141000u, kRefNone = 0x80142000u,
                        kOpts = 0x80143000u, kOtherOpts = 0x80144000u;
constexpr std::uint32_t kLoopDepth = 0x800C063Cu, kOldState = 0x80150000u, kNewState = 0x80151000u,
                        kNewState2 = 0x80152000u;

class StateSwitch : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::map<std::uint32_t, std::uint32_t> words;  // operand token -> value word

    void SetUp() override {
        auto object = [&](std::uint32_t o, std::uint32_t info, std::uint32_t cell, std::uint32_t runner,
                          std::uint32_t a, std::uint32_t b) {
            store_u32(ram, o + 0x04, info);
            store_u32(ram, info + 0x0C, cell);
            store_u32(ram, cell, runner);
            store_u32(ram, runner + 0x04, a);
            store_u32(ram, runner + 0x08, b);
            // Both instances start in the same old state, so a change can be pinned on the one
            // that was switched.
            store_u32(ram, a + 0x08, kOldState);
            store_u32(ram, b + 0x08, kOldState);
        };
        object(kOwner, kInfo, kCell, kRunner, kInstA, kInstB);
        object(kOther, kOtherInfo, kOtherCell, kOtherRunner, kOtherA, kOtherB);
        store_u32(ram, kRefOwner + 0x04, kOpts);
        store_u32(ram, kOpts + 0x08, kOwner);
        store_u32(ram, kRefOther + 0x04, kOtherOpts);
        store_u32(ram, kOtherOpts + 0x08, kOther);
        // A depth other than 0 lets the tests see whether a stop has reset it.
        store_u32(ram, kLoopDepth, 3);
        // Plays the operand reader: it writes the value, puts a type 12 bytes further on and
        // returns the next token. The type is 11 for the two references that name an object and 6
        // for anything else. An address that run() did not fill makes words.at throw, so a handler
        // that reads too many operands does not go unnoticed.
        TARVO_REPLACE(doubles, func_80044120, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kOwner);
            const std::uint32_t tok = reg_u32(c, a1), val = reg_u32(c, a2);
            store_u32(r, val, words.at(tok));
            store_u32(r, val + 12, words.at(tok) == kRefOwner || words.at(tok) == kRefOther ? 11u : 6u);
            set_ret(c, tok + 8);
        });
        // Gives the current state of an instance, or 0 for a null one; handlers compare this with
        // the wanted state.
        TARVO_REPLACE(doubles, func_80035F00, [](std::uint8_t* r, cpu_context* c) {
            set_ret(c, reg_u32(c, a0) ? load_u32(r, reg_u32(c, a0) + 8) : 0u);
        });
        TARVO_REPLACE(doubles, func_800446B8, [](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a0) + 0x08, reg_u32(c, a1));
        });
        // Only recorded. As this double returns normally, the handler goes on after a stop and
        // still hands back the next token address.
        TARVO_REPLACE(doubles, func_80043D9C);
    }
    // Lays out the operands from kOps, runs the handler with the owner as the executing object and
    // returns the address after the last operand read, so two operands give kOps + 16. Clearing
    // the map first keeps operands of an earlier run from being found.
    std::uint32_t run(TranslatedFunc f, std::initializer_list<std::uint32_t> ops) {
        words.clear();
        std::uint32_t t = kOps;
        for (std::uint32_t w : ops) words[t] = w, t += 8;
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        set_reg(&ctx, a2, 0x80160000u);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
    bool stopped() const { return doubles.count("func_80043D9C") != 0; }
};

struct SwitchCase {
    const char* name;
    TranslatedFunc f;
    std::uint32_t ref;       // 0: the handler takes the state only
    std::uint8_t selector;   // non-zero: instance A executes
    std::uint32_t instance;  // the one expected to change
    bool stop;
};

TEST_F(StateSwitch, StopsOnlyWhenTheExecutingInstanceOfTheOwnerSwitches) {
    const SwitchCase cases[] = {
        {"own A while A runs", func_8005168C, 0, 1, kInstA, true},
        {"own B while A runs", func_800516D8, 0, 1, kInstB, false},
        {"own A while B runs", func_8005168C, 0, 0, kInstA, false},
        {"own B while B runs", func_800516D8, 0, 0, kInstB, true},
        {"named owner A while A runs", func_80051554, kRefOwner, 1, kInstA, true},
        {"named owner B while B runs", func_800515F0, kRefOwner, 0, kInstB, true},
        {"named owner B while A runs", func_800515F0, kRefOwner, 1, kInstB, false},
        {"other object's A", func_80051554, kRefOther, 1, kOtherA, false},
        {"other object's B", func_800515F0, kRefOther, 0, kOtherB, false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The doubles keep counting across cases, so each one is judged by the difference.
        const std::size_t before = doubles.count("func_80043D9C");
        store_u8(ram, kRunner + 0x10, c.selector);
        // The other object's runner gets the same selector on purpose. In the last two cases its
        // own selector picks the very instance being switched, and there is still no stop, because
        // that object is not the owner of the running script.
        store_u8(ram, kOtherRunner + 0x10, c.selector);
        // Without a differing state there would be no switch, and therefore no stop to look for.
        store_u32(ram, c.instance + 0x08, kOldState);
        store_u32(ram, kLoopDepth, 3);
        const std::uint32_t next = c.ref ? run(c.f, {c.ref, kNewState}) : run(c.f, {kNewState});
        EXPECT_EQ(next, kOps + (c.ref ? 16u : 8u));
        EXPECT_EQ(load_u32(ram, c.instance + 0x08), kNewState);
        EXPECT_EQ(doubles.count("func_80043D9C") - before, c.stop ? 1u : 0u);
        // A stop also sets the loop depth to 0; a switch without a stop leaves it at 3.
        EXPECT_EQ(load_u32(ram, kLoopDepth), c.stop ? 0u : 3u);
        store_u32(ram, c.instance + 0x08, kOldState);
    }
    for (const auto& call : doubles.calls_of("func_80043D9C")) EXPECT_EQ(call.a[0], 8u);
}

TEST_F(StateSwitch, SameStateChangesAndStopsNothing) {
    store_u8(ram, kRunner + 0x10, 1);
    // Instance A is the executing one and already holds the wanted state. The comparison comes
    // before everything else, so the script keeps running.
    store_u32(ram, kInstA + 0x08, kNewState);
    run(func_8005168C, {kNewState});
    EXPECT_EQ(doubles.count("func_800446B8"), 0u);
    EXPECT_FALSE(stopped());
    EXPECT_EQ(load_u32(ram, kLoopDepth), 3u);
}

TEST_F(StateSwitch, BothInstancesStopWhicheverRuns) {
    // Selector 0 means that B executes, yet A is the one that changes.
    store_u8(ram, kRunner + 0x10, 0);
    store_u32(ram, kInstB + 0x08, kNewState2);  // B is in its state already
    EXPECT_EQ(run(func_80051720, {kNewState, kNewState2}), kOps + 16);
    EXPECT_EQ(load_u32(ram, kInstA + 0x08), kNewState);
    // One stop for the whole command, although the executing instance was not switched; the
    // single-instance commands would not stop here.
    EXPECT_EQ(doubles.count("func_80043D9C"), 1u);
    const auto sw = doubles.calls_of("func_800446B8");
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].a[0], kInstA);
}

TEST_F(StateSwitch, ReferenceNamingNothingSwitchesNothing) {
    EXPECT_EQ(run(func_80051554, {kRefNone, kNewState}), kOps + 16);
    // A reference of 0 is handled like one that names no object. Both operands are still consumed,
    // so the script continues behind the command.
    EXPECT_EQ(run(func_800515F0, {0, kNewState}), kOps + 16);
    EXPECT_EQ(doubles.count("func_800446B8"), 0u);
}

}  // namespace
