/*
 * Checks that each overlay class loads from its interface file by name. Loading a missing file, or
 * a file that holds another class, must give a failure with a message rather than a view. The
 * close view and the pre-ad notice must come up with the parts their owners use.
 */
#include <gtest/gtest.h>

#include "tolvere/overlays/OverlayViewLoader.h"
#include "tolvere/overlays/SkipView.h"
#include "tolvere/overlays/TLCloseView.h"
#include "tolvere/overlays/TLPreAdnotificationView.h"

using namespace tolvere;

TEST(InterfaceFiles, EveryOverlayFileLoadsAsItsClass) {
  for (const char* name : {"SkipView", "TLCloseView", "TLPreAdnotificationView"}) {
    auto loaded = loadOverlayInterface(name);
    ASSERT_TRUE(loaded.isSuccess()) << loaded.error().message;
    EXPECT_EQ(loaded.value()->className(), name);
  }
}

// The message either quotes the missing file's name or names the class the file actually holds;
// here a SkipView file is asked for as a TLCloseView.
TEST(InterfaceFiles, MissingFileOrOtherClassIsAnErrorNotAView) {
  auto missing = loadOverlayView<SkipView>("NoSuchView");
  ASSERT_TRUE(missing.isFailure());
  EXPECT_NE(missing.error().message.find("no interface file \"NoSuchView\""), std::string::npos);
  auto other = loadOverlayView<TLCloseView>("SkipView");
  ASSERT_TRUE(other.isFailure());
  EXPECT_NE(other.error().message.find("is a SkipView"), std::string::npos) << other.error().message;
}

// After closeComplition is set, each press runs it exactly once, so two presses count two.
TEST(TLCloseView, ButtonRunsTheClosureOncePerPress) {
  auto loaded = TLCloseView::loadViewFromNib();
  ASSERT_TRUE(loaded.isSuccess()) << loaded.error().message;
  auto close = loaded.value();
  EXPECT_EQ(close->contentView()->layer().cornerRadius, 5);
  ASSERT_TRUE(close->closeButton()->isDescendantOf(*close->contentView()));
  close->closeButton()->sendPrimaryAction();  // no closure yet: ignored
  int closes = 0;
  close->closeComplition = [&] { ++closes; };
  close->closeButton()->sendPrimaryAction();
  close->closeButton()->sendPrimaryAction();
  EXPECT_EQ(closes, 2);
}

// A freshly loaded notice has a non-zero width, a countdown that is not yet running, and label
// text from the file, which is kept when the manager is given no text.
TEST(TLPreAdnotificationView, LoadsRoundedWithItsCountdownAndText) {
  auto loaded = TLPreAdnotificationView::loadViewFromNib();
  ASSERT_TRUE(loaded.isSuccess()) << loaded.error().message;
  auto notice = loaded.value();
  EXPECT_EQ(notice->contentView()->layer().cornerRadius, 5);
  EXPECT_GT(notice->contentView()->frame().width, 0);
  ASSERT_TRUE(notice->countdownTimer());
  EXPECT_FALSE(notice->countdownTimer()->isCounting());
  ASSERT_TRUE(notice->textLabel());
  EXPECT_TRUE(notice->textLabel()->text().has_value());
}
