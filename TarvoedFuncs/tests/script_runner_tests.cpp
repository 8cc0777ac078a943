// The statement runner: blocks, the pending status, case runs, resuming, ticks, waiting
// statements, sub-script calls, the block scanners and the script error report.
#include "script_core_fixture.hpp"

namespace {
using namespace script_core_test;

// Exercises a script interpreter kept in simulated memory, from single blocks up to whole ticks. A
// statement's handler returns the next node and leaves status bits in a value; these bits decide
// whether the block goes on, ends its case, restarts or stops. Waits live in a run state block
// behind the run record, which lets a later run pick up where an earlier one paused. Tests lay out
// nodes and tables first, then call a routine and inspect both its answer and the shared globals.
constexpr std::uint32_t kHandlers = 0x800BF988u, kWaitTable = 0x800BFA50u;
// These bytes and words are shared by the runner's routines, so a test sets those its routine
// reads and checks what is left in them.
constexpr std::uint32_t kRunRecordG = 0x800E31ACu, kCaseIndexG = 0x800DD29Cu, kResumingG = 0x800BF981u,
                        kLevelG = 0x800BF982u, kCallNodeG = 0x800BF984u, kPendingG = 0x800E1B2Cu,
                        kArmedG = 0x800E6228u, kProgressG = 0x800F02E4u;
// In the run record, +4 is the stored position, +8 the current case table, +0x0C the previous one,
// +0x10 the run state block and +0x14 the initial table.
constexpr std::uint32_t kContext = 0x80220000u, kRec = 0x80230000u, kState = 0x80231000u, kTable = 0x80232000u,
                        kFirsts = 0x80233000u, kNodes = 0x80240000u, kVal = 0x80210000u;
// Game functions the tests stand doubles in for: the statement handler and the wait functions.
constexpr std::uint32_t kStatement = 0x8004F8E4u, kWaitStart = 0x80050018u, kWaitTest = 0x80050048u;
// Handler slot 50 lies 200 bytes into the handler table, the same word as the first one of the
// wait table. A test that runs statement nodes must therefore leave wait entry 0 alone.
constexpr std::uint32_t kStatementKind = 50;

// Statements are replaced by one double whose effect is written in the node itself, so a test
// describes a script as a list of statuses. The double logs each node it runs.
class ScriptRunnerTest : public ScriptCoreTest {
protected:
    std::vector<std::uint32_t> evaluated;  // nodes the statement handler ran

