#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.h"

namespace {

// Every test starts on a fresh main queue in virtual time, driven by the test's own thread.
class FreshMainQueue : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { platform::MainQueue::main().resetManual(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshMainQueue);
  return RUN_ALL_TESTS();
}
