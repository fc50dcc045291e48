#include <gtest/gtest.h>

#include <cstdio>

#include "platform/dispatch/MainQueue.h"
#include "support/PrivateNetwork.h"

namespace {

// Every test starts on a fresh main queue in virtual time, driven by the test's own thread.
class FreshMainQueue : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { platform::MainQueue::main().resetManual(); }
};

}  // namespace

int main(int argc, char** argv) {
#ifdef TOLVERE_TEST_PRIVATE_NETWORK
  // First, while the program has one thread. Where no namespace can be made, CTest's lock on the
  // port keeps these programs apart, and the port must be free of other programs.
  if (!testsupport::enterPrivateNetwork()) {
    std::fputs("note: no network namespace of our own; the tests use the machine's port 8080\n", stderr);
  }
#endif
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshMainQueue);
  return RUN_ALL_TESTS();
}
