#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

// Holds server handlers until the test opens it, and tells the test how many have arrived.
// Waits are bounded so that a fault shows as a failed check, not a hang.
class Gate {
 public:
  static constexpr auto patience = std::chrono::seconds(10);

  // Arrives and waits for the gate; false when it stayed shut for the whole patience.
  bool enterAndWait();
  // False when fewer than `count` arrived within the patience.
  bool waitForEntered(int count);
  int entered() const;
  void release();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool open_ = false;
};

}  // namespace testsupport
