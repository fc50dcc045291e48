/*
 * Tests ViewsManager, which places a pre-ad notice, a black cover, a skip control and a close
 * control over a video view. The add and remove calls put their view changes on the main queue, so
 * the tests drain() it, or advance() it for the notice's timer, before looking. The fixture builds
 * a 1920 by 1080 video view with layout margins inside a player controller, plus a TolvereAVPlayer
 * bundle that ties a fake player to both. Frames are checked against the margins guide, and focus
 * and select presses go through the controller's focus system.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "support/FakePlayer.h"
#include "tolvere/overlays/ViewsManager.h"

using platform::MainQueue;
using platform::Rect;
using platform::View;
using namespace tolvere;
using Mode = AdConfig::SkipDisplay;
using Position = PreAdNotification::Position;

namespace {

class ViewsManagerTest : public ::testing::Test {
 protected:
  // The shared main queue: drain() runs the blocks waiting on it, and advance() moves time forward
  // so the notice's countdown ticks and queued blocks also run.
  MainQueue& queue = MainQueue::main();
  std::shared_ptr<TolvereTVAVPlayerViewController> controller = TolvereTVAVPlayerViewController::create();
  std::shared_ptr<View> videoView = View::create({0, 0, 1920, 1080});
  std::shared_ptr<TolvereAVPlayer> bundle;
  std::shared_ptr<ViewsManager> manager = ViewsManager::create();
  int skips = 0;

  void SetUp() override {
    // The margins guide spans x 90...1830 and y 60...1020.
    videoView->setLayoutMargins({60, 90, 60, 90});
    controller->view()->addSubview(videoView);
    // The bundle joins a fake player, the video view and the controller; the skip-control tests
    // find the control on this video view and see the controller's skipView set to it.
    bundle = TolvereAVPlayer::create(testsupport::FakePlayer::create(), videoView, controller);
  }

  template <class T>
  std::vector<std::shared_ptr<T>> shown() const {
    std::vector<std::shared_ptr<T>> found;
    for (auto& view : videoView->subviews()) {
      if (auto typed = std::dynamic_pointer_cast<T>(view)) found.push_back(typed);
    }
    return found;
  }

  template <class T>
  std::shared_ptr<T> only() const {
    // Any count other than one fails the test, but the first match or null is still returned, so
    // callers assert on the pointer before using it.
    auto found = shown<T>();
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : found.front();
  }

  // Drains at once so the control is on screen and focused before the test presses anything.
  void addSkip(Mode mode, std::int64_t count) {
    manager->addSkipView(bundle, mode, count, "Skip ad", [this] { ++skips; });
    queue.drain();
  }

  std::shared_ptr<View> focused() const { return controller->focusSystem()->focusedView(); }
  bool pressSelect() const { return controller->focusSystem()->pressSelect(); }
};

}  // namespace

// preAdNotificationViewIsActive flips inside the add and remove calls, while the view changes only
// when the queue runs, so the two disagree for one turn.
TEST_F(ViewsManagerTest, NoticeFlagChangesAtOnceAndTheViewOnTheNextTurn) {
  manager->addPreAdNotificationView(3, videoView, Position::bottom_left, std::nullopt);
  EXPECT_TRUE(manager->preAdNotificationViewIsActive);
  EXPECT_TRUE(shown<TLPreAdnotificationView>().empty());
  queue.drain();
  EXPECT_EQ(shown<TLPreAdnotificationView>().size(), 1u);
  manager->removePreAdNotificationView();
  EXPECT_FALSE(manager->preAdNotificationViewIsActive);
  EXPECT_EQ(shown<TLPreAdnotificationView>().size(), 1u);
  queue.drain();
  EXPECT_TRUE(shown<TLPreAdnotificationView>().empty());
}

TEST_F(ViewsManagerTest, NoticePlacementInEachCorner) {
  // With the guide at x 90 to 1830 and y 60 to 1020, and a 420 by 70 notice: left x is 90 and
  // right x is 1830 − 420 = 1410. Top y is 60 + 10 = 70, and bottom y is 1020 + 10 − 70 = 960.
  struct Case {
    Position position;
    Rect frame;
  };
  // The file's notice is 420 x 70; bottom corners lie 10 below the guide, top corners 10 inside.
  const Case cases[] = {
      {Position::top_left, {90, 70, 420, 70}},
      {Position::top_right, {1410, 70, 420, 70}},
      {Position::bottom_right, {1410, 960, 420, 70}},
      {Position::bottom_left, {90, 960, 420, 70}},
  };
  // Each notice is removed and drained before the next row, so only() sees exactly one.
  for (auto& c : cases) {
    manager->addPreAdNotificationView(5, videoView, c.position, std::nullopt);
    queue.drain();
    auto notice = only<TLPreAdnotificationView>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->frame(), c.frame) << static_cast<int>(c.position);
    EXPECT_EQ(notice->frame().width, notice->contentView()->frame().width);
    EXPECT_FALSE(notice->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(notice->layer().zPosition, 0);
    manager->removePreAdNotificationView();
    queue.drain();
  }
}

// The start value is the duration cut toward zero and clamped to the int64 range. 4.9 starts at 4,
// while negatives, NaN and −infinity start at 0, and 1e300 or +infinity start at the int64
// maximum.
TEST_F(ViewsManagerTest, NoticeCountsDownFromTheWholeSecondsOfTheDuration) {
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  const std::pair<double, std::int64_t> cases[] = {
      {4.9, 4},     {0.4, 0},       {5, 5},
      {-2.5, 0},    {std::nan(""), 0}, {1e300, most},
      {INFINITY, most}, {-INFINITY, 0},
  };
  for (auto& [duration, start] : cases) {
    manager->addPreAdNotificationView(duration, videoView, Position::bottom_left, std::nullopt);
    queue.drain();
    auto notice = only<TLPreAdnotificationView>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->countdownTimer()->currentValue(), start) << duration;
    manager->removePreAdNotificationView();
    queue.drain();
  }
}

TEST_F(ViewsManagerTest, NoticeTextReplacesTheFilesTextOnlyWhenGiven) {
  // The fallback text is read from a freshly loaded notice, so the test does not depend on the
  // file's actual wording.
  auto fileText = TLPreAdnotificationView::loadViewFromNib().value()->textLabel()->text();
  manager->addPreAdNotificationView(3, videoView, Position::top_left, std::nullopt);
  queue.drain();
  EXPECT_EQ(only<TLPreAdnotificationView>()->textLabel()->text(), fileText);
  // Removal and the next add share one turn; after draining, exactly one notice remains, and it
  // carries the given text.
  manager->removePreAdNotificationView();
  manager->addPreAdNotificationView(3, videoView, Position::top_left, "Ad in");
  queue.drain();
  EXPECT_EQ(only<TLPreAdnotificationView>()->textLabel()->text(), "Ad in");
}

// The 4.5 s notice starts at 4 and reads 3 after one second. Removal is not drained here: the
// two-second advance runs it, and a paused timer then keeps 3.
TEST_F(ViewsManagerTest, RemovedNoticeIsPausedNotEnded) {
  manager->addPreAdNotificationView(4.5, videoView, Position::top_right, std::nullopt);
  queue.drain();
  auto notice = only<TLPreAdnotificationView>();
  queue.advance(1.0);
  EXPECT_EQ(notice->countdownTimer()->currentValue(), 3);
  manager->removePreAdNotificationView();
  queue.advance(2.0);
  EXPECT_EQ(notice->countdownTimer()->currentValue(), 3);
  EXPECT_FALSE(notice->countdownTimer()->isCounting());
  EXPECT_EQ(notice->superview(), nullptr);
}

// Two adds in one turn leave a single notice, the later one, and one removal clears it.
TEST_F(ViewsManagerTest, SecondNoticeReplacesTheFirst) {
  manager->addPreAdNotificationView(3, videoView, Position::top_left, "first");
  manager->addPreAdNotificationView(3, videoView, Position::top_left, "second");
  queue.drain();
  EXPECT_EQ(only<TLPreAdnotificationView>()->textLabel()->text(), "second");
  manager->removePreAdNotificationView();
  queue.drain();
  EXPECT_TRUE(shown<TLPreAdnotificationView>().empty());
}

TEST_F(ViewsManagerTest, AddThenRemoveInOneTurnEndsRemoved) {
  struct Case {
    const char* overlay;
    std::function<void()> add;
    std::function<void()> remove;
    std::function<std::size_t()> count;
  };
  const Case cases[] = {
      {"notice", [&] { manager->addPreAdNotificationView(3, videoView, Position::top_left, std::nullopt); },
       [&] { manager->removePreAdNotificationView(); }, [&] { return shown<TLPreAdnotificationView>().size(); }},
      {"cover", [&] { manager->addCoverView(videoView); }, [&] { manager->removeCoverView(); },
       [&] { return videoView->subviews().size(); }},
      {"skip", [&] { manager->addSkipView(bundle, Mode::hideBeforeShow, 0, "Skip ad", [] {}); },
       [&] { manager->removeSkipView(); }, [&] { return shown<SkipView>().size(); }},
      {"close", [&] { manager->addCloseView(videoView, [] {}); }, [&] { manager->removeCloseView(); },
       [&] { return shown<TLCloseView>().size(); }},
  };
  // Each overlay is added and removed before the queue runs, so the removal must still take down
  // the view added in that turn. The cover is counted as all of videoView's subviews because it
  // has none of its own at this point.
  for (auto& c : cases) {
    c.add();
    c.remove();
    queue.drain();
    EXPECT_EQ(c.count(), 0u) << c.overlay;
  }
}

// The cover is a black square at the origin whose side is the longer of width and height, 300 for
// both 300 by 200 and 200 by 300. It is added after the view's existing subview, so it lies in
// front, and the host view's own position does not shift it.
TEST_F(ViewsManagerTest, CoverIsABlackSquareOfTheLongerSideInFront) {
  const std::pair<Rect, double> cases[] = {
      {{0, 0, 300, 200}, 300},
      {{0, 0, 200, 300}, 300},
      {{40, 50, 1920, 1080}, 1920},
  };
  for (auto& [frame, side] : cases) {
    auto view = View::create(frame);
    view->addSubview(View::create());
    manager->addCoverView(view);
    queue.drain();
    ASSERT_EQ(view->subviews().size(), 2u);
    auto cover = view->subviews().back();
    EXPECT_EQ(cover->frame(), (Rect{0, 0, side, side}));
    EXPECT_EQ(cover->backgroundColor(), platform::Color::black());
    EXPECT_EQ(cover->layer().zPosition, 0);
  }
}

// There is one cover view. Adding again brings it to the front of the same view without a copy.
// Adding to another view moves it there and resizes it, so 10 by 20 gives a 20 by 20 square. A
// second removal is harmless.
TEST_F(ViewsManagerTest, CoverIsOneViewMovedToTheFrontOrToAnotherView) {
  manager->addCoverView(videoView);
  queue.drain();
  auto cover = videoView->subviews().back();
  videoView->addSubview(View::create());
  manager->addCoverView(videoView);
  queue.drain();
  EXPECT_EQ(videoView->subviews().back(), cover);
  EXPECT_EQ(videoView->subviews().size(), 2u);
  auto other = View::create({0, 0, 10, 20});
  manager->addCoverView(other);
  queue.drain();
  EXPECT_EQ(other->subviews().back(), cover);
  EXPECT_EQ(cover->frame(), (Rect{0, 0, 20, 20}));
  EXPECT_EQ(videoView->subviews().size(), 1u);
  manager->removeCoverView();
  manager->removeCoverView();
  queue.drain();
  EXPECT_EQ(cover->superview(), nullptr);
}

// From the guide, x is 1830 − 100 = 1730 and y is 1020 − 24 = 996. The layer's z is the largest
// float, the controller's skipView becomes this control, and the button takes focus once the queue
// runs.
TEST_F(ViewsManagerTest, SkipControlSitsBottomRightAboveEverythingAndTakesTheFocus) {
  manager->addSkipView(bundle, Mode::hideBeforeShow, 5, "Passer", [] {});
  EXPECT_TRUE(shown<SkipView>().empty());
  queue.drain();
  videoView->addSubview(View::create());  // a later sibling still lies below
  auto skip = only<SkipView>();
  ASSERT_TRUE(skip);
  EXPECT_EQ(skip->frame(), (Rect{1730, 996, 100, 24}));
  EXPECT_EQ(skip->layer().zPosition, static_cast<double>(std::numeric_limits<float>::max()));
  EXPECT_FALSE(skip->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(skip->actionButton()->currentTitle(), "Passer");
  EXPECT_EQ(controller->skipView, skip);
  EXPECT_EQ(focused(), skip->actionButton());
}

// updeteCounDounTime reaches the control on screen. A count of 1 keeps the button hidden, so focus
// stays on the control, and 0 releases it, so focus moves to the button, where select skips once.
TEST_F(ViewsManagerTest, CountdownReleaseMovesTheFocusToTheButton) {
  addSkip(Mode::countDownBeforeShow, 3);
  auto skip = only<SkipView>();
  // The button is hidden while counting, so the focus sits on the control itself.
  EXPECT_EQ(focused(), skip);
  EXPECT_FALSE(pressSelect());
  manager->updeteCounDounTime(1);
  EXPECT_EQ(focused(), skip);
  manager->updeteCounDounTime(0);
  EXPECT_EQ(focused(), skip->actionButton());
  EXPECT_TRUE(pressSelect());
  EXPECT_EQ(skips, 1);
}

// Each mode is released by its own path, then removal must clear the control and leave nothing
// focused.
TEST_F(ViewsManagerTest, SelectPressSkipsInEachModeOnceAllowedAndNotBefore) {
  struct Case {
    Mode mode;
    // What the provider does when the wait is over.
    std::function<void()> allow;
  };
  const Case cases[] = {
      // The provider adds a hide-mode control only once skipping is allowed.
      {Mode::hideBeforeShow, [&] { addSkip(Mode::hideBeforeShow, 5); }},
      {Mode::greyBeforeShow, [&] { manager->unblockSkipViewGreyStyle(); }},
      {Mode::countDownBeforeShow, [&] { manager->updeteCounDounTime(0); }},
  };
  // skips is reset because every addSkip closure raises the same counter across rows.
  for (auto& c : cases) {
    skips = 0;
    if (c.mode != Mode::hideBeforeShow) addSkip(c.mode, 5);
    pressSelect();  // hide mode: no control yet; the others: blocked
    EXPECT_EQ(skips, 0) << static_cast<int>(c.mode);
    c.allow();
    EXPECT_TRUE(pressSelect()) << static_cast<int>(c.mode);
    EXPECT_EQ(skips, 1) << static_cast<int>(c.mode);
    manager->removeSkipView();
    queue.drain();
    EXPECT_TRUE(shown<SkipView>().empty());
    EXPECT_EQ(focused(), nullptr);
  }
}

// Unblock and count calls change nothing when no control is shown. Calls made between addSkipView
// and the drain also miss the new control, which therefore stays grey-blocked with its countdown
// showing.
TEST_F(ViewsManagerTest, SkipOperationsWithoutAControlOnScreenChangeNothing) {
  manager->unblockSkipViewGreyStyle();
  manager->updeteCounDounTime(0);
  // A control whose add has not run yet is not affected either.
  manager->addSkipView(bundle, Mode::greyBeforeShow, 5, "Skip ad", [this] { ++skips; });
  manager->unblockSkipViewGreyStyle();
  manager->updeteCounDounTime(0);
  queue.drain();
  pressSelect();
  EXPECT_EQ(skips, 0);
  EXPECT_FALSE(only<SkipView>()->timerView()->isHidden());
}

// Removal refreshes focus even though the controller still holds the removed control; pointing
// skipView at another on-screen button makes the next removal focus that button.
TEST_F(ViewsManagerTest, RemovingTheSkipControlStillUpdatesTheFocusWhenNoneIsShown) {
  addSkip(Mode::hideBeforeShow, 0);
  manager->removeSkipView();
  queue.drain();
  EXPECT_EQ(focused(), nullptr);
  EXPECT_NE(controller->skipView, nullptr) << "the controller keeps the removed control";
  auto elsewhere = platform::Button::create();
  videoView->addSubview(elsewhere);
  controller->skipView = elsewhere;
  manager->removeSkipView();
  queue.drain();
  EXPECT_EQ(focused(), elsewhere);
}

// The second add replaces the first before either is drawn, so the first closure never runs and
// one select press runs the second.
TEST_F(ViewsManagerTest, SecondSkipControlReplacesTheFirst) {
  int first = 0;
  manager->addSkipView(bundle, Mode::hideBeforeShow, 0, "Skip ad", [&] { ++first; });
  addSkip(Mode::hideBeforeShow, 0);
  EXPECT_TRUE(pressSelect());
  EXPECT_EQ(shown<SkipView>().size(), 1u);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(skips, 1);
}

// The close control sits at the guide's top-left corner, 90 by 60, and is 25 by 25. Only its
// button's layer gets the largest-float z; the view's own layer stays at 0.
TEST_F(ViewsManagerTest, CloseControlSitsTopLeftWithItsButtonLifted) {
  int closes = 0;
  manager->addCloseView(videoView, [&] { ++closes; });
  queue.drain();
  auto close = only<TLCloseView>();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->frame(), (Rect{90, 60, 25, 25}));
  EXPECT_EQ(close->layer().zPosition, 0);
  EXPECT_EQ(close->closeButton()->layer().zPosition, static_cast<double>(std::numeric_limits<float>::max()));
  close->closeButton()->sendPrimaryAction();
  EXPECT_EQ(closes, 1);
}

// Only the latest closure runs on a press, and removing the control, even twice, runs no closure.
TEST_F(ViewsManagerTest, SecondCloseControlReplacesTheFirstAndRemovalRunsNoClosure) {
  std::vector<int> closes;
  manager->addCloseView(videoView, [&] { closes.push_back(1); });
  manager->addCloseView(videoView, [&] { closes.push_back(2); });
  queue.drain();
  only<TLCloseView>()->closeButton()->sendPrimaryAction();
  EXPECT_EQ(closes, (std::vector<int>{2}));
  manager->removeCloseView();
  manager->removeCloseView();
  queue.drain();
  EXPECT_TRUE(shown<TLCloseView>().empty());
  EXPECT_EQ(closes.size(), 1u);
}

// Queued blocks keep the manager alive after the last outside reference is dropped; once they have
// run it is freed, and freeing it takes no overlay off screen.
TEST_F(ViewsManagerTest, PendingWorkHoldsTheManager) {
  manager->addCloseView(videoView, [] {});
  manager->addCoverView(videoView);
  std::weak_ptr<ViewsManager> weak = manager;
  manager.reset();
  EXPECT_FALSE(weak.expired());
  queue.drain();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(videoView->subviews().size(), 2u) << "releasing the manager removes nothing";
}

// A null view, a null bundle, or a bundle without a video view must show nothing and not crash. A
// bundle with a video view but no player or controller still gets a skip control. The final empty
// check shows the earlier adds left nothing on videoView.
TEST_F(ViewsManagerTest, MissingViewsOrBundleShowNothing) {
  manager->addPreAdNotificationView(3, nullptr, Position::top_left, std::nullopt);
  manager->addCoverView(nullptr);
  manager->addCloseView(nullptr, [] {});
  manager->addSkipView(nullptr, Mode::hideBeforeShow, 0, "Skip ad", [] {});
  manager->addSkipView(TolvereAVPlayer::create(nullptr, nullptr, nullptr), Mode::hideBeforeShow, 0, "Skip ad", [] {});
  queue.drain();
  auto headless = TolvereAVPlayer::create(nullptr, videoView, nullptr);
  manager->addSkipView(headless, Mode::hideBeforeShow, 0, "Skip ad", [] {});
  queue.drain();
  EXPECT_EQ(shown<SkipView>().size(), 1u);
  manager->removeSkipView();
  queue.drain();
  EXPECT_TRUE(videoView->subviews().empty());
}
