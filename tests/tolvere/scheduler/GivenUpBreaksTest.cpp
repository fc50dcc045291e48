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

// A cue reports its start on every tick while the playhead is inside it, its time to the break
// falling below 0 and the part still to come shrinking, its whole length the same.
EventLine cueStart(double duration, double timeToNextAdd, std::string path) {
  return {EventType::start, duration, 1000, std::move(path), timeToNextAdd};
}

// Only the repeats of the given-up cue are not taken: a start due now, one of another length or
// URL, or one after any other event, is another break.
TEST_F(SchedulerRig, OnlyTheRepeatsOfAGivenUpCueAreNotTaken) {
  sendAll({cueStart(30, 0, "/gone"), cueStart(29, -1, "/gone"), cueStart(28, -2, "/gone")});
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/gone"}));
  EXPECT_EQ(flags(), "");

  send(cueStart(30, 0, "/gone"));
  EXPECT_EQ(requestedPaths().size(), 2u) << "a start due now";
  send(cueStart(20, -1, "/gone"));
  EXPECT_EQ(requestedPaths().size(), 3u) << "another length";
  sendAll({waitFor(20), cueStart(19, -2, "/gone")});
  EXPECT_EQ(requestedPaths().size(), 4u) << "after a wait";
  EXPECT_EQ(flags(), "");

  send(cueStart(18, -3, "/ads"));
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/ads", "/gone", "/gone", "/gone", "/gone"}));
  EXPECT_EQ(flags(), showing);
}

namespace {

// A break given up for want of ads, then breaks that must still be taken, played on the real
// behaviours and the real provider in virtual time, ticked as the host's player would: every 0.5 s
// while on-demand content plays, and all the time for live content, whose position (the seconds of
// playlist after the playhead) shrinks as it plays on.
struct LaterBreaksCase {
  const char* name;
  StreamConfig::Mode mode;
  tolvere::VideoType videoType;
  // Completes the stream configuration, whose breaks ask "/back" for ads unless a slot says otherwise.
  std::function<void(SchedulerRig&, StreamConfig&)> configure;
  // Cues, nearest the end of the playlist first, for the cue row.
  std::vector<std::pair<double, double>> cues;
  double seconds;                     // virtual seconds played
  std::vector<std::string> requests;  // VAST paths, sorted
  std::vector<std::string> shown;     // ads the engine was asked to play, in order
  std::string flags;                  // at the end
  bool cover = false;
};

void PrintTo(const LaterBreaksCase& row, std::ostream* os) { *os << row.name; }

// Where live positions start: far enough for every row.
constexpr double liveStart = 10000;

tolvere::SlotConfig slotAt(const SchedulerRig& rig, std::int64_t time, const std::string& path) {
  return tolvere::SlotConfig(time, std::nullopt, 1, 20, adsFrom(rig, path));
}

const LaterBreaksCase laterBreaks[] = {
    // Slots out of order: after the break at 90, the one at 30 is due at once, then the one at 150.
    {"LiveSlots90Failing30And150",
     StreamConfig::Mode::slots,
     tolvere::VideoType::live,
     [](SchedulerRig& rig, StreamConfig& config) {
       config.slots = {slotAt(rig, 90, "/gone"), slotAt(rig, 30, "/thirty"), slotAt(rig, 150, "/onefifty")};
     },
     {},
     400,
     {"/gone", "/onefifty", "/thirty"},
     {"thirty", "onefifty"},
     ""},
    // The slot one second after the failing one.
    {"OnDemandSlots60Failing61",
     StreamConfig::Mode::slots,
     tolvere::VideoType::vod,
     [](SchedulerRig& rig, StreamConfig& config) {
       config.slots = {slotAt(rig, 60, "/gone"), slotAt(rig, 61, "/sixtyone")};
     },
     {},
     120,
     {"/gone", "/sixtyone"},
     {"sixtyone"},
     ""},
    // Back-to-back breaks, the first of which finds the ad server down; each of the others plays
    // one 18-second ad, and the fifth is under way when the row ends.
    {"IntervalOf0WithTheServerBackAfterTheFirstBreak",
     StreamConfig::Mode::interval,
     tolvere::VideoType::vod,
     [](SchedulerRig&, StreamConfig& config) { config.midrollTime = 0; },
     {},
     60,
     {"/back", "/back", "/back", "/back", "/back"},
     {"back", "back", "back", "back"},
     showing,
     true},
    // The server is back before the failing cue starts: its start, repeated on every tick inside the
    // cue, is not taken again; the next cue is.
    {"CueFailingThenTheNextCue",
     StreamConfig::Mode::cue,
     tolvere::VideoType::live,
     [](SchedulerRig&, StreamConfig&) {},
     {{liveStart - 150, liveStart - 170}, {liveStart - 50, liveStart - 70}},
     200,
     // One for the failing cue; two for the next, whose first answer does not fill it.
     {"/back", "/back", "/back"},
     {"back"},
     ""},
};

class LaterBreaks : public RealProvider, public ::testing::WithParamInterface<LaterBreaksCase> {
 protected:
  void SetUp() override {
    const auto& row = GetParam();
    answer("/thirty", {{"thirty", 10}});
    answer("/onefifty", {{"onefifty", 10}});
    answer("/sixtyone", {{"sixtyone", 10}});
    StreamConfig config;
    config.breakingAdsMode = row.mode;
    config.midrollPods = 1;
    config.maxMidrollTime = 20;
    config.midrollAdConfig = adsFrom(*this, "/back");
    row.configure(*this, config);
    // Installed as the session installs them: the behaviour, then the kind and the configuration.
    scheduler->behavaiour = makeBehaviour(config);
    scheduler->setVideoType(row.videoType);
    scheduler->setStreamConfig(config);
  }

