/*
 * Tests loadInterface, which builds a view tree from a JSON interface description through a
 * ViewClassRegistry. It applies each object's properties, connects outlets and actions by object
 * id, and then calls awakeFromNib. It returns a result holding the first top-level object, or an
 * error whose message names the fault. Panel records what it saw when woken, showing that outlets
 * are already connected by then.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/CountdownTimerView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Label.h"

using namespace platform;

namespace {

// A view with a required outlet of each kind and one action; records what it saw when woken.
class Panel : public View {
 public:
  // Outlets are weak pointers, and OutletsAreWeak checks that they keep nothing alive.
  std::weak_ptr<Button> button;
  std::weak_ptr<Label> label;
  int pressed = 0;
  bool outletsSetAtAwake = false;
  int awakenings = 0;

  // Both outlets must be given in the file: a missing label is reported as an error.
  std::vector<OutletEntry> outlets() override { return {outlet("button", button), outlet("label", label)}; }
  std::vector<ActionEntry> actions() override {
    return {{"pressed:", [this](View&) { ++pressed; }}};
  }
  void awakeFromNib() override {
    ++awakenings;
    // Recorded at wake-up to prove that outlets are set before awakeFromNib runs.
    outletsSetAtAwake = !button.expired() && !label.expired();
  }
  // This name appears in the loader's errors, as in "missing outlet 'label' of Panel".
  std::string className() const override { return "Panel"; }
};

ViewClassRegistry registry() {
  ViewClassRegistry classes;
  // Only Panel is registered here. The file's View, Button, Label and CountdownTimerView classes
  // are expected to resolve without it.
  classes.registerClass<Panel>("Panel");
  return classes;
}

// The button is disabled, so its current title is the disabled one. Its action targets the panel
// by id. The second top-level View is built but not returned.
const char* const panelFile = R"({"objects": [
  {"class": "Panel", "id": "panel", "frame": [1, 2, 300, 40], "backgroundColor": "#10203040", "cornerRadius": 3,
   "zPosition": 1.5, "layoutMargins": [1, 2, 3, 4], "outlets": {"button": "go", "label": "caption"},
   "subviews": [
     {"class": "Button", "id": "go", "frame": [0, 0, 100, 40], "titles": {"normal": "Go", "disabled": "Wait"},
      "enabled": false, "actions": [{"target": "panel", "action": "pressed:"}]},
     {"class": "Label", "id": "caption", "hidden": true, "text": "Hello", "textColor": "#FFFFFF", "fontSize": 20},
     {"class": "CountdownTimerView", "lineWidth": 6, "lineColor": "#FF0000", "textColor": "#00FF00", "fontSize": 30}
   ]},
  {"class": "View"}
]})";

}  // namespace

TEST(InterfaceLoader, BuildsConnectsAndWakesTheFirstTopLevelObject) {
  auto loaded = loadInterface(panelFile, registry());
  ASSERT_TRUE(loaded.isSuccess()) << loaded.error().message;
  auto panel = std::dynamic_pointer_cast<Panel>(loaded.value());
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->frame(), (Rect{1, 2, 300, 40}));
  EXPECT_EQ(panel->backgroundColor(), Color::fromHex("#10203040"));
  EXPECT_EQ(panel->layer().cornerRadius, 3);
  EXPECT_EQ(panel->layer().zPosition, 1.5);
  EXPECT_EQ(panel->layoutMargins(), (EdgeInsets{1, 2, 3, 4}));
  // Subviews keep file order: button, label, countdown.
  ASSERT_EQ(panel->subviews().size(), 3u);
  EXPECT_EQ(panel->awakenings, 1);
  EXPECT_TRUE(panel->outletsSetAtAwake);

  auto button = panel->button.lock();
  ASSERT_TRUE(button);
  EXPECT_EQ(button, panel->subviews()[0]);
  EXPECT_EQ(button->currentTitle(), "Wait");
  // Sending the action directly reaches the panel even though the button is disabled.
  button->sendPrimaryAction();
  EXPECT_EQ(panel->pressed, 1);

  auto label = panel->label.lock();
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->isHidden());
  EXPECT_EQ(label->text(), "Hello");
  EXPECT_EQ(label->fontSize(), 20);
  // The countdown has no id, so it is reached by index. Its loaded properties are public fields.
  auto countdown = std::dynamic_pointer_cast<CountdownTimerView>(panel->subviews()[2]);
  ASSERT_TRUE(countdown);
  EXPECT_EQ(countdown->lineWidth, 6);
  EXPECT_EQ(countdown->lineColor, Color::fromHex("#FF0000"));
  EXPECT_EQ(countdown->textColor, Color::fromHex("#00FF00"));
  EXPECT_EQ(countdown->fontSize, 30);
}

TEST(InterfaceLoader, OutletsAreWeak) {
  auto loaded = loadInterface(panelFile, registry());
  ASSERT_TRUE(loaded.isSuccess());
  auto panel = std::dynamic_pointer_cast<Panel>(loaded.value());
  // Removing the label drops the tree's hold on it. Since the outlet is weak and nothing else
  // keeps it, the outlet expires.
  panel->subviews()[1]->removeFromSuperview();
  EXPECT_TRUE(panel->label.expired());
}

TEST(InterfaceLoader, FaultsOfTheFileAreNamedErrors) {
  // Each row pairs a file with a substring expected in its error. Messages name the class, and the
  // id when there is one.
  const std::string files[][2] = {
      {"not json", "not a valid interface file"},
      {"[]", "no \"objects\" list"},
      {R"({"objects": []})", "no top-level object"},
      {R"({"objects": [{"id": "x"}]})", "an object has no class"},
      {R"({"objects": [{"class": "Nope"}]})", "unknown class 'Nope'"},
      {R"({"objects": [{"class": "View", "text": "x"}]})", "unknown key 'text' on View"},
      {R"({"objects": [{"class": "View", "frame": [0, 0, 1]}]})", "frame of View must be 4 numbers"},
      {R"({"objects": [{"class": "View", "backgroundColor": "red"}]})", "must be a colour"},
      {R"({"objects": [{"class": "View", "hidden": 1}]})", "must be true or false"},
      {R"({"objects": [{"class": "Button", "titles": {"pressed": "x"}}]})", "unknown control state 'pressed'"},
      {R"({"objects": [{"class": "View", "id": "a", "subviews": [{"class": "View", "id": "a"}]}]})",
       "two objects have the id 'a'"},
      {R"({"objects": [{"class": "Panel", "outlets": {"button": "b"}, "subviews": [{"class": "Button", "id": "b"}]}]})",
       "missing outlet 'label' of Panel"},
      {R"({"objects": [{"class": "Panel", "outlets": {"button": "l", "label": "l"}, "subviews": [{"class": "Label", "id": "l"}]}]})",
       "outlet 'button' of Panel cannot hold a Label"},
      {R"({"objects": [{"class": "Panel", "outlets": {"button": "b", "label": "gone"}, "subviews": [{"class": "Button", "id": "b"}]}]})",
       "names no object: 'gone'"},
      {R"({"objects": [{"class": "Panel", "id": "p", "outlets": {"button": "b", "label": "l", "other": "l"},
          "subviews": [{"class": "Button", "id": "b"}, {"class": "Label", "id": "l"}]}]})",
       "unknown outlet 'other' of Panel 'p'"},
      {R"({"objects": [{"class": "Button", "id": "b", "actions": [{"target": "b", "action": "go:"}]}]})",
       "unknown action 'go:' of Button"},
      {R"({"objects": [{"class": "Button", "actions": [{"target": "b"}]}]})", "needs a target and an action"},
  };
  for (auto& [file, message] : files) {
    auto loaded = loadInterface(file, registry());
    ASSERT_TRUE(loaded.isFailure()) << file;
    // Matched with find, so the expected text need only be part of the message.
    EXPECT_NE(loaded.error().message.find(message), std::string::npos) << loaded.error().message;
  }
}

TEST(ViewClassRegistry, LaterRegistrationReplacesAndUnknownNamesGiveNothing) {
  ViewClassRegistry classes;
  // A later registration under the same name replaces the earlier mapping, so "View" now makes a
  // Label, and an unregistered name makes nothing.
  classes.registerClass<Label>("View");
  EXPECT_EQ(classes.make("View")->className(), "Label");
  EXPECT_EQ(classes.make("Nothing"), nullptr);
}
