/*
 * Tests the focus system behind PlayerViewController: how preferred focus environments are
 * followed to choose a focused view. Hidden and detached candidates are skipped, a focusable
 * container is used when its preferred child cannot take focus, and preference loops end the
 * search. A select press reaches the primary-action targets of a focused Button. Focus moves only
 * when an update is both requested and run, which the fixture's focusNow does in that order.
 */
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/PlayerViewController.h"
#include "platform/ui/View.h"
#include "ActionCounter.h"

using platform::Button;
using platform::FocusEnvironment;
using platform::PlayerViewController;
using platform::View;

namespace {

// A controller that prefers whatever the test names.
class PreferringController : public PlayerViewController {
 public:
  // Returned as it stands, so an empty list means the controller prefers nothing.
  std::vector<std::shared_ptr<FocusEnvironment>> preferred;
  std::vector<std::shared_ptr<FocusEnvironment>> preferredFocusEnvironments() const override { return preferred; }
};

// A focusable container that prefers one of its subviews.
class Container : public View {
 public:
  std::shared_ptr<View> inner;
  bool canBecomeFocused() const override { return true; }
  // Returns inner even when it is null.
  std::vector<std::shared_ptr<FocusEnvironment>> preferredFocusEnvironments() const override { return {inner}; }
};

class Focus : public ::testing::Test {
 protected:
  std::shared_ptr<PreferringController> controller = std::make_shared<PreferringController>();
  std::shared_ptr<View> video = View::create({0, 0, 1920, 1080});

  // Views added under video lie under the controller's root view and so reach its focus system.
  void SetUp() override { controller->view()->addSubview(video); }

  std::shared_ptr<View> focusNow() {
    controller->setNeedsFocusUpdate();
    controller->updateFocusIfNeeded();
    return controller->focusSystem()->focusedView();
  }
};

}  // namespace

TEST_F(Focus, DefaultControllerOffersItsViewsFirstFocusableDescendant) {
  auto base = PlayerViewController::create();
  auto box = View::create();
  auto first = Button::create();
  auto second = Button::create();
  base->view()->addSubview(box);
  box->addSubview(first);
  box->addSubview(second);
  // The hidden first button is skipped. box is not focusable, so the search lands on second.
  first->setHidden(true);
  base->updateFocusIfNeeded();  // a fresh system places the focus on its first update
  EXPECT_EQ(base->focusSystem()->focusedView(), second);
}

TEST_F(Focus, MovesOnlyWhenAnUpdateIsRequestedAndRun) {
  auto button = Button::create();
  video->addSubview(button);
  controller->updateFocusIfNeeded();
  // The fixture controller prefers nothing, so its first update focuses nothing.
  EXPECT_EQ(controller->focusSystem()->focusedView(), nullptr);
  controller->preferred = {button};
  controller->updateFocusIfNeeded();
  EXPECT_EQ(controller->focusSystem()->focusedView(), nullptr) << "no update was requested";
  button->setNeedsFocusUpdate();  // a view reaches the system of the controller it lies under
  controller->updateFocusIfNeeded();
  EXPECT_EQ(controller->focusSystem()->focusedView(), button);
}

TEST_F(Focus, EmptyPreferenceFocusesNothing) {
  video->addSubview(Button::create());
  // The fixture controller's preference list is empty, so even a focusable button under it is not
  // chosen.
  EXPECT_EQ(focusNow(), nullptr);
}

TEST_F(Focus, HiddenOrDetachedPreferencesAreSkipped) {
  auto hidden = Button::create();
  auto detached = Button::create();
  auto shown = Button::create();
  video->addSubview(hidden);
  video->addSubview(shown);
  hidden->setHidden(true);
  // detached lies in no controller's tree and has no focus system, so it is skipped.
  controller->preferred = {hidden, detached, shown};
  EXPECT_EQ(focusNow(), shown);
  EXPECT_EQ(detached->focusSystem(), nullptr);
}

TEST_F(Focus, FocusableContainerTakesTheFocusWhenItsPreferredChildCannot) {
  auto container = std::make_shared<Container>();
  auto holder = View::create();
  auto button = Button::create();
  video->addSubview(container);
  container->addSubview(holder);
  holder->addSubview(button);
  container->inner = button;
  controller->preferred = {container};
  // A hidden holder hides the button. The container, being focusable itself, takes focus instead,
  // and unhiding holder lets the search reach the button.
  holder->setHidden(true);
  EXPECT_EQ(focusNow(), container);
  holder->setHidden(false);
  EXPECT_EQ(focusNow(), button);
}

TEST_F(Focus, PreferencesThatLoopEndTheSearch) {
  auto a = std::make_shared<Container>();
  auto b = std::make_shared<Container>();
  video->addSubview(a);
  video->addSubview(b);
  a->inner = b;
  b->inner = a;
  controller->preferred = {a};
  // a prefers b and b prefers a. The search must stop and still focus one of them.
  EXPECT_NE(focusNow(), nullptr);
  // The two containers own each other through shared_ptr, so the cycle must be cut for both to be
  // freed.
  a->inner = nullptr;  // the test's own cycle
}

TEST_F(Focus, SelectPressReachesTheFocusedButtonWhileItCanBeFocused) {
  auto button = Button::create();
  auto target = std::make_shared<ActionCounter>();
  button->addPrimaryActionTarget(target, "count:");
  video->addSubview(button);
  controller->preferred = {button};
  ASSERT_EQ(focusNow(), button);
  // pressSelect reports true when the action was delivered to the target.
  EXPECT_TRUE(controller->focusSystem()->pressSelect());
  EXPECT_EQ(target->count, 1);
  button->setHidden(true);
  // A hidden or removed button can no longer be focused, so the press delivers nothing and the
  // count stays at 1.
  EXPECT_FALSE(controller->focusSystem()->pressSelect());
  button->setHidden(false);
  button->removeFromSuperview();
  EXPECT_FALSE(controller->focusSystem()->pressSelect());
  EXPECT_EQ(target->count, 1);
}

TEST_F(Focus, SelectPressOnAFocusedViewThatIsNoButtonDoesNothing) {
  auto container = std::make_shared<Container>();
  video->addSubview(container);
  controller->preferred = {container};
  ASSERT_EQ(focusNow(), container);
  // The focused view is not a Button, so there is no action to send.
  EXPECT_FALSE(controller->focusSystem()->pressSelect());
}

TEST(FocusSystem, OutlivingItsControllerIsHarmless) {
  auto controller = PlayerViewController::create();
  auto root = controller->view();
  auto system = controller->focusSystem();
  // The test keeps the root view and the focus system while the controller is destroyed. An update
  // through the root then leaves nothing focused.
  controller.reset();
  root->setNeedsFocusUpdate();
  root->updateFocusIfNeeded();
  EXPECT_EQ(system->focusedView(), nullptr);
}
