/*
 * Loads the close control from its interface file "TLCloseView", rounds its content box once the
 * outlets are bound, and routes the button's "closeAction:" to closeComplition, which runs only
 * when one is set.
 */
#include "tolvere/overlays/TLCloseView.h"

#include "tolvere/overlays/OverlayViewLoader.h"

namespace tolvere {

platform::Result<std::shared_ptr<TLCloseView>, platform::InterfaceError> TLCloseView::loadViewFromNib() {
  return loadOverlayView<TLCloseView>("TLCloseView");
}

void TLCloseView::closeAction(platform::View&) {
  if (!closeComplition) return;
  auto complition = closeComplition;  // the closure may replace itself
  complition();
}

void TLCloseView::awakeFromNib() {
  View::awakeFromNib();
  // Runs after the base awake so the outlets are bound; a missing content view is skipped.
  if (auto content = contentView()) content->layer().cornerRadius = 5;
}

std::vector<platform::View::OutletEntry> TLCloseView::outlets() {
  return {outlet("contentView", contentView_), outlet("closeButton", closeButton_)};
}

std::vector<platform::View::ActionEntry> TLCloseView::actions() {
  return {{"closeAction:", [this](platform::View& sender) { closeAction(sender); }}};
}

}  // namespace tolvere
