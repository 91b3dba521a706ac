// The presenter's choice of present mode.
#include <gtest/gtest.h>

#include "orvane/output/presenter.h"

namespace orvane {
namespace {

TEST(Presenter, PresentModeFallsBackToFifo) {
    const WGPUPresentMode fifo_only[] = {WGPUPresentMode_Fifo};
    const WGPUPresentMode all[] = {WGPUPresentMode_Fifo, WGPUPresentMode_Immediate, WGPUPresentMode_Mailbox};

    ::testing::internal::CaptureStderr();
    // The second argument asks for a mode: 2 for Mailbox, 1 for Immediate, 0 for Fifo. Asking for
    // Mailbox where only Fifo is on offer gives Fifo and prints one stderr line that names both
    // modes.
    EXPECT_EQ(choose_present_mode(fifo_only, 2), WGPUPresentMode_Fifo);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[orvane-native] Mailbox isn't available here: presenting with Fifo\n");

    ::testing::internal::CaptureStderr();
    // Here every mode asked for is on offer, and asking for Fifo never counts as a fallback, so
    // nothing is printed.
    EXPECT_EQ(choose_present_mode(all, 2), WGPUPresentMode_Mailbox);
    EXPECT_EQ(choose_present_mode(all, 1), WGPUPresentMode_Immediate);
    EXPECT_EQ(choose_present_mode(all, 0), WGPUPresentMode_Fifo);
    EXPECT_EQ(choose_present_mode(fifo_only, 0), WGPUPresentMode_Fifo);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace orvane
