#include "platform/dispatch/GlobalQueue.h"

namespace platform {

GlobalQueue& GlobalQueue::utility() {
  static GlobalQueue queue(2);
  return queue;
}

GlobalQueue::GlobalQueue(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
}

GlobalQueue::~GlobalQueue() { shutdown(); }

void GlobalQueue::shutdown() {
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(work_);
    threads.swap(threads_);
  }
  workAvailable_.notify_all();
  idle_.notify_all();  // nothing is queued any more
  // Released outside the lock: what the work holds may give the pool more work on its way out.
  dropped.clear();
  for (auto& thread : threads) thread.join();
}

void GlobalQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    // Dropped: the parameter is released after the lock, on the caller's side.
    if (stopping_) return;
    work_.push_back(std::move(work));
  }
  workAvailable_.notify_one();
}

void GlobalQueue::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return work_.empty() && running_ == 0; });
}

void GlobalQueue::workerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    workAvailable_.wait(lock, [this] { return stopping_ || !work_.empty(); });
    if (work_.empty()) return;  // stopping, with nothing left to run
    auto work = std::move(work_.front());
    work_.pop_front();
    ++running_;
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
    --running_;
    if (work_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace platform
