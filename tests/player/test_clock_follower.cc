#include "player/clock_follower.h"

#include <gtest/gtest.h>
#include <vector>

// The speed decisions of the live clock follower, fed measured delays as the
// player's event loop does (one every 100 ms). Target 350 ms, band 150 ms,
// low point over 4 s, as the player uses.

namespace {

const int normal = ClockFollower::normal_speed;
const int fast = ClockFollower::fast_speed;
const int slow = ClockFollower::slow_speed;
const int slowest = ClockFollower::slowest_speed;

// A stretch of samples: the delay alternates between low and high, as key
// frames arriving ahead of their time make it do.
struct Stretch
{
    int seconds;
    int low_ms;
    int high_ms;
};

struct FollowCase
{
    const char* name;
    std::vector<Stretch> stretches;
    // The speed at the end of each stretch.
    std::vector<int> speeds;
};

void PrintTo(const FollowCase& follow, std::ostream* os)
{
    *os << follow.name;
}

class ClockFollowing : public testing::TestWithParam<FollowCase>
{
};

}

TEST_P(ClockFollowing, ReactsToTheLowPointOfTheDelay)
{
    ClockFollower follower(350, 150, 4000);
    int64_t now_ms = 1000000;
    ASSERT_EQ(GetParam().stretches.size(), GetParam().speeds.size());
    for (size_t i = 0; i < GetParam().stretches.size(); i++)
    {
        const Stretch& stretch = GetParam().stretches[i];
        SCOPED_TRACE("stretch " + std::to_string(i));
        int speed = 0;
        for (int sample = 0; sample < stretch.seconds * 10; sample++, now_ms += 100)
        {
            speed = follower.add_sample(now_ms, sample % 2 == 0 ? stretch.low_ms : stretch.high_ms);
        }
        EXPECT_EQ(GetParam().speeds[i], speed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Delays, ClockFollowing,
    testing::Values(
        // Bursts far above the target change nothing while the low point is in the band.
        FollowCase{"InBandDespiteBursts", {{20, 250, 1500}, {20, 480, 480}}, {normal, normal}},
        // A queue that grew: faster until the low point is back at the target, not merely in the band.
        FollowCase{"GrownQueueRunsFastBackToTarget", {{5, 550, 650}, {5, 400, 450}, {5, 350, 450}},
                   {fast, fast, normal}},
        // One dip is enough to slow down; back to normal only once the dip has left the window.
        FollowCase{"DipSlowsUntilTheWindowForgetsIt", {{1, 150, 150}, {3, 370, 370}, {2, 370, 370}},
                   {slow, slow, normal}},
        // A queue running dry refills at the slowest speed, all the way up to the target.
        FollowCase{"RunningDryRefillsSlowestUpToTarget", {{3, -50, 40}, {10, 200, 260}, {5, 360, 400}},
                   {slowest, slowest, normal}},
        // Slow that still drains goes slowest.
        FollowCase{"DrainingWhileSlowGoesSlowest", {{2, 150, 150}, {1, 20, 20}}, {slow, slowest}},
        // From fast straight down when the delay collapses, through normal.
        FollowCase{"CollapseAfterFast", {{5, 600, 600}, {1, 0, 0}}, {fast, slowest}}),
    [](const testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });

TEST(ClockFollower, KeepsTheWindowsLowPoint)
{
    ClockFollower follower(300, 150, 1000);
    follower.add_sample(0, 400);
    follower.add_sample(300, 250);
    follower.add_sample(600, 500);
    EXPECT_EQ(250, follower.get_low_point());
    // 250 ages out once 1 s has passed since it came; 500 is then the lowest.
    follower.add_sample(1300, 700);
    EXPECT_EQ(500, follower.get_low_point());
}
