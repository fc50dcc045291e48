/*
 * Checks how the manifest scheduler turns cue points into wait, prepare, start and stopAd events.
 * The parameterised cases hand a cue list straight to setCuePoints and tick at chosen positions.
 * The Harness tests instead wire a real ManifestParser, feed it HLS playlists, and watch both the
 * events and the playlist totals passed to the totals receiver. Those tests pin down three things:
 * the behaviour replaces the parser's listener, a new playlist's cues take effect only at a set
 * point, and a receiver may destroy the behaviour in the middle of a call.
 */
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BehaviourScript.h"
#include "platform/foundation/Data.h"
#include "tolvere/behaviours/ManifestSchedulerBehaivour.h"
#include "support/PrintByName.h"

namespace behaviours_test {
namespace {

using testsupport::PrintTo;

using tolvere::CuePoint;
using tolvere::ManifestParser;
using tolvere::ManifestSchedulerBehaivour;
using Cues = ManifestParser::CuePoints;
using Type = CuePoint::CuePointType;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A cue as (timeStart, timeEnd); in these scripts a break is reached as the position falls, so
// timeStart is the larger value. With cue(40, 10), tick 60 waits 60 - 40 = 20. Tick 55 prepares
// with d = 40 - 10 = 30 and t = 15, and tick 25 starts with d = 25 - 10 = 15 and t = 25 - 40 =
// -15.
std::shared_ptr<CuePoint> cue(double timeStart, double timeEnd, Type type = Type::startAdd) {
  return CuePoint::create(timeStart, timeEnd, type);
}
// An end cue sits at a single time and is matched against the position rounded to a whole second,
// halves away from zero, so endCue(12.5) fires at 13.4 but not at 12.4.
std::shared_ptr<CuePoint> endCue(double timeEnd) { return CuePoint::create(timeEnd, timeEnd, Type::endAdd); }

StreamConfig midroll(std::optional<AdConfig> adConfig) {
  StreamConfig config;
  config.midrollAdConfig = std::move(adConfig);
  config.midrollPods = 2;  // cue breaks hold up to 1000 ads whatever this says
  config.midrollTime = 60;
  return config;
}
// The default config of every CueScript that names none.
const StreamConfig withUrl = midroll(adConfig("http://cue"));

struct CueScript {
  std::string name;
  std::optional<Cues> cues;
  Script script;
  StreamConfig config = withUrl;
};

// The behaviour over an analysis of its own, with `cues` as if the analysis had reported them.
Factory withCues(const std::optional<Cues>& cues) {
  // Each behaviour gets a fresh parser and no totals receiver; the cues are set directly, so no
  // playlist is ever parsed.
  return [cues](StreamConfig config, TolvereSchedulerBehaivour::TimedEventOccured timedEventOccured) {
    auto behaviour =
        ManifestSchedulerBehaivour::create(std::move(config), std::move(timedEventOccured), ManifestParser::create(), {});
    behaviour->setCuePoints(cues);
    return behaviour;
  };
}

class CueTicks : public ::testing::TestWithParam<CueScript> {};

TEST_P(CueTicks, ReportExactly) { play(withCues(GetParam().cues), GetParam().config, GetParam().script); }

// d=30 is the cue's length 40 - 10 and t=15 its distance from tick 55, the far edge of the prepare
// window: at 55.01 the same cue is still a wait.
const char* const prepare30 = "prepare d=30 pods=1000 url=http://cue t=15";

// As the cases show, a position inside a cue's span starts it, with d counted down to timeEnd. The
// first cue in list order whose prepare or start window holds the position wins; otherwise the
// last cue ahead in list order sets the wait, and with none ahead the wait is 99999. Matching end
// cues put stopAd events before the break event, a missing list reports nothing, and a missing URL
// leaves url= out.
INSTANTIATE_TEST_SUITE_P(
    Cues, CueTicks,
    ::testing::Values(
        CueScript{"OneCueFromWaitThroughPrepareAndStartToWait",
                  Cues{cue(40, 10)},
                  {{tick(60), {"wait t=20"}},
                   {tick(55), {prepare30}},
                   {tick(40), {"start d=30 pods=1000 url=http://cue t=0"}},
                   {tick(25), {"start d=15 pods=1000 url=http://cue t=-15"}},
                   {tick(10), {"start d=0 pods=1000 url=http://cue t=-30"}},
                   {tick(9), {"wait t=99999"}}}},
        CueScript{"WindowEdges",
                  Cues{cue(40, 10)},
                  {{tick(55.01), {"wait t=15.01"}},
                   {tick(55), {prepare30}},
                   {tick(40.001), {"prepare d=30 pods=1000 url=http://cue t=0.001"}},
                   {tick(40), {"start d=30 pods=1000 url=http://cue t=0"}}}},
        CueScript{"TheLastCueAheadInListOrderSetsTheWait",
                  Cues{cue(10, 0), cue(30, 20)},
                  {{tick(60), {"wait t=30"}}, {tick(46), {"wait t=16"}}}},
        CueScript{"TheFirstCueInItsWindowDecides",
                  Cues{cue(50, 40), cue(52, 22)},
                  {{tick(60), {"prepare d=10 pods=1000 url=http://cue t=10"}},
                   {tick(45), {"start d=5 pods=1000 url=http://cue t=-5"}},
                   {tick(30), {"start d=8 pods=1000 url=http://cue t=-22"}}}},
        CueScript{"AnEarlierCueInItsWindowShadowsARunningOne",
                  Cues{cue(10, 0), cue(30, 20)},
                  {{tick(25), {"prepare d=10 pods=1000 url=http://cue t=15"}}}},
        CueScript{"EndCuesAtThePositionsWholeSecondStopTheBreakFirst",
                  Cues{endCue(12.4), endCue(11.5), endCue(13), cue(40, 10), endCue(12)},
                  {{tick(11.6), {"stopAd", "stopAd", "start d=1.6 pods=1000 url=http://cue t=-28.4"}},
                   {tick(12.5), {"stopAd", "start d=2.5 pods=1000 url=http://cue t=-27.5"}},
                   {tick(5), {"wait t=99999"}}}},
        CueScript{"HalvesRoundAwayFromZero",
                  Cues{endCue(-12.5), endCue(12.5)},
                  {{tick(-13), {"stopAd", "wait t=99999"}},
                   {tick(13.4), {"stopAd", "wait t=99999"}},
                   {tick(12.4), {"wait t=99999"}}}},
        CueScript{"EndCuesThatAreNoNumberNeverMatch",
                  Cues{endCue(inf), endCue(-inf), endCue(nan)},
                  {{tick(inf), {"wait t=99999"}}, {tick(-inf), {"wait t=99999"}}, {tick(nan), {"wait t=99999"}}}},
        CueScript{"AnyCueButAnEndIsABreak",
                  Cues{cue(40, 10, Type::video)},
                  {{tick(40), {"start d=30 pods=1000 url=http://cue t=0"}}}},
        CueScript{"NoCueListYetIsSilent", std::nullopt, {{tick(60), {}}, {tick(0), {}}}},
        CueScript{"AnEmptyCueListWaits", Cues{}, {{tick(60), {"wait t=99999"}}}},
        CueScript{"NoMidrollAdConfigMeansNoUrl",
                  Cues{cue(40, 10)},
                  {{tick(55), {"prepare d=30 pods=1000 t=15"}}, {tick(20), {"start d=10 pods=1000 t=-20"}}},
                  midroll(std::nullopt)},
        CueScript{"NoUrlInTheMidrollAdConfig",
                  Cues{cue(40, 10)},
                  {{tick(55), {"prepare d=30 pods=1000 t=15"}}},
                  midroll(adConfig(std::nullopt))},
        CueScript{"APrerollChangesNothing",
                  Cues{cue(40, 10)},
                  {{Call::ignoreEvents, {}},
                   {tick(55), {prepare30}},
                   {tick(40), {"start d=30 pods=1000 url=http://cue t=0"}},
                   {Call::adFinished, {}},
                   {tick(39), {"start d=29 pods=1000 url=http://cue t=-1"}},
                   {Call::endBreaksInsideStart, {}},
                   {tick(38), {"start d=28 pods=1000 url=http://cue t=-2"}},
                   {tick(38), {"start d=28 pods=1000 url=http://cue t=-2"}}}}),
    [](const auto& info) { return info.param.name; });

// Prefixes the #EXTM3U header that an HLS playlist must begin with.
platform::Data media(const std::string& lines) { return platform::dataFromString("#EXTM3U\n" + lines); }

// Three 6-second segments, so each playlist's total is 6 s per segment.
const std::string threeSegments = "#EXTINF:6,\na.ts\n#EXTINF:6,\nb.ts\n#EXTINF:6,\nc.ts\n";
const std::string firstPlaylist = "#EXT-X-CUE-OUT:30\n" + threeSegments;                           // (18, -12), 18 s
const std::string secondPlaylist = "#EXT-X-CUE-OUT:20\n#EXTINF:6,\nd.ts\n" + threeSegments;  // (24, 4), 24 s

// A behaviour over `parser` that records its events and the totals it passes on.
struct Harness {
  // The lambdas capture this, so copying is deleted below. parser, events and totals are declared
  // before behaviour and are therefore built before create runs, which receives this->parser
  // rather than the moved-from argument.
  explicit Harness(std::shared_ptr<ManifestParser> parser = ManifestParser::create())
      : parser(std::move(parser)),
        behaviour(ManifestSchedulerBehaivour::create(
            withUrl, [this](const TimedEvent& event) { events.push_back(describe(event)); }, this->parser,
            [this](double total) { totals.push_back(total); })) {}
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  std::shared_ptr<ManifestParser> parser;
  std::vector<std::string> events;
  std::vector<double> totals;
  std::shared_ptr<ManifestSchedulerBehaivour> behaviour;

