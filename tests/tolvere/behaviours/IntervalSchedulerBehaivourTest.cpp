/*
 * Scripted tests of the interval behaviour, which counts played time toward a midroll break due
 * every midrollTime seconds and reports wait, then prepare once 14 s or less remain, then start,
 * repeated on each tick until adFinished. The cases cover seeks forward and back, ignoreEvents,
 * zero, negative, missing and huge midroll times, absent break settings, non-finite ticks and a
 * break that ends inside its own start. Each case is run through play, which compares the events
 * of every step exactly.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "BehaviourScript.h"
#include "tolvere/behaviours/IntervalSchedulerBehaivour.h"

namespace behaviours_test {
namespace {

using tolvere::IntervalSchedulerBehaivour;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

StreamConfig everyMinute() {
  StreamConfig config;
  config.midrollTime = 60;
  config.maxMidrollTime = 30;
  config.midrollPods = 2;
  config.midrollAdConfig = adConfig("http://mid");
  return config;
}

StreamConfig midrollTime(std::int64_t seconds) {
  StreamConfig config = everyMinute();
  config.midrollTime = seconds;
  return config;
}

// The start event of everyMinute, which several steps expect.
const char* const start = "start d=30 pods=2 url=http://mid t=0";

class IntervalScript : public ::testing::TestWithParam<Case> {};

TEST_P(IntervalScript, ReportsExactly) { play(&IntervalSchedulerBehaivour::create, GetParam().config, GetParam().script); }

INSTANTIATE_TEST_SUITE_P(
    Interval, IntervalScript,
    ::testing::Values(
        Case{"CountsPlayTimeToTheBreakAndRepeatsStartUntilAdFinished",
             everyMinute(),
             {{tick(0), {"wait t=60"}},
              {tick(1), {"wait t=59"}},
              {ticks(2, 45), {"wait t=15"}},
              {tick(46), {"prepare d=30 pods=2 url=http://mid t=14"}},
              {ticks(47, 59), {"prepare d=30 pods=2 url=http://mid t=1"}},
              {tick(60), {start}},
              {tick(61), {start}},
              {tick(61), {start}},
              {Call::adFinished, {}},
              {tick(62), {"wait t=60"}},
              {tick(63), {"wait t=59"}}}},
        Case{"SeekForwardCountsOneSecondSeekBackThePollingDelay",
             everyMinute(),
             {{tick(100, 0.05), {"wait t=60"}},
              {tick(700, 0.05), {"wait t=59"}},
              {tick(100, 0.05), {"wait t=58.95"}},
              {tick(100, 0.05), {"wait t=58.95"}},
              {tick(100.25, 0.05), {"wait t=58.7"}}}},
        Case{"IgnoreEventsFreezesTheCountUntilAdFinished",
             everyMinute(),
             {{tick(0), {"wait t=60"}},
              {ticks(1, 50), {"prepare d=30 pods=2 url=http://mid t=10"}},
              {Call::ignoreEvents, {}},
              {tick(51), {}},
              {tick(52), {}},
              {Call::adFinished, {}},
              {tick(53), {"wait t=60"}},
              {tick(54), {"wait t=59"}}}},
        Case{"ZeroMidrollTimeStartsAtOnceAndAfterEveryBreak",
             midrollTime(0),
             {{tick(0), {start}}, {tick(1), {start}}, {Call::adFinished, {}}, {tick(2), {start}}}},
        Case{"NegativeMidrollTimeStartsAtOnce", midrollTime(-5), {{tick(0), {start}}}},
        Case{"AbsentBreakSettingsGiveZeroDurationAndNoPodsOrUrl",
             [] {
               // Without a duration, pods or URL the events print d=0 and leave out the pods and
               // URL fields; a 20 s interval still prepares at t=14.
               StreamConfig config;
               config.midrollTime = 20;
               config.midrollAdConfig = adConfig(std::nullopt);
               return config;
             }(),
             {{tick(0), {"wait t=20"}},
              {ticks(1, 5), {"wait t=15"}},
              {tick(6), {"prepare d=0 t=14"}},
              {ticks(7, 20), {"start d=0 t=0"}}}},
        Case{"WithoutMidrollTimeNothingIsReported",
             [] {
               // With no midroll time no event is reported at all, even after ignoreEvents and
               // adFinished.
               StreamConfig config = everyMinute();
               config.midrollTime.reset();
               return config;
             }(),
             {{ticks(0, 100), {}}, {Call::ignoreEvents, {}}, {Call::adFinished, {}}, {tick(101), {}}}},
        Case{"NonFiniteTicksAreIgnoredAndHugeOnesCountAsSeeks",
             everyMinute(),
             {{tick(0), {"wait t=60"}},
              {tick(nan), {}},
              {tick(inf), {}},
              {tick(-inf), {}},
              {tick(1), {"wait t=59"}},
              {tick(1e308), {"wait t=58"}},
              {tick(-1e308), {"wait t=57"}},
              {tick(-1.5e308, nan), {"wait t=57"}},
              {tick(-1.6e308, -5), {"wait t=57"}},
              {tick(-1.7e308, inf), {"wait t=56"}}}},
        Case{"HugeMidrollTime",
             midrollTime(std::numeric_limits<std::int64_t>::max()),
             {{tick(0), {"wait t=9.22337204e+18"}}}},
        Case{"BreakEndedInsideItsStartCountsTheNextIntervalFromZero",
             everyMinute(),
             {{Call::endBreaksInsideStart, {}},
              {ticks(0, 60), {start}},
              {tick(61), {"wait t=60"}},
              {tick(62), {"wait t=59"}}}}),
    caseName);

}  // namespace
}  // namespace behaviours_test
