/*
 * Keeps the player's rate and tells rate observers about each change. Observers sit in a map by
 * id, shared between the player and each Observation handle, whose release erases its entry.
 * setRate stores the rate, lets a subclass react through rateDidChange, then calls the blocks.
 */
#include "platform/media/Player.h"

#include <cmath>
#include <utility>

namespace platform {

struct Player::RateObservers {
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::shared_ptr<RateBlock>> blocks;
};

class Player::Observation : public RateObservation {
 public:
  Observation(std::weak_ptr<RateObservers> observers, std::uint64_t id) : observers_(std::move(observers)), id_(id) {}
  ~Observation() override {
    if (auto observers = observers_.lock()) observers->blocks.erase(id_);
  }

 private:
  // Weak: an observation may outlive its player.
  std::weak_ptr<RateObservers> observers_;
  std::uint64_t id_;
};

Player::Player() : rateObservers_(std::make_shared<RateObservers>()) {}

Player::~Player() = default;

void Player::setRate(float rate) {
  // NaN becomes a stop, since NaN never equals itself and would pass the check below on every
  // call.
  if (std::isnan(rate)) rate = 0.0f;
  float oldRate = rate_;
  if (oldRate == rate) return;
  rate_ = rate;
  rateDidChange(oldRate, rate);
  // A snapshot: a block may add or release observations, or change the rate again.
  std::vector<std::pair<std::uint64_t, std::shared_ptr<RateBlock>>> snapshot(rateObservers_->blocks.begin(),
                                                                             rateObservers_->blocks.end());
  for (auto& [id, block] : snapshot) {
    // A block released earlier in this pass is skipped; one added during it first hears the next
    // change.
    if (rateObservers_->blocks.count(id)) (*block)(oldRate, rate);
  }
}

std::unique_ptr<RateObservation> Player::observeRate(RateBlock block) {
  std::uint64_t id = rateObservers_->nextId++;
  rateObservers_->blocks.emplace(id, std::make_shared<RateBlock>(std::move(block)));
  return std::make_unique<Observation>(rateObservers_, id);
}

void Player::rateDidChange(float, float) {}

}  // namespace platform
