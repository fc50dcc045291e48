/*
 * End-to-end check that a configuration endpoint answering 500 makes prepare fail with
 * ConfigProvider's httpError after exactly one request carrying the publisher, channel and config
 * ids, and leaves no config, no views and no debug posts behind.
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

}  // namespace
}  // namespace e2e
