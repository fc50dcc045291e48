#include <gtest/gtest.h>

#include <string>

#include "Host.h"

namespace e2e {
namespace {

// Under every break of live content: the content plays on without sound, each ad plays under the
// cover with the close control, and the sound is back once the cover is gone.
void expectMutedBreak(const CoveredBreak& covered, const Titles& ads, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(covered.titles(), ads);
  EXPECT_GT(covered.to, covered.from) << "the cover came down";
  EXPECT_TRUE(covered.contentMoved);
  EXPECT_FALSE(covered.contentAudible);
  EXPECT_TRUE(covered.closeShown);
  EXPECT_FALSE(covered.noticeShown);
  EXPECT_EQ(covered.rateAfter, 1.0f);
  EXPECT_EQ(covered.volumeAfter, 1.0f) << "the sound is restored with the cover gone";
}

class LiveTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (HasFatalFailure()) return;
    serveVast("/vast/cue", {{"Cue-A", 12}, {"Cue-B", 6}});
    serveVast("/vast/slot", {{"Slot-A", 8}, {"Slot-B", 5}});
    serveVast("/vast/midroll", {{"Mid-A", 10}, {"Mid-B", 8}});
    serveVast("/vast/preroll", {{"Pre-A", 8}, {"Pre-B", 6}});
  }

  // Live settings with a 20-second preroll of at most two ads, then breaks at the cue points.
  void serveCuesWithAPreroll() {
    serveConfig(json::object(), {{"prerollPods", 2},
                                 {"maxPrerollTime", 20},
                                 {"prerollAdConfig", adConfig("/vast/preroll")},
                                 {"breakingAdsMode", "cue"},
                                 {"midrollAdConfig", adConfig("/vast/cue")}});
  }
};

// The same whether the player asks for "bytes=0-" on every request (as ffmpeg does) or not.
class CueTest : public LiveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CueTest, CuePointsBreakWhereThePlaylistSaysWhileTheMutedContentGoesOn) {
  if (GetParam()) askForRanges();
  // Two 20-second breaks, at media times 20 and 60.
  serveLiveChannel(LiveChannel({{10, 10}, {30, 10}}));
  serveConfig(json::object(), {{"breakingAdsMode", "cue"}, {"midrollAdConfig", adConfig("/vast/cue")}});
  ASSERT_NO_FATAL_FAILURE(startStream("/live/index.m3u8"));
  run(85);

  EXPECT_EQ(session->videoType(), tolvere::VideoType::live);
  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 2u);
  expectMutedBreak(covered[0], {"Cue-A", "Cue-B"}, "first cue");
  expectMutedBreak(covered[1], {"Cue-A", "Cue-B"}, "second cue");
  EXPECT_EQ(adsShown(), (Titles{"Cue-A", "Cue-B", "Cue-A", "Cue-B"})) << "no ad outside a break";
  // Each break begins as the playhead reaches the cue and fits the ads into the cue's 20 s.
  EXPECT_NEAR(covered[0].contentFrom, 20, 0.2);
  EXPECT_NEAR(covered[1].contentFrom, 60, 0.2);
  for (const auto& cue : covered) {
    EXPECT_NEAR(cue.ads.front().to - cue.ads.front().from, 12, 0.25);
    EXPECT_NEAR(cue.ads.back().to - cue.ads.back().from, 6, 0.25);
    EXPECT_LE(cue.contentTo, cue.contentFrom + 20) << "the break is over by the end of its cue";
  }
  // The notice comes up as soon as the cue is known, a few seconds ahead of it.
  for (const auto& cue : covered) {
    EXPECT_GT(noticeLead(cue), 0);
    EXPECT_LE(noticeLead(cue), 5.05);
  }
  EXPECT_GE(requestsTo("/vast/cue"), 2) << "each break fetched its ads";

  auto info = debugInfo();
  EXPECT_EQ(info["Ad Mode"], "Cue Points");
  EXPECT_EQ(info["Live"], "true");
  // For live content the debug text shows the seconds of playlist after the playhead, negated.
  ASSERT_TRUE(info.count("Pos")) << debugText;
  const double ahead = -std::stod(info["Pos"]);
  EXPECT_GE(ahead, 3.0);
  EXPECT_LE(ahead, 7.0);
}

