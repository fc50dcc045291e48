/*
 * Tests the main queue's turn order and virtual clock, its one-shot and repeating timers, the
 * global worker queues, and a process exit with main-queue work still pending. Main-queue work
 * runs only when a test drains, advances or runs the queue. advance fires timers in time order and
 * runs the work they post at the same virtual instant. The exit case runs in a child process whose
 * status the parent checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/GlobalQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Timer.h"
#include "support/ChildProcess.h"

using platform::MainQueue;
using platform::Timer;

TEST(MainQueue, RunsPostedWorkInOrderAndNeverInline) {
  auto& queue = MainQueue::main();
  std::vector<int> order;
  queue.async([&] {
    order.push_back(1);
    // Work posted from inside running work goes to the back, after 2, which was already queued.
    queue.async([&] { order.push_back(3); });
  });
  queue.async([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, TimersFireInTimeOrderAtTheirVirtualInstant) {
  auto& queue = MainQueue::main();
  std::vector<std::pair<std::string, double>> fired;
  auto late = Timer::scheduledTimer(2.5, false, [&](Timer&) { fired.emplace_back("late", queue.now()); });
  auto early = Timer::scheduledTimer(1.0, false, [&](Timer&) {
    fired.emplace_back("early", queue.now());
    queue.async([&] { fired.emplace_back("posted by early", queue.now()); });
  });
  // Advancing to 2.0 fires early at 1.0 and runs what it posted before time moves on. It leaves
  // late pending and ends with now at the target.
  queue.advance(2.0);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0], std::make_pair(std::string("early"), 1.0));
  EXPECT_EQ(fired[1], std::make_pair(std::string("posted by early"), 1.0));
  EXPECT_EQ(queue.now(), 2.0);
  EXPECT_TRUE(late->isValid());
  EXPECT_FALSE(early->isValid());
  queue.advance(1.0);
  EXPECT_EQ(fired.back(), std::make_pair(std::string("late"), 2.5));
}

TEST(MainQueue, RepeatingTimerKeepsItsPhaseUntilInvalidated) {
  auto& queue = MainQueue::main();
  std::vector<double> ticks;
  // Ticks fall on whole multiples of 0.5, and invalidating from inside the third tick stops the
  // timer even though ten seconds are advanced.
  auto timer = Timer::scheduledTimer(0.5, true, [&](Timer& self) {
    ticks.push_back(queue.now());
    if (ticks.size() == 3) self.invalidate();
  });
  queue.advance(10);
  EXPECT_EQ(ticks, (std::vector<double>{0.5, 1.0, 1.5}));
  EXPECT_FALSE(timer->isValid());
}

TEST(MainQueue, InvalidatedTimerNeverFires) {
  auto& queue = MainQueue::main();
  bool fired = false;
  auto timer = Timer::scheduledTimer(1, false, [&](Timer&) { fired = true; });
  timer->invalidate();
  queue.advance(5);
  EXPECT_FALSE(fired);
}

TEST(MainQueue, RunUntilWaitsForWorkFromOtherThreadsWithoutMovingVirtualTime) {
  auto& queue = MainQueue::main();
  std::atomic<int> delivered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 100; ++j) queue.async([&] { ++delivered; });
    });
  }
  // Four threads post 100 blocks each. runUntil turns the queue until the count reaches 400 or the
  // limit of 30 passes, and it never advances virtual time.
  EXPECT_TRUE(queue.runUntil([&] { return delivered == 400; }, 30));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(queue.now(), 0.0);
}

TEST(MainQueue, ResetDropsPendingWorkAndTimers) {
  auto& queue = MainQueue::main();
  bool ran = false;
  queue.async([&] { ran = true; });
  auto timer = Timer::scheduledTimer(1, false, [&](Timer&) { ran = true; });
  // resetManual drops the posted block and the pending timer, and the timer is left invalid.
  queue.resetManual();
  queue.advance(2);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(timer->isValid());
}

TEST(GlobalQueue, RunsWorkOffTheMainThreadAndReportsIdle) {
  std::atomic<int> count{0};
  std::atomic<bool> onMain{false};
  for (int i = 0; i < 50; ++i) {
    platform::GlobalQueue::utility().async([&] {
      if (MainQueue::main().isMainThread()) onMain = true;
      ++count;
    });
  }
  platform::GlobalQueue::utility().waitUntilIdle();
  EXPECT_EQ(count, 50);
  EXPECT_FALSE(onMain);
}

TEST(GlobalQueue, ShutdownWaitsForTheRunningWorkAndDropsTheRest) {
  // Released when its closure goes: the queued work that shutdown() drops lets the running one end.
  struct Release {
    std::shared_ptr<std::promise<void>> promise;
    ~Release() {
      if (promise) promise->set_value();
    }
  };
  // Built with 1; the test relies on the second job staying queued while the first one blocks.
  platform::GlobalQueue queue(1);
  auto released = std::make_shared<std::promise<void>>();
  auto releasedFuture = released->get_future();
  std::promise<void> entered;
  std::atomic<int> ran{0};
  queue.async([&] {
    entered.set_value();
    releasedFuture.wait();
    ++ran;
  });
  auto release = std::make_shared<Release>();
  release->promise = std::move(released);
  // The closure holds the only Release. When shutdown drops this job, its destructor fulfils the
  // promise the first job waits on, so that job can finish before shutdown returns.
  queue.async([&, release = std::move(release)] { ran += 10; });
  entered.get_future().wait();
  queue.shutdown();
  EXPECT_EQ(ran, 1) << "the running work ended before shutdown() returned, the queued one never ran";

  // Work posted after shutdown is never run, and a second shutdown is accepted.
  queue.async([&] { ran += 100; });
  queue.waitUntilIdle();
  queue.shutdown();
  EXPECT_EQ(ran, 1);
}

namespace {

// Set in the environment of the child process, which plays a host that returns from main.
constexpr const char* kExitChildVariable = "TOLVERE_MAIN_QUEUE_EXIT_CHILD";

// As a player that a view's pending block held last: its going cancels its timer and posts work.
struct HeldByPendingWork {
  // A long repeating timer that stays scheduled until the destructor invalidates it.
  std::shared_ptr<Timer> timer = Timer::scheduledTimer(60, true, [](Timer&) {});
  ~HeldByPendingWork() {
    timer->invalidate();
    MainQueue::main().async([] {});
  }
};

}  // namespace

// The host: leaves work and a timer pending that hold such an object, and returns from main
// without turning the queue again, as a host does right after stopping its session mid-break.
// Runs only in the child process that the test below starts.
TEST(MainQueueExit, ChildLeavesWorkPending) {
  if (!testsupport::isChild(kExitChildVariable)) GTEST_SKIP() << "runs in the child of WorkLeftAtExitIsLetGoCleanly";
  auto held = std::make_shared<HeldByPendingWork>();
  // Both the pending block and the 30-second timer hold the object, so it is destroyed only when
  // the queue releases them at exit. Its destructor then invalidates a timer and posts work during
  // that release.
  MainQueue::main().async([held] {});
  Timer::scheduledTimer(30, false, [held](Timer&) {});
}

TEST(MainQueueExit, WorkLeftAtExitIsLetGoCleanly) {
  if (testsupport::isChild(kExitChildVariable)) GTEST_SKIP() << "the child runs only its own part";
  std::string failure;
  // Passes when the child run returns 0; otherwise the captured failure text is printed.
  EXPECT_EQ(testsupport::runTestsInChild("MainQueueExit.ChildLeavesWorkPending", kExitChildVariable, failure), 0)
      << failure;
}
