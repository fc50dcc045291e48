#pragma once

#include <functional>

namespace testsupport {

// Runs the main queue until no URL-session task or background work is running and `busy` is false:
// every fetch that the code under test started has completed and its main-queue work has run. Virtual time stands
// still meanwhile.
void settleNetwork(const std::function<bool()>& busy);

// Advances virtual time by `seconds` in steps of `step`, settling the network after each step, as
// if every fetch took no time on the virtual clock.
void advanceSettled(double seconds, double step, const std::function<bool()>& busy);

}  // namespace testsupport