INSTANTIATE_TEST_SUITE_P(Players, CueTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AskingForRanges" : "WithoutARange";
                         });

TEST_F(LiveTest, APrerollMutesTheLiveContentInsteadOfPausingIt) {
  serveLiveChannel(LiveChannel({{20, 10}}));  // a cue at media time 40
  serveCuesWithAPreroll();
  ASSERT_NO_FATAL_FAILURE(startStream("/live/index.m3u8"));
  run(60);

  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 2u);
  expectMutedBreak(covered[0], {"Pre-A", "Pre-B"}, "preroll");
  expectMutedBreak(covered[1], {"Cue-A", "Cue-B"}, "cue");
  EXPECT_LT(covered[0].from, 0.5) << "the preroll comes first";
  EXPECT_NEAR(covered[1].contentFrom, 40, 0.2);
}

TEST_F(LiveTest, ACueThatBeginsDuringThePrerollFollowsItUnderTheSameCoverWithAdsFetchedMeanwhile) {
  // The playhead starts at media time 4, so the cue at media time 12 begins 8 s into the preroll.
  serveLiveChannel(LiveChannel({{6, 10}}));
  serveCuesWithAPreroll();
  ASSERT_NO_FATAL_FAILURE(startStream("/live/index.m3u8"));
  run(40);

  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 1u);
  // 14 s of the cue are left when the preroll ends: room for the 12-second ad only.
  expectMutedBreak(covered[0], {"Pre-A", "Pre-B", "Cue-A"}, "preroll and cue");
  EXPECT_EQ(requestsTo("/vast/cue"), 1) << "the cue's ads were fetched once, while the preroll played";
}

TEST_F(LiveTest, SlotsCountPlayTimeFromTheEndOfTheLastBreak) {
  // The first slot has its own VAST and room for one ad; the second falls back to the midroll's.
  json slots = json::array({{{"time", 20}, {"maxPods", 1}, {"maxDuration", 10}, {"adConfig", adConfig("/vast/slot")}},
                            {{"time", 40}, {"maxPods", 2}, {"maxDuration", 20}}});
  serveLiveChannel(LiveChannel());
  serveConfig(json::object(),
              {{"breakingAdsMode", "default"}, {"slots", slots}, {"midrollAdConfig", adConfig("/vast/midroll")}});
  ASSERT_NO_FATAL_FAILURE(startStream("/live/index.m3u8"));
  run(75);

  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 2u);
  expectMutedBreak(covered[0], {"Slot-A"}, "first slot");
  // Slot-B, left over from the first slot's response, does not fit beside the two midroll ads.
  expectMutedBreak(covered[1], {"Mid-A", "Mid-B"}, "second slot");
  // Play time is counted per tick of the observer, a little fast while it polls quickly: the
  // first slot falls after about 20 s of playback, the second about 20 s after the first break.
  EXPECT_GE(covered[0].from, 15);
  EXPECT_LE(covered[0].from, 22);
  EXPECT_GE(covered[1].from - covered[0].to, 15);
  EXPECT_LE(covered[1].from - covered[0].to, 22);
  EXPECT_EQ(requestsTo("/vast/slot"), 1);
  EXPECT_EQ(requestsTo("/vast/midroll"), 1);

  auto info = debugInfo();
  EXPECT_EQ(info["Ad Mode"], "Slots");
  EXPECT_EQ(info["Live"], "true");
}

