#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tolvere/behaviours/TolvereSchedulerBehaivour.h"
#include "tolvere/config/StreamConfig.h"
#include "support/PrintByName.h"

// Scripts for scheduling behaviours: inputs in, the exact events out, one step at a time.
namespace behaviours_test {

using testsupport::PrintTo;
using tolvere::AdConfig;
using tolvere::SlotConfig;
using tolvere::StreamConfig;
using tolvere::TimedEvent;
using tolvere::TolvereSchedulerBehaivour;

struct Tick {
  double position;
  double pollingDelay;
};
// Ticks at `from`, from + pollingDelay, ... up to `to`; a step's expected events are the last tick's.
struct Ticks {
  double from;
  double to;
  double pollingDelay;
};
enum class Call {
  adFinished,
  ignoreEvents,
  endBreaksInsideStart,  // from now on the callback calls adFinished() when it receives a `start`
};
using Input = std::variant<Tick, Ticks, Call>;

inline Tick tick(double position, double pollingDelay = 1.0) { return {position, pollingDelay}; }
inline Ticks ticks(double from, double to, double pollingDelay = 1.0) { return {from, to, pollingDelay}; }

struct Step {
  Input input;
  // Every field that is present: "wait t=50", "prepare d=30 pods=2 url=http://a t=14", "stopAd".
  std::vector<std::string> events;
};
using Script = std::vector<Step>;

std::string describe(const TimedEvent& event);

using Factory = std::function<std::shared_ptr<TolvereSchedulerBehaivour>(
    StreamConfig, TolvereSchedulerBehaivour::TimedEventOccured)>;

// Creates a behaviour with `create` and plays `script` against it.
void play(const Factory& create, const StreamConfig& config, const Script& script);

struct Case {
  std::string name;
  StreamConfig config;
  Script script;
};
inline std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

AdConfig adConfig(std::optional<std::string> vastUrl);
SlotConfig slot(std::optional<std::int64_t> time, std::optional<std::int64_t> maxDuration = std::nullopt,
                std::optional<std::int64_t> maxPods = std::nullopt,
                std::optional<AdConfig> adConfig = std::nullopt);
// A stream configuration with these slots and the midroll URL "http://mid".
StreamConfig withSlots(std::optional<std::vector<SlotConfig>> slots);

}  // namespace behaviours_test
