/*
 * Feeds the interpreter hand-encoded command lists, written into synthetic console memory, and
 * checks the RDP, RSP and State fields they leave behind or the messages they print to stderr. A
 * colour-setting command usually serves as the trace: its value shows whether the walk reached it.
 * Walk and PerList start a task first, because a display list is walked only once a microcode is
 * selected; Microcode starts its own tasks and RDPList starts none. Interpreter and State live for
 * a whole test, so counters, colours and the extended opcode carry over from one run to the next.
 */
#include <functional>

#include "interpreter_fixture.hpp"

namespace {

using qx64test::Cmd;
using QX64::DrawAttribute;

// Starts with the F3DEX2 segments loaded, so the lists use that family's encoding and runList's
// default end opcode, 0xDF, ends them.
class Walk : public qx64test::InterpreterTest {
protected:
    void SetUp() override { startTask(); }
};

TEST_F(Walk, FirstCommandEndsTheListWhenNothingWasCalled) {
    runList({});
    EXPECT_EQ(state_->displayListCounter, 1u);
    EXPECT_EQ(state_->displayListAddress, 0x10000u);
    EXPECT_TRUE(state_->displayListReturnStack.empty());
}

TEST_F(Walk, CallReturnsToTheCommandAfterIt) {
    put(0x20000, {{0xF7000000, 0x12345678}, {0xDF000000, 0}});
    // A zero byte after 0xDE makes it a call, which pushes a return address. The environment
    // colour can only change if the walk comes back to the second command.
    runList({{0xDE000000, 0x00020000}, {0xFB000000, 0xFF000000}});
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0x12345678u);
    EXPECT_FLOAT_EQ(state_->rdp->envColorStack.top().r, 1.0f);
    EXPECT_TRUE(state_->displayListReturnStack.empty());
}

TEST_F(Walk, BranchDoesNotReturn) {
    put(0x20000, {{0xF7000000, 0x11}, {0xDF000000, 0}});
    // The 01 after the opcode turns the call into a branch that pushes nothing. The 0xDF at
    // 0x20000 then ends the whole walk, so the fill colour stays 0x11 and 0x22 is not reached.
    runList({{0xDE010000, 0x00020000}, {0xF7000000, 0x22}});
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0x11u);
    EXPECT_TRUE(state_->displayListReturnStack.empty());
}

TEST_F(Walk, CallsGoThroughTheSegmentTable) {
    put(0x30000, {{0xF7000000, 0x33}, {0xDF000000, 0}});
    // The offset 0x18 is 24, and at four bytes an entry that is segment 6. The call address
    // 0x06000000 selects segment 6 with offset 0, so it resolves to 0x30000.
    runList({{0xDB060018, 0x00030000}, {0xDE000000, 0x06000000}});
    EXPECT_EQ(state_->rsp->segments[6], 0x30000u);
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0x33u);
}

TEST_F(Walk, JumpOutsideConsoleMemoryEndsTheWalk) {
    // The target is 15 MiB into a 1 MiB memory. The walk ends there instead of returning to the
    // caller, so the fill colour keeps its initial 0 and no return address is left behind.
    const std::string err = captureStderr([&] { runList({{0xDE000000, 0x00F00000}, {0xF7000000, 0x44}}); });
    EXPECT_NE(err.find("outside console memory"), std::string::npos);
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0u);
    EXPECT_TRUE(state_->displayListReturnStack.empty());
}

TEST_F(Walk, ListRunningOffTheEndOfMemoryStops) {
    // The final eight bytes hold exactly one command. It must still run; the walk stops when it
    // would fetch the next one.
    const std::uint32_t last = RamSize - 8;
    put(last, {{0xF7000000, 0x55}});
    const std::string err = captureStderr([&] { run(last); });
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0x55u);
    EXPECT_NE(err.find("past the end"), std::string::npos);
}

TEST_F(Walk, ListWithoutAnEndIsStopped) {
    // A branch leaves the return stack empty, so a nesting limit cannot catch this loop; the walk
    // needs a bound of its own.
    put(0x10000, {{0xDE010000, 0x00010000}});  // branches to itself
    const std::string err = captureStderr([&] { run(0x10000); });
    EXPECT_NE(err.find("has no end"), std::string::npos);
}

TEST_F(Walk, RunawayNestingIsStopped) {
    put(0x10000, {{0xDE000000, 0x00010000}});  // calls itself
    const std::string err = captureStderr([&] { run(0x10000); });
    EXPECT_NE(err.find("nest too deeply"), std::string::npos);
    // Each self-call pushes another return address, so the stack would grow without end if its
    // depth were not capped.
    EXPECT_LE(state_->displayListReturnStack.size(), 4096u);
}

