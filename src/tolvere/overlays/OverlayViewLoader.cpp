/*
 * Builds the table of overlay view classes, keyed by the names the interface files use, and loads
 * the embedded interface files with it. Each failure becomes an error that names the file.
 */
#include "tolvere/overlays/OverlayViewLoader.h"

#include "tolvere/overlays/InterfaceFiles.h"
#include "tolvere/overlays/SkipView.h"
#include "tolvere/overlays/TLCloseView.h"
#include "tolvere/overlays/TLPreAdnotificationView.h"

namespace tolvere {

const platform::ViewClassRegistry& overlayViewClasses() {
  // The registry is built by the lambda once, on the first call, and the same instance is returned
  // after that.
  static const platform::ViewClassRegistry classes = [] {
    platform::ViewClassRegistry registry;
    registry.registerClass<SkipView>("SkipView");
    registry.registerClass<TLCloseView>("TLCloseView");
    registry.registerClass<TLPreAdnotificationView>("TLPreAdnotificationView");
    return registry;
  }();
  return classes;
}

platform::Result<std::shared_ptr<platform::View>, platform::InterfaceError> loadOverlayInterface(std::string_view name) {
  using Answer = platform::Result<std::shared_ptr<platform::View>, platform::InterfaceError>;
  auto text = interfaceFile(name);
  // A file missing from the bundle gets its own message. A file that fails to load keeps the
  // loader's message, with the file name in front.
  if (!text) return Answer::failure({"no interface file \"" + std::string(name) + "\" in the framework's bundle"});
  auto loaded = platform::loadInterface(*text, overlayViewClasses());
  if (loaded.isFailure()) return Answer::failure({"interface file \"" + std::string(name) + "\": " + loaded.error().message});
  return loaded;
}

}  // namespace tolvere
