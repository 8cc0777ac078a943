// The simulated device loss on the Direct3D 12 back-end (run with VARNE_LOSE_DEVICE_AFTER=0).
#include <gtest/gtest.h>

#include <chrono>

#include "varne/d3d12/d3d12_backend.hpp"

namespace varne {
namespace {

TEST(D3D12DeviceLoss, TheLossIsReportedOnceAndCreationsFail) {
    auto renderInterface = createD3D12Interface();
    ASSERT_NE(renderInterface, nullptr);
    auto device = renderInterface->createDevice();
    ASSERT_NE(device, nullptr);
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(device->isLost());
    EXPECT_TRUE(device->isLost());
    auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(64));
    auto pool = device->createQueryPool(2);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors,
              "varne: the device is lost, as VARNE_LOSE_DEVICE_AFTER asks.\n"
              "CreateResource failed with error code 0x887A0005.\n"
              "CreateQueryHeap failed with error code 0x887A0005.\n");
    EXPECT_EQ(buffer->map(), nullptr);
    pool->queryResults();
    EXPECT_EQ(pool->getResults()[0], 0u);

    // A fence value nobody signals: the wait gives up after its first step once the device is lost.
    static_cast<D3D12CommandFence *>(fence.get())->fenceValue = 3;
    const auto start = std::chrono::steady_clock::now();
    queue->waitForCommandFence(fence.get());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace varne
