/*
 * Holds posted work in a FIFO deque and timers in a map ordered by (fire time, sequence), both
 * guarded by one mutex. Two drivers move it: advance() for virtual time and realLoop() for the
 * real clock. Each takes one item under the lock and runs it outside, so work may post or schedule
 * again. Dropped work and timers are likewise always destroyed outside the lock.
 */
#include "platform/dispatch/MainQueue.h"

#include <cmath>

#include "platform/dispatch/Timer.h"

namespace platform {

MainQueue& MainQueue::main() {
  static MainQueue queue;
  return queue;
}

MainQueue::MainQueue() = default;

MainQueue::~MainQueue() {
  // Each round's dropped items may post or schedule more as they die, so rounds repeat until both
  // are empty.
  for (;;) {
    Pending dropped;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty() && timers_.empty()) return;
      dropped = takeAllLocked();
    }
    // Destroyed here, outside the lock; whatever their captures post is let go in the next round.
  }
}

MainQueue::Pending MainQueue::takeAllLocked() {
  Pending taken;
  taken.work.swap(posted_);
  taken.timers.swap(timers_);
  // Taken timers are marked unscheduled, so invalidating them later does not look for them in the
  // queue.
  for (auto& [key, timer] : taken.timers) timer->key_.reset();
  return taken;
}

void MainQueue::async(Work work) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
  }
  wakeUp_.notify_all();
}

double MainQueue::nowLocked() const {
  // In real time, the clock is elapsed seconds times the speed; at speed 2, 3 real seconds read as
  // 6.
  if (manual_) return virtualNow_;
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - realEpoch_;
  return elapsed.count() * speed_;
}

double MainQueue::now() const {
  std::lock_guard lock(mutex_);
  return nowLocked();
}

bool MainQueue::isManual() const {
  std::lock_guard lock(mutex_);
  return manual_;
}

bool MainQueue::isMainThread() const {
  std::lock_guard lock(mutex_);
  return mainThread_ == std::this_thread::get_id();
}

void MainQueue::resetManual() { reset(true, 1.0); }

void MainQueue::resetRealTime(double speed) { reset(false, speed > 0 && std::isfinite(speed) ? speed : 1.0); }

void MainQueue::reset(bool manual, double speed) {
  Pending dropped;
  {
    std::lock_guard lock(mutex_);
    dropped = takeAllLocked();
    manual_ = manual;
    virtualNow_ = 0;
    speed_ = speed;
    realEpoch_ = std::chrono::steady_clock::now();
    stopRequested_ = false;
    mainThread_ = std::this_thread::get_id();
  }
  // Dropped work and timers are destroyed outside the lock: their captures may post or cancel.
}

MainQueue::TimerKey MainQueue::schedule(double fireTime, std::shared_ptr<Timer> timer) {
  std::lock_guard lock(mutex_);
  // The sequence breaks ties, so timers due at the same instant fire in the order they were
  // scheduled.
  TimerKey key{fireTime, nextTimerSequence_++};
  timer->key_ = key;
  timers_.emplace(key, std::move(timer));
  wakeUp_.notify_all();
  return key;
}

void MainQueue::unschedule(const TimerKey& key) {
  // Declared before the lock, the removed timer is destroyed after the lock is released, so its
  // block may use the queue.
  std::shared_ptr<Timer> removed;
  std::lock_guard lock(mutex_);
  auto found = timers_.find(key);
  if (found == timers_.end()) return;
  removed = std::move(found->second);
  timers_.erase(found);
  removed->key_.reset();
}

bool MainQueue::runOnePosted() {
  Work work;
  {
    std::lock_guard lock(mutex_);
    if (posted_.empty()) return false;
    work = std::move(posted_.front());
    posted_.pop_front();
  }
  work();
  return true;
}

bool MainQueue::fireOneTimerDueBy(double time) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    if (timers_.empty() || timers_.begin()->first.first > time) return false;
    auto first = timers_.begin();
    double fireTime = first->first.first;
    timer = std::move(first->second);
    timers_.erase(first);
    timer->key_.reset();
    // The virtual clock jumps to the due time, so now() inside the block reads that instant.
    if (manual_ && fireTime > virtualNow_) virtualNow_ = fireTime;
    if (timer->repeats_) {
      // A repeating timer keeps its phase: the next firing is one interval after this one's due time.
      TimerKey next{fireTime + timer->interval_, nextTimerSequence_++};
      // A repeat that is already late is moved to now rather than replayed in a burst; with an
      // interval of 1, a due time of 5 and a clock at 8.5, the next firing is 8.5, not 6.
      if (!manual_ && next.first < nowLocked()) next.first = nowLocked();
      timer->key_ = next;
      timers_.emplace(next, timer);
    }
  }
  timer->fire();
  return true;
}

void MainQueue::drain() {
  while (runOnePosted()) {
  }
}

void MainQueue::advance(double seconds) {
  double target;
  {
    std::lock_guard lock(mutex_);
    // A negative advance counts as 0.
    target = virtualNow_ + (seconds > 0 ? seconds : 0);
  }
  drain();
  while (fireOneTimerDueBy(target)) drain();
  {
    std::lock_guard lock(mutex_);
    // For example, advance(10) from 0 with a timer at 4 fires it at 4, then leaves the clock at
    // 10.
    if (virtualNow_ < target) virtualNow_ = target;
  }
  drain();
}

void MainQueue::realLoop(double deadline, const std::function<bool()>* done) {
  using namespace std::chrono;
  for (;;) {
    drain();
    if (!manual_) {
      while (fireOneTimerDueBy(now())) drain();
    }
    if (done && (*done)()) return;
    std::unique_lock lock(mutex_);
    if (stopRequested_) {
      stopRequested_ = false;
      return;
    }
    // Work posted during the checks is run before any waiting.
    if (!posted_.empty()) continue;
    double clockNow = nowLocked();
    // Deadlines are in steady_clock seconds, the same measure that realSecondsNow() gives.
    double realNow = duration<double>(steady_clock::now().time_since_epoch()).count();
    if (realNow >= deadline) return;
    double waitReal = deadline - realNow;
    if (!manual_ && !timers_.empty()) {
      // Clock seconds are turned into real ones; a timer 3 clock seconds away at speed 2 means
      // waiting 1.5 seconds.
      waitReal = std::min(waitReal, (timers_.begin()->first.first - clockNow) / speed_);
    }
    if (waitReal > 0) {
      // Capped at an hour for an infinite deadline; async(), schedule() and stop() notify and end
      // the wait early.
      wakeUp_.wait_for(lock, duration<double>(std::min(waitReal, 3600.0)));
    }
  }
}

static double realSecondsNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void MainQueue::run() { realLoop(std::numeric_limits<double>::infinity(), nullptr); }

void MainQueue::runFor(double seconds) { realLoop(realSecondsNow() + seconds, nullptr); }

bool MainQueue::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
  realLoop(realSecondsNow() + timeoutSeconds, &done);
  // The condition is checked once more, so a timeout still reports whether it holds at the end.
  return done();
}

void MainQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    // The flag is cleared by the loop that sees it, so one stop() ends one run.
    stopRequested_ = true;
  }
  wakeUp_.notify_all();
}

}  // namespace platform
