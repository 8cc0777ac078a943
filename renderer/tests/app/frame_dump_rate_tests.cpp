// With "QX64_FRAME_DUMP" and "QX64_FRAME_DUMP_RATE" 30 set (by the test's environment), the
// shared state paces to 30 Hz whatever the display's rate.
#include <gtest/gtest.h>

#include "qx64/app/shared_state.hpp"

TEST(SharedState, FrameDumpRateReplacesTheDisplayRate) {
    QX64::RendererSharedState shared;
    shared.setDisplayRefreshRate(144);
    EXPECT_EQ(shared.displayRate, 30u);
}