    void SetUp() override {
        store_u32(ram, kHandlers + 4 * kStatementKind, kStatement);
        // A statement node's word is the status it returns.
        TARVO_REPLACE(doubles, func_8004F8E4, [this](std::uint8_t* r, cpu_context* c) {
            // The handler protocol: context in a0, node in a1, value address in a2. The status
            // goes into the value's first word and tag 20 into its last, and the next node is
            // returned, 8 bytes further on.
            EXPECT_EQ(reg_u32(c, a0), kContext);
            const std::uint32_t n = reg_u32(c, a1);
            evaluated.push_back(n);
            store_u32(r, reg_u32(c, a2), load_u32(r, n));
            store_u32(r, reg_u32(c, a2) + 12, 20);
            set_ret(c, n + 8);
        });
        model_run_state();
        ram.put_words(kRec, {0, 0, kTable, 0, kState, 0});
        // Bit 0x20 marks a pending status as already taken, so by default nothing is merged into
        // the statuses a test lists.
        store_u8(ram, kPendingG, 0x20);
    }
    // The halfword at +4 is not written. It holds the block length cached by waiting statements,
    // so rewriting a node here keeps that cache.
    void node(std::uint32_t at, std::uint32_t word, std::uint32_t kind, std::uint32_t depth = 0) {
        store_u32(ram, at, word);
        store_u8(ram, at + 6, static_cast<std::uint8_t>(depth));
        store_u8(ram, at + 7, static_cast<std::uint8_t>(kind));
    }
    // Statements with the given statuses at depth 0, then an end node; answers the first.
    std::uint32_t block(std::uint32_t at, std::initializer_list<std::uint32_t> statuses) {
        std::uint32_t n = at;
        for (std::uint32_t s : statuses) {
            node(n, s, kStatementKind);
            n += 8;
        }
        // Kind 8 is the end node; a block that reaches it finishes with status 0x10.
        node(n, 0, 8);
        return at;
    }
    // The run state routines as their own description gives them, on the block at record +0x10.
    void model_run_state() {
        // Answers the run state block of the record in a0, which may be null; each routine below
        // decides for itself whether to test for that.
        auto B = [](std::uint8_t* r, cpu_context* c) { return load_u32(r, reg_u32(c, a0) + 0x10); };
        // Takes and releases a wait alike: both save the current armed and pending bytes and clear
        // the first 72 bytes, which end just before the position at +0x48.
        auto set = [](std::uint8_t* r, std::uint32_t b, std::uint32_t level, std::uint32_t w, std::uint32_t st) {
            store_u8(r, b + 0x4E, load_u8(r, 0x800E6228u));
            store_u8(r, b + 0x4F, load_u8(r, 0x800E1B2Cu));
            store_u8(r, b + 0x4D, static_cast<std::uint8_t>(level));
            store_u32(r, b + 0x48, w);
            store_u8(r, b + 0x4C, static_cast<std::uint8_t>(st));
            for (std::uint32_t i = 0; i < 72; ++i) store_u8(r, b + i, 0);
        };
        // The sense is inverted: 0 means a wait is held at this level, and 1 means there is none,
        // including when the block is missing.
        TARVO_REPLACE(doubles, func_80058790, [B](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = B(r, c);
            set_ret(c, (b == 0 || load_u8(r, b + 0x4C) != 1) ? 1 : load_u8(r, b + 0x4D) != (reg_u32(c, a1) & 0xFF));
        });
        // Brings back the armed and pending bytes saved with the wait and answers its position. It
        // reads through the block, so the caller has to know that one exists.
        TARVO_REPLACE(doubles, func_80058974, [B](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = B(r, c);
            EXPECT_NE(b, 0u) << "the run state must exist";
            store_u8(r, 0x800E6228u, load_u8(r, b + 0x4E));
            store_u8(r, 0x800E1B2Cu, load_u8(r, b + 0x4F));
            set_ret(c, load_u32(r, b + 0x48));
        });
        // A stricter test than the one by level: 0 needs both the level and the position to match,
        // which tells one call node from another in the same case.
        TARVO_REPLACE(doubles, func_800587C0, [B](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = B(r, c);
            if (b == 0 || load_u8(r, b + 0x4C) != 1 || load_u8(r, b + 0x4D) != (reg_u32(c, a1) & 0xFF))
                return set_ret(c, 1);
            set_ret(c, load_u32(r, b + 0x48) != reg_u32(c, a2));
        });
        // Answers 0 only when a block exists and is free. A missing block counts as occupied, so a
        // caller that needs to tell the two apart must look at the pointer itself.
        TARVO_REPLACE(doubles, func_800587FC, [B](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = B(r, c);
            set_ret(c, b == 0 ? 1 : load_u8(r, b + 0x4C) != 0);
        });
        // Takes a wait only when the block is free; an existing wait is neither moved nor
        // replaced. To move a wait, it has to be released first.
        TARVO_REPLACE(doubles, func_80058860, [B, set](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = B(r, c);
            if (load_u8(r, b + 0x4C) == 0) set(r, b, reg_u32(c, a1) & 0xFF, reg_u32(c, a2), 1);
        });
        // Releases a wait of whatever level.
        TARVO_REPLACE(doubles, func_8005888C, [B, set](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = B(r, c);
            if (load_u8(r, b + 0x4C) != 0) set(r, b, 0, 0, 0);
        });
        // Releases a wait only when its level is above the given one: level 3 goes when 2 is
        // passed, but levels 2 and 1 stay.
        TARVO_REPLACE(doubles, func_800588BC, [B, set](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = B(r, c);
            if (b != 0 && load_u8(r, b + 0x4C) != 0 && (reg_u32(c, a1) & 0xFF) < load_u8(r, b + 0x4D))
                set(r, b, 0, 0, 0);
        });
        // Releases a top-level wait, level 0, and leaves waits inside cases in place.
        TARVO_REPLACE(doubles, func_80058904, [B, set](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t b = B(r, c);
            if (b != 0 && load_u8(r, b + 0x4C) != 0 && load_u8(r, b + 0x4D) == 0) set(r, b, 0, 0, 0);
        });
        // Clears the block even when no wait is held.
        TARVO_REPLACE(doubles, func_80058948, [B, set](std::uint8_t* r, cpu_context* c) {
            if (const std::uint32_t b = B(r, c); b != 0) set(r, b, 0, 0, 0);
        });
    }
    // Writes the wait directly, without the armed and pending bytes at +0x4E and +0x4F. A test
    // that expects those to be restored has to store them itself.
    void wait_at(std::uint32_t level, std::uint32_t position) {
        store_u8(ram, kState + 0x4C, 1);
        store_u8(ram, kState + 0x4D, static_cast<std::uint8_t>(level));
        store_u32(ram, kState + 0x48, position);
    }
    // The block runner receives no record argument, so the record global has to be set before the
    // call.
    std::uint32_t run_block(std::uint32_t first) {
        store_u32(ram, kRunRecordG, kRec);
        return call(func_80044208, kContext, first, kVal);
    }
};

TEST_F(ScriptRunnerTest, BlockStopsByTheFlagsOfItsStatements) {
    // Statuses 0 and 0x04 let the block go on; 0x01, 0x02, 0x08 and 0x10 end it and become its
    // result. The returned node is the one after the last statement run, so stopping after two
    // gives kNodes + 16.
    struct Case {
        const char* name;
        std::initializer_list<std::uint32_t> statuses;
        std::uint32_t flags;
        int stop_after;  // statements run
    } cases[] = {
        {"end node after the first", {0}, 0x10, 1},
        {"runs on to the end", {0, 0, 0}, 0x10, 3},
        {"leave", {0, 0x02, 0}, 0x02, 2},
        {"next case", {0x10, 0}, 0x10, 1},
        {"restart", {0, 0x08, 0}, 0x08, 2},
        {"stop", {0x01, 0}, 0x01, 1},
        {"keep goes on", {0x04, 0}, 0x10, 2},
    };
    for (const Case& c : cases) {
        evaluated.clear();
        const std::uint32_t first = block(kNodes, c.statuses);
        EXPECT_EQ(run_block(first), kNodes + 8 * c.stop_after) << c.name;
        EXPECT_EQ(word(kVal), c.flags) << c.name;
        EXPECT_EQ(kind(kVal), 20u) << c.name;
        EXPECT_EQ(reg_u32(&ctx, v1), 20u);
        EXPECT_EQ(evaluated.size(), static_cast<std::size_t>(c.stop_after)) << c.name;
    }
}

TEST_F(ScriptRunnerTest, StopReleasesDeeperWaitsAndKeepReleasesAnyWait) {
    // With case 2 running, a stop passes 2 as the level, and the wait in case 3 lies above it.
    store_u8(ram, kCaseIndexG, 2);
    wait_at(3, 0x80250000u);
    run_block(block(kNodes, {0x01}));
    EXPECT_EQ(load_u8(ram, kState + 0x4C), 0u) << "a wait in case 3 is released by a stop in case 2";
    const Call k = doubles.calls_of("func_800588BC").at(0);
    EXPECT_EQ(k.a[0], kRec);
    EXPECT_EQ(k.a[1], 2u);
    // Level 1 is below the running case, so the release by level would leave this wait; status
    // 0x04 must use the routine that ignores the level.
    wait_at(1, 0x80250000u);
    run_block(block(kNodes, {0x04}));
    EXPECT_EQ(doubles.calls_of("func_8005888C").at(0).a[0], kRec);
    EXPECT_EQ(load_u8(ram, kState + 0x4C), 0u);
}

TEST_F(ScriptRunnerTest, WhileResumingEachNextNodeIsStored) {
    // The first two statements go on and store kNodes + 8, then kNodes + 16. The third leaves, so
    // the node after it is not stored.
    store_u8(ram, kResumingG, 1);
    run_block(block(kNodes, {0, 0, 0x02}));
    EXPECT_EQ(word(kRec + 4), kNodes + 16) << "the node after the last statement that went on";
    // Outside a resume the stored position belongs to the top-level script, and running a case
    // must not move it.
    store_u8(ram, kResumingG, 0);
    store_u32(ram, kRec + 4, 0);
    run_block(block(kNodes, {0, 0, 0x02}));
    EXPECT_EQ(word(kRec + 4), 0u);
}

TEST_F(ScriptRunnerTest, PendingStatusIsMergedOnce) {
    // A merge sets the pending byte to 0x20 and arms the next call, which then changes nothing but
    // the armed flag. In the third row, status 0x03 gives up its low two bits for the pending
    // 0x01; in the fourth, 0x1F becomes 0x1E.
    struct Case {
        std::uint32_t s, pending, armed, next_depth;
        std::uint32_t result, pending_after, armed_after;
    } cases[] = {
        {0x03, 0x21, 0, 0, 0x03, 0x21, 0},  // already taken: unchanged
        {0x03, 0x01, 1, 0, 0x03, 0x01, 0},  // armed: unchanged, disarmed
        {0x03, 0x01, 0, 0, 0x01, 0x20, 1},  // merged: low bits replaced by the pending status
        {0x1F, 0x02, 0, 0, 0x1E, 0x20, 1},  // 0x04 kept only at a change of depth
        {0x1C, 0x02, 0, 5, 0x1C, 0x20, 1},  // 0x04 and the same depth: unchanged
        {0x0C, 0x40, 0, 5, 0x0C, 0x20, 1},
    };
    for (const Case& c : cases) {
        value(kVal, c.s, 20);
        node(kNodes, 0, 1, c.next_depth);
        store_u8(ram, kPendingG, static_cast<std::uint8_t>(c.pending));
        store_u8(ram, kArmedG, static_cast<std::uint8_t>(c.armed));
        // The depth argument counts by its low byte, so 0x105 is depth 5.
        EXPECT_EQ(call(func_80044164, kVal, kNodes, 0x105), c.result) << std::hex << c.s << " " << c.pending;
        EXPECT_EQ(load_u8(ram, kPendingG), c.pending_after);
        EXPECT_EQ(load_u8(ram, kArmedG), c.armed_after);
    }
    node(kNodes, 0, 1, 5);
    // The depth comparison also uses the low byte: 0x305 matches a node at depth 5.
    EXPECT_EQ(call(func_80044150, kNodes, 0x305), 1u);
    EXPECT_EQ(call(func_80044150, kNodes, 4), 0u);
}

TEST_F(ScriptRunnerTest, CaseRunGoesOnThroughTheCasesAndRestarts) {
    store_u8(ram, kTable + 8, 0);
    // With a count of zero no case is read, yet the record global is already set.
    EXPECT_EQ(call(func_8004430C, kContext, kRec), 0u) << "no cases";
    EXPECT_EQ(word(kRunRecordG), kRec);
    ram.put_words(kTable, {kFirsts});
    store_u8(ram, kTable + 8, 3);
    // The first case ends by its own 0x10 and the second by reaching its end node; both lead on to
    // the next case. The third stops, which makes the answer 1.
    ram.put_words(kFirsts, {block(kNodes, {0x10}), block(kNodes + 0x100, {0}), block(kNodes + 0x200, {0x01})});
    store_u8(ram, kResumingG, 1);
    EXPECT_EQ(call(func_8004430C, kContext, kRec), 1u);
    EXPECT_EQ(evaluated, (std::vector<std::uint32_t>{kNodes, kNodes + 0x100, kNodes + 0x200}));
    // The case index counts from 1, which leaves 0 for the top level.
    EXPECT_EQ(load_u8(ram, kCaseIndexG), 3u);
    EXPECT_EQ(load_u8(ram, kResumingG), 0u);
    // The last case going on ends the run; any other status too.
    store_u32(ram, kNodes + 0x200, 0x10);
    EXPECT_EQ(call(func_8004430C, kContext, kRec), 0u);
    block(kNodes, {0x02, 0});  // leaving just before an end node would be a finished block
    evaluated.clear();
    EXPECT_EQ(call(func_8004430C, kContext, kRec), 0u);
    EXPECT_EQ(evaluated.size(), 1u);
    // Restart: from the first case again, with the progress flag cleared.
    block(kNodes, {0x10});
    store_u32(ram, kNodes + 0x100, 0x08);
    int runs = 0;
    // The second statement run asks for a restart. When the first case comes round again it must
    // answer 0x01 instead of its stored 0x10, or the run would restart without end.
    TARVO_REPLACE(doubles, func_8004F8E4, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t n = reg_u32(c, a1);
        evaluated.push_back(n);
        ++runs;
        // The flag is raised just before the restart, so finding 0 afterwards proves that the
        // restart cleared it.
        if (runs == 2) store_u8(r, kProgressG, 1);
        store_u32(r, reg_u32(c, a2), runs > 2 && n == kNodes ? 0x01 : load_u32(r, n));
        set_ret(c, n + 8);
    });
    evaluated.clear();
    EXPECT_EQ(call(func_8004430C, kContext, kRec), 1u);
    EXPECT_EQ(evaluated, (std::vector<std::uint32_t>{kNodes, kNodes + 0x100, kNodes}));
    EXPECT_EQ(load_u8(ram, kProgressG), 0u);
}

