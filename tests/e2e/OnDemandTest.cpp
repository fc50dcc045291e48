#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "Host.h"
#include "support/RawHttpClient.h"
#include "tolvere/proxy/PlayerProxyServer.h"
#include "support/PrintByName.h"

namespace e2e {
namespace {

using testsupport::PrintTo;

// Under every break of on-demand content: the content stands still, each ad plays in full under
// the cover with the close control, and the content plays on once the cover is gone.
void expectPausedBreak(const CoveredBreak& covered, const std::vector<Ad>& ads, const std::string& name) {
  SCOPED_TRACE(name);
  ASSERT_EQ(covered.ads.size(), ads.size()) << ::testing::PrintToString(covered.titles());
  for (std::size_t i = 0; i < ads.size(); ++i) {
    EXPECT_EQ(covered.ads[i].title, ads[i].title);
    EXPECT_NEAR(covered.ads[i].to - covered.ads[i].from, ads[i].seconds, 0.25) << ads[i].title << " played in full";
  }
  EXPECT_GT(covered.to, covered.from) << "the cover came down";
  EXPECT_FALSE(covered.contentMoved);
  EXPECT_FALSE(covered.contentAudible);
  EXPECT_TRUE(covered.closeShown);
  EXPECT_FALSE(covered.noticeShown);
  EXPECT_EQ(covered.rateAfter, 1.0f) << "the content resumes with the cover gone";
}

const std::vector<Ad> kPreroll = {{"Pre-A", 8}, {"Pre-B", 6}};
const std::vector<Ad> kMidroll = {{"Mid-A", 10}, {"Mid-B", 8}};

class OnDemandTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (HasFatalFailure()) return;
    serveOnDemandStream(20, 4);  // 80 s
    serveVast("/vast/preroll", kPreroll);
    serveVast("/vast/midroll", kMidroll);
  }

  // An origin on HTTP's default port, which only a network namespace of the test's own surely has
  // free; none, with the reason in `why`, where it cannot listen there.
  static std::unique_ptr<testsupport::LocalOrigin> originOnDefaultPort(std::string& why) {
    try {
      return std::make_unique<testsupport::LocalOrigin>(80);
    } catch (const std::runtime_error& error) {
      why = error.what();
      return nullptr;
    }
  }

  // A preroll of up to 2 ads in 20 s, then a midroll of up to 2 ads in 20 s every 30 s of content.
  json prerollAndIntervals() const {
    return {{"prerollPods", 2},       {"maxPrerollTime", 20},  {"prerollAdConfig", adConfig("/vast/preroll")},
            {"breakingAdsMode", "os"}, {"midrollTime", 30},     {"midrollPods", 2},
            {"maxMidrollTime", 20},    {"midrollAdConfig", adConfig("/vast/midroll")}};
  }
};

TEST_F(OnDemandTest, PrerollThenAMidrollEveryIntervalOfContent) {
  serveConfig(prerollAndIntervals(), json::object());
  ASSERT_NO_FATAL_FAILURE(startStream("/vod/master.m3u8"));
  run(140);

  EXPECT_EQ(session->videoType(), tolvere::VideoType::vod);
  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 3u);
  expectPausedBreak(covered[0], kPreroll, "preroll");
  expectPausedBreak(covered[1], kMidroll, "first midroll");
  expectPausedBreak(covered[2], kMidroll, "second midroll");
  EXPECT_EQ(adsShown(), (Titles{"Pre-A", "Pre-B", "Mid-A", "Mid-B", "Mid-A", "Mid-B"})) << "no ad outside a break";

  // The preroll comes before any content; each midroll after 30 s of content since the last break.
  EXPECT_NEAR(covered[0].contentFrom, 0, 1e-6);
  EXPECT_NEAR(covered[1].contentFrom - covered[0].contentTo, 30, 1.1);
  EXPECT_NEAR(covered[2].contentFrom - covered[1].contentTo, 30, 1.1);
  // Midrolls are announced by the notice, 5 s ahead; the preroll is not.
  EXPECT_EQ(noticeLead(covered[0]), 0);
  EXPECT_NEAR(noticeLead(covered[1]), 5, 0.15);
  EXPECT_NEAR(noticeLead(covered[2]), 5, 0.15);

  // Every break's ads were fetched once (a third midroll was prepared, but the content ended
  // first), and the content played to its end.
  EXPECT_EQ(requestsTo("/vast/preroll"), 1);
  EXPECT_EQ(requestsTo("/vast/midroll"), 3);
  EXPECT_NEAR(frames.back().content, 80, 1e-6);
  EXPECT_EQ(closeCalls, 0);

  auto info = debugInfo();
  EXPECT_EQ(info["Ad Mode"], "Interval");
  EXPECT_EQ(info["Live"], "false");
  ASSERT_TRUE(info.count("Pos")) << debugText;
  EXPECT_NEAR(std::stod(info["Pos"]), 80, 1.0) << "the debug position shows the playhead";
  EXPECT_EQ(info.count("Connection Error"), 0u) << debugText;
}

