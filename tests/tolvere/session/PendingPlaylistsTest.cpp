#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvere/session/PendingPlaylists.h"

using tolvere::PendingPlaylists;

namespace {

platform::SharedData body(int number) {
  return std::make_shared<const platform::Data>(platform::dataFromString("#EXTM3U\n#" + std::to_string(number) + "\n"));
}

// What the taker gets, in order, until nothing waits.
std::vector<std::string> takeAll(PendingPlaylists& pending) {
  std::vector<std::string> taken;
  while (auto next = pending.take()) taken.push_back(platform::stringFromData(*next));
  return taken;
}

}  // namespace

TEST(PendingPlaylists, AsksForATakerOnlyWhenNoneIsAtWork) {
  PendingPlaylists pending;
  EXPECT_TRUE(pending.add(body(1)));
  EXPECT_FALSE(pending.add(body(2)));  // the taker asked for first will get to it
  EXPECT_EQ(takeAll(pending), (std::vector<std::string>{"#EXTM3U\n#1\n", "#EXTM3U\n#2\n"}));
  // The taker found nothing and stopped: the next body asks for a new one.
  EXPECT_TRUE(pending.add(body(3)));
  // A body taken is not waiting any more, but the taker is still at work on it.
  ASSERT_NE(pending.take(), nullptr);
  EXPECT_FALSE(pending.add(body(4)));
}

TEST(PendingPlaylists, ABacklogKeepsTheLatestBodiesInTheirOrder) {
  PendingPlaylists pending;
  constexpr int kArrived = 3 * static_cast<int>(PendingPlaylists::countLimit);
  for (int number = 1; number <= kArrived; ++number) pending.add(body(number));
  std::vector<std::string> latest;
  for (int number = kArrived - static_cast<int>(PendingPlaylists::countLimit) + 1; number <= kArrived; ++number) {
    latest.push_back(platform::stringFromData(*body(number)));
  }
  EXPECT_EQ(takeAll(pending), latest);
}

TEST(PendingPlaylists, ABodyPushedOutIsLetGo) {
  PendingPlaylists pending;
  auto first = body(1);
  const std::weak_ptr<const platform::Data> watched = first;
  pending.add(std::move(first));
  for (std::size_t i = 0; i < PendingPlaylists::countLimit; ++i) pending.add(body(2));
  EXPECT_TRUE(watched.expired());
}
