#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SchedulerRig.h"
#include "tolvere/behaviours/IntervalSchedulerBehaivour.h"
#include "tolvere/behaviours/LiveSlotsSchedulerBehaivour.h"
#include "tolvere/behaviours/ManifestSchedulerBehaivour.h"
#include "tolvere/behaviours/WODSlotsSchedulerBehaivour.h"
#include "tolvere/manifest/CuePoint.h"
#include "tolvere/manifest/ManifestParser.h"
#include "tolvere/playback/PlaybackProgress.h"

using namespace schedtest;
using tolvere::StreamConfig;

namespace {

// A real behaviour over the rig's scheduler, whose breaks all ask `path` for ads.
struct GivenUpCase {
  const char* name;
  std::function<std::shared_ptr<tolvere::TolvereSchedulerBehaivour>(SchedulerRig&, const std::string& path)> make;
  // The positions ticked, 0.5 s apart: upwards for playhead times, downwards for a live playlist's
  // seconds after the playhead.
  double from;
  double to;
  int occurrences;  // breaks the ticks pass through
};

void PrintTo(const GivenUpCase& row, std::ostream* os) { *os << row.name; }

constexpr double tickSeconds = 0.5;

tolvere::AdConfig adsFrom(const SchedulerRig& rig, const std::string& path) {
  return tolvere::AdConfig(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           rig.origin.url(path), std::nullopt, std::nullopt);
}

StreamConfig midrollsFrom(const SchedulerRig& rig, const std::string& path, StreamConfig::Mode mode) {
  StreamConfig config;
  config.breakingAdsMode = mode;
  config.midrollPods = 2;
  config.maxMidrollTime = 20;
  config.midrollTime = 20;
  config.midrollAdConfig = adsFrom(rig, path);
  return config;
}

std::vector<tolvere::SlotConfig> slotsAt(std::vector<std::int64_t> times) {
  std::vector<tolvere::SlotConfig> slots;
  for (auto time : times) slots.emplace_back(time, std::nullopt, 2, 20, std::nullopt);
  return slots;
}

const GivenUpCase cases[] = {
    {"IntervalOccurrences",
     [](SchedulerRig& rig, const std::string& path) {
       return tolvere::IntervalSchedulerBehaivour::create(midrollsFrom(rig, path, StreamConfig::Mode::interval),
                                                          rig.scheduler->timedEventOccured);
     },
     0, 62, 3},
    {"LiveSlots",
     [](SchedulerRig& rig, const std::string& path) {
       auto config = midrollsFrom(rig, path, StreamConfig::Mode::slots);
       config.slots = slotsAt({20, 40});
       return tolvere::LiveSlotsSchedulerBehaivour::create(config, rig.scheduler->timedEventOccured);
     },
     0, 70, 2},
    {"OnDemandSlots",
     [](SchedulerRig& rig, const std::string& path) {
       auto config = midrollsFrom(rig, path, StreamConfig::Mode::slots);
       config.slots = slotsAt({20, 45});
       return tolvere::WODSlotsSchedulerBehaivour::create(config, rig.scheduler->timedEventOccured);
     },
     0, 70, 2},
    {"Cues",
     [](SchedulerRig& rig, const std::string& path) {
       auto behaviour = tolvere::ManifestSchedulerBehaivour::create(
           midrollsFrom(rig, path, StreamConfig::Mode::cue), rig.scheduler->timedEventOccured,
           tolvere::ManifestParser::create(), [](double) {});
       // Nearest the end of the playlist first: a 10-second cue, then a 20-second one before it.
       using Type = tolvere::CuePoint::CuePointType;
       behaviour->setCuePoints(tolvere::ManifestParser::CuePoints{tolvere::CuePoint::create(20, 10, Type::startAdd),
                                                                  tolvere::CuePoint::create(50, 30, Type::startAdd)});
       return behaviour;
     },
     70, 0, 2},
};

class GivenUp : public SchedulerRig, public ::testing::WithParamInterface<GivenUpCase> {
 protected:
  // Requests made while the ticks pass through every break of the case.
  int requestsThroughBreaks(const std::string& path) {
    const auto& row = GetParam();
    scheduler->behavaiour = row.make(*this, path);
    const double direction = row.to > row.from ? 1 : -1;
    for (double position = row.from; (row.to - position) * direction >= 0; position += direction * tickSeconds) {
      scheduler->setPlaybackProgress(tolvere::PlaybackProgress(position, tickSeconds));
      settle();
    }
    return static_cast<int>(requestedPaths().size());
  }
};

}  // namespace

// A break given up for want of ads is not taken again while its behaviour goes on reporting it
// (a cue does on every tick until its end), and the next break is asked for as usual.
TEST_P(GivenUp, AFailingEndpointIsAskedOncePerBreak) {
  EXPECT_EQ(requestsThroughBreaks("/gone"), GetParam().occurrences);
  EXPECT_EQ(flags(), "");
  EXPECT_FALSE(coverShown());
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
}

TEST_P(GivenUp, AnEndpointWithoutAdsIsAskedTwicePerBreak) {
  EXPECT_EQ(requestsThroughBreaks("/empty"), 2 * GetParam().occurrences);
  EXPECT_EQ(flags(), "");
  EXPECT_FALSE(coverShown());
}

INSTANTIATE_TEST_SUITE_P(Behaviours, GivenUp, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<GivenUpCase>& info) { return info.param.name; });

// A start that follows the given-up break at once is still its own; one after anything else is not.
TEST_F(SchedulerRig, AGivenUpBreakStaysGivenUpUntilItsBehaviourMovesOn) {
  sendAll({startOf(30, "/gone"), startOf(29, "/gone"), startOf(28, "/ads")});
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/gone"}));
  EXPECT_EQ(flags(), "");
  sendAll({waitFor(20), startOf(30, "/ads")});
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/ads", "/gone"}));
  EXPECT_EQ(flags(), showing);
}