TEST_F(Walk, ListOutsideMemoryIsNotWalked) {
    // The list pointer lies eight commands before the start of memory. The list is refused, yet it
    // still counts as one in displayListCounter.
    const std::string err = captureStderr([&] { interpreter_->processDisplayLists(0, at(0) - 8); });
    EXPECT_NE(err.find("outside console memory"), std::string::npos);
    EXPECT_EQ(state_->displayListCounter, 1u);
}

TEST_F(Walk, ExtendedCommandsFollowTheControlCommand) {
    // The low 24 bits of the first word are the magic. The top digit of the second word picks the
    // action: 1 enables extended commands under the opcode in its low byte, here 0x64.
    runList({{0xE0515864, 0x10000064}, {0x6400000E, 1}});
    EXPECT_EQ(interpreter_->extendedOpcode, 0x64);
    EXPECT_EQ(state_->rdp->extendedModeFlags, 1u);

    // Action 2 sets the opcode back to 0, so the 0x64 command after it is no longer recognised and
    // the mode flags keep the 1 from the first list.
    runList({{0xE0515864, 0x20000000}, {0x6400000F, 3}});
    EXPECT_EQ(interpreter_->extendedOpcode, 0);
    EXPECT_EQ(state_->rdp->extendedModeFlags, 1u);

    // Without the magic the same command is a no-op.
    runList({{0xE0515865, 0x10000064}, {0x6400000E, 0}});
    EXPECT_EQ(interpreter_->extendedOpcode, 0);
}

TEST_F(Walk, ExtendedOpcodeOutlivesTasksAndIndicesPast51DoNothing) {
    runList({{0xE0515864, 0x10000064}});
    startTask();
    // Index 0x34 is 52, the first one past the table, and 0xFFFFFF is far beyond it. Index 0x10
    // afterwards sets flag 8, which shows that the walk went on and that the opcode survived the
    // new task.
    runList({{0x64000034, 0}, {0x64FFFFFF, 0}, {0x64000010, 1}});
    EXPECT_EQ(state_->rdp->extendedModeFlags, 8u);
}

TEST_F(Walk, ExtendedProbeWritesOneAndControlCallsReturn) {
    put(0x20000, {{0xF7000000, 0x66}, {0xDF000000, 0}});
    // Action 0 writes 1 to the address in the second word, 0x18000, so a program can probe for
    // support. Action 3 calls the list at 0x20000, and the environment colour shows that it
    // returned.
    runList({{0xE0515864, 0x00018000}, {0xE0515864, 0x30020000}, {0xFB000000, 0x000000FF}});
    EXPECT_EQ(tarvo::rdram_read_u32(ram_.data(), tarvo::rdram_base_vram | 0x18000), 1u);
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0x66u);
    EXPECT_FLOAT_EQ(state_->rdp->envColorStack.top().a, 1.0f);
}

TEST_F(Walk, ExtendedCommandsReadingPastMemoryEndTheWalk) {
    runList({{0xE0515864, 0x10000064}});
    const std::uint32_t last = RamSize - 8;
    // The command itself fits in the last eight bytes, but its operands would lie past the end of
    // memory. It must be dropped whole, leaving the scissor alignment at its default.
    put(last, {{0x64000008, 0}});  // reads two more commands
    const std::string err = captureStderr([&] { run(last); });
    EXPECT_NE(err.find("extended command runs past"), std::string::npos);
    EXPECT_EQ(state_->rdp->scissorAlign, QX64::RectAlignment{});
}

TEST_F(Walk, PushAndPopThroughExtendedCommands) {
    runList({{0xE0515864, 0x10000064},
             {0xFB000000, 0x11111111},
             {0x6400001F, 0},  // push env
             {0xFB000000, 0x22222222},
             {0x64000020, 0}});  // pop env
    // The pop brings back the pushed 0x11 over the later 0x22, and the depth returns to 1 because
    // the stack keeps a base entry.
    EXPECT_FLOAT_EQ(state_->rdp->envColorStack.top().r, static_cast<float>(0x11) / 255.0f);
    EXPECT_EQ(state_->rdp->envColorStack.depth, 1);
}

// Microcode selection.
class Microcode : public qx64test::InterpreterTest {};

TEST_F(Microcode, SameMicrocodeIsDetectedOnceAndResetEveryTask) {
    startTask();
    ASSERT_NE(interpreter_->currentGBI, nullptr);
    EXPECT_EQ(interpreter_->currentGBI->ucode, QX64::GBIUCode::F3DEX2);
    EXPECT_EQ(state_->rsp->clipRatio[0], 2);
    // Breaking the text segment would make detection fail; the cached pair skips it.
    ram_[Text] ^= 0xFF;
    startTask();
    ASSERT_NE(interpreter_->currentGBI, nullptr);
    EXPECT_EQ(state_->rsp->clipRatio[0], 2);  // reset hook ran again after the RSP reset
}

