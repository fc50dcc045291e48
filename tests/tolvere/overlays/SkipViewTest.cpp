/*
 * Tests SkipView, the skip-ad control, through the calls its manager makes. The fixture loads a
 * fresh control from its interface file and counts runs of skipComplition. look() reduces the
 * control to one comparable Look: visibility, countdown text and whether a press skips. The tables
 * show how mode and count decide the starting state, and how a later count of 0 or below releases
 * the control in every mode.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tolvere/overlays/SkipView.h"

using tolvere::AdConfig;
using tolvere::SkipView;
using Mode = AdConfig::SkipDisplay;

namespace {

// What the control shows and whether a press skips.
struct Look {
  // Whether the button's container view is visible.
  bool buttonShown;
  bool countdownShown;
  std::optional<std::string> countdownText;
  // True when the press made inside look() ran the closure; that press is real, so look() also
  // raises skips.
  bool skips;

  // Defaulted equality lets a whole expected Look be checked in one EXPECT_EQ, with operator<<
  // printing both sides on failure.
  friend bool operator==(const Look&, const Look&) = default;
};

std::ostream& operator<<(std::ostream& out, const Look& look) {
  return out << "{button " << (look.buttonShown ? "shown" : "hidden") << ", countdown "
             << (look.countdownShown ? "shown" : "hidden") << " '" << look.countdownText.value_or("<none>") << "', "
             << (look.skips ? "skips" : "blocked") << "}";
}

// Short mode names for failure messages; the final return covers a value outside the three
// enumerators.
const char* name(Mode mode) {
  switch (mode) {
    case Mode::hideBeforeShow: return "hide";
    case Mode::greyBeforeShow: return "grey";
    case Mode::countDownBeforeShow: return "countdown";
  }
  return "?";
}

class SkipViewTest : public ::testing::Test {
 protected:
  std::shared_ptr<SkipView> skip;
  int skips = 0;

  void SetUp() override {
    auto loaded = SkipView::loadViewFromNib();
    ASSERT_TRUE(loaded.isSuccess()) << loaded.error().message;
    skip = loaded.value();
    // The closure captures this, so presses inside the control raise the fixture's counter;
    // calling SetUp again replaces both the control and this closure.
    skip->skipComplition = [this] { ++skips; };
  }

  // The overlay manager's order: mode, count, closure, title, setupView().
  void show(Mode mode, std::int64_t count) {
    skip->skipDisplay = mode;
    skip->setCounDouwnTime(count);
    skip->setUpText("Skip ad");
    skip->setupView();
  }

  // Reads the control, pressing its button once to learn whether it skips.
  Look look() {
    int before = skips;
    skip->actionButton()->sendPrimaryAction();
    return {!skip->contentView()->isHidden(), !skip->timerView()->isHidden(), skip->timerLabel()->text(),
            skips > before};
  }
};

}  // namespace

// The loaded defaults are countDownBeforeShow with count 0, and the button is the only preferred
// focus target.
TEST_F(SkipViewTest, LoadsFromItsFileWithRoundedButtonContainerAndFocusOnTheButton) {
  EXPECT_EQ(skip->contentView()->layer().cornerRadius, 5);
  EXPECT_TRUE(skip->actionButton()->isDescendantOf(*skip->contentView()));
  EXPECT_TRUE(skip->timerLabel()->isDescendantOf(*skip->timerView()));
  EXPECT_TRUE(skip->canBecomeFocused());
  auto preferred = skip->preferredFocusEnvironments();
  ASSERT_EQ(preferred.size(), 1u);
  EXPECT_EQ(preferred[0], skip->actionButton());
  EXPECT_EQ(skip->skipDisplay, Mode::countDownBeforeShow);
  EXPECT_EQ(skip->counDouwnTime(), 0);
}

TEST_F(SkipViewTest, StatesAfterTheManagersSequence) {
  // In the rows, hide mode keeps the button visible and pressable with the countdown hidden, and
  // grey shows both but blocks the press. Countdown hides the button. A count above 0 writes the
  // label in every mode, but a count of 0 or less writes it only in countdown mode, even as "0" or
  // "-2".
  struct Case {
    Mode mode;
    std::int64_t count;
    Look expected;
  };
  // "As loaded": the button container is shown and the countdown label has no text in the file.
  const Case cases[] = {
      {Mode::hideBeforeShow, 5, {true, false, "5", true}},
      {Mode::hideBeforeShow, 0, {true, false, std::nullopt, true}},
      {Mode::greyBeforeShow, 5, {true, true, "5", false}},
      {Mode::greyBeforeShow, 0, {true, true, std::nullopt, false}},
      {Mode::countDownBeforeShow, 5, {false, true, "5", false}},
      {Mode::countDownBeforeShow, 0, {false, true, "0", false}},
      {Mode::countDownBeforeShow, -2, {false, true, "-2", false}},
  };
  // SetUp is called by hand so each row starts from a newly loaded control, since gtest runs the
  // fixture's SetUp once per TEST_F.
  for (auto& c : cases) {
    SetUp();
    show(c.mode, c.count);
    EXPECT_EQ(look(), c.expected) << name(c.mode) << " with count " << c.count;
  }
}

TEST_F(SkipViewTest, LaterCountsInEveryMode) {
  struct Case {
    Mode mode;
    std::int64_t later;
    Look expected;
  };
  // Every row starts from a count of 5, so released rows still read "5": a count of 0 or below
  // hides the countdown, shows the button and unblocks without writing the new count.
  const Case cases[] = {
      // A count above 0 shows the countdown and leaves the button and the blocking alone.
      {Mode::hideBeforeShow, 3, {true, true, "3", true}},
      {Mode::greyBeforeShow, 3, {true, true, "3", false}},
      {Mode::countDownBeforeShow, 3, {false, true, "3", false}},
      // 0 or less releases in every mode, grey included.
      {Mode::hideBeforeShow, 0, {true, false, "5", true}},
      {Mode::greyBeforeShow, 0, {true, false, "5", true}},
      {Mode::countDownBeforeShow, 0, {true, false, "5", true}},
      {Mode::countDownBeforeShow, -1, {true, false, "5", true}},
  };
  for (auto& c : cases) {
    SetUp();
    show(c.mode, 5);
    skip->setCounDouwnTime(c.later);
    EXPECT_EQ(look(), c.expected) << name(c.mode) << " then " << c.later;
  }
}

// Once released, a later positive count shows the countdown again but neither hides the button nor
// blocks it.
TEST_F(SkipViewTest, CountAboveZeroAfterReleaseKeepsTheButtonAndTheRelease) {
  show(Mode::countDownBeforeShow, 5);
  skip->setCounDouwnTime(0);
  skip->setCounDouwnTime(3);
  EXPECT_EQ(look(), (Look{true, true, "3", true}));
}

TEST_F(SkipViewTest, SameCountTwiceUpdatesTwice) {
  show(Mode::countDownBeforeShow, 0);
  skip->setCounDouwnTime(0);
  skip->setupView();  // blocks and hides the button again
  // This repeated 0 must act again after setupView re-blocked the control; if an unchanged value
  // were ignored, the button would stay hidden and blocked. The label still reads "0" from the
  // first call.
  skip->setCounDouwnTime(0);
  EXPECT_EQ(look(), (Look{true, false, "0", true}));
}

// Presses made while grey-blocked are dropped: unblocking does not replay the two earlier look()
// presses, and each later press skips exactly once.
TEST_F(SkipViewTest, PressWhileBlockedIsDroppedNotRemembered) {
  show(Mode::greyBeforeShow, 5);
  look();
  look();
  skip->unblockGreyStyle();
  EXPECT_EQ(skips, 0);
  auto after = look();
  EXPECT_TRUE(after.skips);
  EXPECT_TRUE(after.countdownShown) << "unblocking changes nothing visible";
  look();
  EXPECT_EQ(skips, 2) << "once per press";
}

TEST_F(SkipViewTest, WithoutClosureAPressDoesNothing) {
  // With an empty closure the press must do nothing rather than call an empty std::function.
  skip->skipComplition = nullptr;
  show(Mode::hideBeforeShow, 0);
  skip->actionButton()->sendPrimaryAction();
  EXPECT_EQ(skips, 0);
}

// setUpText writes only the normal-state title and leaves a focused title alone; a second call
// replaces the first text.
TEST_F(SkipViewTest, TextSetsTheNormalTitleOnly) {
  auto button = skip->actionButton();
  button->setTitle("Focused", platform::ControlState::focused);
  skip->setUpText("Skip ad");
  EXPECT_EQ(button->title(platform::ControlState::normal), "Skip ad");
  EXPECT_EQ(button->title(platform::ControlState::focused), "Focused");
  skip->setUpText("Passer");
  EXPECT_EQ(button->currentTitle(), "Passer");
}

// A control made without its interface file has no subviews wired up, yet every setter and
// setupView must return quietly, and it offers no focus targets.
TEST(SkipViewWithoutFile, OperationsOnAnUnloadedControlDoNotCrash) {
  auto skip = std::make_shared<SkipView>();
  skip->setCounDouwnTime(4);
  skip->setupView();
  skip->setUpText("x");
  skip->setCounDouwnTime(0);
  EXPECT_TRUE(skip->preferredFocusEnvironments().empty());
}
