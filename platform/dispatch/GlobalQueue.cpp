#include "platform/dispatch/GlobalQueue.h"

namespace platform {

GlobalQueue& GlobalQueue::utility() {
  static GlobalQueue queue(2);
  return queue;
}

GlobalQueue::GlobalQueue(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
}

GlobalQueue::~GlobalQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workAvailable_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void GlobalQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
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
