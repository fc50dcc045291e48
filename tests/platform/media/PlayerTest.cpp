/*
 * Tests the rate-observation and periodic time-observer behaviour of a player, using FakePlayer
 * and the main queue's virtual clock. Rate observers receive (old, new) pairs only when the rate
 * really changes. They are held through observation handles, and releasing a handle stops
 * delivery. Periodic observers tick as the test advances MainQueue and are removed by the token
 * they returned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "support/FakePlayer.h"
#include "platform/dispatch/MainQueue.h"

using platform::MainQueue;
using platform::MediaTime;
using testsupport::FakePlayer;

TEST(Player, RateObserversHearChangesWithOldAndNewValueOnly) {
  auto player = FakePlayer::create();
  std::vector<std::pair<float, float>> heard;
  // The handle must stay alive for the block to be called, and registering alone reports nothing.
  auto observation = player->observeRate([&](float oldRate, float newRate) { heard.emplace_back(oldRate, newRate); });
  EXPECT_TRUE(heard.empty()) << "no report at registration";
  player->play();
  // A second play while the rate is already 1 is no change, so no pair is reported, yet playCount
  // still counts both calls.
  player->play();
  player->setRate(2.0f);
  player->pause();
  // Trace: play takes 0 to 1, setRate takes 1 to 2, pause takes 2 to 0. The repeated play adds
  // nothing.
  EXPECT_EQ(heard, (std::vector<std::pair<float, float>>{{0, 1}, {1, 2}, {2, 0}}));
  EXPECT_EQ(player->playCount(), 2);
}

TEST(Player, NotANumberRateStopsThePlayer) {
  auto player = FakePlayer::create();
  player->play();
  // A NaN rate is expected to leave the player at rate 0, not at NaN.
  player->setRate(std::nanf(""));
  EXPECT_EQ(player->rate(), 0.0f);
}

TEST(Player, ObserverMayUndoAChangeFromItsBlock) {
  auto player = FakePlayer::create();
  std::vector<float> heard;
  auto observation = player->observeRate([&](float, float newRate) {
    heard.push_back(newRate);
    // Pausing from inside the block is a nested change that is itself reported, so the block hears
    // 1 then 0 and the final rate is 0.
    if (newRate == 1.0f) player->pause();
  });
  player->play();
  EXPECT_EQ(player->rate(), 0.0f);
  EXPECT_EQ(heard, (std::vector<float>{1, 0}));
}

TEST(Player, ReleasedObservationHearsNothingAndMayOutliveThePlayer) {
  auto player = FakePlayer::create();
  int calls = 0;
  auto observation = player->observeRate([&](float, float) { ++calls; });
  observation.reset();
  player->play();
  EXPECT_EQ(calls, 0);
  auto late = player->observeRate([&](float, float) { ++calls; });
  // The player is destroyed while the observation late is still held, so releasing the handle
  // afterwards must cope without its player.
  player.reset();
  late.reset();  // must not touch the destroyed player
  EXPECT_EQ(calls, 0);
}

TEST(FakePlayer, PeriodicObserversTickInVirtualTimeUntilRemoved) {
  auto& queue = MainQueue::main();
  auto player = FakePlayer::create();
  // The fake's item does not advance while ticking, so every tick reports 12.5 s. The pair records
  // queue time alongside item time.
  player->item()->setCurrentSeconds(12.5);
  std::vector<std::pair<double, double>> ticks;
  auto token = player->addPeriodicTimeObserver(MediaTime::fromSeconds(0.5, 600), queue,
                                               [&](MediaTime time) { ticks.emplace_back(queue.now(), time.seconds()); });
  // With a 0.5 s period, advancing 1.2 s fires at 0.5 and 1.0. The next tick at 1.5 is not
  // reached.
  queue.advance(1.2);
  EXPECT_EQ(ticks, (std::vector<std::pair<double, double>>{{0.5, 12.5}, {1.0, 12.5}}));
  player->removeTimeObserver(token);
  // Removing the same token twice is expected to be harmless and to leave no observer registered.
  player->removeTimeObserver(token);
  queue.advance(5);
  EXPECT_EQ(ticks.size(), 2u);
  EXPECT_EQ(player->timeObserverCount(), 0u);
}

TEST(FakePlayer, TickWithoutItemReportsZero) {
  auto player = FakePlayer::create();
  // With no item, a tick reports time 0. fireTimeObservers fires without advancing the queue, and
  // the returned token is dropped.
  player->setItem(nullptr);
  std::vector<double> times;
  player->addPeriodicTimeObserver(MediaTime::fromSeconds(1, 1), MainQueue::main(),
                                  [&](MediaTime time) { times.push_back(time.seconds()); });
  player->fireTimeObservers();
  EXPECT_EQ(times, (std::vector<double>{0}));
}
