#pragma once

#include <memory>
#include <utility>

#include "platform/media/Player.h"
#include "platform/ui/View.h"
#include "tolvere/player/TolvereTVAVPlayerViewController.h"

namespace tolvere {

// The host's playback objects, handed to the framework as one bundle.
class TolvereAVPlayer {
 public:
  static std::shared_ptr<TolvereAVPlayer> create(std::shared_ptr<platform::Player> contentPlayer,
                                                 std::shared_ptr<platform::View> videoView,
                                                 std::shared_ptr<TolvereTVAVPlayerViewController> playerController) {
    return std::make_shared<TolvereAVPlayer>(std::move(contentPlayer), std::move(videoView), std::move(playerController));
  }

  TolvereAVPlayer(std::shared_ptr<platform::Player> contentPlayer, std::shared_ptr<platform::View> videoView,
                  std::shared_ptr<TolvereTVAVPlayerViewController> playerController)
      : contentPlayer(std::move(contentPlayer)),
        videoView(std::move(videoView)),
        playerController(std::move(playerController)) {}

  // Plays the content.
  std::shared_ptr<platform::Player> contentPlayer;
  // Carries the ads and every overlay.
  std::shared_ptr<platform::View> videoView;
  // Told which view takes the focus.
  std::shared_ptr<TolvereTVAVPlayerViewController> playerController;
};

}  // namespace tolvere
