#pragma once

#include <memory>
#include <utility>

namespace platform {

class Player;

// The content under the ads: the engine follows this player's playhead.
class ContentTracker {
 public:
  static std::shared_ptr<ContentTracker> create(std::shared_ptr<Player> player) {
    return std::make_shared<ContentTracker>(std::move(player));
  }
  explicit ContentTracker(std::shared_ptr<Player> player) : player_(std::move(player)) {}

  const std::shared_ptr<Player>& player() const { return player_; }

 private:
  std::shared_ptr<Player> player_;
};

}  // namespace platform
