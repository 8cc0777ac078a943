// Render workers and buffer uploaders on lavapipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "gpu_test_support.hpp"
#include "qx64/gpu/buffer_uploader.hpp"

namespace QX64::testing {
namespace {

// The rule is floor(1.5 * need), rounded up to a multiple of 256 and never below 256. 171 gives
// 256 and stays there, 172 gives 258 and takes 512; 1024 gives exactly 1536, while 1025 gives 1537
// and takes 1792.
TEST(BufferUploaderSizes, GrowToHalfAgainTheNeedInMultiplesOf256) {
    struct Case {
        uint64_t needed, allocated;
    };
    const Case cases[] = {{0, 256}, {171, 256}, {172, 512}, {1000, 1536}, {1024, 1536}, {1025, 1792}};
    for (const Case &c : cases) EXPECT_EQ(BufferUploader::allocationSize(c.needed), c.allocated) << c.needed;
}

// Two readings may fall on the same tick, so equality has to be accepted.
TEST(Timestamps, ElapsedMicrosecondsAreNeverNegative) {
    const Timestamp::Reading start = Timestamp::now();
    EXPECT_GE(Timestamp::now(), start);
    EXPECT_GE(Timestamp::elapsedSince(start), 0);
}

// Gives the tests one complete upload round and a short way to write requests. Tests that look at
// the state between the steps, or that interleave two uploaders, write the sequence out
// themselves.
class UploaderTest : public GpuTest {
protected:
    // Submits, records the three steps into one execution and waits, as the renderer does.
    bool uploadAndCopy(BufferUploader &uploader, const std::vector<BufferUploader::Upload> &list) {
        uploader.submit(worker.get(), list);
        bool complete = false;
        {
            RenderWorkerExecution execution(worker.get());
            uploader.commandListBeforeBarriers(worker.get());
            uploader.commandListCopyResources(worker.get());
            uploader.commandListAfterBarriers(worker.get());
            // Waiting inside the scope means the upload buffers are filled before the recorded
            // list runs. The result is kept outside the scope so that it is returned only after
            // the execution has ended.
            complete = uploader.wait();
        }
        return complete;
    }

