#include "tolvere/overlays/ViewsManager.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/LayoutConstraint.h"

namespace tolvere {

namespace {

// Above every sibling: the largest finite single-precision value.
constexpr double topmost = std::numeric_limits<float>::max();

// Whole seconds of `seconds`, rounded down; NaN counts as 0 and the rest saturates.
std::int64_t wholeSeconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  double floored = std::floor(seconds);
  // 2^63 as a double; anything at or beyond it does not fit a signed 64-bit value.
  constexpr double limit = 9223372036854775808.0;
  if (floored >= limit) return std::numeric_limits<std::int64_t>::max();
  if (floored < -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(floored);
}

// A fresh overlay from its interface file. A broken file is a fault of the framework's own bundle:
// say so and show nothing.
template <class T>
std::shared_ptr<T> loadOverlay() {
  auto loaded = T::loadViewFromNib();
  if (loaded.isSuccess()) return loaded.value();
  std::cerr << "Tolvere: cannot show an overlay: " << loaded.error().message << "\n";
  return nullptr;
}

// Places `overlay` by constraints only: one vertical and one horizontal edge on the same edges of
// `host`'s layout-margins guide, plus constants (left and right are absolute, never mirrored),
// and a fixed size.
void pinToMargins(platform::View& overlay, platform::View& host, bool top, double verticalConstant, bool left,
                  double width, double height) {
  overlay.setTranslatesAutoresizingMaskIntoConstraints(false);
  auto guide = host.layoutMarginsGuide();
  platform::LayoutConstraint::activate({
      top ? overlay.topAnchor().equalTo(guide.topAnchor(), verticalConstant)
          : overlay.bottomAnchor().equalTo(guide.bottomAnchor(), verticalConstant),
      left ? overlay.leftAnchor().equalTo(guide.leftAnchor(), 0) : overlay.rightAnchor().equalTo(guide.rightAnchor(), 0),
      overlay.widthAnchor().equalToConstant(width),
      overlay.heightAnchor().equalToConstant(height),
  });
}

}  // namespace

void ViewsManager::addPreAdNotificationView(double duration, std::shared_ptr<platform::View> view,
                                            PreAdNotification::Position position, std::optional<std::string> text) {
  preAdNotificationViewIsActive = true;
  platform::MainQueue::main().async([self = shared_from_this(), duration, view = std::move(view), position,
                                     text = std::move(text)] {
    if (!view) return;
    // At most one notice: a notice still shown would otherwise stay for good.
    self->dropPreAdNotificationView();
    auto notice = loadOverlay<TLPreAdnotificationView>();
    if (!notice) return;
    self->preAdNotificationView_ = notice;
    // The sizes the file laid out.
    auto content = notice->contentView();
    double width = content ? content->frame().width : notice->frame().width;
    double height = notice->frame().height;

    view->addSubview(notice);
    if (auto countdown = notice->countdownTimer()) countdown->start(wholeSeconds(duration), 1.0);
    if (text) {
      if (auto label = notice->textLabel()) label->setText(*text);
    }

    bool top = position == PreAdNotification::Position::top_left || position == PreAdNotification::Position::top_right;
    bool left = position == PreAdNotification::Position::top_left || position == PreAdNotification::Position::bottom_left;
    // Top corners sit 10 inside the guide; bottom corners 10 below it (+10), towards the screen edge.
    pinToMargins(*notice, *view, top, 10, left, width, height);
  });
}

void ViewsManager::removePreAdNotificationView() {
  preAdNotificationViewIsActive = false;
  platform::MainQueue::main().async([self = shared_from_this()] { self->dropPreAdNotificationView(); });
}

void ViewsManager::dropPreAdNotificationView() {
  if (!preAdNotificationView_) return;
  if (auto countdown = preAdNotificationView_->countdownTimer()) countdown->pause();
  preAdNotificationView_->removeFromSuperview();
  preAdNotificationView_ = nullptr;
}

void ViewsManager::addCoverView(std::shared_ptr<platform::View> view) {
  platform::MainQueue::main().async([self = shared_from_this(), view = std::move(view)] {
    if (!view) return;
    auto frame = view->frame();
    double side = std::max(frame.height, frame.width);
    auto& cover = self->coverView_;
    cover->setFrame({0, 0, side, side});
    cover->setBackgroundColor(platform::Color::black());
    cover->layer().zPosition = 0;
    view->addSubview(cover);
  });
}

void ViewsManager::removeCoverView() {
  platform::MainQueue::main().async([self = shared_from_this()] { self->coverView_->removeFromSuperview(); });
}

void ViewsManager::addSkipView(std::shared_ptr<TolvereAVPlayer> tolvereAVPlayer, AdConfig::SkipDisplay skipDisplay,
                               std::int64_t counDouwnTime, std::string text, std::function<void()> complition) {
  platform::MainQueue::main().async([self = shared_from_this(), player = std::move(tolvereAVPlayer), skipDisplay,
                                     counDouwnTime, text = std::move(text), complition = std::move(complition)] {
    if (!player || !player->videoView) return;
    // At most one skip control: one still shown would otherwise keep its skip action for good.
    self->dropSkipView();
    auto skip = loadOverlay<SkipView>();
    if (!skip) return;
    self->skipView_ = skip;
    skip->layer().zPosition = topmost;
    auto& videoView = player->videoView;
    videoView->addSubview(skip);
    skip->skipDisplay = skipDisplay;
    skip->setCounDouwnTime(counDouwnTime);
    skip->skipComplition = complition;
    skip->setUpText(text);
    skip->setupView();

    pinToMargins(*skip, *videoView, false, 0, false, 100, 24);

    if (player->playerController) player->playerController->skipView = skip;
    self->updateFocusForAppleTV_ = [player] {
      if (player->playerController) player->playerController->updateFocus();
    };
    self->updateFocusForAppleTV_();
  });
}

void ViewsManager::unblockSkipViewGreyStyle() {
  if (skipView_) skipView_->unblockGreyStyle();
}

void ViewsManager::updeteCounDounTime(std::int64_t counDouwnTime) {
  if (!skipView_) return;
  skipView_->setCounDouwnTime(counDouwnTime);
  // The released button was hidden when the focus was placed, so the focus sits on the control's
  // container, where a select press reaches no button: move it to the button now.
  if (counDouwnTime <= 0 && updateFocusForAppleTV_) {
    auto update = updateFocusForAppleTV_;
    update();
  }
}

void ViewsManager::removeSkipView() {
  platform::MainQueue::main().async([self = shared_from_this()] {
    self->dropSkipView();
    // Also when no control was held: the closure stays from the last addSkipView.
    if (self->updateFocusForAppleTV_) {
      auto update = self->updateFocusForAppleTV_;
      update();
    }
  });
}

void ViewsManager::dropSkipView() {
  if (skipView_) skipView_->removeFromSuperview();
  skipView_ = nullptr;
}

void ViewsManager::addCloseView(std::shared_ptr<platform::View> view, std::function<void()> complition) {
  platform::MainQueue::main().async([self = shared_from_this(), view = std::move(view),
                                     complition = std::move(complition)] {
    if (!view) return;
    self->dropCloseView();
    auto close = loadOverlay<TLCloseView>();
    if (!close) return;
    self->closeView_ = close;
    if (auto button = close->closeButton()) button->layer().zPosition = topmost;
    view->addSubview(close);
    close->closeComplition = complition;
    pinToMargins(*close, *view, true, 0, true, 25, 25);
  });
}

void ViewsManager::removeCloseView() {
  platform::MainQueue::main().async([self = shared_from_this()] { self->dropCloseView(); });
}

void ViewsManager::dropCloseView() {
  if (closeView_) closeView_->removeFromSuperview();
  closeView_ = nullptr;
}

}  // namespace tolvere
