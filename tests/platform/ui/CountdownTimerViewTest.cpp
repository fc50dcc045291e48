/*
 * Checks CountdownTimerView on MainQueue's manually advanced clock. The view decrements once per
 * interval and stops at zero, pause freezes the value, and start restarts the count. The view also
 * copes with odd arguments and stops its timer when released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/CountdownTimerView.h"

using platform::CountdownTimerView;
using platform::MainQueue;

TEST(CountdownTimerView, CountsDownOncePerIntervalAndStopsAtZero) {
  auto& queue = MainQueue::main();
  auto countdown = CountdownTimerView::create();
  countdown->start(3, 1.0);
  EXPECT_EQ(countdown->currentValue(), 3);
  queue.advance(1.0);
  EXPECT_EQ(countdown->currentValue(), 2);
  // From 2, two more one-second intervals reach 0, and the view stops counting.
  queue.advance(2.0);
  EXPECT_EQ(countdown->currentValue(), 0);
  EXPECT_FALSE(countdown->isCounting());
}

TEST(CountdownTimerView, PauseKeepsTheValue) {
  auto& queue = MainQueue::main();
  auto countdown = CountdownTimerView::create();
  countdown->start(5, 1.0);
  // 2.5 s gives ticks at 1 and 2, so 5 becomes 3. Pausing mid-interval means no further ticks.
  queue.advance(2.5);
  countdown->pause();
  queue.advance(10);
  EXPECT_EQ(countdown->currentValue(), 3);
  EXPECT_FALSE(countdown->isCounting());
}

TEST(CountdownTimerView, StartOverRestartsTheCount) {
  auto& queue = MainQueue::main();
  auto countdown = CountdownTimerView::create();
  countdown->start(5, 1.0);
  queue.advance(0.5);
  // Restarting at 0.5 s with 2 must leave exactly one decrement after one more second. Another
  // tick from the first start would show 0.
  countdown->start(2, 1.0);
  queue.advance(1.0);
  EXPECT_EQ(countdown->currentValue(), 1);
}

TEST(CountdownTimerView, OddArguments) {
  struct Case {
    std::int64_t seconds;
    double interval;
    std::int64_t afterOneSecond;
  };
  // Negative and zero starts end at 0. The maximum count decrements once without overflow. A zero,
  // negative or NaN interval is expected to behave like one second. A 0.25 s interval ticks four
  // times, so 3 reaches 0 and stays there.
  const Case cases[] = {
      {-4, 1.0, 0},
      {0, 1.0, 0},
      {std::numeric_limits<std::int64_t>::max(), 1.0, std::numeric_limits<std::int64_t>::max() - 1},
      {3, 0.0, 2},
      {3, -1.0, 2},
      {3, std::nan(""), 2},
      {3, 0.25, 0},
  };
  for (auto& c : cases) {
    // The queue is reset before each case so every case starts on its own clock.
    MainQueue::main().resetManual();
    auto countdown = CountdownTimerView::create();
    countdown->start(c.seconds, c.interval);
    MainQueue::main().advance(1.0);
    EXPECT_EQ(countdown->currentValue(), c.afterOneSecond) << c.seconds << " every " << c.interval;
  }
}

TEST(CountdownTimerView, ReleasedViewStopsItsTimer) {
  auto countdown = CountdownTimerView::create();
  countdown->start(5, 1.0);
  countdown.reset();
  MainQueue::main().advance(10);  // must not touch the released view
}
