/*
 * Drives a skip-ad overlay loaded from the "SkipView" interface file. setupView() picks the
 * starting look from skipDisplay. setCounDouwnTime() updates the countdown and, at zero or below,
 * shows the skip content and lifts the block on skipping. The action button's "sk:" action then
 * calls skipComplition unless skipping is still blocked. Any outlet may be unset, so each view
 * access checks it first.
 */
#include "tolvere/overlays/SkipView.h"

#include "tolvere/overlays/OverlayViewLoader.h"

namespace tolvere {

namespace {

void setHiddenIfLoaded(const std::shared_ptr<platform::View>& view, bool hidden) {
  if (view) view->setHidden(hidden);
}

}  // namespace

platform::Result<std::shared_ptr<SkipView>, platform::InterfaceError> SkipView::loadViewFromNib() {
  return loadOverlayView<SkipView>("SkipView");
}

void SkipView::setCounDouwnTime(std::int64_t value) {
  counDouwnTime_ = value;
  // While the count is positive only the timer label changes. A count of 0 or below shows the
  // content, hides the timer and allows skipping.
  if (value <= 0) {
    setHiddenIfLoaded(contentView(), false);
    setHiddenIfLoaded(timerView(), true);
    ignoreSkip_ = false;
  } else {
    setHiddenIfLoaded(timerView(), false);
    if (auto label = timerLabel()) label->setText(std::to_string(value));
  }
}

void SkipView::setupView() {
  // hideBeforeShow does not touch ignoreSkip_. greyBeforeShow and countDownBeforeShow block
  // skipping until the count reaches zero.
  switch (skipDisplay) {
    case AdConfig::SkipDisplay::hideBeforeShow:
      setHiddenIfLoaded(timerView(), true);
      break;
    case AdConfig::SkipDisplay::greyBeforeShow:
      setHiddenIfLoaded(timerView(), false);
      ignoreSkip_ = true;
      break;
    case AdConfig::SkipDisplay::countDownBeforeShow:
      setHiddenIfLoaded(contentView(), true);
      setHiddenIfLoaded(timerView(), false);
      ignoreSkip_ = true;
      if (auto label = timerLabel()) label->setText(std::to_string(counDouwnTime_));
      break;
  }
}

void SkipView::setUpText(const std::string& text) {
  if (auto button = actionButton()) button->setTitle(text, platform::ControlState::normal);
}

void SkipView::awakeFromNib() {
  View::awakeFromNib();
  if (auto content = contentView()) content->layer().cornerRadius = 5;
  // The action name "sk:" must match the entry in actions(), which routes it to sk().
  if (auto button = actionButton()) button->addPrimaryActionTarget(weak_from_this().lock(), "sk:");
}

std::vector<std::shared_ptr<platform::FocusEnvironment>> SkipView::preferredFocusEnvironments() const {
  if (auto button = actionButton()) return {button};
  return {};
}

std::vector<platform::View::OutletEntry> SkipView::outlets() {
  return {outlet("contentView", contentView_), outlet("actionButton", actionButton_), outlet("timerLabel", timerLabel_),
          outlet("timerView", timerView_)};
}

std::vector<platform::View::ActionEntry> SkipView::actions() {
  return {{"sk:", [this](platform::View& sender) { sk(sender); }}};
}

void SkipView::sk(platform::View&) {
  // Does nothing while skipping is blocked or when no closure is set.
  if (ignoreSkip_ || !skipComplition) return;
  auto complition = skipComplition;  // the closure may replace itself
  complition();
}

}  // namespace tolvere
