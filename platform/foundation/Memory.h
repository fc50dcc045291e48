#pragma once

#include <cstddef>

namespace platform {

// Allocations from this size up are mappings of their own, handed back to the system the moment
// they are freed. It is the C library's own starting threshold: small buffers stay in its pools.
inline constexpr std::size_t largeAllocationBytes = std::size_t{128} << 10;

// Keeps the C library's malloc from raising its mapping threshold above largeAllocationBytes.
// By default each large buffer freed raises it (up to 32 MB), so that later playlist bodies and
// transfer buffers of that size stay in the arena of whichever thread read them: a server with a
// thread per connection then held gigabytes long after a burst of large playlists. Once per
// process, from any thread; later calls do nothing.
void mapLargeAllocations();

}  // namespace platform
