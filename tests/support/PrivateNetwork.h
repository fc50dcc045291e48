#pragma once

namespace testsupport {

// Moves this process into a network namespace of its own whose only interface, loopback, is up,
// so that its tests may listen on fixed ports (the proxy's 8080) whatever other programs on the
// machine hold, and run beside other test programs that listen on the same ports.
//
// Call it before any thread starts: without root the kernel grants a network namespace only
// inside a user namespace of the process's own, and that only to a single-threaded process.
// False when this machine allows neither; the process then stays in the shared namespace. Should
// loopback not come up in the new namespace, the process exits with a message.
bool enterPrivateNetwork();

}  // namespace testsupport
