#pragma once

#include <cstddef>

namespace platform {

// Allocations from this size up are mappings of their own, handed back to the system the moment
// they are freed. Above the buffers each transfer allocates and frees (libcurl's 256 KB receive
// buffer), which a mapping per request would slow down by half with many connections, and below
// the playlists that must not linger.
inline constexpr std::size_t largeAllocationBytes = std::size_t{512} << 10;

// Keeps the C library's malloc from raising its mapping threshold above largeAllocationBytes, and
// has it trim its arenas from the same size.
// By default each large buffer freed raises it (up to 32 MB), so that later playlist bodies and
// transfer buffers of that size stay in the arena of whichever thread read them: a server with a
// thread per connection then held gigabytes long after a burst of large playlists. Once per
// process, from any thread; later calls do nothing.
void mapLargeAllocations();

}  // namespace platform
