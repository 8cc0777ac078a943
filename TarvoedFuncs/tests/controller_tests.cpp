// The controller service: start-up, the pad fetch handshake with the controller thread, the
// presence check with its recovery, and the accessory probes.
#include <map>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

// Calls the controller routines against emulated memory while the OS calls go to doubles. No
// second thread runs: the queues are counters in `queued`, and the thread routine advances where a
// test calls run_thread, so the test fixes the interleaving. A fetch takes the done message,
// copies the last read and posts a request; the thread serves it and posts done again. The
// presence check and the probes take the token and put it back. The doubles read the fixture's
// members when called, so assigning one between calls changes what the controller answers.
constexpr std::uint32_t kStarted = 0x800C4470u, kUnplugged = 0x800C4474u, kReadsOn = 0x800C4475u;
// The SI, done and request queues lie 0x20 bytes apart, and the one-message buffer of each starts
// 0x18 bytes into its slot: 0x800CB2A8 has its buffer at 0x800CB2C0.
constexpr std::uint32_t kPadCopy = 0x800CB2A0u, kSiQ = 0x800CB2A8u, kDoneQ = 0x800CB2C8u, kReqQ = 0x800CB2E8u;
// The start clears 24 bytes at kPads, four times the six bytes of a pad record, and they end
// exactly at kMask.
constexpr std::uint32_t kStatus = 0x800CB4B8u, kPads = 0x800CB4C8u, kMask = 0x800CB4E0u;
constexpr std::uint32_t kPrevKind = 0x800CB4E8u, kKind = 0x800CB4F8u, kRumble = 0x800CB508u;
constexpr std::uint32_t kTokenQ = 0x800F1838u, kPfs = 0x800E2EC0u;

// Carries the queue address out of the receive double, so the catcher can check where the code
// waited. Memory written before the throw stays written.
struct Blocked {
    std::uint32_t queue;
};

// Message queues are counters; a blocking receive on an empty queue throws Blocked (a real
// thread would wait there). The SI event queue always answers.
class ControllerTest : public ModesTest {
protected:
    // A queue not touched yet reads as 0 through operator[], so a receive from it blocks.
    std::map<std::uint32_t, int> queued;
    std::vector<std::uint8_t> read_data = {0, 0, 0, 0, 0, 0};
    // Stored at bytes 3 and 2 of the status record, after the 16-bit type. The unplug test sets
    // the error to 8 for a controller that does not answer.
    std::uint8_t status_error = 0, status_byte = 0;
    std::uint16_t status_type = 0x0005;
    // 0 stands for success in both. A pak result of 10 sends the code on to try the rumble motor.
    std::uint32_t pak_result = 0, motor_result = 0;

    void SetUp() override {
        stub_all(doubles, {MODES_S(osCreateMesgQueue_tarvo), MODES_S(osSetEventMesg_tarvo), MODES_S(osContSetCh_tarvo),
                           MODES_S(osCreateThread_tarvo), MODES_S(osStartThread_tarvo), MODES_S(osContStartQuery_tarvo),
                           MODES_S(osContStartReadData_tarvo), MODES_S(os_zero_entry), MODES_S(func_800162C0)});
        TARVO_REPLACE(doubles, osRecvMesg_tarvo, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t q = reg_u32(c, a0);
            EXPECT_EQ(reg_u32(c, a2), 1u) << "every receive here blocks";
            // Answered before the counter is looked at, so the stubbed query and read starts need
            // not post a completion message.
            if (q == kSiQ) return set_ret(c, 0);
            // Thrown before the decrement, so the counter stays at 0 and a later send followed by
            // a new call gets through.
            if (queued[q] == 0) throw Blocked{q};
            --queued[q];
            set_ret(c, 0);
        });
        TARVO_REPLACE(doubles, osSendMesg_tarvo, [this](std::uint8_t*, cpu_context* c) {
            // The message value is 0 throughout, which is why a counter is enough to model a
            // queue.
            EXPECT_EQ(reg_u32(c, a1), 0u);
            EXPECT_EQ(reg_u32(c, a2), 0u) << "sends never block";
            ++queued[reg_u32(c, a0)];
            set_ret(c, 0);
        });
        TARVO_REPLACE(doubles, osContGetQuery_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, a0);
            EXPECT_EQ(s, kStatus);
            store_u16(r, s, status_type);
            store_u8(r, s + 2, status_byte);
            store_u8(r, s + 3, status_error);
        });
        TARVO_REPLACE(doubles, osContGetReadData_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kPads);
            for (std::uint32_t i = 0; i < 6; ++i) store_u8(r, kPads + i, read_data[i]);
        });
        TARVO_REPLACE(doubles, osPfsInitPak_tarvo, [this](std::uint8_t*, cpu_context* c) { set_ret(c, pak_result); });
        TARVO_REPLACE(doubles, osMotorInit_tarvo, [this](std::uint8_t*, cpu_context* c) { set_ret(c, motor_result); });
        // Reads are switched on for the tests; the disabled path is entered by storing 0 here.
        store_u8(ram, kReadsOn, 1);
    }
    // Runs the controller thread until it waits for the next request.
    void run_thread() {
        // The routine loops without returning, so the exception is the expected way out. A further
        // run enters it from the top again instead of resuming at the wait.
        try {
            call(func_80095D90);
            ADD_FAILURE() << "the thread returned";
        } catch (const Blocked& b) {
            // Stopping on another queue, such as the token queue, would mean that a request was
            // left half served.
            EXPECT_EQ(b.queue, kReqQ);
        }
    }
    std::vector<std::uint8_t> pad_copy() const {
        std::vector<std::uint8_t> v;
        for (std::uint32_t i = 0; i < 6; ++i) v.push_back(load_u8(ram, kPadCopy + i));
        return v;
    }
};

