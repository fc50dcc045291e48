#pragma once

#include <memory>

#include "platform/foundation/Url.h"
#include "platform/ui/View.h"
#include "tolvere/legacy/TolverePlayer.h"

namespace tolvere {

// Plays content and ads through one TolverePlayer shown in a content view. Adopters are made from
// the content view and the player.
class TolverePlayerBridge {
 public:
  virtual ~TolverePlayerBridge() = default;
  virtual std::shared_ptr<platform::View> contentView() const = 0;
  virtual std::shared_ptr<TolverePlayer> player() const = 0;
  virtual void play(const platform::Url& url, bool isAd) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
};

// The simple bridge: an ad interrupts the content, which then resumes where it was.
class TolvereSimplePlayerBridge : public TolverePlayerBridge {
 public:
  TolvereSimplePlayerBridge(std::shared_ptr<platform::View> contentView, std::shared_ptr<TolverePlayer> player)
      : contentView_(std::move(contentView)), player_(std::move(player)) {}

  std::shared_ptr<platform::View> contentView() const override { return contentView_; }
  void setContentView(std::shared_ptr<platform::View> contentView) { contentView_ = std::move(contentView); }
  std::shared_ptr<TolverePlayer> player() const override { return player_; }
  void setPlayer(std::shared_ptr<TolverePlayer> player) { player_ = std::move(player); }

  void play(const platform::Url& url, bool isAd) override;
  void pause() override { player_->pause(); }
  void resume() override { player_->play(); }

 private:
  std::shared_ptr<platform::View> contentView_;
  std::shared_ptr<TolverePlayer> player_;
  PlayerProgress progress_ = PlayerProgress::notReady();
  std::optional<platform::Url> contentURL_;
  bool isPlayerAd_ = false;
};

}  // namespace tolvere
