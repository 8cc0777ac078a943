// The script commands that place a named object and attach or detach the command target.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Exercises two command routines, func_80053D5C for placing and func_80054658 for attaching and
// detaching, against console memory laid out by hand. The fixture links a few fixed addresses into
// an owner, its info record and a reference, and puts doubles in place of the routines they call.
// Each test runs a command through run() and then checks the returned operand position and the
// recorded calls. The call log lasts for a whole test, so a test that runs several commands has to
// tell the later calls from the earlier ones.
constexpr std::uint32_t kCommand = 0x80110000u, kOps = kCommand + 8, kOwner = 0x80120000u, kInfo = 0x80121000u,
                        kHandle = 0x80122000u, kBody = 0x80123000u, kLink = 0x80124000u, kWorld = 0x80125000u,
                        kParent = 0x80126000u;
// A reference resolves in two steps: kRef + 4 leads to kRefOpts, and kRefOpts + 8 holds the object
// it names, kOther unless a test overwrites it.
constexpr std::uint32_t kOther = 0x80130000u, kRef = 0x80131000u, kRefOpts = 0x80132000u;

class Attach : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    // Operand words for the current command. The evaluator double reads them by index, so run()
    // must fill them before the call.
    std::vector<std::uint32_t> words;
    int evaluated = 0;

    // The owner gets no body here: the word at kInfo + 8 is left for give_body() to fill, which is
    // how a test picks between the two routes.
    void SetUp() override {
        store_u32(ram, kOwner + 0x04, kInfo);
        store_u32(ram, kOwner + 0x1C, kParent);
        store_u32(ram, kOwner + 0x24, kWorld);
        store_u32(ram, kRef + 0x04, kRefOpts);
        store_u32(ram, kRefOpts + 0x08, kOther);
        TARVO_REPLACE(doubles, func_8004A530, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        // Writes the second argument to the address in the third, so the caller finds its result
        // in memory and not in the return register.
        TARVO_REPLACE(doubles, func_80050C18, [](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a2), reg_u32(c, a1));
        });
        TARVO_REPLACE(doubles, func_80044120, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kOwner);
            const std::uint32_t tok = reg_u32(c, a1), val = reg_u32(c, a2);
            // Operands are 8 bytes apart, so a token at kOps + 8 gives index 1. A token below kOps
            // wraps to a huge unsigned number and fails the bound check as well.
            const std::size_t i = (tok - kOps) / 8;
            ASSERT_LT(i, words.size());
            store_u32(r, val, words[i]);
            // The value is followed by 2.0f and 3.0f, so an operand of 0x3F800000 reads as the
            // vector (1, 2, 3).
            store_u32(r, val + 4, 0x40000000u);
            store_u32(r, val + 8, 0x40400000u);
            ++evaluated;
            // Returning the next token is what moves the command forward; the tests see it as kOps
            // + 8 for each operand read.
            set_ret(c, tok + 8);
        });
        TARVO_REPLACE(doubles, func_80035F54, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        // Follows one pointer, which turns kHandle into kBody once give_body() has filled the
        // handle.
        TARVO_REPLACE(doubles, func_80068960, [](std::uint8_t* r, cpu_context* c) {
            set_ret(c, load_u32(r, reg_u32(c, a0)));
        });
        TARVO_REPLACE(doubles, func_80044600);
        TARVO_REPLACE(doubles, func_8007D0B8);
        TARVO_REPLACE(doubles, func_800A25C4);
        TARVO_REPLACE(doubles, func_8006A880);
        TARVO_REPLACE(doubles, func_800750A0);
        TARVO_REPLACE(doubles, func_800750D4);
        TARVO_REPLACE(doubles, func_8002909C);
        TARVO_REPLACE(doubles, func_800A2620);
    }
    // Writes the id at kCommand, passes the address just after that 8-byte header as the operand
    // position, and returns the position the routine ends on. The evaluation count restarts on
    // each run, but the call log does not.
    std::uint32_t run(TranslatedFunc f, std::uint32_t id, std::vector<std::uint32_t> ops) {
        words = std::move(ops);
        evaluated = 0;
        store_u32(ram, kCommand, id);
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        set_reg(&ctx, a2, 0x80140000u);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
    // Builds the chain info, handle, body, link. The link word decides in the attach and detach
    // cases whether the body is used: 1 takes the body route and 2 does not.
    void give_body(std::uint32_t link_word) {
        store_u32(ram, kInfo + 0x08, kHandle);
        store_u32(ram, kHandle, kBody);
        store_u32(ram, kBody + 0x04, kLink);
        store_u32(ram, kLink, link_word);
    }
    // Leaves out the five helpers that merely feed values to the command, so a test can compare
    // the exact order of the calls that act on objects.
    std::vector<std::string> effects() const {
        std::vector<std::string> v;
        for (const auto& c : doubles.calls())
            if (c.name != "func_80044120" && c.name != "func_8004A530" && c.name != "func_80050C18" &&
                c.name != "func_80035F54" && c.name != "func_80068960")
                v.push_back(c.name);
        return v;
    }
};