TEST_F(LiveTest, ACueWhoseVastEndpointAnswers404IsGivenUpAndTheContentKeepsItsSound) {
  // Two cues, at media times 20 and 60; the ad server is down until after the first.
  serveLiveChannel(LiveChannel({{10, 10}, {30, 10}}));
  origin.route("/vast/cue", {404, "text/plain", "down"});
  serveConfig(json::object(), {{"breakingAdsMode", "cue"}, {"midrollAdConfig", adConfig("/vast/cue")}});
  ASSERT_NO_FATAL_FAILURE(startStream("/live/index.m3u8"));
  run(40);

  EXPECT_GE(requestsTo("/vast/cue"), 1) << "the first cue was prepared";
  EXPECT_LE(requestsTo("/vast/cue"), 2) << "the given-up cue is not asked for again on every tick";
  EXPECT_GT(frames.back().content, 40) << "the playhead went through the first cue";
  EXPECT_TRUE(breaks().empty()) << describeBreaks();
  EXPECT_TRUE(adsShown().empty());
  for (const auto& frame : frames) {
    ASSERT_EQ(frame.rate, 1.0f) << "at " << frame.time;
    ASSERT_EQ(frame.volume, 1.0f) << "at " << frame.time;
  }

  // A given-up break does not hold up the next one.
  serveVast("/vast/cue", {{"Cue-A", 12}, {"Cue-B", 6}});
  run(40);
  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 1u);
  expectMutedBreak(covered[0], {"Cue-A", "Cue-B"}, "the second cue");
  EXPECT_NEAR(covered[0].contentFrom, 60, 0.2);
}

// A channel change during a break: the host stops its session and plays the next channel on the
// same player with a new session, which finds the content uncovered and with its sound.
TEST_F(LiveTest, ANewSessionAfterAStopDuringACueFindsTheContentUncoveredWithItsSound) {
  serveLiveChannel(LiveChannel({{10, 10}}));  // a 20-second cue at media time 20
  serveConfig(json::object(), {{"breakingAdsMode", "cue"}, {"midrollAdConfig", adConfig("/vast/cue")}});
  ASSERT_NO_FATAL_FAILURE(startStream("/live/index.m3u8"));
  ASSERT_TRUE(runUntil([](const Frame& frame) { return frame.ad == "Cue-A"; }, 40));
  run(1);
  ASSERT_TRUE(frames.back().cover);
  ASSERT_EQ(frames.back().volume, 0.0f) << "muted under the cue";
  session->stop();
  session.reset();

  const double secondStart = frames.back().time;
  serveLiveChannel(LiveChannel({{10, 10}}, secondStart));  // a cue 16 s after the start
  ASSERT_NO_FATAL_FAILURE(startStream("/live/index.m3u8"));
  const auto firstFrame = frames.size();
  run(10);
  for (auto frame = frames.begin() + static_cast<std::ptrdiff_t>(firstFrame); frame != frames.end(); ++frame) {
    EXPECT_FALSE(frame->cover || frame->ad || frame->skip || frame->close) << "at " << frame->time;
    EXPECT_EQ(frame->volume, 1.0f) << "at " << frame->time;
  }
  run(30);

  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 2u);
  expectMutedBreak(covered[1], {"Cue-A", "Cue-B"}, "the second channel's cue");
}

TEST_F(LiveTest, AHostPlaysASecondStreamWithANewSessionAfterStoppingTheFirst) {
  serveOnDemandStream(20, 4);
  serveConfig({{"breakingAdsMode", "os"}, {"midrollTime", 10}, {"midrollPods", 2}, {"maxMidrollTime", 20},
               {"midrollAdConfig", adConfig("/vast/midroll")}},
              {{"breakingAdsMode", "cue"}, {"midrollAdConfig", adConfig("/vast/cue")}});
  ASSERT_NO_FATAL_FAILURE(startStream("/vod/master.m3u8"));
  ASSERT_TRUE(runUntil([](const Frame& frame) { return frame.ad == "Mid-B"; }, 40));
  run(10);
  ASSERT_EQ(breaks().size(), 1u);
  ASSERT_FALSE(frames.back().cover) << "the first stream is between breaks";
  session->stop();
  session.reset();

  const double secondStart = frames.back().time;
  serveLiveChannel(LiveChannel({{10, 10}}, secondStart));  // a cue 16 s after the start
  ASSERT_NO_FATAL_FAILURE(startStream("/live/index.m3u8"));
  run(40);

  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 2u);
  expectMutedBreak(covered[1], {"Cue-A", "Cue-B"}, "the second stream's cue");
  EXPECT_NEAR(covered[1].contentFrom, 20, 0.2);
  EXPECT_EQ(session->videoType(), tolvere::VideoType::live);
  auto info = debugInfo();
  EXPECT_EQ(info["Ad Mode"], "Cue Points");
  EXPECT_EQ(info["Live"], "true");
}

}  // namespace
}  // namespace e2e
