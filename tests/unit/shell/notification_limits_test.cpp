#include "shell/notification_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelin::shell {
namespace {

using Clock = NotificationLimits::Clock;
using std::chrono::seconds;

TEST(NotificationLimits, EachOriginShowsTenAMinute) {
    NotificationLimits limits;
    const Clock::time_point start{};
    uint64_t id = 1;
    // Ten in the first seconds; the eleventh is refused and takes no place.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(limits.admit(id++, "https://a.example", start + seconds(i)).admitted);
    EXPECT_FALSE(limits.admit(id++, "https://a.example", start + seconds(30)).admitted);
    EXPECT_EQ(limits.kept(), 10u);
    // Another origin has its own minute; closing one does not give a place
    // back within the minute.
    EXPECT_TRUE(limits.admit(id++, "https://b.example", start + seconds(30)).admitted);
    limits.forget(1);
    EXPECT_FALSE(limits.admit(id++, "https://a.example", start + seconds(59)).admitted);
    // A minute after the first, one more, and no second one before the
    // second has had its minute; a minute after the last, ten again.
    EXPECT_TRUE(limits.admit(id++, "https://a.example", start + seconds(60)).admitted);
    EXPECT_FALSE(limits.admit(id++, "https://a.example", start + std::chrono::milliseconds(60'500)).admitted);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(limits.admit(id++, "https://a.example", start + seconds(130)).admitted);
    EXPECT_FALSE(limits.admit(id++, "https://a.example", start + seconds(130)).admitted);
}

TEST(NotificationLimits, PastTheCapTheOldestIsWithdrawn) {
    NotificationLimits limits;
    const Clock::time_point start{};
    // Three origins, eight each: the cap of twenty is reached with the
    // twentieth, and each one after it withdraws the oldest still kept.
    std::vector<uint64_t> withdrawn;
    uint64_t id = 1;
    for (const char* origin : {"https://a.example", "https://b.example", "https://c.example"})
        for (int i = 0; i < 8; ++i) {
            auto admission = limits.admit(id++, origin, start);
            ASSERT_TRUE(admission.admitted);
            if (admission.withdraw) withdrawn.push_back(*admission.withdraw);
        }
    EXPECT_EQ(withdrawn, (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(limits.kept(), kNotificationsKept);
    // One closed meanwhile makes room: nothing is withdrawn for the next.
    limits.forget(10);
    auto admission = limits.admit(id++, "https://d.example", start);
    EXPECT_TRUE(admission.admitted);
    EXPECT_FALSE(admission.withdraw);
    // Forgetting what is not kept changes nothing.
    limits.forget(1);
    limits.forget(999);
    EXPECT_EQ(limits.kept(), kNotificationsKept);
}

}  // namespace
}  // namespace orvelin::shell