TEST_F(ScriptRunnerTest, CaseRunStartsAWaitingCaseAtItsPosition) {
    ram.put_words(kTable, {kFirsts});
    store_u8(ram, kTable + 8, 2);
    ram.put_words(kFirsts, {block(kNodes, {0x10}), block(kNodes + 0x100, {0})});
    block(kNodes + 0x300, {0x01});
    // Case 1 still starts at its first node; case 2 is the waiting one and begins at the wait's
    // position instead of at kNodes + 0x100.
    wait_at(2, kNodes + 0x300);
    store_u8(ram, kState + 0x4E, 1);
    // With bit 0x20 set, the restored status counts as taken, so the merge leaves it unchanged and
    // it can still be read after the run.
    store_u8(ram, kState + 0x4F, 0x21);
    EXPECT_EQ(call(func_8004430C, kContext, kRec), 1u);
    EXPECT_EQ(evaluated, (std::vector<std::uint32_t>{kNodes, kNodes + 0x300}));
    EXPECT_EQ(load_u8(ram, kPendingG), 0x21u) << "the saved bytes are restored with the position";
}

TEST_F(ScriptRunnerTest, ResumeRunsFromTheStoredPosition) {
    // No stored position and no wait: the answer is 0x10, as for a finished block, and no
    // statement runs.
    EXPECT_EQ(call(func_8004442C, kContext, kRec), 0x10u) << "nothing stored";
    EXPECT_EQ(load_u8(ram, kResumingG), 1u);
    // The stored position; the node where the run stopped is stored again.
    block(kNodes, {0, 0x01, 0});
    store_u32(ram, kRec + 4, kNodes);
    // A stale case index must be reset to 0, since a resume runs the top level and a wait taken
    // there needs level 0.
    store_u8(ram, kCaseIndexG, 4);
    EXPECT_EQ(call(func_8004442C, kContext, kRec), 0x01u);
    EXPECT_EQ(load_u8(ram, kCaseIndexG), 0u);
    EXPECT_EQ(word(kRec + 4), kNodes + 16);
    // An end node resumes from the case table's resume node; leaving keeps the position.
    node(kNodes + 0x100, 0, 8);
    block(kNodes + 0x200, {0x02, 0});
    // The table's second word points to a cell, and the cell holds the resume node, so there are
    // two reads on the way.
    ram.put_words(kTable, {kFirsts, 0x80234000u});
    store_u32(ram, 0x80234000u, kNodes + 0x200);
    store_u32(ram, kRec + 4, kNodes + 0x100);
    EXPECT_EQ(call(func_8004442C, kContext, kRec), 0x02u);
    EXPECT_EQ(evaluated.back(), kNodes + 0x200);
    // Status 0x02 does not write the position back. It still names the end node, so the next
    // resume starts from the table's resume node again.
    EXPECT_EQ(word(kRec + 4), kNodes + 0x100);
    // A wait at the top level resumes at its position.
    block(kNodes + 0x300, {0x10});
    // The wait's position takes precedence over the stored one, which still names the end node
    // from the step before.
    wait_at(0, kNodes + 0x300);
    EXPECT_EQ(call(func_8004442C, kContext, kRec), 0x10u);
    EXPECT_EQ(evaluated.back(), kNodes + 0x300);
    EXPECT_EQ(word(kRec + 4), kNodes + 0x308);
}