// The list of names fixes the order of the OS calls as well as their number; the token queue is
// created first and 0x800CB280 last.
TEST_F(ControllerTest, StartSetsUpQueuesThreadAndToken) {
    EXPECT_EQ(call(func_80095F68), 1u);
    EXPECT_EQ(load_u32(ram, kStarted), 1u);
    EXPECT_EQ(load_u8(ram, kMask), 1u);
    EXPECT_EQ(doubles.call_names(),
              (std::vector<std::string>{"func_800162C0", "osCreateMesgQueue_tarvo", "osCreateMesgQueue_tarvo",
                                        "osSetEventMesg_tarvo", "osContSetCh_tarvo", "osCreateMesgQueue_tarvo",
                                        "osCreateMesgQueue_tarvo", "osCreateThread_tarvo", "osStartThread_tarvo",
                                        "osSendMesg_tarvo", "osSendMesg_tarvo", "osCreateMesgQueue_tarvo"}));
    const auto clear = calls_of("func_800162C0")[0];
    EXPECT_EQ((std::vector<std::uint32_t>{clear.a[0], clear.a[1], clear.a[2]}), (std::vector<std::uint32_t>{kPads, 0, 24}));
    const auto queues = calls_of("osCreateMesgQueue_tarvo");
    // In order of creation, as queue and message buffer; each queue holds one message.
    const std::uint32_t expect[5][2] = {{kTokenQ, 0x800E190Cu}, {kSiQ, 0x800CB2C0u}, {kDoneQ, 0x800CB2E0u},
                                        {kReqQ, 0x800CB300u}, {0x800CB280u, 0x800CB298u}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(queues[i].a[0], expect[i][0]);
        EXPECT_EQ(queues[i].a[1], expect[i][1]);
        EXPECT_EQ(queues[i].a[2], 1u);
    }
    const auto ev = calls_of("osSetEventMesg_tarvo")[0];
    // Event 5 is the SI event in libultra, routed to the queue on which the query and read
    // completions are awaited.
    EXPECT_EQ(ev.a[0], 5u);
    EXPECT_EQ(ev.a[1], kSiQ);
    EXPECT_EQ(ev.a[2], 0u);
    EXPECT_EQ(calls_of("osContSetCh_tarvo")[0].a[0], 1u);
    const auto th = calls_of("osCreateThread_tarvo")[0];
    // Thread record, id, entry point and argument. The entry is the routine that run_thread calls
    // directly.
    EXPECT_EQ((std::vector<std::uint32_t>{th.a[0], th.a[1], th.a[2], th.a[3]}),
              (std::vector<std::uint32_t>{0x800CB308u, 8, 0x80095D90u, 0}));
    // The fifth and sixth arguments, stack top and priority, are passed on the stack from sp +
    // 0x10 under the MIPS o32 convention.
    EXPECT_EQ(load_u32(ram, th.sp + 0x10), 0x800F0408u);
    EXPECT_EQ(load_u32(ram, th.sp + 0x14), 8u);
    EXPECT_EQ(calls_of("osStartThread_tarvo")[0].a[0], 0x800CB308u);
    // Posted by the start itself, so the first fetch passes although no read has completed;
    // without it that fetch would wait before it could send the first request.
    EXPECT_EQ(queued[kDoneQ], 1);
    EXPECT_EQ(queued[kTokenQ], 1);
}

