/*
 * Exercises hierarchy rules, anchor layout against the superview's frame and margins, and button
 * titles, actions and focus; each test builds its own views with create().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "ActionCounter.h"

using platform::Button;
using platform::ControlState;
using platform::EdgeInsets;
using platform::LayoutConstraint;
using platform::Rect;
using platform::View;

TEST(View, AddSubviewAppendsAndReparents) {
  auto first = View::create();
  auto second = View::create();
  auto a = View::create();
  auto b = View::create();
  first->addSubview(a);
  first->addSubview(b);
  first->addSubview(a);  // again: to the front
  // Re-adding a moves it to the end of the list instead of adding it twice.
  EXPECT_EQ(first->subviews(), (std::vector<std::shared_ptr<View>>{b, a}));
  second->addSubview(a);
  EXPECT_EQ(first->subviews(), (std::vector<std::shared_ptr<View>>{b}));
  EXPECT_EQ(a->superview(), second);
}

TEST(View, RefusesCycles) {
  auto parent = View::create();
  auto child = View::create();
  parent->addSubview(child);
  // Both calls would close a loop, one through the parent and one onto the view itself, and both
  // leave the tree unchanged.
  child->addSubview(parent);
  child->addSubview(child);
  EXPECT_EQ(parent->superview(), nullptr);
  EXPECT_TRUE(child->subviews().empty());
}

TEST(View, RemovingTheOnlyHolderOfAViewIsSafe) {
  auto parent = View::create();
  std::weak_ptr<View> weak;
  {
    auto child = View::create();
    weak = child;
    parent->addSubview(child);
  }
  // The temporary from lock() keeps the view alive through the call; once that temporary is gone,
  // no owner is left.
  weak.lock()->removeFromSuperview();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(parent->subviews().empty());
}

TEST(View, VisibilityFollowsAncestors) {
  auto root = View::create();
  auto middle = View::create();
  auto leaf = View::create();
  root->addSubview(middle);
  middle->addSubview(leaf);
  middle->setHidden(true);
  // isHidden reports only the view's own flag, while isVisible also checks every ancestor.
  EXPECT_FALSE(leaf->isHidden());
  EXPECT_FALSE(leaf->isVisible());
  middle->setHidden(false);
  EXPECT_TRUE(leaf->isVisible());
}

TEST(Constraints, EdgesToTheMarginsGuideWithConstantsAndSizes) {
  auto container = View::create({0, 0, 300, 200});
  container->setLayoutMargins({10, 20, 30, 40});
  auto box = View::create({5, 5, 1, 1});
  container->addSubview(box);
  auto guide = container->layoutMarginsGuide();
  // Margins are top, left, bottom, right: x = 20, y = 10, width 300 - 20 - 40 = 240, height 200 -
  // 10 - 30 = 160.
  EXPECT_EQ(guide.layoutFrame(), (Rect{20, 10, 240, 160}));
  LayoutConstraint::activate({box->bottomAnchor().equalTo(guide.bottomAnchor(), 10),
                              box->rightAnchor().equalTo(guide.rightAnchor()), box->widthAnchor().equalToConstant(100),
                              box->heightAnchor().equalToConstant(24)});
  // The bottom sits 10 below the guide's bottom, 170 + 10 = 180, so y = 180 - 24 = 156; the right
  // meets the guide's right, 260, so x = 260 - 100 = 160.
  EXPECT_EQ(box->frame(), (Rect{160, 156, 100, 24}));
}

TEST(Constraints, FollowTheSuperviewsFrameAndMargins) {
  auto container = View::create({0, 0, 300, 200});
  auto box = View::create();
  container->addSubview(box);
  auto guide = container->layoutMarginsGuide();
  LayoutConstraint::activate({box->leftAnchor().equalTo(guide.leftAnchor()), box->rightAnchor().equalTo(guide.rightAnchor()),
                              box->topAnchor().equalTo(container->topAnchor(), 5),
                              box->heightAnchor().equalToConstant(10)});
  // With no margins set, the guide covers the whole container, so left and right give 0 and 300.
  EXPECT_EQ(box->frame(), (Rect{0, 5, 300, 10}));
  container->setFrame({0, 0, 600, 400});
  container->setLayoutMargins({0, 50, 0, 50});
  // The new frame and margins re-run layout with no explicit call: left 50, right 600 - 50 = 550,
  // width 500.
  EXPECT_EQ(box->frame(), (Rect{50, 5, 500, 10}));
}

TEST(Constraints, RemovedViewDropsItsConstraintsToTheOldHierarchy) {
  auto container = View::create({0, 0, 300, 200});
  auto box = View::create();
  container->addSubview(box);
  LayoutConstraint::activate({box->leftAnchor().equalTo(container->leftAnchor(), 7), box->widthAnchor().equalToConstant(9)});
  box->removeFromSuperview();
  // Only the width constraint, which involves the box alone, stays; the one tying it to the
  // container goes with the removal.
  ASSERT_EQ(box->constraints().size(), 1u);
  EXPECT_EQ(box->constraints()[0].attribute(), platform::LayoutAttribute::width);
}

TEST(Button, TitlesFallBackToTheNormalState) {
  auto button = Button::create();
  EXPECT_EQ(button->currentTitle(), std::nullopt);
  button->setTitle("Skip", ControlState::normal);
  button->setTitle("Wait", ControlState::disabled);
  // Focused has no title of its own, so it falls back to normal's.
  EXPECT_EQ(button->title(ControlState::focused), "Skip");
  button->setEnabled(false);
  EXPECT_EQ(button->currentTitle(), "Wait");
  button->setTitle(std::nullopt, ControlState::disabled);
  // Clearing the disabled title makes the disabled button show normal's title again.
  EXPECT_EQ(button->currentTitle(), "Skip");
}

TEST(Button, PrimaryActionReachesLiveTargetsOnceEach) {
  auto button = Button::create();
  auto counter = std::make_shared<ActionCounter>();
  button->addPrimaryActionTarget(counter, "count:");
  button->addPrimaryActionTarget(counter, "count:");
  button->addPrimaryActionTarget(counter, "unknown:");
  button->sendPrimaryAction();
  // The duplicate pair registers once and the unknown action adds nothing, so one send counts one.
  EXPECT_EQ(counter->count, 1);
  counter.reset();
  button->sendPrimaryAction();  // a dead target is skipped
}

TEST(Button, DisabledButtonIgnoresSelectAndCannotTakeFocus) {
  auto button = Button::create();
  auto counter = std::make_shared<ActionCounter>();
  button->addPrimaryActionTarget(counter, "count:");
  button->setEnabled(false);
  EXPECT_FALSE(button->canBecomeFocused());
  // A disabled button refuses the select press and does not deliver its primary action.
  EXPECT_FALSE(button->handleSelectPress());
  EXPECT_EQ(counter->count, 0);
}