TEST_F(ScriptRunnerTest, TopLevelWaitBecomesTheResumePosition) {
    // Without a wait the stored position must stay as it is.
    call(func_800444F4, kRec);
    EXPECT_EQ(word(kRec + 4), 0u);
    wait_at(0, kNodes + 0x40);
    call(func_800444F4, kRec);
    EXPECT_EQ(word(kRec + 4), kNodes + 0x40);
    // The wait is given up once its position has been copied; the stored position then carries the
    // place on its own.
    EXPECT_EQ(load_u8(ram, kState + 0x4C), 0u);
    EXPECT_EQ(doubles.calls_of("func_80058904").at(0).a[0], kRec);
}

TEST_F(ScriptRunnerTest, TickResumesUnlessACaseStoppedOrAWaitRan) {
    // A case run that answers 1 or raises the progress flag skips the resume and turns a top-level
    // wait into the stored position. Otherwise the resume runs, and its answer 0x08 repeats the
    // tick from the case run; 0x09 also carries the stop bit and ends it. The tick answers the
    // progress flag.
    struct Case {
        std::vector<std::uint32_t> cases, resumes;  // answers of the case runs and the resumes
        std::vector<std::uint32_t> progress;        // progress flag set by each case run
        std::vector<std::string> want;
        std::uint32_t ran;
    } cases[] = {
        {{0}, {0x10}, {0}, {"func_8004430C", "func_8004442C"}, 0},
        {{1}, {}, {0}, {"func_8004430C", "func_800444F4"}, 0},
        {{0}, {}, {1}, {"func_8004430C", "func_800444F4"}, 1},
        {{0, 0}, {0x08, 0x02}, {0, 0}, {"func_8004430C", "func_8004442C", "func_8004430C", "func_8004442C"}, 0},
        {{0}, {0x09}, {0}, {"func_8004430C", "func_8004442C"}, 0},
    };
    for (const Case& c : cases) {
        // Each row has its own doubles, as they capture the row's counters and log by reference.
        Doubles d;
        std::size_t ci = 0, ri = 0;
        std::vector<std::string> seen;
        TARVO_REPLACE(d, func_8004430C, [&](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), kContext);
            EXPECT_EQ(reg_u32(x, a1), kRec);
            // The flag has to be cleared before every case run. The third row leaves it at 1, so
            // the fourth would fail if the tick didn't clear it.
            EXPECT_EQ(load_u8(r, kProgressG), 0u);
            seen.push_back("func_8004430C");
            store_u8(r, kProgressG, static_cast<std::uint8_t>(c.progress.at(ci)));
            // The checked access throws when a routine is called more often than the row lists, so
            // an endless repeat can't hang the test.
            set_ret(x, c.cases.at(ci++));
        });
        TARVO_REPLACE(d, func_8004442C, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a1), kRec);
            seen.push_back("func_8004442C");
            set_ret(x, c.resumes.at(ri++));
        });
        TARVO_REPLACE(d, func_800444F4, [&](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), kRec);
            seen.push_back("func_800444F4");
        });
        EXPECT_EQ(call(func_8004453C, kContext, kRec), c.ran);
        EXPECT_EQ(seen, c.want);
    }
}

