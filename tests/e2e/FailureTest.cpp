/*
 * End-to-end checks of how failures reach the host: a 500 from the configuration endpoint comes
 * back from prepare as ConfigProvider's httpError with nothing else started, and a master playlist
 * served as HTML shows up only as the content player's failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "Host.h"

namespace e2e {
namespace {

TEST_F(HostTest, AConfigurationEndpointAnswering500ReachesTheHostAsItsError) {
  origin.route("/config", {500, "application/json", "{\"error\": \"internal\"}"});
  serveOnDemandStream(5, 4);

  auto outcome = prepare("/vod/master.m3u8");

  ASSERT_TRUE(outcome.isFailure());
  auto error = std::get_if<tolvere::ConfigProvider::Error>(&outcome.error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(*error, tolvere::ConfigProvider::Error::httpError);
  ASSERT_EQ(requestsTo("/config"), 1);
  auto query = origin.requests().front().query.value_or("");
  EXPECT_NE(query.find("TL_PUBLISHERID=publisher-1&TL_CHANNELID=channel-1&TL_CFGID=config-1"), std::string::npos)
      << query;
  EXPECT_EQ(session->config(), nullptr);
  EXPECT_TRUE(videoView->subviews().empty());
  EXPECT_EQ(debugPosts, 0);
}

TEST_F(HostTest, AStreamThatFailsToPlayShowsInTheDebugTextAndNothingElse) {
  serveConfig({{"breakingAdsMode", "os"}, {"midrollTime", 20}}, json::object());
  // The master answers 200 with an HTML body, so no playlist is read that could decide the stream
  // kind or place a break.
  origin.route("/vod/master.m3u8", {200, "text/html", "<html>moved</html>"});
  ASSERT_NO_FATAL_FAILURE(startStream("/vod/master.m3u8"));
  run(5);

  ASSERT_TRUE(contentPlayer->failure());
  // The player's failure text appears verbatim under the debug record's Connection Error label.
  EXPECT_EQ(debugInfo()["Connection Error"], *contentPlayer->failure());
  EXPECT_FALSE(session->videoType()) << "no playlist decided the stream kind";
  EXPECT_TRUE(breaks().empty());
}

}  // namespace
}  // namespace e2e
