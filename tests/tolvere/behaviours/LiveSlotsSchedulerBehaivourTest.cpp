/*
 * Scripts the live-slot scheduler: each Case gives a stream config and a list of steps. play
 * builds the behaviour through LiveSlotsSchedulerBehaivour::create, runs each tick or call in turn
 * and checks that exactly the listed events are described. The cases cover several behaviours:
 * slots played in list order rather than by time, and a start repeated at every tick until
 * adFinished. They also cover the far wait reported once every slot is spent, and ticks dropped
 * while events are ignored, with slot times then counted from the end of that break. The rest
 * cover configs with no slots, an empty list or a first slot lacking a time.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "BehaviourScript.h"
#include "tolvere/behaviours/LiveSlotsSchedulerBehaivour.h"

namespace behaviours_test {
namespace {

using tolvere::LiveSlotsSchedulerBehaivour;

// Slot 30 with its own URL, slot 90 with an empty one that falls back to the midroll's.
StreamConfig thirtyAndNinety() {
  return withSlots(std::vector{slot(30, 20, 3, adConfig("http://s30")), slot(90, 25, std::nullopt, adConfig(""))});
}

// Shared because the same start is expected at each tick from 30 until adFinished arrives.
const char* const start30 = "start d=20 pods=3 url=http://s30 t=0";

class LiveSlotsScript : public ::testing::TestWithParam<Case> {};

TEST_P(LiveSlotsScript, ReportsExactly) {
  play(&LiveSlotsSchedulerBehaivour::create, GetParam().config, GetParam().script);
}

// In the first case the wait after slot 30 ends is 60, the gap to slot 90; once slot 90 ends,
// every later wait is 999999, also after a further adFinished under ignored events.
INSTANTIATE_TEST_SUITE_P(
    LiveSlots, LiveSlotsScript,
    ::testing::Values(
        Case{"SlotsInTurnThenAFarWaitForEver",
             thirtyAndNinety(),
             {{tick(0), {"wait t=30"}},
              {ticks(1, 15), {"wait t=15"}},
              {tick(16), {"prepare d=20 pods=3 url=http://s30 t=14"}},
              {ticks(17, 29), {"prepare d=20 pods=3 url=http://s30 t=1"}},
              {tick(30), {start30}},
              {tick(31), {start30}},
              {Call::adFinished, {}},
              {tick(32), {"wait t=60"}},
              {ticks(33, 77), {"wait t=15"}},
              {tick(78), {"prepare d=25 url=http://mid t=14"}},
              {ticks(79, 92), {"start d=25 url=http://mid t=0"}},
              {Call::adFinished, {}},
              {tick(93), {"wait t=999999"}},
              {Call::ignoreEvents, {}},
              {tick(94), {}},
              {Call::adFinished, {}},
              {tick(95), {"wait t=999999"}}}},
        Case{"SlotsOutOfOrderPlayInListOrder",
             withSlots(std::vector{slot(90, 10, std::nullopt, adConfig("http://s90")),
                                   slot(30, 10, std::nullopt, adConfig("http://s30"))}),
             {{ticks(0, 90), {"start d=10 url=http://s90 t=0"}},
              {Call::adFinished, {}},
              {tick(91), {"start d=10 url=http://s30 t=0"}},
              {Call::adFinished, {}},
              {tick(92), {"wait t=999999"}}}},
        Case{"PrerollDropsTicksAndTheSlotTimesCountFromItsEnd",
             thirtyAndNinety(),
             {{Call::ignoreEvents, {}},
              {ticks(0, 100), {}},
              {Call::adFinished, {}},
              {tick(101), {"wait t=30"}},
              {tick(102), {"wait t=29"}}}},
        Case{"ShrinkingPlaylistDistanceCountsTheDelayAGrownOneAtMostOneSecond",
             thirtyAndNinety(),
             {{tick(30, 0.5), {"wait t=30"}},
              {tick(29.5, 0.5), {"wait t=29.5"}},
              {tick(29, 0.5), {"wait t=29"}},
              {tick(35, 0.5), {"wait t=28"}},
              {tick(34.5, 0.5), {"wait t=27.5"}}}},
        Case{"FirstSlotWithoutTimeSilencesTheRest",
             withSlots(std::vector{slot(std::nullopt), slot(30)}),
             {{ticks(0, 100), {}}, {Call::adFinished, {}}, {tick(101), {}}}},
        Case{"WithoutSlotsNothingIsReported",
             withSlots(std::nullopt),
             {{ticks(0, 100), {}}, {Call::adFinished, {}}, {tick(101), {}}}},
        Case{"AnEmptySlotListIsSilentUntilABreakEnds",
             withSlots(std::vector<SlotConfig>{}),
             {{ticks(0, 100), {}}, {Call::adFinished, {}}, {tick(101), {"wait t=999999"}}}},
        Case{"NonFiniteTicksAreIgnored",
             thirtyAndNinety(),
             {{tick(0), {"wait t=30"}},
              {tick(std::numeric_limits<double>::quiet_NaN()), {}},
              {tick(std::numeric_limits<double>::infinity()), {}},
              {tick(1), {"wait t=29"}}}},
        Case{"BreakEndedInsideItsStartDropsTheSlot",
             thirtyAndNinety(),
             {{Call::endBreaksInsideStart, {}},
              {ticks(0, 30), {start30}},
              {tick(31), {"wait t=60"}},
              {tick(32), {"wait t=59"}}}}),
    caseName);

}  // namespace
}  // namespace behaviours_test