// A waiting statement: node word = wait-table entry, operands after it, its block one deeper.
TEST_F(ScriptRunnerTest, WaitingStatementStartsOnceThenSkipsItsBlock) {
    // Wait entries are 16 bytes, with the start function first and the test function second. Entry
    // 2 keeps clear of the word shared with the statement handler's slot.
    ram.put_words(kWaitTable + 16 * 2, {kWaitStart, kWaitTest});
    // Only the low byte of the test's answer becomes the status, so 0x104 is stored as 4.
    std::uint32_t test_answer = 0x104;
    TARVO_REPLACE(doubles, func_80050018, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kContext);
        // Stands for a start function that consumes one 8-byte operand.
        set_ret(c, reg_u32(c, a1) + 8);
    });
    TARVO_REPLACE(doubles, func_80050048, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kContext);
        set_ret(c, test_answer);
    });
    // The two nodes at depth 1 form the statement's block, and the node at kNodes + 24, back at
    // depth 0, ends it.
    node(kNodes - 8, 0, 1, 0);
    node(kNodes, 2, 40, 0);
    node(kNodes + 8, 0, 6, 1);
    node(kNodes + 16, 0, 6, 1);
    node(kNodes + 24, 0, 6, 0);
    store_u32(ram, kRunRecordG, kRec);
    store_u8(ram, kCaseIndexG, 1);
    store_u8(ram, kPendingG, 0x33);
    EXPECT_EQ(call(func_80043FC0, kContext, kNodes, kVal), kNodes + 16) << "the start function's next node";
    EXPECT_EQ(doubles.calls_of("func_80050018").at(0).a[1], kNodes + 8);
    EXPECT_EQ(word(kVal), 4u);
    EXPECT_EQ(kind(kVal), 20u);
    EXPECT_EQ(load_u8(ram, kProgressG), 1u);
    EXPECT_EQ(load_u8(ram, kState + 0x4C), 1u);
    EXPECT_EQ(load_u8(ram, kState + 0x4D), 1u);
    // The wait is held at the statement itself, not behind it, so that the next run comes back
    // here and asks the test function again.
    EXPECT_EQ(word(kState + 0x48), kNodes);
    EXPECT_EQ(load_u8(ram, kState + 0x4F), 0x33u);
    // Second run: the block (two nodes at depth 1) is skipped and its length kept.
    store_u8(ram, kProgressG, 0);
    test_answer = 2;
    EXPECT_EQ(call(func_80043FC0, kContext, kNodes, kVal), kNodes + 24);
    // The cached length counts the statement too: one node plus a block of two gives 3, and 3 * 8
    // leads to kNodes + 24.
    EXPECT_EQ(load_u16(ram, kNodes + 4), 3u);
    EXPECT_EQ(word(kVal), 2u);
    EXPECT_EQ(load_u8(ram, kProgressG), 1u);
    EXPECT_EQ(doubles.count("func_80050018"), 1u);
    // Third run: the cached length holds even when the nodes change.
    node(kNodes + 24, 0, 6, 1);
    EXPECT_EQ(call(func_80043FC0, kContext, kNodes, kVal), kNodes + 24);
}

