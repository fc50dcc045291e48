#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/View.h"

namespace tolvere {

// The close control: a button that runs the close closure on every press.
class TLCloseView : public platform::View {
 public:
  // A new control from the interface file "TLCloseView".
  static platform::Result<std::shared_ptr<TLCloseView>, platform::InterfaceError> loadViewFromNib();
  using View::View;

  std::shared_ptr<platform::View> contentView() const { return contentView_.lock(); }
  std::shared_ptr<platform::Button> closeButton() const { return closeButton_.lock(); }
  // Runs when the close button fires.
  std::function<void()> closeComplition;

  // The close button's action ("closeAction:"); the sender is not read.
  void closeAction(platform::View& sender);

  void awakeFromNib() override;
  std::vector<OutletEntry> outlets() override;
  std::vector<ActionEntry> actions() override;
  std::string className() const override { return "TLCloseView"; }

 private:
  std::weak_ptr<platform::View> contentView_;
  std::weak_ptr<platform::Button> closeButton_;
};

}  // namespace tolvere