// Fetches run one read behind: each returns what the previous request brought in and posts the
// next request.
TEST_F(ControllerTest, FirstFetchIsZeroSecondHasFirstRequestsRead) {
    store_u8(ram, kPads, 0x77);  // cleared by the start (the clear routine is a stand-in here)
    call(func_80095F68);
    // Does by hand what the stubbed clear routine leaves undone, otherwise the first fetch would
    // copy 0x77.
    store_u8(ram, kPads, 0);
    EXPECT_EQ(call(func_80095E7C, 0), kPadCopy);
    EXPECT_EQ(pad_copy(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(queued[kReqQ], 1);
    // A button bit and the stick at 30 and -30, since 0xE2 is 226 - 256.
    read_data = {0x80, 0x00, 0x1E, 0xE2, 0x00, 0x00};
    run_thread();
    EXPECT_EQ(queued[kTokenQ], 1) << "the thread gave the token back";
    EXPECT_EQ(call(func_80095E7C, 0), kPadCopy);
    EXPECT_EQ(pad_copy(), read_data);
    // No read has completed since: the third fetch waits.
    EXPECT_THROW(call(func_80095E7C, 0), Blocked);
}

TEST_F(ControllerTest, DisabledReadsGiveZerosWithoutRequest) {
    call(func_80095F68);
    store_u8(ram, kReadsOn, 0);
    // Nonzero bytes beforehand show that the fetch clears the copy instead of leaving it alone.
    store_u32(ram, kPadCopy, 0x11223344u);
    EXPECT_EQ(call(func_80095E7C, 0), kPadCopy);
    EXPECT_EQ(pad_copy(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(queued[kReqQ], 0);
    EXPECT_EQ(queued[kDoneQ], 1) << "the done message stays queued";
    EXPECT_EQ(call(func_800960EC, 0), 0u);
}

TEST_F(ControllerTest, UnplugZerosFetchesUntilControllerAnswersAgain) {
    call(func_80095F68);
    // A nonzero pad, so the 0 in the copy below comes from the unplugged flag and not from empty
    // read data.
    store_u8(ram, kPads, 0x80);
    status_error = 8;
    EXPECT_EQ(call(func_800960EC, 0), 0u);
    EXPECT_EQ(load_u8(ram, kUnplugged), 1u);
    call(func_80095E7C, 0);
    EXPECT_EQ(pad_copy()[0], 0u);
    status_error = 0;
    EXPECT_EQ(call(func_800960EC, 0), 1u);
    EXPECT_EQ(load_u8(ram, kUnplugged), 0u);
    // The reset belongs to the change from unplugged to answering: the next successful check does
    // not repeat it.
    const auto resets = calls_of("os_zero_entry");
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].a[0], kSiQ);
    EXPECT_EQ(resets[0].a[1], kStatus);
    EXPECT_EQ(call(func_800960EC, 0), 1u);
    EXPECT_EQ(calls_of("os_zero_entry").size(), 1u);
    EXPECT_EQ(queued[kTokenQ], 1);
}

// With the started word at 0 the check returns before it makes any OS call, so it cannot wait on a
// queue that was never created.
TEST_F(ControllerTest, NotStartedPresenceCheckAnswersZero) {
    EXPECT_EQ(call(func_800960EC, 0), 0u);
    EXPECT_TRUE(doubles.call_names().empty());
}

TEST_F(ControllerTest, ProbeStartsServiceAndRecordsAccessory) {
    struct Case {
        std::uint16_t type;
        std::uint8_t inserted;
        std::uint32_t pak, motor, kind, rumble;
    };
    // Kind 7 is stored before each probe and is not a value the probe writes here, so a 7
    // afterwards means the record was left alone.
    const Case cases[] = {
        {0x0005, 0, 0, 0, 0, 0},    // nothing inserted
        {0x0005, 1, 0, 0, 2, 0},    // controller pak
        {0x0005, 1, 10, 0, 1, 1},   // rumble pak
        {0x0005, 1, 10, 1, 7, 0},   // rumble initialisation failed: unchanged
        {0x0005, 1, 3, 0, 7, 0},    // other pak error: unchanged
        {0x0001, 1, 0, 0, 7, 0},    // not a standard controller: unchanged
    };
    for (const Case& k : cases) {
        // Makes the service start afresh for each case, which posts a new token.
        store_u32(ram, kStarted, 0);
        store_u8(ram, kMask, 0);
        call(func_80095F68);
        store_u32(ram, kKind, 7);
        status_type = k.type;
        status_byte = k.inserted;
        pak_result = k.pak;
        motor_result = k.motor;
        store_u32(ram, kRumble, 0);
        EXPECT_EQ(call(func_800963A0, 0), 0x7FFEu);
        EXPECT_EQ(load_u32(ram, kKind), k.kind);
        // The old kind moves here when the kind changes. Case 3 leaves 7 and case 4 expects 0
        // although the loop does not reset the word, so the start or the probe clears it.
        EXPECT_EQ(load_u32(ram, kPrevKind), k.kind == 7 ? 0u : 7u);
        EXPECT_EQ(load_u32(ram, kRumble), k.rumble);
        EXPECT_EQ(queued[kTokenQ], 1);
        // Otherwise the next start would raise the token count to 2.
        queued.clear();
    }
    const auto inits = calls_of("osPfsInitPak_tarvo");
    ASSERT_FALSE(inits.empty());
    EXPECT_EQ((std::vector<std::uint32_t>{inits[0].a[0], inits[0].a[1], inits[0].a[2]}),
              (std::vector<std::uint32_t>{kSiQ, kPfs, 0}));
    const auto motors = calls_of("osMotorInit_tarvo");
    ASSERT_FALSE(motors.empty());
    EXPECT_EQ((std::vector<std::uint32_t>{motors[0].a[0], motors[0].a[1], motors[0].a[2]}),
              (std::vector<std::uint32_t>{kSiQ, kPfs, 0}));
}

// The first call starts the service and returns without asking for status, even with an accessory
// inserted. The results 0x7FFE and 0x7FFD are 0x7FFF with bit 0 or bit 1 cleared, following the
// controller number.
TEST_F(ControllerTest, FirstProbeStartsTheServiceWithoutQuery) {
    status_byte = 1;
    EXPECT_EQ(call(func_800963A0, 0), 0x7FFEu);
    EXPECT_EQ(load_u32(ram, kStarted), 1u);
    EXPECT_TRUE(calls_of("osContStartQuery_tarvo").empty());
    EXPECT_EQ(call(func_800963A0, 1), 0x7FFDu) << "controller 1 is outside the probe mask";
    EXPECT_EQ(calls_of("osContStartQuery_tarvo").size(), 1u);
}

TEST_F(ControllerTest, PakOfControllerZero) {
    struct Case {
        std::uint32_t pak, motor, rumble_init, result;
    };
    // After pak error 10 the result is 11 if either rumble routine succeeds, and stays 10 if both
    // fail. Other errors are cut to 16 bits: 0xFFFF0005 gives 5.
    const Case cases[] = {{0, 0, 0, 0}, {10, 0, 1, 11}, {10, 1, 0, 11}, {10, 1, 1, 10}, {0xFFFF0005u, 0, 0, 5}};
    for (const Case& k : cases) {
        pak_result = k.pak;
        motor_result = k.motor;
        TARVO_REPLACE(doubles, func_80027130, [&](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kSiQ);
            EXPECT_EQ(reg_u32(c, a1), kPfs);
            EXPECT_EQ(reg_u32(c, a2), 0u);
            set_ret(c, k.rumble_init);
        });
        // The service is not started in this test, so the token is supplied by hand; without it
        // the routine would block.
        queued[kTokenQ] = 1;
        EXPECT_EQ(call(func_80096284), k.result);
        EXPECT_EQ(queued[kTokenQ], 1);
    }
}

TEST_F(ControllerTest, PakRecordCopyAndChecker) {
    // Fills 8 bytes more than the 104 that are copied, so a copy running too far would leave a
    // nonzero byte at 104.
    for (std::uint32_t i = 0; i < 112; ++i) store_u8(ram, kPfs + i, static_cast<std::uint8_t>(i + 1));
    call(func_80096234, 0x80200000u);
    for (std::uint32_t i = 0; i < 104; ++i) ASSERT_EQ(load_u8(ram, 0x80200000u + i), i + 1);
    EXPECT_EQ(load_u8(ram, 0x80200000u + 104), 0u);
    TARVO_REPLACE(doubles, osPfsChecker_tarvo, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kPfs);
        // The low 16 bits, 0xFFFF, are sign-extended on return: 0x1FFFF becomes -1.
        set_ret(c, 0x1FFFFu);
    });
    queued[kTokenQ] = 1;
    EXPECT_EQ(call(func_80096344), 0xFFFFFFFFu);
    EXPECT_EQ(queued[kTokenQ], 1);
}

}  // namespace
