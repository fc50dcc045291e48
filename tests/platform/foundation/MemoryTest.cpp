#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "platform/foundation/Memory.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVERE_OWN_MALLOC 0  // the sanitizers bring an allocator of their own
#else
#define TOLVERE_OWN_MALLOC 1
#endif

TEST(Memory, ALargeBufferIsAMappingOfItsOwnAfterALargerOneWasFreed) {
#if TOLVERE_OWN_MALLOC
  platform::mapLargeAllocations();
  // Freeing a mapped buffer of 30 MB would have raised the threshold to 30 MB, so that the next
  // buffer of 20 MB came from the pools, to stay there once freed. (Sizes beyond what other tests
  // free, so that no free chunk in the pools can serve it.)
  void* volatile larger = std::malloc(30 << 20);
  std::free(larger);
  const auto mappedBefore = mallinfo2().hblks;
  void* volatile buffer = std::malloc(20 << 20);
  EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
  std::free(buffer);
  EXPECT_EQ(mallinfo2().hblks, mappedBefore);
#else
  GTEST_SKIP() << "the C library's malloc is not in use";
#endif
}