  // Clears the log first so only the events of this one tick are returned.
  std::vector<std::string> tickAt(double position) {
    events.clear();
    behaviour->calculeteTimings(tolvere::PlaybackProgress(position, 1.0));
    return events;
  }
};

// The count stays at zero because the behaviour installs its own listener on the parser. The 18 is
// the first playlist's total, and tick 18 is the cue's start, so d = 18 - (-12) = 30 with t = 0.
TEST(ManifestSchedulerBehaivour, TakesOverTheAnalysisListenerAndKeepsItsReports) {
  auto parser = ManifestParser::create();
  int sessionHeard = 0;
  parser->setManifestParsed([&](const Cues&, double) { ++sessionHeard; });
  Harness harness{parser};
  EXPECT_EQ(harness.behaviour->manifestParser(), parser);
  EXPECT_TRUE(harness.tickAt(18).empty()) << "no cue list before the analysis reports";

  parser->setPlayListData(media(firstPlaylist));
  EXPECT_EQ(sessionHeard, 0);
  EXPECT_EQ(harness.totals, (std::vector<double>{18}));
  EXPECT_EQ(harness.behaviour->cuePoints(), parser->cuePoints()) << "the same point objects";
  EXPECT_TRUE(harness.events.empty()) << "a report makes no event";
  EXPECT_EQ(harness.tickAt(18), (std::vector<std::string>{"start d=30 pods=1000 url=http://cue t=0"}));
}

// Tick 10 against the first cue (18, -12) gives d = 22 and t = -8. After updateManifest the cue
// becomes (24, 4), giving d = 6 and t = -14, and tick 40 waits 40 - 24 = 16.
TEST(ManifestSchedulerBehaivour, ANewListWhileABreakRunsCountsAtTheNextTick) {
  Harness harness;
  harness.parser->setPlayListData(media(firstPlaylist));
  EXPECT_EQ(harness.tickAt(10), (std::vector<std::string>{"start d=22 pods=1000 url=http://cue t=-8"}));
  harness.parser->setPlayListData(media(secondPlaylist));
  EXPECT_EQ(harness.tickAt(10), (std::vector<std::string>{"start d=22 pods=1000 url=http://cue t=-8"}))
      << "a later playlist waits for the next update";
  harness.parser->updateManifest();
  EXPECT_EQ(harness.totals, (std::vector<double>{18, 24}));
  EXPECT_EQ(harness.tickAt(10), (std::vector<std::string>{"start d=6 pods=1000 url=http://cue t=-14"}));
  EXPECT_EQ(harness.tickAt(40), (std::vector<std::string>{"wait t=16"}));
  EXPECT_EQ(harness.behaviour->oldNextTimeValue(), 16);
}

// The behaviour is destroyed before the parser reports, and the test expects the parser's listener
// to pass on no total.
TEST(ManifestSchedulerBehaivour, ItsListenerDoesNothingOnceItIsGone) {
  Harness harness;
  harness.behaviour.reset();
  harness.parser->setPlayListData(media(firstPlaylist));
  harness.parser->updateManifest();
  EXPECT_TRUE(harness.totals.empty());
}

TEST(ManifestSchedulerBehaivour, TheTotalsReceiverMayLetItGo) {
  auto parser = ManifestParser::create();
  std::shared_ptr<ManifestSchedulerBehaivour> behaviour;
  std::vector<double> totals;
  // The receiver drops the only owner while the behaviour is still delivering the total.
  behaviour = ManifestSchedulerBehaivour::create(withUrl, {}, parser, [&](double total) {
    totals.push_back(total);
    behaviour.reset();
  });
  parser->setPlayListData(media(firstPlaylist));
  EXPECT_EQ(totals, (std::vector<double>{18}));
  EXPECT_EQ(behaviour, nullptr);
}

TEST(ManifestSchedulerBehaivour, ATickOutlivesAStopAdReceiverThatLetsItGo) {
  std::shared_ptr<ManifestSchedulerBehaivour> behaviour;
  std::vector<std::string> events;
  behaviour = ManifestSchedulerBehaivour::create(
      withUrl,
      [&](const TimedEvent& event) {
        events.push_back(describe(event));
        behaviour.reset();
      },
      ManifestParser::create(), {});
  behaviour->setCuePoints(Cues{endCue(12), cue(40, 10)});
  // A raw pointer, since the stopAd receiver resets behaviour during the call. The expected events
  // show the tick still goes on to report the start, with d = 12 - 10 = 2 and t = 12 - 40 = -28.
  const auto raw = behaviour.get();
  raw->calculeteTimings(tolvere::PlaybackProgress(12, 1.0));
  EXPECT_EQ(events, (std::vector<std::string>{"stopAd", "start d=2 pods=1000 url=http://cue t=-28"}));
  EXPECT_EQ(behaviour, nullptr);
}

}  // namespace
}  // namespace behaviours_test