struct VariantCase {
  const char* name;
  VariantForm form;
  // The stream on HTTP's default port: its URL names no port, its master names ":80".
  bool onDefaultPort = false;
  bool asksForRanges = false;
};

class VariantFormTest : public OnDemandTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(VariantFormTest, AVariantNamedOnTheOriginPlaysThroughTheProxyWithItsAds) {
  std::string why;
  auto onDefaultPort = GetParam().onDefaultPort ? originOnDefaultPort(why) : nullptr;
  if (!why.empty()) GTEST_SKIP() << why;
  e2e::serveOnDemandStream(onDefaultPort ? *onDefaultPort : origin, 20, 4, GetParam().form);
  if (GetParam().asksForRanges) askForRanges();
  serveConfig(prerollAndIntervals(), json::object());
  ASSERT_NO_FATAL_FAILURE(startStream(onDefaultPort ? "http://127.0.0.1/vod/master.m3u8" : "/vod/master.m3u8"));
  run(80);

  // Only a variant fetched through the proxy decides the stream kind and lets the breaks come.
  EXPECT_EQ(session->videoType(), tolvere::VideoType::vod);
  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 2u);
  expectPausedBreak(covered[0], kPreroll, "preroll");
  expectPausedBreak(covered[1], kMidroll, "first midroll");
  EXPECT_EQ(debugInfo()["Live"], "false");
  for (const auto& request : origin.requests()) {
    if (!request.path.starts_with("/vod/")) continue;
    const auto range = request.headers.find("range");
    EXPECT_EQ(range == request.headers.end() ? "none" : range->second, GetParam().asksForRanges ? "bytes=0-" : "none")
        << request.path;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, VariantFormTest,
                         ::testing::Values(VariantCase{"Absolute", VariantForm::absolute},
                                           VariantCase{"SchemeRelative", VariantForm::schemeRelative},
                                           VariantCase{"UpperCaseSecure", VariantForm::upperCaseSecure},
                                           VariantCase{"AbsoluteWithTheDefaultPort", VariantForm::absolute, true},
                                           VariantCase{"SchemeRelativeWithTheDefaultPort", VariantForm::schemeRelative,
                                                       true},
                                           VariantCase{"AbsoluteAskedForInRanges", VariantForm::absolute, false, true}),
                         [](const ::testing::TestParamInfo<VariantCase>& info) { return info.param.name; });

// A variant on another port of the stream's host is another origin: the player fetches it and its
// segments straight from there, so the proxy sees no media playlist and no break comes. The
// stream's own URL names a port, or (on HTTP's default port) none.
class OtherPortTest : public OnDemandTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OtherPortTest, AVariantOnAnotherPortOfTheHostPlaysStraightFromThere) {
  std::string why;
  auto onDefaultPort = GetParam() ? originOnDefaultPort(why) : nullptr;
  if (!why.empty()) GTEST_SKIP() << why;
  auto& streamOrigin = onDefaultPort ? *onDefaultPort : origin;
  testsupport::LocalOrigin otherPort;
  e2e::serveOnDemandStream(otherPort, 20, 4);
  streamOrigin.route("/vod/master.m3u8",
                     {200, "application/vnd.apple.mpegurl",
                      "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\n" + otherPort.url("/vod/index.m3u8") + "\n"});
  serveConfig(prerollAndIntervals(), json::object());
  ASSERT_NO_FATAL_FAILURE(startStream(onDefaultPort ? "http://127.0.0.1/vod/master.m3u8" : "/vod/master.m3u8"));
  run(20);

