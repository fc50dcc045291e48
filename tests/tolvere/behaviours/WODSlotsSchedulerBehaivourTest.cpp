/*
 * Scripts the on-demand slot scheduler the same way as the live one: play builds it through
 * WODSlotsSchedulerBehaivour::create and checks the exact events after each tick or call. Here the
 * playhead is rounded to a whole second, halves away from zero, and compared with the slot times.
 * The first slot ahead in list order decides, and a slot whose second is skipped over gets no
 * break. Positions that round outside the 64-bit integer range report nothing.
 */
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "BehaviourScript.h"
#include "tolvere/behaviours/WODSlotsSchedulerBehaivour.h"

namespace behaviours_test {
namespace {

using tolvere::WODSlotsSchedulerBehaivour;

// Slot 60 with its own settings, slot 300 with none: no duration, the midroll's URL.
StreamConfig sixtyAndThreeHundred() {
  // slot(300) carries no duration, pods or ad config, so its break reports d=0 and the midroll
  // URL, as start300 shows.
  return withSlots(std::vector{slot(60, 20, 2, adConfig("http://s60")), slot(300)});
}

// Shared because slot 60's start is expected at several ticks in a row.
const char* const start60 = "start d=20 pods=2 url=http://s60 t=0";
const char* const start300 = "start d=0 url=http://mid t=0";

class WODSlotsScript : public ::testing::TestWithParam<Case> {};

TEST_P(WODSlotsScript, ReportsExactly) {
  play(&WODSlotsSchedulerBehaivour::create, GetParam().config, GetParam().script);
}

// In the first case 44.5 rounds to 45 and still waits 60 - 45 = 15, while 45.5 rounds to 46 and
// prepares with t = 14. 59.6 rounds to 60 and starts, and after adFinished 61.4 rounds to 61 and
// waits 300 - 61 = 239. Later, -0.5 rounds to -1 and waits 61, and 9223372036854775808.0 is 2^63,
// just past the int64 maximum. 9223372036854774784.0 waits 1023 to that maximum,
// 9223372036854775807.
INSTANTIATE_TEST_SUITE_P(
    WODSlots, WODSlotsScript,
    ::testing::Values(
        Case{"RoundedPlayheadDecidesAndStartRepeatsUntilAdFinished",
             sixtyAndThreeHundred(),
             {{tick(10.4), {"wait t=50"}},
              {tick(44.5), {"wait t=15"}},
              {tick(45.5), {"prepare d=20 pods=2 url=http://s60 t=14"}},
              {tick(46.5), {"prepare d=20 pods=2 url=http://s60 t=13"}},
              {tick(59.4), {"prepare d=20 pods=2 url=http://s60 t=1"}},
              {tick(59.6), {start60}},
              {tick(60.3), {start60}},
              {tick(61.2), {start60}},
              {Call::adFinished, {}},
              {tick(61.4), {"wait t=239"}},
              {tick(62.0), {"wait t=238"}},
              {tick(300), {start300}},
              {tick(301), {start300}},
              {tick(302), {"wait t=99999"}},
              {Call::adFinished, {}},
              {tick(400), {"wait t=99999"}}}},
        Case{"SeekBackJustAfterTheStartPassesTheSlotOnceThenReachesItAgain",
             sixtyAndThreeHundred(),
             {{tick(60), {start60}},
              {tick(61), {start60}},
              {tick(30), {"wait t=270"}},
              {tick(30), {"wait t=30"}},
              {tick(46), {"prepare d=20 pods=2 url=http://s60 t=14"}},
              {tick(60), {start60}}}},
        Case{"SeekBackFromFarBehindReachesTheSlotAtOnce",
             sixtyAndThreeHundred(),
             {{tick(60), {start60}},
              {Call::adFinished, {}},
              {tick(120), {"wait t=180"}},
              {tick(30), {"wait t=30"}}}},
        Case{"JumpingOverTheSlotSecondSkipsItsBreak",
             sixtyAndThreeHundred(),
             {{tick(59.4), {"prepare d=20 pods=2 url=http://s60 t=1"}}, {tick(60.6), {"wait t=239"}}}},
        Case{"EverySlotBehind", sixtyAndThreeHundred(), {{tick(500), {"wait t=99999"}}, {tick(501), {"wait t=99999"}}}},
        Case{"SlotsOutOfOrderTheFirstAheadDecides",
             withSlots(std::vector{slot(300, 10, std::nullopt, adConfig("http://s300")), slot(60)}),
             {{tick(10), {"wait t=290"}},
              {tick(60), {"wait t=240"}},
              {tick(300), {"start d=10 url=http://s300 t=0"}},
              {Call::adFinished, {}},
              {tick(301), {"wait t=99999"}}}},
        Case{"FirstSlotWithoutTimeSilencesEveryTick",
             withSlots(std::vector{slot(std::nullopt), slot(60)}),
             {{tick(10), {}}, {tick(60), {}}}},
        Case{"SlotWithoutTimeEndsTheLookOnceReached",
             withSlots(std::vector{slot(60), slot(std::nullopt), slot(300)}),
             {{tick(10), {"wait t=50"}}, {tick(100), {}}}},
        Case{"WithoutSlotsNothingIsReported", withSlots(std::nullopt), {{tick(60), {}}}},
        Case{"AnEmptySlotListHasNoSlotAhead", withSlots(std::vector<SlotConfig>{}), {{tick(60), {"wait t=99999"}}}},
        Case{"KeepsReportingUnderAPrerollAndPlaysASlotDueThereAfterIt",
             sixtyAndThreeHundred(),
             {{Call::ignoreEvents, {}},
              {tick(10), {"wait t=50"}},
              {tick(60), {start60}},
              {tick(60), {start60}},
              {Call::adFinished, {}},
              {tick(60), {start60}},
              {Call::adFinished, {}},
              {tick(60), {"wait t=240"}}}},
        Case{"BreakEndedInsideItsStartIsNotRepeated",
             sixtyAndThreeHundred(),
             {{Call::endBreaksInsideStart, {}}, {tick(60), {start60}}, {tick(60), {"wait t=240"}}}},
        Case{"PositionsThatRoundOutsideTheRangeAreIgnored",
             withSlots(std::vector{slot(60)}),
             {{tick(std::numeric_limits<double>::quiet_NaN()), {}},
              {tick(std::numeric_limits<double>::infinity()), {}},
              {tick(-std::numeric_limits<double>::infinity()), {}},
              {tick(9223372036854775808.0), {}},
              {tick(-9.3e18), {}},
              {tick(-0.5), {"wait t=61"}},
              {tick(58.5), {"prepare d=0 url=http://mid t=1"}},
              {tick(59.5), {"start d=0 url=http://mid t=0"}}}},
        Case{"SlotTimesAtTheEndsOfTheRange",
             withSlots(std::vector{slot(std::numeric_limits<std::int64_t>::min()),
                                   slot(std::numeric_limits<std::int64_t>::max())}),
             {{tick(-9223372036854775808.0), {"start d=0 url=http://mid t=0"}},
              {tick(9223372036854774784.0), {"wait t=1023"}},
              {tick(-9.2e18), {"wait t=1.8423372e+19"}}}}),
    caseName);

}  // namespace
}  // namespace behaviours_test
