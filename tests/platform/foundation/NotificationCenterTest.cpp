/*
 * Tests the shared NotificationCenter's delivery by name and sender, and an observer removing
 * itself mid-delivery; it then checks the format of uuidString and a Result whose value and error
 * share one type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Uuid.h"

using platform::Notification;
using platform::NotificationCenter;

// Trace: the first post reaches the any-sender observer and onlyA, the second reaches only the
// any-sender one, and after that observer is removed the third reaches only onlyA. All three
// observers are removed before returning, since the default center outlives the test and their
// callbacks capture locals.
TEST(NotificationCenter, DeliversByNameAndOptionallyBySender) {
  auto& center = NotificationCenter::defaultCenter();
  int senderA = 0, senderB = 0;
  std::vector<std::string> seen;
  auto any = center.addObserver("n", nullptr, [&](const Notification& n) {
    seen.push_back("any:" + std::any_cast<std::string>(n.userInfo.at("k")));
  });
  auto onlyA = center.addObserver("n", &senderA, [&](const Notification&) { seen.push_back("a"); });
  auto other = center.addObserver("other", nullptr, [&](const Notification&) { seen.push_back("other"); });
  center.post("n", &senderA, {{"k", std::string("1")}});
  center.post("n", &senderB, {{"k", std::string("2")}});
  center.removeObserver(any);
  center.post("n", &senderA, {{"k", std::string("3")}});
  center.removeObserver(onlyA);
  center.removeObserver(other);
  EXPECT_EQ(seen, (std::vector<std::string>{"any:1", "a", "any:2", "a"}));
}

TEST(NotificationCenter, ObserverMayRemoveItselfWhileBeingNotified) {
  auto& center = NotificationCenter::defaultCenter();
  int calls = 0;
  NotificationCenter::ObserverId id = 0;
  // id is captured by reference, so the callback reads the value assigned once addObserver has
  // returned.
  id = center.addObserver("self-removing", nullptr, [&](const Notification&) {
    ++calls;
    center.removeObserver(id);
  });
  center.post("self-removing", nullptr);
  center.post("self-removing", nullptr);
  EXPECT_EQ(calls, 1);
}

TEST(Uuid, IsUpperCaseVersion4AndUnique) {
  auto a = platform::uuidString();
  auto b = platform::uuidString();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  // Index 14 holds the version digit, and index 19 holds the variant, one of 8, 9, A or B.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos);
  for (char c : a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
}

TEST(Result, HoldsValueOrErrorEvenOfTheSameType) {
  // Both types are int, so the success or failure factory, not the argument type, decides which
  // side is held.
  auto ok = platform::Result<int, int>::success(1);
  auto bad = platform::Result<int, int>::failure(2);
  EXPECT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.value(), 1);
  EXPECT_TRUE(bad.isFailure());
  EXPECT_EQ(bad.error(), 2);
}
