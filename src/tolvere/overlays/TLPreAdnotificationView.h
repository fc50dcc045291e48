#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/ui/CountdownTimerView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tolvere {

// The notice shown before a break: a text and a circular countdown in a rounded box. Its
// interface file fixes its size.
class TLPreAdnotificationView : public platform::View {
 public:
  // A new notice from the interface file "TLPreAdnotificationView".
  static platform::Result<std::shared_ptr<TLPreAdnotificationView>, platform::InterfaceError> loadViewFromNib();
  using View::View;

  std::shared_ptr<platform::CountdownTimerView> countdownTimer() const { return countdownTimer_.lock(); }
  std::shared_ptr<platform::Label> textLabel() const { return textLabel_.lock(); }
  // Its width is the notice's width.
  std::shared_ptr<platform::View> contentView() const { return contentView_.lock(); }

  void awakeFromNib() override;
  std::vector<OutletEntry> outlets() override;
  std::string className() const override { return "TLPreAdnotificationView"; }

 private:
  std::weak_ptr<platform::CountdownTimerView> countdownTimer_;
  std::weak_ptr<platform::Label> textLabel_;
  std::weak_ptr<platform::View> contentView_;
};

}  // namespace tolvere