  ASSERT_FALSE(contentPlayer->failure()) << *contentPlayer->failure();
  EXPECT_GT(frames.back().content, 15) << "the content plays";
  for (const auto& request : streamOrigin.requests()) EXPECT_NE(request.path, "/vod/index.m3u8");
  int straight = 0;
  for (const auto& request : otherPort.requests()) {
    EXPECT_EQ(request.headers.at("host"), "127.0.0.1:" + std::to_string(otherPort.port())) << request.path;
    straight += request.path == "/vod/index.m3u8" ? 1 : 0;
  }
  EXPECT_EQ(straight, 1);
  EXPECT_FALSE(session->videoType());
  EXPECT_TRUE(breaks().empty()) << describeBreaks();
}

INSTANTIATE_TEST_SUITE_P(StreamPorts, OtherPortTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OnTheDefaultPort" : "OnAPortOfItsOwn";
                         });

TEST_F(OnDemandTest, SlotsPlayAtTheirSecondWithTheSlotsOwnAdsOrTheMidrollAds) {
  // The first slot has its own VAST and room for one ad; the second falls back to the midroll's.
  json slots = json::array({{{"time", 20}, {"maxPods", 1}, {"maxDuration", 10}, {"adConfig", adConfig("/vast/slot")}},
                            {{"time", 45}, {"maxPods", 2}, {"maxDuration", 20}}});
  serveVast("/vast/slot", {{"Slot-A", 8}, {"Slot-B", 5}});
  json noticeSettings = {{"text", "Ad in"}, {"position", "top-right"}, {"timerCount", 3}};
  serveConfig({{"breakingAdsMode", "default"},
               {"slots", slots},
               {"midrollAdConfig", adConfig("/vast/midroll")},
               {"preAdNotification", noticeSettings}},
              json::object());
  ASSERT_NO_FATAL_FAILURE(startStream("/vod/master.m3u8"));
  run(115);

  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 2u);
  expectPausedBreak(covered[0], {{"Slot-A", 8}}, "first slot");
  // Slot-B, left over from the first slot's response, does not fit beside the two midroll ads.
  expectPausedBreak(covered[1], kMidroll, "second slot");
  EXPECT_NEAR(covered[0].contentFrom, 20, 0.55);
  EXPECT_NEAR(covered[1].contentFrom, 45, 0.55);
  // The notice follows its settings: 3 s ahead, in the top right corner, with the configured text.
  EXPECT_NEAR(noticeLead(covered[0]), 3, 0.15);
  EXPECT_NEAR(noticeLead(covered[1]), 3, 0.15);
  auto notice = std::find_if(frames.begin(), frames.end(), [](const Frame& frame) { return frame.notice; });
  ASSERT_NE(notice, frames.end());
  EXPECT_EQ(notice->noticeText, "Ad in");
  EXPECT_GT(notice->noticeFrame.x, 960);
  EXPECT_LT(notice->noticeFrame.y, 540);
  EXPECT_EQ(requestsTo("/vast/slot"), 1);
  EXPECT_EQ(requestsTo("/vast/midroll"), 1);
  EXPECT_NEAR(frames.back().content, 80, 1e-6);

  auto info = debugInfo();
  EXPECT_EQ(info["Ad Mode"], "Slots");
  EXPECT_EQ(info["Live"], "false");
}

TEST_F(OnDemandTest, BreaksWhoseVastEndpointAnswers404AreGivenUpAndTheContentPlaysOn) {
  // The preroll's endpoint is missing; the midroll's answers 404 until the ad server is back.
  origin.route("/vast/midroll", {404, "text/plain", "down"});
  json config = prerollAndIntervals();
  config["prerollAdConfig"] = adConfig("/vast/missing");
  config["midrollTime"] = 20;
  serveConfig(config, json::object());
  ASSERT_NO_FATAL_FAILURE(startStream("/vod/master.m3u8"));
  run(30);

  EXPECT_GE(requestsTo("/vast/missing"), 1) << "the preroll was prepared";
  EXPECT_GE(requestsTo("/vast/midroll"), 1) << "the first midroll was prepared";
  EXPECT_LE(requestsTo("/vast/midroll"), 2) << "and given up, not asked for again";
  EXPECT_TRUE(breaks().empty()) << describeBreaks();
  EXPECT_TRUE(adsShown().empty());
  for (const auto& frame : frames) ASSERT_EQ(frame.rate, 1.0f) << "at " << frame.time;
  // Nothing held the content up: it played from the start as long as the clock ran.
  EXPECT_NEAR(frames.back().content, frames.back().time - frames.front().time, 0.15);

  // A given-up break does not hold up the next one: the first midroll prepared after the ad
  // server is back plays.
  serveVast("/vast/midroll", kMidroll);
  run(60);
  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_GE(covered.size(), 1u);
  expectPausedBreak(covered[0], kMidroll, "the midroll after the ad server is back");
}