TEST_F(Microcode, UnknownMicrocodeIsReportedOnceAndItsListsAreNotWalked) {
    const std::string first = captureStderr([&] { startTask(UnknownText, UnknownData); });
    EXPECT_NE(first.find("Unable to find a matching GBI"), std::string::npos);
    EXPECT_EQ(interpreter_->currentGBI, nullptr);
    // The failed pair is remembered just as a recognised one is, so asking for the same addresses
    // again prints nothing.
    const std::string second = captureStderr([&] { startTask(UnknownText, UnknownData); });
    EXPECT_EQ(second, "");
    put(0x10000, {{0xF7000000, 0x77}, {0xDF000000, 0}});
    captureStderr([&] { run(0x10000); });
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0u);
}

TEST_F(Microcode, LoadingAnotherMicrocodeMidListSwitchesFamilies) {
    startTask();
    // Stands in for triangles already gathered, so that the switch has a draw call to close.
    state_->drawCall.triangleCount = 2;
    // The first two commands are F3DEX2: 0xE1 carries the data address and 0xDD the text address
    // and triggers the load. What follows is already F3DEX encoding, where 0xBC sets segment 6
    // (offset 0x18), 0xB7 sets geometry mode bits and 0xB8 ends the list.
    runList({{0xE1000000, ExData}, {0xDD000000, ExText}, {0xBC001806, 0x00040000}, {0xB7000000, 0x4}}, 0xB8);
    ASSERT_NE(interpreter_->currentGBI, nullptr);
    EXPECT_EQ(interpreter_->currentGBI->ucode, QX64::GBIUCode::F3DEX);
    EXPECT_EQ(basicWorkload().allDrawCalls().size(), 1u);  // the draw call in progress was closed first
    EXPECT_EQ(state_->rsp->segments[6], 0x40000u);
    EXPECT_EQ(state_->rsp->geometryMode(), QX64::RSP::ResetGeometryMode | 0x4);
    EXPECT_EQ(state_->rsp->fogMultiplier, 256.0f);  // F3DEX's switch hook
}

// Raw RDP command lists.
class RDPList : public qx64test::InterpreterTest {
protected:
    // The length counts 64-bit command words, not bytes, because the end pointer is reached by
    // stepping over DisplayList entries.
    void runRDP(std::uint32_t address, std::uint32_t words) {
        interpreter_->processRDPLists(address, at(address), at(address) + words);
    }
};

TEST_F(RDPList, CommandsUseTheSixBitId) {
    // Only the low six bits of the top byte matter: 0xF7 and 0x37 are the same command, while 0x2F
    // and 0x3B appear without the upper bits.
    put(0x10000, {{0x2F000000 | 0x80CFF, 0x1}, {0xF7000000, 0x99}, {0x3B000000, 0xFF0000FF}});
    runRDP(0x10000, 3);
    EXPECT_EQ(state_->rdp->otherMode.high, 0x80CFFu);
    EXPECT_EQ(state_->rdp->otherMode.low, 1u);
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0x99u);
    EXPECT_FLOAT_EQ(state_->rdp->envColorStack.top().a, 1.0f);
}

TEST_F(RDPList, CommandCutAtTheEndOfABufferIsCarriedOver) {
    QX64::RDP& rdp = *state_->rdp;
    // A 22-word shaded, textured, depth-buffered triangle split over three buffers.
    std::vector<Cmd> tri(22, Cmd{0, 0});
    tri[0].w0 = 0x0F000000;
    std::vector<Cmd> first{{0x37000000, 0x1}};
    first.insert(first.end(), tri.begin(), tri.begin() + 5);
    put(0x10000, first);
    runRDP(0x10000, 6);
    EXPECT_EQ(rdp.fillColorStack.top(), 1u);
    // Five of the triangle's 22 words were in the first buffer: 5 x 8 = 40 bytes are held and 176
    // - 40 = 136 are still missing.
    EXPECT_EQ(rdp.pendingBytes, 40u);
    EXPECT_EQ(rdp.missingBytes, 136u);

    // The middle buffer neither starts nor completes the command. Ten more words bring the held
    // bytes to 120 and leave 56.
    put(0x20000, std::vector<Cmd>(tri.begin() + 5, tri.begin() + 15));
    runRDP(0x20000, 10);
    EXPECT_EQ(rdp.pendingBytes, 120u);
    EXPECT_EQ(rdp.missingBytes, 56u);

    std::vector<Cmd> third(tri.begin() + 15, tri.end());
    // A command right after the triangle's last word shows that parsing resumes at the correct
    // offset; a miscount would swallow it or read triangle data as commands.
    third.push_back({0x37000000, 0x2});
    put(0x30000, third);
    runRDP(0x30000, static_cast<std::uint32_t>(third.size()));
    EXPECT_EQ(rdp.pendingBytes, 0u);
    EXPECT_EQ(rdp.missingBytes, 0u);
    EXPECT_EQ(rdp.fillColorStack.top(), 2u);
}

