#pragma once

#include <memory>
#include <vector>

#include "platform/media/Player.h"
#include "platform/ui/FocusEnvironment.h"
#include "platform/ui/FocusSystem.h"
#include "platform/ui/View.h"

namespace platform {

// Presents a player full screen. Its root view (1920 x 1080) hosts the host's video view and
// everything drawn over it; the controller is the root of the focus under that view.
class PlayerViewController : public FocusEnvironment {
 public:
  static std::shared_ptr<PlayerViewController> create() { return std::make_shared<PlayerViewController>(); }
  PlayerViewController();
  ~PlayerViewController() override;
  PlayerViewController(const PlayerViewController&) = delete;
  PlayerViewController& operator=(const PlayerViewController&) = delete;

  const std::shared_ptr<View>& view() const { return view_; }
  const std::shared_ptr<Player>& player() const { return player_; }
  void setPlayer(std::shared_ptr<Player> player) { player_ = std::move(player); }

  // By default the focus goes into the root view.
  std::vector<std::shared_ptr<FocusEnvironment>> preferredFocusEnvironments() const override { return {view_}; }
  std::shared_ptr<FocusSystem> focusSystem() const override { return focusSystem_; }

 private:
  std::shared_ptr<View> view_;
  std::shared_ptr<Player> player_;
  std::shared_ptr<FocusSystem> focusSystem_;
};

}  // namespace platform
