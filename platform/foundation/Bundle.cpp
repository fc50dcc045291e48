/*
 * Holds the one process-wide bundle, created on first use.
 */
#include "platform/foundation/Bundle.h"

namespace platform {

Bundle& Bundle::main() {
  static Bundle bundle;
  return bundle;
}

}  // namespace platform
