#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/View.h"

namespace tolvere {

// The platform's view classes and the framework's overlay views, by the names the interface files
// use.
const platform::ViewClassRegistry& overlayViewClasses();

// Instantiates the framework bundle's interface file `name`.
platform::Result<std::shared_ptr<platform::View>, platform::InterfaceError> loadOverlayInterface(std::string_view name);

// The first top-level object of the interface file `name`, which must be a T.
template <class T>
platform::Result<std::shared_ptr<T>, platform::InterfaceError> loadOverlayView(std::string_view name) {
  using Answer = platform::Result<std::shared_ptr<T>, platform::InterfaceError>;
  auto loaded = loadOverlayInterface(name);
  if (loaded.isFailure()) return Answer::failure(loaded.error());
  auto view = std::dynamic_pointer_cast<T>(loaded.value());
  if (!view) {
    return Answer::failure({"interface file \"" + std::string(name) + "\": its first object is a " +
                            loaded.value()->className() + " of another class than the one loading it"});
  }
  return Answer::success(std::move(view));
}

}  // namespace tolvere
