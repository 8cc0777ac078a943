// A failed map of an upload buffer (this test runs with VARNE_LOSE_DEVICE_AFTER=0, so maps of
// the device's buffers fail): nothing is copied or recorded and the failure is reported.
#include <gtest/gtest.h>

#include "gpu_test_support.hpp"
#include "qx64/gpu/buffer_uploader.hpp"

namespace QX64::testing {
namespace {

TEST_F(GpuTest, FailedMapIsLoggedSkipsTheCopyAndReportsFailure) {
    ASSERT_TRUE(device->isLost());  // arms the simulated loss: maps return null from now on
    BufferUploader uploader(device.get());
    std::vector<float> values(1000, 1.0f);
    BufferPair pair;
    BufferUploader::Upload u;
    u.bytes = values.data();
    u.end = values.size();
    u.stride = sizeof(float);
    u.bufferPair = &pair;

    ::testing::internal::CaptureStderr();
    uploader.submit(worker.get(), {u});
    const uint64_t counter = BufferUploader::uploadCounter();
    {
        RenderWorkerExecution execution(worker.get());
        uploader.commandListBeforeBarriers(worker.get());
        uploader.commandListCopyResources(worker.get());
        uploader.commandListAfterBarriers(worker.get());
    }
    const bool complete = uploader.wait();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(complete);
    EXPECT_EQ(BufferUploader::uploadCounter(), counter) << "a copy was recorded for data that never arrived";
    EXPECT_NE(printed.find("could not be mapped"), std::string::npos) << printed;
    EXPECT_EQ(pair.allocatedSize, 6144u);  // the buffers themselves were still made

    // A later submission that copies nothing reports success again.
    u.bytes = nullptr;
    uploader.submit(worker.get(), {u});
    EXPECT_TRUE(uploader.wait());
}

}  // namespace
}  // namespace QX64::testing
