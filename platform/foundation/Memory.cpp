#include "platform/foundation/Memory.h"

#include <malloc.h>

#include <mutex>

namespace platform {

void mapLargeAllocations() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A threshold set explicitly is never raised again.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(largeAllocationBytes));
    // Setting it also freezes the trim threshold at its 128 KB default, below the receive buffer
    // each transfer frees and allocates again: every request then handed those pages back and
    // faulted them in anew, a quarter of the proxy's playlist throughput. Trimming only from the
    // same size keeps them, and still returns what large buffers leave behind.
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(largeAllocationBytes));
  });
}

}  // namespace platform
