/*
 * Loads the pre-break notice from its interface file and rounds its content box after the base
 * awake. The outlet names must match those the interface file uses.
 */
#include "tolvere/overlays/TLPreAdnotificationView.h"

#include "tolvere/overlays/OverlayViewLoader.h"

namespace tolvere {

platform::Result<std::shared_ptr<TLPreAdnotificationView>, platform::InterfaceError>
TLPreAdnotificationView::loadViewFromNib() {
  return loadOverlayView<TLPreAdnotificationView>("TLPreAdnotificationView");
}

void TLPreAdnotificationView::awakeFromNib() {
  View::awakeFromNib();
  if (auto content = contentView()) content->layer().cornerRadius = 5;
}

std::vector<platform::View::OutletEntry> TLPreAdnotificationView::outlets() {
  return {outlet("countdownTimer", countdownTimer_), outlet("textLabel", textLabel_), outlet("contentView", contentView_)};
}

}  // namespace tolvere
