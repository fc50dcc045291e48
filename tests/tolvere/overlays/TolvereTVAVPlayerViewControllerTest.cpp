/*
 * Tests how TolvereTVAVPlayerViewController steers focus. With skipView unset it offers no
 * preferred focus at all, even with a button on screen. With skipView set it prefers only that
 * view. Focus itself moves only on updateFocus, so reassigning skipView changes the preferred list
 * at once but leaves the current focus where it was.
 */
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "tolvere/player/TolvereTVAVPlayerViewController.h"

using platform::Button;
using tolvere::TolvereTVAVPlayerViewController;

TEST(TolvereTVAVPlayerViewController, WithoutSkipControlPrefersNothingAtAll) {
  auto controller = TolvereTVAVPlayerViewController::create();
  controller->view()->addSubview(Button::create());  // the base would offer this button
  EXPECT_TRUE(controller->preferredFocusEnvironments().empty());
  controller->updateFocus();
  EXPECT_EQ(controller->focusSystem()->focusedView(), nullptr);
}

TEST(TolvereTVAVPlayerViewController, FocusMovesToTheSkipControlOnlyOnUpdate) {
  auto controller = TolvereTVAVPlayerViewController::create();
  auto first = Button::create();
  auto skip = Button::create();
  controller->view()->addSubview(first);
  controller->view()->addSubview(skip);
  controller->skipView = first;
  controller->updateFocus();
  controller->skipView = skip;
  EXPECT_EQ(controller->focusSystem()->focusedView(), first);
  auto preferred = controller->preferredFocusEnvironments();
  ASSERT_EQ(preferred.size(), 1u);
  EXPECT_EQ(preferred[0], skip);
  controller->updateFocus();
  EXPECT_EQ(controller->focusSystem()->focusedView(), skip);
}