TEST_F(ScriptRunnerTest, WaitingStatementInsideACallWaitsAtTheCallNode) {
    // Entry 0 overwrites the statement handler's slot, which has no effect here because no
    // statement node is run.
    ram.put_words(kWaitTable, {kWaitStart, kWaitTest});
    TARVO_REPLACE(doubles, func_80050018, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a1)); });
    TARVO_REPLACE(doubles, func_80050048);
    store_u32(ram, kRunRecordG, kRec);
    store_u8(ram, kCaseIndexG, 2);
    // A nonzero call level means the waiting statement belongs to a callee. The case can only be
    // re-entered through the call, so the wait has to name the outer call node.
    store_u8(ram, kLevelG, 1);
    store_u32(ram, kCallNodeG, 0x80260000u);
    node(kNodes, 0, 40);
    call(func_80043FC0, kContext, kNodes, kVal);
    EXPECT_EQ(word(kState + 0x48), 0x80260000u);
}

TEST_F(ScriptRunnerTest, WaitingWithoutARunStateIsError24) {
    TARVO_REPLACE(doubles, func_80044600);
    // A null run state leaves nowhere to keep the wait, and the statement must give up before it
    // tries to take one.
    store_u32(ram, kRec + 0x10, 0);
    store_u32(ram, kRunRecordG, kRec);
    node(kNodes, 0, 40);
    // Junk in the value shows that the error path writes both the zero status and the tag.
    value(kVal, 0xEE, 0xEE);
    EXPECT_EQ(call(func_80043FC0, kContext, kNodes, kVal), 0u);
    const Call k = doubles.calls_of("func_80044600").at(0);
    EXPECT_EQ(k.a[0], 24u);
    EXPECT_EQ(k.a[1], 0u);
    EXPECT_EQ(word(kVal), 0u);
    EXPECT_EQ(kind(kVal), 20u);
    // Taking a wait would write through the null block, so this routine must not be reached.
    EXPECT_EQ(doubles.count("func_80058860"), 0u);
}

// A sub-script call; the call record's cells hold the callee's first and current node.
class SubScriptTest : public ScriptRunnerTest {
protected:
    static constexpr std::uint32_t kCall = 0x80270000u, kFirstCell = 0x80271000u, kCurrentCell = 0x80272000u,
                                   kCallNode = 0x80273000u;
    // The current node differs from the first, so the node run first shows which cell was used.
    // The outer call node and level 2 stand for a call made from inside another sub-script, and
    // both must come back when the call ends.
    void SetUp() override {
        ScriptRunnerTest::SetUp();
        // The call record holds addresses of two cells, not the nodes themselves; the callee's
        // progress is kept by rewriting the second cell.
        ram.put_words(kCall, {kFirstCell, kCurrentCell});
        store_u32(ram, kFirstCell, kNodes);
        store_u32(ram, kCurrentCell, kNodes + 0x100);
        node(kCallNode, kCall, 41);
        store_u32(ram, kRunRecordG, kRec);
        store_u8(ram, kCaseIndexG, 1);
        store_u32(ram, kCallNodeG, 0x80280000u);
        store_u8(ram, kLevelG, 2);
    }
};

