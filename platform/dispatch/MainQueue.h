#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

class Timer;

// The main queue: FIFO work for "the main thread", the thread that drives it. Posting is
// thread-safe and never runs the work inline. Timers fire on the queue's clock, which is either
// real (monotonic, optionally sped up) for the example host, or virtual for tests, where it only
// moves through advance().
class MainQueue {
 public:
  using Work = std::function<void()>;

  static MainQueue& main();

  // Any thread.
  void async(Work work);
  // Seconds on the queue's clock: virtual seconds since resetManual(), or real seconds (times the
  // speed) since resetRealTime().
  double now() const;
  bool isManual() const;
  // True on the thread that last reset or drove the queue.
  bool isMainThread() const;

  // Manual driver (tests): virtual time that starts at 0 and moves only through advance().
  // Drops all pending work and timers; the calling thread becomes the main thread.
  void resetManual();
  // Runs posted work, including work it posts, until none is left. Time stands still.
  void drain();
  // Moves virtual time forward by `seconds`, firing due timers in time order and running the work
  // they post at their own instant.
  void advance(double seconds);

  // Real-time driver (example host). `speed` is clock seconds per real second.
  void resetRealTime(double speed = 1.0);
  void run();  // until stop()
  void runFor(double seconds);
  void stop();  // any thread

  // Both drivers: runs the queue until `done` holds, for at most `timeoutSeconds` of real time.
  // In manual mode it waits for work posted from other threads without moving virtual time.
  bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

 private:
  friend class Timer;
  using TimerKey = std::pair<double, std::uint64_t>;
  struct Pending {
    std::deque<Work> work;
    std::map<TimerKey, std::shared_ptr<Timer>> timers;
  };

  MainQueue();
  // Work and timers still pending at exit (a host that returns from main right after stopping its
  // session) are let go while the queue is whole: what they hold may cancel a timer or post work
  // as it goes.
  ~MainQueue();
  // Drops all pending work and timers; the calling thread becomes the main thread.
  void reset(bool manual, double speed);
  // Takes all pending work and timers out of the queue, for the caller to let go outside the lock.
  // The caller holds the lock.
  Pending takeAllLocked();
  TimerKey schedule(double fireTime, std::shared_ptr<Timer> timer);
  void unschedule(const TimerKey& key);
  double nowLocked() const;
  bool runOnePosted();
  bool fireOneTimerDueBy(double time);
  void realLoop(double deadline, const std::function<bool()>* done);

  mutable std::mutex mutex_;
  std::condition_variable wakeUp_;
  std::deque<Work> posted_;
  std::map<TimerKey, std::shared_ptr<Timer>> timers_;
  std::uint64_t nextTimerSequence_ = 0;
  bool manual_ = true;
  double virtualNow_ = 0;
  double speed_ = 1.0;
  std::chrono::steady_clock::time_point realEpoch_ = std::chrono::steady_clock::now();
  bool stopRequested_ = false;
  std::thread::id mainThread_ = std::this_thread::get_id();
};

}  // namespace platform