TEST_F(RDPList, EmptyOrInvertedRangesWalkNothing) {
    put(0x10000, {{0x37000000, 0x5}});
    interpreter_->processRDPLists(0x10000, at(0x10000), at(0x10000));
    // The end lies before the start. A loop testing only for inequality would run on through
    // memory. Both refused calls still raise displayListCounter to 2.
    interpreter_->processRDPLists(0x10000, at(0x10008), at(0x10000));
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0u);
    EXPECT_EQ(state_->displayListCounter, 2u);
}

}  // namespace

namespace {

class PerList : public qx64test::InterpreterTest {
protected:
    void SetUp() override { startTask(); }
};

TEST_F(PerList, ExtendedSettingsAndTheirReset) {
    // Scales are in 1/1024, so 2048 gives 2.0. The last command packs two signed 16-bit offsets in
    // quarter units: 0x0010 is 16 / 4 = 4, and 0xFFFC is -4 / 4 = -1.
    runList({{0xE0515864, 0x10000064},
             {0x64000009, 30},
             {0x64000012, 1},
             {0x6400002B, 2048},
             {0x6400002C, 1},
             {0x64000032, 0x0010FFFC}});
    EXPECT_EQ(state_->refreshRateOverride, 30);
    EXPECT_EQ(state_->renderToRAMOverride, 1);
    EXPECT_FLOAT_EQ(state_->extendedScale, 2.0f);
    EXPECT_EQ(state_->colorImageFlag, 1);
    EXPECT_FLOAT_EQ(state_->extendedOffsets[0], 4.0f);
    EXPECT_FLOAT_EQ(state_->extendedOffsets[1], -1.0f);
    state_->resetPerListSettings();
    EXPECT_EQ(state_->refreshRateOverride, 0xFFFF);
    EXPECT_EQ(state_->renderToRAMOverride, 0xFF);
    EXPECT_FLOAT_EQ(state_->extendedOffsets[0], 8092.0f);
}

}  // namespace

namespace {

// A list that loads a microcode the database does not know, part-way through: the walk stops
// there with detection's message, and the next list is not walked either.
TEST_F(Walk, LoadingAnUnknownMicrocodeMidListStopsTheWalk) {
    const std::string err = captureStderr([&] {
        // Text address 0 and data address 0x800 lie below the segments the fixture fills and
        // hashes, so no database row matches them.
        put(0x10000, {{0xE1000000, 0x00000800}, {0xDD000000, 0x00000000}, {0xF7000000, 0x77}, {0xDF000000, 0}});
        run(0x10000);
    });
    EXPECT_NE(err.find("Unable to find a matching GBI in the current database."), std::string::npos);
    EXPECT_NE(err.find("unrecognised microcode"), std::string::npos);
    EXPECT_EQ(interpreter_->currentGBI, nullptr);
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0u);
    // The failed load left no current microcode, so this run is refused before its first command
    // and gives a different message from the one that stopped part-way.
    const std::string again = captureStderr([&] { run(0x10000); });
    EXPECT_NE(again.find("before its microcode was recognised"), std::string::npos);
    EXPECT_EQ(state_->displayListCounter, 2u);
}

}  // namespace

namespace {

// The three commands of a list that switches to a microcode nobody knows; the renderer goes on
// with the next task's known microcode.
TEST_F(Walk, UnknownMicrocodeReproducerStopsOnlyThatList) {
    const std::string err = captureStderr([&] {
        put(0x10000, {{0xE1000000, 0x00000800}, {0xDD000000, 0x00000000}, {0xDF000000, 0x00000000}});
        run(0x10000);
    });
    EXPECT_NE(err.find("unrecognised microcode"), std::string::npos);
    // Loading the known pair again must select it afresh, since the failed load replaced the
    // current microcode.
    startTask();
    ASSERT_NE(interpreter_->currentGBI, nullptr);
    runList({{0xF7000000, 0x66}});
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0x66u);
}

}  // namespace