TEST_F(SubScriptTest, FinishedCallRestartsTheCalleeAndGoesOn) {
    block(kNodes, {0, 0x10});
    // While the callee runs, the call node global names this call and the level is one higher, so
    // a wait inside the callee is recorded against this call.
    TARVO_REPLACE(doubles, func_8004F8E4, [this](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(load_u32(r, kCallNodeG), kCallNode);
        EXPECT_EQ(load_u8(r, kLevelG), 3u);
        const std::uint32_t n = reg_u32(c, a1);
        evaluated.push_back(n);
        store_u32(r, reg_u32(c, a2), load_u32(r, n));
        set_ret(c, n + 8);
    });
    EXPECT_EQ(call(func_80043640, kContext, kCallNode, kVal), kCallNode + 8);
    EXPECT_EQ(evaluated.front(), kNodes) << "not waiting in it: the callee starts from its first node";
    // The callee's closing 0x10 only ends the callee. The caller sees 0 and goes on with its next
    // node.
    EXPECT_EQ(word(kVal), 0u);
    EXPECT_EQ(kind(kVal), 20u);
    EXPECT_EQ(word(kCurrentCell), kNodes);
    EXPECT_EQ(word(kCallNodeG), 0x80280000u);
    EXPECT_EQ(load_u8(ram, kLevelG), 2u);
    // Restart status: the value keeps it.
    block(kNodes, {0x08});
    // A restart concerns the whole case run, so unlike 0x10 it is handed to the caller, although
    // the call still counts as finished.
    EXPECT_EQ(call(func_80043640, kContext, kCallNode, kVal), kCallNode + 8);
    EXPECT_EQ(word(kVal), 0x08u);
    EXPECT_EQ(word(kCallNodeG), 0x80280000u);
}

TEST_F(SubScriptTest, AWaitInsideTheCalleeKeepsItsPlace) {
    // Waiting at this call in this case: the callee goes on from its current node.
    block(kNodes + 0x100, {0x01});
    // Case 1 and this call node both match the running call, which is the condition for entering
    // at the current node instead of the first.
    wait_at(1, kCallNode);
    store_u8(ram, kState + 0x4F, 0x20);  // no pending status saved with the wait
    TARVO_REPLACE(doubles, func_8004F8E4, [this](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t n = reg_u32(c, a1);
        evaluated.push_back(n);
        // The statement waits again (at the node it names), then stops.
        store_u8(r, kState + 0x4C, 1);
        store_u8(r, kState + 0x4D, 1);
        store_u32(r, kState + 0x48, kNodes + 0x180);
        store_u32(r, reg_u32(c, a2), 0x01);
        set_ret(c, n + 8);
    });
    node(kNodes + 0x180, 0, 5);
    // Answering the call node itself, not the one after it, keeps the caller from moving past an
    // unfinished call.
    EXPECT_EQ(call(func_80043640, kContext, kCallNode, kVal), kCallNode) << "the call runs again next tick";
    EXPECT_EQ(evaluated, std::vector<std::uint32_t>{kNodes + 0x100});
    // The inner position moves into the callee's current cell before the wait is pinned to the
    // call node; otherwise the place inside the callee would be lost.
    EXPECT_EQ(word(kCurrentCell), kNodes + 0x180);
    EXPECT_EQ(load_u8(ram, kState + 0x4C), 1u);
    // Taking a wait does nothing while one is held, so the callee's wait has to be released before
    // this one can be taken.
    EXPECT_EQ(word(kState + 0x48), kCallNode) << "the wait is held at the call node";
    const Call hold = doubles.calls_of("func_80058860").back();
    EXPECT_EQ(std::vector<std::uint32_t>(hold.a, hold.a + 3), std::vector<std::uint32_t>({kRec, 1, kCallNode}));
    EXPECT_EQ(word(kCallNodeG), 0x80280000u);
    EXPECT_EQ(load_u8(ram, kLevelG), 2u);
}

