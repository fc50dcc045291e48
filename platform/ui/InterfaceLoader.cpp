/*
 * Turns the JSON text of an interface file into a tree of views in three passes. Building walks
 * each top-level object and its subviews depth first, makes each view through the class registry,
 * applies its properties and records it under its id. Connecting then resolves outlets and button
 * actions by id, so an object may name one defined later in the file. Last, every object gets
 * awakeFromNib in build order. The first problem throws, and loadInterface turns it into a failure
 * result.
 */
#include "platform/ui/InterfaceLoader.h"

#include <cmath>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Button.h"
#include "platform/ui/CountdownTimerView.h"
#include "platform/ui/Label.h"

namespace platform {

namespace {

using nlohmann::json;

// Thrown inside the loader only; loadInterface turns it into an InterfaceError.
struct LoadFailure {
  std::string message;
};

// Because it never returns, each check below can carry on as if the value were valid.
[[noreturn]] void fail(std::string message) { throw LoadFailure{std::move(message)}; }

// Keys every view accepts. The other sets count only on their own class, as found by dynamic_cast.
// "class", "id", "outlets" and "subviews" are read outside applyProperties.
const std::set<std::string, std::less<>> viewKeys = {"class",        "id",        "frame",         "hidden",
                                                     "backgroundColor", "cornerRadius", "zPosition", "layoutMargins",
                                                     "outlets",      "subviews"};
const std::set<std::string, std::less<>> buttonKeys = {"titles", "enabled", "actions"};
const std::set<std::string, std::less<>> labelKeys = {"text", "textColor", "fontSize"};
const std::set<std::string, std::less<>> countdownKeys = {"lineWidth", "lineColor", "textColor", "fontSize"};

const std::map<std::string, ControlState, std::less<>> controlStates = {{"normal", ControlState::normal},
                                                                      {"highlighted", ControlState::highlighted},
                                                                      {"disabled", ControlState::disabled},
                                                                      {"selected", ControlState::selected},
                                                                      {"focused", ControlState::focused}};

// An object as it was built, with what is connected once all objects exist.
struct Built {
  std::shared_ptr<View> view;
  std::string name;  // for messages: class and id
  // Points into the parsed document, which loadInterface keeps alive until the last pass.
  const json* source;
};

class Builder {
 public:
  explicit Builder(const ViewClassRegistry& classes) : classes_(classes) {}

  std::shared_ptr<View> build(const json& source);
  void connect();
  void awake();

 private:
  const Built& built(const json& source, std::shared_ptr<View> view);
  void applyProperties(const Built& object);
  std::shared_ptr<View> object(const std::string& id, const std::string& usedBy) const;
  void connectOutlets(const Built& object);
  void connectActions(const Built& object);

