/*
 * Builds a small view tree and checks its text dump: one line per view, indented two spaces per
 * depth, giving the class and frame, then a non-default z, a button's quoted title, or hidden.
 */
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewDebugDescription.h"

using namespace platform;

TEST(ViewDebugDescription, OneIndentedLinePerViewWithWhatIsShown) {
  auto root = View::create({0, 0, 300, 200});
  auto box = View::create({10, 20, 100, 24.5});
  auto button = Button::create({0, 0, 50, 24});
  auto label = Label::create();
  root->addSubview(box);
  box->addSubview(button);
  root->addSubview(label);
  button->setTitle("Skip ad", ControlState::normal);
  box->layer().zPosition = 2;
  label->setHidden(true);
  EXPECT_EQ(describeViewTree(*root),
            "View frame=(0, 0, 300, 200)\n"
            "  View frame=(10, 20, 100, 24.5) z=2\n"
            "    Button frame=(0, 0, 50, 24) \"Skip ad\"\n"
            "  Label frame=(0, 0, 0, 0) hidden\n");
}
