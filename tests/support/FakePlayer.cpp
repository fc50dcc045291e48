/*
 * Fakes a player whose periodic observers are repeating timers, each sharing its block with a
 * token-ordered map so the test can fire, count or remove them; the item's playhead is read at
 * each call, not captured.
 */
#include "support/FakePlayer.h"

#include <cmath>

#include "platform/foundation/NotificationCenter.h"

namespace testsupport {

void FakePlayerItem::setSeekableSeconds(double start, double duration) {
  // Both times use timescale 600, as setCurrentSeconds does.
  seekableTimeRanges_ = {{platform::MediaTime::fromSeconds(start, 600), platform::MediaTime::fromSeconds(duration, 600)}};
}

void FakePlayerItem::postFailedToPlayToEnd(std::optional<platform::MediaError> error) const {
  std::map<std::string, std::any> userInfo;
  // Without an error the user info stays empty, so observers find no error key.
  if (error) userInfo[platform::PlayerItem::failedToPlayToEndErrorKey] = *error;
  platform::NotificationCenter::defaultCenter().post(platform::PlayerItem::failedToPlayToEndNotification, this,
                                                     std::move(userInfo));
}

FakePlayer::~FakePlayer() {
  // Invalidating here keeps a repeating timer from calling into a destroyed player.
  for (auto& [token, observer] : observers_) observer.timer->invalidate();
}

platform::Player::TimeObserverToken FakePlayer::addPeriodicTimeObserver(platform::MediaTime interval,
                                                                        platform::MainQueue&, TimeBlock block) {
  // The fake only knows the main queue: its timers are the only ones in virtual time.
  double seconds = interval.seconds();
  // Zero, negative or NaN intervals become 1 ms, since !(x > 0) is also true for NaN.
  if (!(seconds > 0)) seconds = 0.001;
  auto shared = std::make_shared<TimeBlock>(std::move(block));
  // Tokens start at 1 and only grow, so the map keeps observers in the order they were added.
  auto token = nextToken_++;
  // The destructor invalidates the timers, so `this` outlives them; the block reads the item of the
  // moment.
  auto timer = platform::Timer::scheduledTimer(seconds, true, [this, shared](platform::Timer&) {
    (*shared)(item_ ? item_->currentTime() : platform::MediaTime::zero());
  });
  observers_.emplace(token, Observer{seconds, shared, timer});
  return token;
}

void FakePlayer::removeTimeObserver(TimeObserverToken token) {
  auto found = observers_.find(token);
  // An unknown or already removed token is ignored.
  if (found == observers_.end()) return;
  found->second.timer->invalidate();
  observers_.erase(found);
}

void FakePlayer::fireTimeObservers() {
  // Blocks are copied out first so a block that removes an observer does not disturb this loop;
  // every block gets the same time.
  std::vector<std::shared_ptr<TimeBlock>> blocks;
  for (auto& [token, observer] : observers_) blocks.push_back(observer.block);
  auto time = item_ ? item_->currentTime() : platform::MediaTime::zero();
  for (auto& block : blocks) (*block)(time);
}

std::vector<double> FakePlayer::timeObserverIntervals() const {
  std::vector<double> intervals;
  for (auto& [token, observer] : observers_) intervals.push_back(observer.interval);
  return intervals;
}

void FakePlayer::play() {
  // Counted before the base call, so calls that change nothing still count.
  ++playCount_;
  Player::play();
}

void FakePlayer::pause() {
  ++pauseCount_;
  Player::pause();
}

}  // namespace testsupport