TEST_F(SubScriptTest, AWaitAtANodeThatCannotResumeIsLeftAlone) {
    block(kNodes, {0x02, 0});
    // The wait names a node of kind 39, where the test before used kind 5; the call must not move
    // such a wait to itself.
    node(kNodes + 0x180, 0, 39);
    TARVO_REPLACE(doubles, func_8004F8E4, [](std::uint8_t* r, cpu_context* c) {
        store_u8(r, kState + 0x4C, 1);
        store_u8(r, kState + 0x4D, 1);
        store_u32(r, kState + 0x48, kNodes + 0x180);
        store_u32(r, reg_u32(c, a2), 0x02);
        set_ret(c, reg_u32(c, a1) + 8);
    });
    EXPECT_EQ(call(func_80043640, kContext, kCallNode, kVal), kCallNode);
    // The callee is set back to its first node, and kNodes + 0x180 is not stored as a place to
    // continue.
    EXPECT_EQ(word(kCurrentCell), kNodes);
    EXPECT_EQ(doubles.count("func_80058860"), 0u);
    EXPECT_EQ(word(kCallNodeG), kCallNode) << "the innermost call stays this one";
}

TEST_F(ScriptRunnerTest, BlockScanners) {
    // depths: [before]=1, then 2 3 3 2 1 ...
    const std::uint32_t depths[] = {1, 2, 3, 3, 2, 1, 2};
    for (std::uint32_t i = 0; i < 7; ++i) node(kNodes + 8 * i, 0, 6, depths[i]);
    // Depth 1 of the node before sets the limit: the scan passes the depths 2, 3, 3 and 2 and
    // stops at the 1 in the sixth node.
    EXPECT_EQ(call(func_80043E7C, kNodes + 8), kNodes + 40);
    // Nodes at depth 3 belong to inner blocks and are not counted, which leaves the two at depth
    // 2.
    EXPECT_EQ(call(func_80044714, kNodes + 8), 2u) << "the nodes one level deeper";
    EXPECT_EQ(call(func_80043E7C, kNodes + 40), kNodes + 40) << "not deeper: the node itself";
    EXPECT_EQ(call(func_80044714, kNodes + 40), 0u);
    node(kNodes + 24, 0, 8, 3);
    EXPECT_EQ(call(func_80043E7C, kNodes + 8), kNodes + 24) << "an end node ends the scan";
    EXPECT_EQ(call(func_80044714, kNodes + 8), 1u);
    // Counting a script up to its end node.
    store_u32(ram, 0x80290000u, 0);
    EXPECT_EQ(call(func_8004476C, 0x80290000u), 0u);
    store_u32(ram, 0x80290000u, kNodes + 8);
    // The end node is included: kNodes + 8, + 16 and + 24 make 3. Register a1 is left just past
    // it.
    EXPECT_EQ(call(func_8004476C, 0x80290000u), 3u);
    EXPECT_EQ(reg_u32(&ctx, a1), kNodes + 32);
}

TEST_F(ScriptRunnerTest, ErrorReportNamesTheCodeAndItsArgument) {
    std::vector<std::uint32_t> stack;
    TARVO_REPLACE(doubles, func_800781BC, [&](std::uint8_t* r, cpu_context* c) {
        // In this calling convention the first four arguments travel in registers and the rest lie
        // on the stack from sp + 0x10.
        const std::uint32_t s = reg_u32(c, sp);
        for (std::uint32_t i = 0x10; i < 0x20; i += 4) stack.push_back(load_u32(r, s + i));
    });
    store_u8(ram, 0x800BF980u, 7);
    // Of the code 0x3000A only 10 is reported; the 3 in its upper half does not appear among the
    // arguments.
    call(func_80044600, 0x3000A, 0x55);
    const Call k = doubles.calls_of("func_800781BC").at(0);
    EXPECT_EQ(std::vector<std::uint32_t>(k.a, k.a + 4), std::vector<std::uint32_t>({66, 7, 0, 10}));
    EXPECT_EQ(stack, std::vector<std::uint32_t>({0xFFFFFFFFu, 255, 255, 0x55}));
}

TEST_F(ScriptRunnerTest, CaseTableSwitches) {
    constexpr std::uint32_t kInitialTable = 0x80235000u, kCell = 0x80236000u;
    // The position and the previous table start as junk, so the reset has to overwrite them.
    ram.put_words(kRec, {0, 0x1111, kTable, 0x2222, kState, kInitialTable});
    ram.put_words(kInitialTable, {0, kCell});
    store_u32(ram, kCell, kNodes + 0x40);
    // The wait belongs to the old table's case 1, so going back to the initial table must drop it.
    wait_at(1, kNodes);
    call(func_80044688, kRec);
    EXPECT_EQ(word(kRec + 8), kInitialTable);
    EXPECT_EQ(word(kRec + 0x0C), kInitialTable) << "the previous table is the initial one too";
    EXPECT_EQ(word(kRec + 4), kNodes + 0x40);
    EXPECT_EQ(load_u8(ram, kState + 0x4C), 0u);
    // The new table has no resume cell, so the switch must store position 0 instead of reading
    // through a null pointer.
    ram.put_words(kTable, {0, 0});
    EXPECT_EQ(call(func_800446B8, kRec, kTable), 1u);
    // The table in use before the switch moves to +0x0C.
    EXPECT_EQ(word(kRec + 0x0C), kInitialTable);
    EXPECT_EQ(word(kRec + 8), kTable);
    EXPECT_EQ(word(kRec + 4), 0u);
}
}  // namespace
