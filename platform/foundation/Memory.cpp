#include "platform/foundation/Memory.h"

#include <malloc.h>

#include <mutex>

namespace platform {

void mapLargeAllocations() {
  static std::once_flag once;
  // A threshold set explicitly is never raised again.
  std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(largeAllocationBytes)); });
}

}  // namespace platform