TEST_F(OnDemandTest, TheViewerSkipsAnAdOnceItsCountdownHasRunOut) {
  json midroll = adConfig("/vast/midroll");
  midroll["skip"] = true;
  midroll["skipTimer"] = 3;
  serveConfig({{"breakingAdsMode", "os"}, {"midrollTime", 20}, {"midrollPods", 2}, {"maxMidrollTime", 20},
               {"midrollAdConfig", midroll}},
              json::object());
  ASSERT_NO_FATAL_FAILURE(startStream("/vod/master.m3u8"));
  ASSERT_TRUE(runUntil([](const Frame& frame) { return frame.ad == "Mid-A"; }, 40));
  EXPECT_TRUE(frames.back().skip);
  auto remote = playerController->focusSystem();

  run(1);
  remote->pressSelect();  // still counting down
  run(0.5);
  EXPECT_EQ(frames.back().ad, "Mid-A") << "no skip before the countdown has run out";

  run(2);
  EXPECT_TRUE(remote->pressSelect());
  run(20);

  SCOPED_TRACE(describeBreaks());
  auto covered = breaks();
  ASSERT_EQ(covered.size(), 1u);
  ASSERT_EQ(covered[0].titles(), (Titles{"Mid-A", "Mid-B"}));
  EXPECT_NEAR(covered[0].ads[0].to - covered[0].ads[0].from, 3.5, 0.25) << "Mid-A left at the press";
  EXPECT_NEAR(covered[0].ads[1].to - covered[0].ads[1].from, 8, 0.25) << "Mid-B played in full";
  EXPECT_FALSE(covered[0].contentMoved);
  EXPECT_EQ(covered[0].rateAfter, 1.0f);
  EXPECT_FALSE(frames.back().skip) << "the skip control went with the break";
}

// The host stops the session while an ad is on screen.
struct StopCase {
  const char* name;
  const char* adOnScreen;
};

class StopDuringAnAdTest : public OnDemandTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuringAnAdTest, TakesTheAdAwayAndNothingRunsAfterIt) {
  serveConfig(prerollAndIntervals(), json::object());
  ASSERT_NO_FATAL_FAILURE(startStream("/vod/master.m3u8"));
  const std::string title = GetParam().adOnScreen;
  ASSERT_TRUE(runUntil([&](const Frame& frame) { return frame.ad == title; }, 80)) << title << " never showed";
  run(1);
  const Frame beforeStop = look();

  session->stop();
  settle();
  const Frame atStop = look();
  EXPECT_FALSE(atStop.ad) << "the ad left the screen";
  EXPECT_FALSE(atStop.cover || atStop.skip || atStop.close || atStop.notice) << "the overlays left with it";
  EXPECT_EQ(atStop.rate, beforeStop.rate) << "the content neither played nor paused";
  const int postsAtStop = debugPosts;
  const auto shownAtStop = adsShown().size();

  run(40);
  EXPECT_EQ(adsShown().size(), shownAtStop) << "no ad after stop()";
  EXPECT_EQ(debugPosts, postsAtStop) << "no scheduling after stop()";
  EXPECT_EQ(frames.back().content, atStop.content) << "the framework leaves the content to the host";
  testsupport::RawHttpConnection proxy("127.0.0.1", tolvere::PlayerProxyServer::port);
  EXPECT_FALSE(proxy.connected()) << "the proxy stopped listening";

  // The host lets the stopped session go; nothing that was still pending may touch it.
  session.reset();
  run(5);
  EXPECT_EQ(adsShown().size(), shownAtStop);
}

INSTANTIATE_TEST_SUITE_P(Ads, StopDuringAnAdTest,
                         ::testing::Values(StopCase{"DuringThePreroll", "Pre-B"}, StopCase{"DuringAMidroll", "Mid-A"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
