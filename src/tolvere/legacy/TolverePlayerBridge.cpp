#include "tolvere/legacy/TolverePlayerBridge.h"

namespace tolvere {

void TolvereSimplePlayerBridge::play(const platform::Url& url, bool isAd) {
  if (isAd) {
    // The content's position is kept once, before the first of a row of ads.
    if (!isPlayerAd_) progress_ = player_->progress();
    player_->pause();
    player_->load(url);
    isPlayerAd_ = true;
    player_->play();
    return;
  }
  if (!contentURL_ || !(*contentURL_ == url)) progress_ = PlayerProgress::notReady();
  contentURL_ = url;
  player_->pause();
  player_->load(url);
  isPlayerAd_ = false;
  if (progress_.isTime()) player_->seek(progress_.currentTime());
  player_->play();
}

}  // namespace tolvere