    // begin and end count elements of stride bytes, and bytes points at element 0 rather than at
    // begin. That is why a rebuild can refill from the start of the data even when begin is
    // larger.
    static BufferUploader::Upload request(const void *bytes, uint64_t begin, uint64_t end, uint64_t stride,
                                          BufferPair *pair) {
        BufferUploader::Upload u;
        u.bytes = bytes;
        u.begin = begin;
        u.end = end;
        u.stride = stride;
        u.bufferFlags = varne::RenderBufferFlag::STORAGE;
        u.bufferPair = pair;
        return u;
    }
};

TEST_F(UploaderTest, AllocatedSizesOfRealPairsFollowTheNeed) {
    BufferUploader uploader(device.get());
    const std::vector<uint8_t> data(1000, 7);
    struct Case {
        uint64_t needed, allocated;
    };
    // A new pair in each round makes each request a first allocation. The need of 0 still gets
    // both buffers. With a stride of 1, elements and bytes are the same.
    for (const Case c : {Case{0, 256}, Case{171, 256}, Case{172, 512}, Case{1000, 1536}}) {
        BufferPair pair;
        EXPECT_TRUE(uploadAndCopy(uploader, {request(data.data(), 0, c.needed, 1, &pair)}));
        EXPECT_EQ(pair.allocatedSize, c.allocated) << c.needed;
        EXPECT_NE(pair.uploadBuffer, nullptr);
        EXPECT_NE(pair.defaultBuffer, nullptr);
    }
}

TEST_F(UploaderTest, ThousandFloatsUploadedAndCopiedBackMatch) {
    BufferUploader uploader(device.get());
    std::vector<float> values(1000);
    // Each value is distinct and exactly representable, so a shifted or missing element would show
    // in the byte comparison.
    for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5f * float(i) - 17.25f;
    BufferPair pair;
    ASSERT_TRUE(uploadAndCopy(uploader, {request(values.data(), 0, values.size(), sizeof(float), &pair)}));
    // 1000 floats need 4000 bytes; half again is 6000, and the next multiple of 256 is 6144.
    ASSERT_EQ(pair.allocatedSize, 6144u);
    const auto bytes = readBuffer(pair.defaultBuffer.get(), values.size() * sizeof(float));
    ASSERT_EQ(bytes.size(), values.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(bytes.data(), values.data(), bytes.size()), 0);
}

// A null pointer and an empty range both count as nothing to copy, but their pairs are still
// allocated. A rebuild normally fills from element 0, yet the range [3, 3) stays empty, so the
// single word behind it is not read as three.
TEST_F(UploaderTest, EmptyRequestsMakeTheFirstBuffersAndRecordNothing) {
    BufferUploader uploader(device.get());
    const uint32_t word = 5;
    BufferPair nullData, emptyRange;
    const uint64_t before = BufferUploader::uploadCounter();
    uploader.submit(worker.get(), {request(nullptr, 0, 10, 4, &nullData), request(&word, 3, 3, 4, &emptyRange)});
    // The counter rises for a rebuild during submit and for a copy during recording. Checking it
    // at both points tells the two apart.
    EXPECT_EQ(BufferUploader::uploadCounter(), before + 2);  // two rebuilt pairs
    EXPECT_EQ(nullData.allocatedSize, 256u);
    EXPECT_EQ(emptyRange.allocatedSize, 256u);
    {
        RenderWorkerExecution execution(worker.get());
        uploader.commandListBeforeBarriers(worker.get());
        uploader.commandListCopyResources(worker.get());
        uploader.commandListAfterBarriers(worker.get());
    }
    EXPECT_TRUE(uploader.wait());
    EXPECT_EQ(BufferUploader::uploadCounter(), before + 2);  // no copy recorded
}

TEST_F(UploaderTest, ExactFitKeepsTheBuffersAndOneByteMoreRebuildsAndCopiesFromElementZero) {
    BufferUploader uploader(device.get());
    std::vector<uint8_t> data(400);
    std::iota(data.begin(), data.end(), uint8_t(1));
    BufferPair pair;
    // 100 bytes give 150, rounded up to 256, which sets the limit the next two uploads are
    // measured against.
    ASSERT_TRUE(uploadAndCopy(uploader, {request(data.data(), 0, 100, 1, &pair)}));
    ASSERT_EQ(pair.allocatedSize, 256u);
    const varne::RenderBuffer *first = pair.defaultBuffer.get();

    // Exactly the allocated size: same buffers; only [200, 256) is copied.
    std::vector<uint8_t> changed = data;
    // Flipping all the bits makes each byte differ from its old value, so old and new content
    // cannot be confused.
    for (auto &b : changed) b = uint8_t(b ^ 0xFF);
    ASSERT_TRUE(uploadAndCopy(uploader, {request(changed.data(), 200, 256, 1, &pair)}));
    EXPECT_EQ(pair.defaultBuffer.get(), first);
    auto bytes = readBuffer(pair.defaultBuffer.get(), 256);
    EXPECT_EQ(bytes[0], data[0]);          // below begin: untouched
    EXPECT_NE(bytes[199], changed[199]);   // below begin: not copied (never written, its content undefined)
    EXPECT_EQ(bytes[200], changed[200]);
    EXPECT_EQ(bytes[255], changed[255]);

    // One byte more: rebuilt at 384 and filled from element 0 although begin is 250.
    const uint64_t counter = BufferUploader::uploadCounter();
    ASSERT_TRUE(uploadAndCopy(uploader, {request(changed.data(), 250, 257, 1, &pair)}));
    EXPECT_EQ(pair.allocatedSize, 512u);  // floor(1.5 * 257) = 385, rounded up to 512
    EXPECT_EQ(BufferUploader::uploadCounter(), counter + 2);  // one rebuild, one recorded copy
    // Elements 0 to 249 lie below begin and can only match if the rebuild copied them as well.
    bytes = readBuffer(pair.defaultBuffer.get(), 257);
    EXPECT_EQ(std::memcmp(bytes.data(), changed.data(), 257), 0);
}

TEST_F(UploaderTest, TypedViewsAreMadePerFormatOnRebuild) {
    BufferUploader uploader(device.get());
    const std::vector<uint32_t> words(64, 3);
    BufferPair pair;
    // Changes the helper's STORAGE request into a formatted one; each listed format should give
    // one view.
    auto u = request(words.data(), 0, words.size(), 4, &pair);
    u.bufferFlags = varne::RenderBufferFlag::FORMATTED;
    u.formats = {varne::RenderFormat::R32_UINT, varne::RenderFormat::R32_FLOAT};
    ASSERT_TRUE(uploadAndCopy(uploader, {u}));
    EXPECT_EQ(pair.formattedViews.size(), 2u);
}

TEST_F(UploaderTest, WaitWithoutSubmissionReturnsAtOnceAndDestroyingWhilePendingEnds) {
    {
        BufferUploader idle(device.get());
        EXPECT_TRUE(idle.wait());
    }
    // The data and the pair are declared outside the inner scope so that they outlive the
    // uploader, which may still be working on them when it is destroyed.
    std::vector<uint8_t> big(1 << 20, 1);
    BufferPair pair;
    {
        BufferUploader busy(device.get());
        busy.submit(worker.get(), {request(big.data(), 0, big.size(), 1, &pair)});
    }  // destroyed with the submission possibly still pending: must not hang
    SUCCEED();
}

// The counter is shared: each uploader adds one rebuild and one copy, 4 in total, even with their
// recordings interleaved. The ids given to the two pairs must differ.
TEST_F(UploaderTest, CounterCountsAcrossUploaders) {
    BufferUploader a(device.get()), b(device.get());
    const std::vector<uint8_t> data(64, 9);
    BufferPair pa, pb;
    const uint64_t before = BufferUploader::uploadCounter();
    a.submit(worker.get(), {request(data.data(), 0, 64, 1, &pa)});
    b.submit(worker.get(), {request(data.data(), 0, 64, 1, &pb)});
    {
        RenderWorkerExecution execution(worker.get());
        a.commandListBeforeBarriers(worker.get());
        b.commandListBeforeBarriers(worker.get());
        a.commandListCopyResources(worker.get());
        b.commandListCopyResources(worker.get());
        a.commandListAfterBarriers(worker.get());
        b.commandListAfterBarriers(worker.get());
        EXPECT_TRUE(a.wait());
        EXPECT_TRUE(b.wait());
    }
    EXPECT_EQ(BufferUploader::uploadCounter(), before + 4);
    EXPECT_NE(pa.uploadId, pb.uploadId);
}

// Two uploaders writing one destination in one list (a recording shares its written list): the
// second copy waits for the first (no write-after-write hazard) and its bytes stay.
TEST_F(UploaderTest, TwoUploadersWritingOneBufferAreOrderedInOneList) {
    BufferUploader a(device.get()), b(device.get());
    const std::vector<uint8_t> first(64, 1);
    std::vector<uint8_t> second(64, 1);
    std::fill(second.begin() + 32, second.end(), 2);
    BufferPair pair;
    a.submit(worker.get(), {request(first.data(), 0, 64, 1, &pair)});
    // Waiting here finishes the first fill before the second submission touches the same pair. The
    // 64 bytes were allocated as 256, so the second request needs no rebuild and both copies go to
    // the same destination.
    ASSERT_TRUE(a.wait());
    b.submit(worker.get(), {request(second.data(), 32, 64, 1, &pair)});
    ASSERT_TRUE(b.wait());
    {
        RenderWorkerExecution execution(worker.get());
        std::vector<varne::RenderBuffer *> copied;
        a.commandListBeforeBarriers(worker.get());
        b.commandListBeforeBarriers(worker.get());
        // Both copy steps get the same list, through which the second uploader learns that the
        // first has already written this buffer.
        a.commandListCopyResources(worker.get(), &copied);
        b.commandListCopyResources(worker.get(), &copied);
        a.commandListAfterBarriers(worker.get());
        b.commandListAfterBarriers(worker.get());
    }
    EXPECT_EQ(readBuffer(pair.defaultBuffer.get(), 64), second);
}

// One uploader with two requests into one pair orders them on its own.
TEST_F(UploaderTest, TwoRequestsIntoOnePairAreOrdered) {
    BufferUploader uploader(device.get());
    const std::vector<uint8_t> data(64, 5);
    BufferPair pair;
    // [16, 48) lies inside [0, 64), so the two copies overlap. No shared list is passed, which
    // leaves the ordering to the uploader itself.
    ASSERT_TRUE(uploadAndCopy(uploader, {request(data.data(), 0, 64, 1, &pair), request(data.data(), 16, 48, 1, &pair)}));
    EXPECT_EQ(readBuffer(pair.defaultBuffer.get(), 64), data);
}

// Copies 16 bytes through a worker of each queue type.
TEST_F(GpuTest, WorkersOfEveryQueueTypeExecuteAndWait) {
    for (auto type : {varne::RenderCommandListType::DIRECT, varne::RenderCommandListType::COMPUTE,
                      varne::RenderCommandListType::COPY}) {
        RenderWorker w(device.get(), "Texture Copy", type);
        EXPECT_EQ(w.name, "Texture Copy");
        auto src = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(16));
        auto dst = device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(16));
        std::memset(src->map(), 0x5A, 16);
        {
            // The end of this scope must run the list and wait for it, because the destination is
            // mapped and read right after.
            RenderWorkerExecution execution(&w);
            w.commandList->copyBuffer(dst.get(), src.get());
        }
        const auto *p = static_cast<const uint8_t *>(dst->map());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[15], 0x5A);
    }
}

}  // namespace
}  // namespace QX64::testing
