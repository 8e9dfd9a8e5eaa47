/*
 * Runs one returning and two throwing handlers through GuardedDelivery, checking each result and
 * the recorded boxes.
 */
#include "app/application.h"
#include "boxes.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ApplicationObject, ExceptionFromAHandlerIsShownAndDeliveryGoesOn)
{
    BoxRecorder boxes;
    EXPECT_TRUE(GuardedDelivery([] { return true; }));
    EXPECT_FALSE(GuardedDelivery([]() -> bool { throw std::runtime_error("handler failed"); }));
    EXPECT_FALSE(GuardedDelivery([]() -> bool { throw 42; }));
    // Stops on a wrong count, before the indexing below; the handler that returned true adds no
    // box.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests()[0].caption, "Error");
    EXPECT_TRUE(boxes.Requests()[0].text.contains("handler failed"));
    EXPECT_TRUE(boxes.Requests()[1].text.contains("Unknown exception"));
}
