// The seams between translated functions: each caller runs with its callees replaced by
// stand-ins that record a0-a3 and the first stack words at the call, and then leave a0-a3
// undefined as a real callee may. The rows check the recorded words against what the callee
// itself reads.
#include <map>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// What a callee saw at one call.
struct Seen {
    std::uint32_t a[4];
    // The first 16 bytes at sp are the home area for a0-a3 in this calling convention, so the
    // fifth argument is at sp+0x10 and lands in stack[0].
    std::uint32_t stack[4];  // sp+0x10 .. sp+0x1C
    std::uint32_t sp;
};

struct SeamRow;

// The parameter is an index into kRows. The using declarations make these fixture members public,
// because the rows' run and check functions are not members and reach the test only through a
// SeamTest reference.
class SeamTest : public ModesTest, public ::testing::WithParamInterface<std::size_t> {
public:
    using ModesTest::call;
    using ModesTest::ctx;
    using ModesTest::doubles;
    using ModesTest::ram;
    using ModesTest::reports;
    std::map<std::string, std::vector<Seen>> seen;

    // Replaces `fn` by a stand-in that records its arguments, answers `ret` in v0 and leaves
    // a0-a3 holding values no caller may rely on.
    void stand_in(const void* fn, const char* name, std::uint32_t ret = 0) {
        // The name is captured as a std::string copy, so the recorder does not depend on the
        // caller's buffer when it runs later. The captured `this` ties the double to the lifetime
        // of the fixture.
        doubles.replace(fn, name, [this, name = std::string(name), ret](std::uint8_t* r, cpu_context* c) {
            Seen s{};
            // Recording has to come before the overwriting below, otherwise each Seen would hold
            // the 0xDEAD words instead of the arguments.
            for (int i = 0; i < 4; ++i) s.a[i] = reg_u32(c, a0 + i);
            s.sp = reg_u32(c, sp);
            for (int i = 0; i < 4; ++i) s.stack[i] = load_u32(r, s.sp + 0x10 + 4u * static_cast<std::uint32_t>(i));
            seen[name].push_back(s);
            // Each register gets its own value (0xDEAD0000 to 0xDEAD0003). A caller that wrongly
            // counts on a0-a3 surviving a call then hands such a word to its next callee, where a
            // row's check sees it.
            for (int i = 0; i < 4; ++i) set_reg(c, a0 + i, 0xDEAD0000u + static_cast<std::uint32_t>(i));
            set_ret(c, ret);
        });
    }
    void stand_ins(std::initializer_list<Stub> stubs) {
        for (const Stub& s : stubs) stand_in(s.fn, s.name);
    }
    // Returns call number i (from 0) of the named callee. A missing call, for example i = 2 when
    // only two were made, adds a failure and yields an all-zero record, so the remaining checks
    // can go on without reading past the vector.
    const Seen& at(const std::string& name, std::size_t i = 0) {
        static const Seen none{};
        const auto it = seen.find(name);
        if (it == seen.end() || i >= it->second.size()) {
            ADD_FAILURE() << name << " call " << i << " not made";
            return none;
        }
        return it->second[i];
    }

protected:
    void SetUp() override {
        stub_reports();
        // The console stack below the caller holds old words, as it does in the game.
        for (std::uint32_t a = 0x80400000u - 0x400; a < 0x80400000u; a += 4) store_u32(ram, a, 0xCDCDCDCDu);
    }
};

// The key in `seen` is the spelling of the function, so the string given to at() must match the
// identifier exactly.
#define SEAM_S(f) ::modes_test::Stub{reinterpret_cast<const void*>(&f), #f}

// One seam. Both members are plain function pointers, so the lambdas capture nothing. Whatever run
// sets up reaches check only through the fixture, and addresses used in both have to be repeated
// there.
struct SeamRow {
    const char* id;  // test name
    const char* seam;
    void (*run)(SeamTest&);    // fixture, stand-ins and the caller's call
    void (*check)(SeamTest&);  // the callee's arguments against its own description
};