TEST_F(Attach, PlaceNamedObjectWithoutAndWithBody) {
    store_u32(ram, kRefOpts + 0x08, kOwner);  // names the owner, which has the world transform
    EXPECT_EQ(run(func_80053D5C, 68, {kRef, 0x3F800000u}), kOps + 16);
    EXPECT_EQ(effects(), (std::vector<std::string>{"func_8007D0B8", "func_800A25C4"}));
    const auto set = doubles.calls_of("func_8007D0B8");
    EXPECT_EQ(set[0].a[0], kWorld);
    // The second float of the vector is the 2.0f that the evaluator double wrote, which shows that
    // the whole vector is handed on and not just its first word.
    EXPECT_EQ(load_f32(ram, set[0].a[1] + 4), 2.0f);
    // With a body present the same command goes to func_8006A880, which receives the body and the
    // owner. The count of one below also proves that the first run did not call it.
    give_body(0);
    run(func_80053D5C, 68, {kRef, 0x3F800000u});
    const auto moved = doubles.calls_of("func_8006A880");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].a[0], kBody);
    EXPECT_EQ(moved[0].a[1], kOwner);
}

// Both operands are still consumed for an id other than 68, so the returned position stays right
// for whatever follows the command.
TEST_F(Attach, PlaceWithOtherIdReportsError40AfterOperands) {
    EXPECT_EQ(run(func_80053D5C, 69, {kRef, 0}), kOps + 16);
    EXPECT_EQ(evaluated, 2);
    EXPECT_EQ(effects(), (std::vector<std::string>{"func_80044600"}));
    EXPECT_EQ(doubles.calls_of("func_80044600")[0].a[0], 40u);
}

TEST_F(Attach, AttachAndDetachRoutes) {
    struct Case {
        const char* name;
        std::uint32_t id, ref;
        // Signed so that -1 can mean no body at all, which differs from a body whose link word is
        // 0.
        int body;  // -1 none, else the link word
        std::string call;
        // Expected second and third arguments. For func_800750A0 they carry the owner and the
        // named object, since the body takes the first place.
        std::uint32_t parent_arg, front_arg;
    };
    const Case cases[] = {
        {"detach without body", 89, 0, -1, "func_8002909C", 0, 0},
        {"detach through body", 89, 0, 1, "func_800750D4", 0, 0},
        {"detach with a body that does not link", 89, 0, 2, "func_8002909C", 0, 0},
        {"zero reference moves within the parent", 88, 0, -1, "func_800A2620", kParent, 1},
        {"named object becomes the parent", 88, kRef, -1, "func_800A2620", kOther, 0},
        {"named object through the body", 88, kRef, 1, "func_800750A0", kOwner, kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the body left by the previous case; without this a case marked -1 would still
        // take the body route.
        store_u32(ram, kInfo + 0x08, 0);
        if (c.body >= 0) give_body(static_cast<std::uint32_t>(c.body));
        // The log keeps growing across the cases, so the search below starts at the calls made by
        // this one.
        const std::size_t before = doubles.calls().size();
        // Id 88 reads one operand and ends at kOps + 8, while 89 reads none and stays at kOps
        // although a word is supplied.
        EXPECT_EQ(run(func_80054658, c.id, {c.ref}), c.id == 88 ? kOps + 8 : kOps);
        std::vector<std::string> got;
        for (std::size_t i = before; i < doubles.calls().size(); ++i) {
            const auto& call = doubles.calls()[i];
            if (call.name == c.call) {
                got.push_back(call.name);
                if (c.call == "func_800A2620") {
                    EXPECT_EQ(call.a[0], kOwner);
                    EXPECT_EQ(call.a[1], c.parent_arg);
                    EXPECT_EQ(call.a[2], c.front_arg);
                } else if (c.call == "func_800750A0") {
                    EXPECT_EQ(call.a[0], kBody);
                    EXPECT_EQ(call.a[1], c.parent_arg);
                    EXPECT_EQ(call.a[2], c.front_arg);
                } else {
                    // The owner is the second argument of func_800750D4 but the first of
                    // func_8002909C.
                    EXPECT_EQ(call.a[c.call == "func_800750D4" ? 1 : 0], kOwner);
                }
            }
        }
        EXPECT_EQ(got.size(), 1u);
    }
}

// An id that is neither 88 nor 89 leaves its operand unread, unlike the place command, which reads
// its operands before it reports a wrong id.
TEST_F(Attach, OtherIdsDoNothing) {
    EXPECT_EQ(run(func_80054658, 90, {kRef}), kOps);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(effects().empty());
}

}  // namespace
