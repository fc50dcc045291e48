/*
 * Checks how three scheduling behaviours use their event callback: an empty callback drops the
 * events, a callback that releases the last owner of its behaviour, and a callback that replaces
 * itself while it runs. Every test is run once for each behaviour with a configuration under which
 * a single tick at position 0 reports a start with a 10 s duration. The behaviour is created
 * through the factory held in the test parameter, and each test drives it with calculeteTimings
 * alone.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BehaviourScript.h"
#include "tolvere/behaviours/IntervalSchedulerBehaivour.h"
#include "tolvere/behaviours/LiveSlotsSchedulerBehaivour.h"
#include "tolvere/behaviours/WODSlotsSchedulerBehaivour.h"
#include "support/PrintByName.h"

namespace behaviours_test {
namespace {

using testsupport::PrintTo;

using tolvere::PlaybackProgress;

// Each behaviour with a configuration that reports a `start` on every tick at position 0.
struct DueBehaviour {
  std::string name;
  Factory create;
  StreamConfig config;
};

// The interval behaviour reads the midroll time and maximum, and the slot behaviours read the one
// slot at 0 with a 10 s maximum; either way the tick at 0 reports "start d=10 t=0".
StreamConfig dueAtOnce() {
  StreamConfig config;
  config.midrollTime = 0;
  config.maxMidrollTime = 10;
  config.slots = std::vector{slot(0, 10)};
  return config;
}

class Callback : public ::testing::TestWithParam<DueBehaviour> {
 protected:
  std::shared_ptr<TolvereSchedulerBehaivour> make(TolvereSchedulerBehaivour::TimedEventOccured callback) const {
    return GetParam().create(GetParam().config, std::move(callback));
  }
};

TEST_P(Callback, AnEmptyCallbackDropsEvents) {
  // With a null callback the tick runs and the behaviour's stored callback stays empty.
  const auto behaviour = make(nullptr);
  behaviour->calculeteTimings(PlaybackProgress(0, 1));
  EXPECT_FALSE(behaviour->timedEventOccured());
}

TEST_P(Callback, MayReleaseTheLastOwnerOfTheBehaviour) {
  std::vector<std::string> heard;
  std::shared_ptr<TolvereSchedulerBehaivour> owner;
  // Captured by value, so the callback's state lives on the heap and a callback destroyed while
  // it runs shows under the address sanitizer.
  const std::string label = "released";
  owner = make([&heard, &owner, label](const TimedEvent&) {
    owner.reset();
    heard.push_back(label);
  });
  const std::weak_ptr<TolvereSchedulerBehaivour> watched = owner;
  // The tick is sent through a raw pointer because the callback empties `owner` while it runs;
  // afterwards the weak pointer shows that the behaviour was destroyed.
  TolvereSchedulerBehaivour* const behaviour = owner.get();
  behaviour->calculeteTimings(PlaybackProgress(0, 1));
  EXPECT_EQ(heard, std::vector<std::string>{"released"});
  EXPECT_TRUE(watched.expired());
}

TEST_P(Callback, MayReplaceItselfForTheNextEvent) {
  std::vector<std::string> heard;
  std::shared_ptr<TolvereSchedulerBehaivour> behaviour;
  const std::string label = "first";  // by value: see above
  behaviour = make([&heard, &behaviour, label](const TimedEvent& event) {
    heard.push_back(label + " " + describe(event));
    // The replacement is installed while the first callback runs; "first still running" shows that
    // the first callback carries on, and the second tick reaches only the replacement.
    behaviour->setTimedEventOccured([&heard](const TimedEvent& next) { heard.push_back("second " + describe(next)); });
    heard.push_back(label + " still running");
  });
  behaviour->calculeteTimings(PlaybackProgress(0, 1));
  behaviour->calculeteTimings(PlaybackProgress(0, 1));
  EXPECT_EQ(heard, (std::vector<std::string>{"first start d=10 t=0", "first still running", "second start d=10 t=0"}));
}

// Each instantiation is named after its behaviour, so test names end in Interval, LiveSlots or
// WODSlots.
INSTANTIATE_TEST_SUITE_P(Behaviours, Callback,
                         ::testing::Values(DueBehaviour{"Interval", &tolvere::IntervalSchedulerBehaivour::create,
                                                        dueAtOnce()},
                                           DueBehaviour{"LiveSlots", &tolvere::LiveSlotsSchedulerBehaivour::create,
                                                        dueAtOnce()},
                                           DueBehaviour{"WODSlots", &tolvere::WODSlotsSchedulerBehaivour::create,
                                                        dueAtOnce()}),
                         [](const ::testing::TestParamInfo<DueBehaviour>& info) { return info.param.name; });

}  // namespace
}  // namespace behaviours_test