const SeamRow kRows[] = {
    {"ReattachByMode", "func_80034E50 (modes 1-4) -> func_80035124: a1 = a point, the node's position",
     [](SeamTest& t) {
         const std::uint32_t holder = 0x80100000u;
         store_u32(t.ram, holder, 0x80100200u);
         store_u32(t.ram, holder + 4, 0x80100040u);
         store_u32(t.ram, holder + 0x20, 0x80100100u);
         store_u32(t.ram, 0x80100300u + 0x24, 0x80100400u);
         // The node comes from this answer: its word at +0x24 is 0x80100400, and the check expects
         // that plus 4, 0x80100404, as the position.
         t.stand_in(reinterpret_cast<const void*>(&func_80035F00), "func_80035F00", 0x80100300u);
         t.stand_ins({SEAM_S(func_80035124), SEAM_S(func_80035114)});
         // One call to func_80035124 is expected per mode, so the check reads calls 0 to 2 and
         // wants the same arguments from each.
         for (std::uint32_t mode : {1u, 2u, 4u}) t.call(func_80034E50, holder, mode);
     },
     [](SeamTest& t) {
         for (std::size_t i = 0; i < 3; ++i) {
             EXPECT_EQ(t.at("func_80035124", i).a[0], 0x80100300u);
             EXPECT_EQ(t.at("func_80035124", i).a[1], 0x80100404u) << "the position in the node's transform";
         }
     }},
    {"DrawStateRefresh", "func_80035A54 (refresh) -> func_80035124: a1 = the owner's position copied to the stack",
     [](SeamTest& t) {
         const std::uint32_t holder = 0x80100000u, d = 0x80100100u, owner = 0x80100200u;
         store_u32(t.ram, holder, owner);
         store_u32(t.ram, holder + 4, d);
         // This word must arrive as a0 of func_8007D0EC, which shows that the owner was followed
         // from the first word of the holder.
         store_u32(t.ram, owner + 0x70, 0x80200000u);
         t.stand_in(reinterpret_cast<const void*>(&func_80035F00), "func_80035F00", 0x80100400u);
         t.stand_in(reinterpret_cast<const void*>(&func_8003E948), "func_8003E948", 0);
         t.stand_ins({SEAM_S(func_8003E934), SEAM_S(func_8007D0EC), SEAM_S(func_80035124)});
         t.call(func_80035A54, holder, 5);
     },
     [](SeamTest& t) {
         EXPECT_EQ(t.at("func_80035124").a[0], 0x80100400u);
         // The address of the stack copy is the caller's own choice, so it is compared with the a1
         // that func_8007D0EC received. Both callees have to be given the same buffer.
         EXPECT_EQ(t.at("func_80035124").a[1], t.at("func_8007D0EC").a[1]);
         EXPECT_EQ(t.at("func_8007D0EC").a[0], 0x80200000u);
     }},
    {"ChooseDrawList", "func_80035124 -> func_8009E408: a0 = the list of lists, a1 = the point of its own caller",
     [](SeamTest& t) {
         const std::uint32_t node = 0x80100300u, holder = 0x80100000u;
         store_u32(t.ram, node + 4, holder);
         store_u32(t.ram, holder + 0x20, 0x80100500u);
         // The caller must load a0 from this global. The check expects its content, 0x80100600,
         // and not the global's address.
         store_u32(t.ram, 0x800E1A80u, 0x80100600u);
         t.stand_in(reinterpret_cast<const void*>(&func_8009E408), "func_8009E408", 0x80100700u);
         t.stand_ins({SEAM_S(func_8009E300), SEAM_S(func_800351D0), SEAM_S(func_800A23D0)});
         // The second argument has to pass through unchanged to func_8009E408, although the caller
         // was given it in a1 for its own use.
         t.call(func_80035124, node, 0x80100800u);
     },
     [](SeamTest& t) {
         EXPECT_EQ(t.at("func_8009E408").a[0], 0x80100600u);
         EXPECT_EQ(t.at("func_8009E408").a[1], 0x80100800u);
     }},
    {"ResetSnapshots", "func_8002BDAC -> func_8007A938: a0 = the two records at 0x800E1E14, whatever a0 held",
     [](SeamTest& t) {
         t.stand_ins({SEAM_S(func_8007A938), SEAM_S(func_800A5AB8), SEAM_S(func_8003F648)});
         // This a0 must not show up in the callee. The two calls expected are for 0x800E1E14 and
         // for the record 88 bytes on, 0x800E1E6C.
         t.call(func_8002BDAC, 0x80100000u);
     },
     [](SeamTest& t) {
         EXPECT_EQ(t.at("func_8007A938", 0).a[0], 0x800E1E14u);
         EXPECT_EQ(t.at("func_8007A938", 1).a[0], 0x800E1E14u + 88);
         EXPECT_EQ(t.at("func_8003F648").a[0], 8u);
     }},
    {"RootMotionHook", "func_80029BE0 -> func_8003886C (a0 = model, a1 = start frame), func_8006A52C (a1 = rotation)",
     [](SeamTest& t) {
         const std::uint32_t node = 0x80100000u;
         store_u32(t.ram, node + 4, 0x80100100u);
         // The word at +8 is what func_80031C94 must receive. Its answer, 0x80100200, is then the
         // model the later callees and the velocity store work on.
         store_u32(t.ram, 0x80100100u + 8, 0x80100180u);
         t.stand_in(reinterpret_cast<const void*>(&func_80031C94), "func_80031C94", 0x80100200u);
         t.stand_in(reinterpret_cast<const void*>(&func_800386B4), "func_800386B4", 0x800C9AA0u);
         t.stand_in(reinterpret_cast<const void*>(&func_8003886C), "func_8003886C", 0x800C9AB0u);
         t.stand_ins({SEAM_S(func_8006A52C)});
         // The floats 1.0, 2.0 and 3.0, at the address func_800386B4 answers. They must be copied
         // to +0x54, +0x58 and +0x5C of the model, of which the check reads the first and the
         // last.
         t.ram.put_words(0x800C9AA0u, {0x3F800000u, 0x40000000u, 0x40400000u});
         // The upper half of the frame word is filled on purpose. Both frame callees must see 5,
         // so the caller has to narrow the value before passing it on.
         t.call(func_80029BE0, node, 0xFFFF0005u);
     },
     [](SeamTest& t) {
         EXPECT_EQ(t.at("func_80031C94").a[0], 0x80100180u);
         EXPECT_EQ(t.at("func_800386B4").a[0], 0x80100200u);
         EXPECT_EQ(t.at("func_800386B4").a[1], 5u);
         EXPECT_EQ(t.at("func_8003886C").a[0], 0x80100200u);
         EXPECT_EQ(t.at("func_8003886C").a[1], 5u) << "the start frame, as for the velocity";
         EXPECT_EQ(t.at("func_8006A52C").a[0], 0x80100000u);
         EXPECT_EQ(t.at("func_8006A52C").a[1], 0x800C9AB0u) << "the rotation product";
         EXPECT_EQ(load_u32(t.ram, 0x80100200u + 0x54), 0x3F800000u) << "the velocity vector";
         EXPECT_EQ(load_u32(t.ram, 0x80100200u + 0x5C), 0x40400000u);
     }},
    {"FrameUpdate", "func_80028D58 -> func_8003F230 (a0 = slot count), func_8008E334 (a1 = the backdrop table)",
     [](SeamTest& t) {
         // These answer 0 in v0. The callees that must answer something else to let the frame run
         // on get their own doubles below.
         t.stand_ins({SEAM_S(func_800A55FC), SEAM_S(func_8009F544), SEAM_S(func_800A2400), SEAM_S(func_800B23C0),
                      SEAM_S(func_80029ABC), SEAM_S(func_8003F230), SEAM_S(func_800A0D54), SEAM_S(func_80028890),
                      SEAM_S(func_80028578), SEAM_S(func_8002CBBC), SEAM_S(func_80087EE8), SEAM_S(func_80040B10),
                      SEAM_S(func_80087D80), SEAM_S(func_800B2C88), SEAM_S(func_8007D0EC), SEAM_S(func_80028C74),
                      SEAM_S(func_8008AE78), SEAM_S(func_8008E334), SEAM_S(func_8008E718), SEAM_S(func_8009D9D8),
                      SEAM_S(func_80084C4C), SEAM_S(func_80040264)});
         for (const Stub& s : {SEAM_S(func_80083698), SEAM_S(func_80082D04)}) t.stand_in(s.fn, s.name, 1);
         // Needs a hand-written double because it also stores 1 through the pointer in a3, which
         // stand_in cannot do. Its calls are therefore not in `seen`.
         TARVO_REPLACE(t.doubles, func_8008352C, [](std::uint8_t* r, cpu_context* c) {
             store_u32(r, reg_u32(c, a3), 1);
             set_ret(c, 1);
         });
         t.stand_in(reinterpret_cast<const void*>(&func_8002C8B4), "func_8002C8B4", 0x80100300u);
         t.stand_in(reinterpret_cast<const void*>(&func_80035360), "func_80035360", 0x80500044u);
         store_u32(t.ram, 0x800E1DF0u, 0x80100000u);
         store_u32(t.ram, 0x80100000u + 4, 0x80100100u);
         store_u32(t.ram, 0x80100100u + 0x24, 0x80100200u);
         store_u32(t.ram, 0x800F1878u, 0x80110000u);
         store_u32(t.ram, 0x80100300u + 0x24, 0x80120000u);
         store_u32(t.ram, 0x80100300u + 4, 0x80130000u);
         store_f32(t.ram, 0x800E1C14u, 0.5f);
         // The check expects this 7 as a0 of func_8003F230, so the count has to be read from
         // memory at the call and not be a constant in the caller.
         store_u32(t.ram, 0x800BF674u, 7);     // instance_slot_count
         store_u32(t.ram, 0x800F0790u, 1);     // the backdrop table's first word: four quarters
         t.call(func_80028D58);
     },
     [](SeamTest& t) {
         EXPECT_EQ(t.at("func_8003F230").a[0], 7u) << "every slot of the pool";
         EXPECT_EQ(t.at("func_8008E334").a[0], 0x800E1C18u);
         EXPECT_EQ(t.at("func_8008E334").a[1], 0x800F0790u);
     }},
    {"LeaveWorld", "func_8002A348 -> func_800A25C4, func_8006A9A8: a0 = the focus node",
     [](SeamTest& t) {
         t.stand_ins({SEAM_S(func_8008389C), SEAM_S(func_80040A1C), SEAM_S(func_800A5AB8), SEAM_S(func_8007A938),
                      SEAM_S(func_8003F044), SEAM_S(func_8002918C), SEAM_S(func_8007DE20), SEAM_S(func_8002BD78),
                      SEAM_S(func_80096818), SEAM_S(func_800A25C4), SEAM_S(func_8006A9A8), SEAM_S(func_80047CE0),
                      SEAM_S(func_8002A480), SEAM_S(func_8002CA30), SEAM_S(func_80092930), SEAM_S(func_8002B344),
                      SEAM_S(func_800B3070), SEAM_S(func_800A1DBC), SEAM_S(func_8007A53C), SEAM_S(func_800B3A28)});
         // The chain of pointers: the global gives 0x80100000, its word at +4 gives the node
         // 0x80100100, and the node's word at +0x24 gives 0x80100200. func_80096818 must get that
         // last address plus 4, 0x80100204.
         store_u32(t.ram, 0x800E1DF0u, 0x80100000u);
         store_u32(t.ram, 0x80100000u + 4, 0x80100100u);
         store_u32(t.ram, 0x80100100u + 0x24, 0x80100200u);
         store_u8(t.ram, 0x800E282Fu, 1);
         t.call(func_8002A348);
     },
     [](SeamTest& t) {
         EXPECT_EQ(t.at("func_80096818").a[0], 0x80100204u);
         // The node itself is wanted here, one step further along the chain than the 0x80100000
         // held by the global.
         EXPECT_EQ(t.at("func_800A25C4").a[0], 0x80100100u);
         EXPECT_EQ(t.at("func_8006A9A8").a[0], 0x80100100u);
     }},
    {"ShapeAgainstNode", "func_8002D6F0 -> func_800625E0: sp+0x10 and sp+0x14 = two out words of the caller's frame",
     [](SeamTest& t) {
         const std::uint32_t x = 0x80100000u;
         store_u32(t.ram, x + 4, 0x80100100u);
         store_u32(t.ram, 0x80100100u + 4, 0x80100200u);
         store_u8(t.ram, 0x80100200u + 0x25, 4);
         store_u32(t.ram, x + 0x24, 0x80100300u);
         t.stand_in(reinterpret_cast<const void*>(&func_8002D054), "func_8002D054", 0);
         t.stand_in(reinterpret_cast<const void*>(&func_8002E50C), "func_8002E50C", 1);
         t.stand_in(reinterpret_cast<const void*>(&func_8002E4DC), "func_8002E4DC", 0);
         t.stand_in(reinterpret_cast<const void*>(&func_8002E4A4), "func_8002E4A4", 1);
         // This answer has to turn up as a2 of func_800625E0, while a3 comes from the word at
         // x+0x24.
         t.stand_in(reinterpret_cast<const void*>(&func_8002D1CC), "func_8002D1CC", 0x80100400u);
         t.stand_in(reinterpret_cast<const void*>(&func_800625E0), "func_800625E0", 1);
         EXPECT_EQ(t.call(func_8002D6F0, 0x80200000u, 0x80200100u, x, 0), 1u);
     },
     [](SeamTest& t) {
         const Seen& s = t.at("func_800625E0");
         EXPECT_EQ(s.a[0], 0x80200000u);
         EXPECT_EQ(s.a[1], 0x80200100u);
         EXPECT_EQ(s.a[2], 0x80100400u);
         EXPECT_EQ(s.a[3], 0x80100300u);
         for (int i = 0; i < 2; ++i) {
             // The two pointers themselves occupy sp+0x10 to sp+0x17. An out word placed below
             // sp+0x18 would let the callee write over its own arguments.
             EXPECT_GE(s.stack[i], s.sp + 0x18) << "above the outgoing arguments";
             EXPECT_LT(s.stack[i], 0x80400000u) << "inside the caller's frame";
             EXPECT_EQ(s.stack[i] % 4, 0u);
         }
         // With one shared address the second result would replace the first.
         EXPECT_NE(s.stack[0], s.stack[1]);
     }},
    {"TwoPointMarker", "func_80033058 -> func_8007FDF0: the fifth word (sp+0x10) = 0",
     [](SeamTest& t) {
         // The two doubles fill the caller's out words: 0x80100000 through a0 here and 3 through
         // a1 in the next one. Both values must come back as a0 and a1 of func_8007FDF0.
         TARVO_REPLACE(t.doubles, func_80080DD4, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), 0x80100000u); });
         TARVO_REPLACE(t.doubles, func_8007FD00, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a1), 3); });
         t.stand_ins({SEAM_S(func_80080E34), SEAM_S(func_8007FDF0), SEAM_S(func_8007FE30), SEAM_S(func_80094BE0),
                      SEAM_S(func_80087DF0), SEAM_S(func_80094C34), SEAM_S(func_80087ED4), SEAM_S(func_8007FE90),
                      SEAM_S(func_8007FE54), SEAM_S(func_80081768)});
         // Leading float arguments travel in f12 and f14 in this calling convention, so they are
         // set directly in the register context.
         set_fpr_f32(&t.ctx, 12, 1.0f);
         set_fpr_f32(&t.ctx, 14, 2.0f);
         t.call(func_80033058, 0x40400000u, 0x3F000000u);
     },
     [](SeamTest& t) {
         const Seen& s = t.at("func_8007FDF0");
         EXPECT_EQ(s.a[0], 0x80100000u);
         EXPECT_EQ(s.a[1], 3u);
         EXPECT_EQ(s.a[2], 0u);
         EXPECT_EQ(s.a[3], 0u);
         // SetUp filled the stack with 0xCDCDCDCD, so a zero here means the word was really stored
         // before the call.
         EXPECT_EQ(s.stack[0], 0u) << "stands for the four-word form with 0, 0";
     }},
};

// Runs one row: the caller first, then the checks on what was recorded. The trace adds the seam's
// description to each failure, and the last line requires that no report was raised along the way.
TEST_P(SeamTest, CallerPassesWhatTheCalleeReads) {
    const SeamRow& row = kRows[GetParam()];
    SCOPED_TRACE(row.seam);
    row.run(*this);
    row.check(*this);
    EXPECT_TRUE(reports().empty());
}

// The range ends before std::size(kRows), so a new row is picked up by itself. Its id becomes part
// of the test name and must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, SeamTest, ::testing::Range<std::size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return std::string(kRows[info.param].id); });

}  // namespace
