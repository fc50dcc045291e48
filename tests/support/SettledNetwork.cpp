#include "support/SettledNetwork.h"

#include <cmath>

#include "platform/dispatch/GlobalQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UrlSession.h"

namespace testsupport {

void settleNetwork(const std::function<bool()>& busy) {
  auto& queue = platform::MainQueue::main();
  // Bounded: a test that never settles fails instead of hanging.
  for (int round = 0; round < 10000; ++round) {
    platform::UrlSession::shared().waitUntilIdle();
    // Answers that are decoded in the background (the configuration) go on there.
    platform::GlobalQueue::utility().waitUntilIdle();
    queue.drain();
    if (!busy()) return;
  }
}

void advanceSettled(double seconds, double step, const std::function<bool()>& busy) {
  auto& queue = platform::MainQueue::main();
  double end = queue.now() + seconds;
  while (queue.now() < end - 1e-9) {
    queue.advance(std::min(step, end - queue.now()));
    settleNetwork(busy);
  }
}

}  // namespace testsupport
