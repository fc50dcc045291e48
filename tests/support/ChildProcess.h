#pragma once

#include <string>

namespace testsupport {

// Runs this test program again as a child process, with only the tests that `gtestFilter` names and
// `variable` set to "1" in its environment, so that a test may play a host process up to its exit.
// The child's exit status, or -1 when it was ended by a signal (the signal is added to `failure`).
int runTestsInChild(const std::string& gtestFilter, const char* variable, std::string& failure);

// Whether this process is such a child.
bool isChild(const char* variable);

}  // namespace testsupport