  const ViewClassRegistry& classes_;
  std::deque<Built> objects_;  // stable references while objects are added
  // Each id names exactly one view; a second use of an id fails while building.
  std::map<std::string, std::shared_ptr<View>, std::less<>> ids_;
};

// Integers and floating-point numbers both pass and come out as double; booleans and strings do
// not.
double number(const json& value, const std::string& what) {
  if (!value.is_number()) fail(what + " must be a number");
  double result = value.get<double>();
  if (!std::isfinite(result)) fail(what + " must be finite");
  return result;
}

Color color(const json& value, const std::string& what) {
  auto parsed = value.is_string() ? Color::fromHex(value.get<std::string>()) : std::nullopt;
  if (!parsed) fail(what + " must be a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
  return *parsed;
}

std::vector<double> numbers(const json& value, std::size_t count, const std::string& what) {
  // The length is checked before any element, so a three-item frame fails with "must be 4 numbers"
  // whatever it holds.
  if (!value.is_array() || value.size() != count) fail(what + " must be " + std::to_string(count) + " numbers");
  std::vector<double> result;
  for (auto& item : value) result.push_back(number(item, what));
  return result;
}

std::string text(const json& value, const std::string& what) {
  if (!value.is_string()) fail(what + " must be a text");
  return value.get<std::string>();
}

const json& objectOf(const json& value, const std::string& what) {
  if (!value.is_object()) fail(what + " must be an object");
  return value;
}

const json& arrayOf(const json& value, const std::string& what) {
  if (!value.is_array()) fail(what + " must be a list");
  return value;
}

std::shared_ptr<View> Builder::build(const json& source) {
  objectOf(source, "an object of the file");
  if (!source.contains("class")) fail("an object has no class");
  std::string className = text(source["class"], "class");
  auto view = classes_.make(className);
  if (!view) fail("unknown class '" + className + "'");
  // The object is recorded before its subviews are built. objects_ thus lists parents before
  // children, and siblings in file order, which is the order that connect and awake follow.
  const Built& object = built(source, view);
  applyProperties(object);
  if (source.contains("subviews")) {
    // Each child is built in full, with its own subviews, before it is added, so every subtree is
    // attached bottom-up.
    for (auto& child : arrayOf(source["subviews"], "subviews of " + object.name)) view->addSubview(build(child));
  }
  return view;
}

// Messages name an object by its class, followed by its id in quotes when it has one. A duplicate
// id fails here, before the second view's properties are read.
const Built& Builder::built(const json& source, std::shared_ptr<View> view) {
  std::string name = source["class"].get<std::string>();
  if (source.contains("id")) {
    std::string id = text(source["id"], "id");
    if (!ids_.emplace(id, view).second) fail("two objects have the id '" + id + "'");
    name += " '" + id + "'";
  }
  objects_.push_back({std::move(view), std::move(name), &source});
  return objects_.back();
}

void Builder::applyProperties(const Built& object) {
  View& view = *object.view;
  auto* button = dynamic_cast<Button*>(&view);
  auto* label = dynamic_cast<Label*>(&view);
  auto* countdown = dynamic_cast<CountdownTimerView*>(&view);
  for (auto& [key, value] : object.source->items()) {
    std::string what = key + " of " + object.name;
    // The casts are non-null only for their class, so each branch below that dereferences button,
    // label or countdown is reached only for that class. For example, "lineWidth" on a Label fails
    // here as unknown.
    bool known = viewKeys.count(key) || (button && buttonKeys.count(key)) || (label && labelKeys.count(key)) ||
                 (countdown && countdownKeys.count(key));
    if (!known) fail("unknown key '" + key + "' on " + object.name);
    if (key == "frame") {
      auto v = numbers(value, 4, what);
      view.setFrame({v[0], v[1], v[2], v[3]});
    } else if (key == "hidden") {
      if (!value.is_boolean()) fail(what + " must be true or false");
      view.setHidden(value.get<bool>());
    } else if (key == "backgroundColor") {
      view.setBackgroundColor(color(value, what));
    } else if (key == "cornerRadius") {
      view.layer().cornerRadius = number(value, what);
    } else if (key == "zPosition") {
      view.layer().zPosition = number(value, what);
    } else if (key == "layoutMargins") {
      auto v = numbers(value, 4, what);
      view.setLayoutMargins({v[0], v[1], v[2], v[3]});
    } else if (key == "titles") {
      for (auto& [state, title] : objectOf(value, what).items()) {
        auto found = controlStates.find(state);
        if (found == controlStates.end()) fail("unknown control state '" + state + "' on " + object.name);
        button->setTitle(text(title, what), found->second);
      }
    } else if (key == "enabled") {
      if (!value.is_boolean()) fail(what + " must be true or false");
      button->setEnabled(value.get<bool>());
    } else if (key == "text") {
      label->setText(text(value, what));
    } else if (key == "textColor") {
      // Labels and countdowns share this key and "fontSize"; a view that is not a label got past
      // the key check only as a countdown.
      if (label) label->setTextColor(color(value, what));
      else countdown->textColor = color(value, what);
    } else if (key == "fontSize") {
      if (label) label->setFontSize(number(value, what));
      else countdown->fontSize = number(value, what);
    } else if (key == "lineWidth") {
      countdown->lineWidth = number(value, what);
    } else if (key == "lineColor") {
      countdown->lineColor = color(value, what);
    }
  }
}

// Called only in the connect pass, by which time every id in the file is known.
std::shared_ptr<View> Builder::object(const std::string& id, const std::string& usedBy) const {
  auto found = ids_.find(id);
  if (found == ids_.end()) fail(usedBy + " names no object: '" + id + "'");
  return found->second;
}

void Builder::connect() {
  for (auto& object : objects_) {
    connectOutlets(object);
    connectActions(object);
  }
}

void Builder::connectOutlets(const Built& object) {
  const json* named = object.source->contains("outlets") ? &objectOf((*object.source)["outlets"], "outlets of " + object.name)
                                                       : nullptr;
  // Each outlet the view declares must be named in the file and point at an object its connect
  // accepts. Each name in the file must also be a declared outlet. A view with no outlets and no
  // "outlets" key passes both checks.
  auto declared = object.view->outlets();
  for (auto& outlet : declared) {
    std::string what = "outlet '" + outlet.name + "' of " + object.name;
    if (!named || !named->contains(outlet.name)) fail("missing " + what);
    auto target = this->object(text((*named)[outlet.name], what), what);
    if (!outlet.connect(target)) fail(what + " cannot hold a " + target->className());
  }
  if (!named) return;
  for (auto& [name, id] : named->items()) {
    bool known = false;
    for (auto& outlet : declared) known = known || outlet.name == name;
    if (!known) fail("unknown outlet '" + name + "' of " + object.name);
  }
}

// Each entry needs a string target and a string action, and the target must expose an action of
// that name. A pair listed twice is kept once by the button.
void Builder::connectActions(const Built& object) {
  if (!object.source->contains("actions")) return;
  auto button = std::static_pointer_cast<Button>(object.view);  // only buttons accept the key
  for (auto& action : arrayOf((*object.source)["actions"], "actions of " + object.name)) {
    std::string what = "an action of " + object.name;
    objectOf(action, what);
    if (!action.contains("target") || !action.contains("action")) fail(what + " needs a target and an action");
    auto target = this->object(text(action["target"], what), what);
    std::string name = text(action["action"], what);
    bool known = false;
    for (auto& entry : target->actions()) known = known || entry.name == name;
    if (!known) fail("unknown action '" + name + "' of " + target->className());
    button->addPrimaryActionTarget(target, name);
  }
}

// Runs only after every outlet and action is connected, so awakeFromNib can rely on them.
void Builder::awake() {
  for (auto& object : objects_) object.view->awakeFromNib();
}

}  // namespace

// Every registry starts with the four built-in classes. Registering an existing name again
// replaces its factory.
ViewClassRegistry::ViewClassRegistry() {
  registerClass<View>("View");
  registerClass<Button>("Button");
  registerClass<Label>("Label");
  registerClass<CountdownTimerView>("CountdownTimerView");
}

void ViewClassRegistry::registerClass(std::string name, Factory factory) {
  factories_[std::move(name)] = std::move(factory);
}

// An unregistered name yields null, which build reports as an unknown class.
std::shared_ptr<View> ViewClassRegistry::make(std::string_view name) const {
  auto found = factories_.find(name);
  if (found == factories_.end()) return nullptr;
  return found->second();
}

// Only the first top-level object is returned, and topLevel keeps them all alive until the passes
// end. Malformed JSON and type errors raised by nlohmann come back as failures that carry the
// library's message.
Result<std::shared_ptr<View>, InterfaceError> loadInterface(std::string_view fileText, const ViewClassRegistry& classes) {
  using Answer = Result<std::shared_ptr<View>, InterfaceError>;
  try {
    json document = json::parse(fileText);
    if (!document.is_object() || !document.contains("objects")) fail("the file has no \"objects\" list");
    const json& objects = arrayOf(document["objects"], "\"objects\"");
    if (objects.empty()) fail("the file has no top-level object");
    Builder builder(classes);
    std::vector<std::shared_ptr<View>> topLevel;
    for (auto& object : objects) topLevel.push_back(builder.build(object));
    builder.connect();
    builder.awake();
    return Answer::success(topLevel.front());
  } catch (const LoadFailure& failure) {
    return Answer::failure({failure.message});
  } catch (const json::exception& error) {
    return Answer::failure({std::string("not a valid interface file: ") + error.what()});
  }
}

}  // namespace platform
