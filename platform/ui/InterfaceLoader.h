#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/ui/View.h"

namespace platform {

struct InterfaceError {
  std::string message;
};

// View classes that interface files may name, by name.
class ViewClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<View>()>;

  // Knows the platform's own classes: "View", "Button", "Label", "CountdownTimerView".
  ViewClassRegistry();

  // A later registration of the same name replaces the earlier one.
  void registerClass(std::string name, Factory factory);
  template <class T>
  void registerClass(std::string name) {
    registerClass(std::move(name), [] { return std::make_shared<T>(); });
  }
  // Null for an unknown name.
  std::shared_ptr<View> make(std::string_view name) const;

 private:
  std::map<std::string, Factory, std::less<>> factories_;
};

// Instantiates an interface file: a JSON document
//   {"objects": [object, ...]}
// where each object is
//   {"class": name, "id": text, "frame": [x, y, width, height], "hidden": bool,
//    "backgroundColor": "#RRGGBB[AA]", "cornerRadius": n, "zPosition": n,
//    "layoutMargins": [top, left, bottom, right], "outlets": {outlet: id}, "subviews": [object, ...],
//    Button: "titles": {"normal"|"highlighted"|"disabled"|"selected"|"focused": text}, "enabled": bool,
//            "actions": [{"target": id, "action": name}],
//    Label: "text", "textColor", "fontSize",
//    CountdownTimerView: "lineWidth", "lineColor", "textColor", "fontSize"}
// Only "class" is required. It builds every object, connects each object's outlets (weakly; every
// outlet its class declares must be named, and only those) and the buttons' actions, then runs
// awakeFromNib() on every object in document order, and answers the first top-level object.
// Anything the file gets wrong (syntax, unknown class, key, outlet, action or id, an outlet of the
// wrong class) is an error that names it; no view is answered then.
Result<std::shared_ptr<View>, InterfaceError> loadInterface(std::string_view fileText, const ViewClassRegistry& classes);

}  // namespace platform
