#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "tolvere/config/AdConfig.h"
#include "tolvere/config/PreAdNotification.h"
#include "tolvere/overlays/SkipView.h"
#include "tolvere/overlays/TLCloseView.h"
#include "tolvere/overlays/TLPreAdnotificationView.h"
#include "tolvere/player/TolvereAVPlayer.h"

namespace tolvere {

// Puts the overlays on the host's video view and takes them away: the pre-ad notice, the cover,
// the skip control and the close control, at most one of each. Every add and remove posts its view
// work to the main queue and returns at once; the work runs in call order, so an add followed by a
// remove ends removed. Main thread only.
class ViewsManager : public std::enable_shared_from_this<ViewsManager> {
 public:
  static std::shared_ptr<ViewsManager> create() { return std::make_shared<ViewsManager>(); }
  ViewsManager() : coverView_(platform::View::create()) {}

  // True from addPreAdNotificationView until removePreAdNotificationView, at once, before the
  // notice is on screen.
  bool preAdNotificationViewIsActive = false;

  // A notice in the given corner of `view`'s layout margins, counting down from the whole seconds
  // of `duration`; `text` replaces the file's text when given.
  void addPreAdNotificationView(double duration, std::shared_ptr<platform::View> view,
                                PreAdNotification::Position position, std::optional<std::string> text);
  void removePreAdNotificationView();
  // A black square of `view`'s longer side at its origin, in front of its subviews.
  void addCoverView(std::shared_ptr<platform::View> view);
  void removeCoverView();
  // The skip control at the bottom right of the video view's margins, above everything, focused.
  void addSkipView(std::shared_ptr<TolvereAVPlayer> tolvereAVPlayer, AdConfig::SkipDisplay skipDisplay,
                   std::int64_t counDouwnTime, std::string text, std::function<void()> complition);
  // At once, on the skip control on screen: releases its skip action.
  void unblockSkipViewGreyStyle();
  // At once, on the skip control on screen: assigns its count. A count of 0 or less releases the
  // button and moves the focus to it.
  void updeteCounDounTime(std::int64_t counDouwnTime);
  // Removes the skip control and updates the focus (also when none is shown, once one was).
  void removeSkipView();
  // A close control at the top left of `view`'s margins, replacing one already shown.
  void addCloseView(std::shared_ptr<platform::View> view, std::function<void()> complition);
  void removeCloseView();

 private:
  void dropPreAdNotificationView();
  void dropSkipView();
  void dropCloseView();

  std::shared_ptr<TLPreAdnotificationView> preAdNotificationView_;
  std::shared_ptr<SkipView> skipView_;
  std::shared_ptr<TLCloseView> closeView_;
  std::shared_ptr<platform::View> coverView_;
  std::function<void()> updateFocusForAppleTV_;
};

}  // namespace tolvere