  std::shared_ptr<tolvere::TolvereSchedulerBehaivour> makeBehaviour(const StreamConfig& config) {
    const auto& row = GetParam();
    auto& handler = scheduler->timedEventOccured;
    switch (row.mode) {
      case StreamConfig::Mode::interval:
        return tolvere::IntervalSchedulerBehaivour::create(config, handler);
      case StreamConfig::Mode::slots:
        if (row.videoType == tolvere::VideoType::live) return tolvere::LiveSlotsSchedulerBehaivour::create(config, handler);
        return tolvere::WODSlotsSchedulerBehaivour::create(config, handler);
      case StreamConfig::Mode::cue: {
        auto cues = tolvere::ManifestSchedulerBehaivour::create(config, handler, tolvere::ManifestParser::create(),
                                                                [](double) {});
        tolvere::ManifestParser::CuePoints points;
        for (auto [start, end] : row.cues) {
          points.push_back(tolvere::CuePoint::create(start, end, tolvere::CuePoint::CuePointType::startAdd));
        }
        cues->setCuePoints(points);
        return cues;
      }
    }
    return nullptr;
  }

  // Ticks at the polling speed that the scheduler asks for, as the host's player does. "/back"
  // answers 404 until its first request has been answered, then one 18-second ad.
  void play() {
    const auto& row = GetParam();
    const bool live = row.videoType == tolvere::VideoType::live;
    double position = live ? liveStart : 0;
    bool back = false;
    for (double played = 0; played < row.seconds;) {
      const double interval = !polling.empty() && polling.back() == "fast" ? 0.05 : 1.0;
      queue.advance(interval);
      played += interval;
      settle();
      if (live || contentPlayer->rate() != 0) {
        position += live ? -interval : interval;
        scheduler->setPlaybackProgress(tolvere::PlaybackProgress(position, interval));
        settle();
      }
      if (!back) {
        for (const auto& path : requestedPaths()) back = back || path == "/back";
        if (back) answer("/back", {{"back", 18}});
      }
    }
  }
};

}  // namespace

TEST_P(LaterBreaks, AreRequestedAndShown) {
  play();
  const auto& row = GetParam();
  EXPECT_EQ(requestedPaths(), row.requests);
  EXPECT_EQ(engine->requestedAdIds(), row.shown);
  EXPECT_EQ(flags(), row.flags);
  EXPECT_EQ(coverShown(), row.cover);
}

INSTANTIATE_TEST_SUITE_P(AfterAGivenUpBreak, LaterBreaks, ::testing::ValuesIn(laterBreaks),
                         [](const ::testing::TestParamInfo<LaterBreaksCase>& info) { return info.param.name; });
