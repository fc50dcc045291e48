#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// A small pool of background threads (the utility-priority global queue). Work runs in FIFO
// order on any of its threads; results go back through MainQueue::main().async.
class GlobalQueue {
 public:
  static GlobalQueue& utility();

  explicit GlobalQueue(std::size_t threads);
  // Shuts the pool down.
  ~GlobalQueue();
  GlobalQueue(const GlobalQueue&) = delete;
  GlobalQueue& operator=(const GlobalQueue&) = delete;

  // Work given after shutdown() is dropped.
  void async(std::function<void()> work);
  // Blocks until no work is queued or running (tests use it to wait deterministically).
  void waitUntilIdle();
  // Stops the pool for good: waits for the work that is running, drops the work still queued
  // (released on the calling thread) and joins the threads. A host calls it before returning from
  // main, so that no thread of the pool outlives what its work uses. Safe to call twice; not from
  // the pool's own threads.
  void shutdown();

 private:
  void workerLoop();

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> work_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform
