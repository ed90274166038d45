/*
 * Takes the time before and after the stamp, which must equal the ctime text of either, so a
 * second that passes in between does no harm.
 */
#include "common/stamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

TEST(Stamp, IsTheCtimeText) {
    std::time_t before = std::time(nullptr);
    std::string stamp = tools::ctime_stamp();
    std::time_t after = std::time(nullptr);
    char a[64], b[64];
    ctime_r(&before, a);
    ctime_r(&after, b);
    EXPECT_TRUE(stamp == a || stamp == b) << stamp;
    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.back(), '\n');
}
