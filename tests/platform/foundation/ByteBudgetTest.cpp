#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/foundation/ByteBudget.h"

using platform::ByteBudget;
using std::chrono::nanoseconds;

namespace {

constexpr nanoseconds kNoWait{0};

}  // namespace

TEST(ByteBudget, GrantsRoomUpToTheLimitAndNoMore) {
  ByteBudget budget(100);
  auto first = budget.reservation();
  auto second = budget.reservation();
  EXPECT_TRUE(first.growTo(60, kNoWait));
  EXPECT_TRUE(second.growTo(40, kNoWait));
  EXPECT_EQ(budget.held(), 100u);

  // Full: a share that cannot grow keeps what it had.
  EXPECT_FALSE(second.growTo(41, kNoWait));
  EXPECT_EQ(second.bytes(), 40u);
  // More than the limit itself never fits, however long the wait.
  auto third = budget.reservation();
  EXPECT_FALSE(third.growTo(101, std::chrono::hours(1)));
  EXPECT_EQ(budget.held(), 100u);
}

TEST(ByteBudget, RoomComesBackWhenAShareEnds) {
  ByteBudget budget(100);
  auto first = budget.reservation();
  ASSERT_TRUE(first.growTo(70, kNoWait));
  auto moved = std::move(first);  // the share moves; it is not counted twice, nor given back
  EXPECT_EQ(budget.held(), 70u);
  auto second = budget.reservation();
  EXPECT_FALSE(second.growTo(40, kNoWait));
  moved = budget.reservation();  // replacing the share ends it
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_TRUE(second.growTo(40, kNoWait));
}

TEST(ByteBudget, AHeldBodyKeepsItsRoomUntilItsLastHolderLetsGo) {
  ByteBudget budget(100);
  auto reservation = budget.reservation();
  ASSERT_TRUE(reservation.growTo(80, kNoWait));
  auto body = ByteBudget::holding(platform::dataFromString("#EXTM3U\n"), std::move(reservation));
  EXPECT_EQ(platform::stringFromData(*body), "#EXTM3U\n");
  auto other = body;
  body.reset();
  EXPECT_EQ(budget.held(), 80u);
  other.reset();
  EXPECT_EQ(budget.held(), 0u);
}

TEST(ByteBudget, AWaitingShareGrowsOnceAnotherEnds) {
  ByteBudget budget(100);
  auto holder = budget.reservation();
  ASSERT_TRUE(holder.growTo(100, kNoWait));
  bool grew = false;
  // The waiter's limit is far beyond any delay, so only the release can end its wait in time.
  std::thread waiter([&] {
    auto share = budget.reservation();
    grew = share.growTo(50, std::chrono::minutes(10));
  });
  holder = budget.reservation();
  waiter.join();
  EXPECT_TRUE(grew);
  EXPECT_EQ(budget.held(), 0u);
}

TEST(ByteBudget, SharesOutliveTheirBudget) {
  auto budget = std::make_unique<ByteBudget>(100);
  auto share = budget->reservation();
  ASSERT_TRUE(share.growTo(10, kNoWait));
  budget.reset();
  EXPECT_EQ(share.bytes(), 10u);  // ends without its budget, in the destructor
}
