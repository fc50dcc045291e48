/*
 * Drives SimulatedPlayer against a LocalOrigin fixture that serves HLS playlists and segments. It
 * checks on-demand playback through a master playlist, live reloading with a sliding seekable
 * range, stalling at the end of loaded media, and failure reporting. The fixture's settle and
 * advance helpers step the main queue while the player reports that it is loading, so assertions
 * see a settled state. The origin's recorded requests let a test check which files were fetched
 * and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/SimulatedPlayer.h"
#include "support/LocalOrigin.h"
#include "support/SettledNetwork.h"

using platform::MainQueue;
using platform::SimulatedPlayer;
using testsupport::LocalOrigin;

namespace {

// Builds media-playlist text. The target duration is truncated to an int, segments are named
// segN.ts from firstSequence on, and the end tag is added only when endList is set. For example,
// (10, 5, 2, false) lists seg10 to seg14 at 2 s each with no end tag, which the player treats as
// live.
std::string mediaPlaylist(int firstSequence, int count, double duration, bool endList) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(static_cast<int>(duration)) +
                     "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(firstSequence) + "\n";
  for (int i = firstSequence; i < firstSequence + count; ++i) {
    text += "#EXTINF:" + std::to_string(duration) + ",\nseg" + std::to_string(i) + ".ts\n";
  }
  if (endList) text += "#EXT-X-ENDLIST\n";
  return text;
}

// Routes the half-open range [from, to), so (10, 30) serves seg10 to seg29.
void serveSegments(LocalOrigin& origin, int from, int to) {
  for (int i = from; i < to; ++i) origin.route("/v/seg" + std::to_string(i) + ".ts", {200, "video/mp2t", "bytes"});
}

struct SimulatedPlayerTest : ::testing::Test {
  LocalOrigin origin;
  std::shared_ptr<SimulatedPlayer> player = SimulatedPlayer::create();

  void settle() {
    testsupport::settleNetwork([&] { return player->isLoading(); });
  }
  void advance(double seconds) {
    testsupport::advanceSettled(seconds, 0.25, [&] { return player->isLoading(); });
  }
  // Assumes an item is loaded, since currentItem is dereferenced without a check.
  double position() { return player->currentItem()->currentTime().seconds(); }
};

TEST_F(SimulatedPlayerTest, PlaysAnOnDemandStreamThroughItsMasterPlaylistAndStopsAtTheEnd) {
  origin.route("/v/master.m3u8", {200, "application/vnd.apple.mpegurl",
                                  "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/index.m3u8\n"
                                  "#EXT-X-STREAM-INF:BANDWIDTH=1600000\nhigh/index.m3u8\n"});
  // Three 4 s segments give 12 s, which is the seekable end asserted below.
  origin.route("/v/low/index.m3u8", {200, "application/vnd.apple.mpegurl", mediaPlaylist(0, 3, 4, true)});
  for (int i = 0; i < 3; ++i) origin.route("/v/low/seg" + std::to_string(i) + ".ts", {200, "video/mp2t", "x"});

  std::vector<double> ticks;
  // The period is one second, so ticks count whole seconds of playback.
  player->addPeriodicTimeObserver(platform::MediaTime::fromSeconds(1, 1000), MainQueue::main(),
                                  [&](platform::MediaTime time) { ticks.push_back(time.seconds()); });
  player->replaceCurrentItem(*platform::Url::parse(origin.url("/v/master.m3u8")));
  settle();
  EXPECT_FALSE(player->isLive());
  auto ranges = player->currentItem()->seekableTimeRanges();
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_DOUBLE_EQ(ranges[0].startSeconds(), 0);
  EXPECT_DOUBLE_EQ(ranges[0].endSeconds(), 12);

  // While paused, neither position nor ticks move, even though virtual time advances.
  advance(3);
  EXPECT_TRUE(ticks.empty()) << "no time is reported while paused";
  EXPECT_DOUBLE_EQ(position(), 0);

  player->play();
  advance(5);
  EXPECT_NEAR(position(), 5, 1e-6);
  // Five seconds of play at a 1 s period gives five ticks.
  EXPECT_EQ(ticks.size(), 5u);
  player->pause();
  advance(2);
  EXPECT_NEAR(position(), 5, 1e-6);

  player->play();
  // From 5 s, 10 more seconds would reach 15, but the stream ends at 12, so the player stops there
  // with rate 0.
  advance(10);
  EXPECT_NEAR(position(), 12, 1e-6);
  EXPECT_EQ(player->rate(), 0.0f);
  EXPECT_EQ(player->segmentsLoaded(), 3);

  std::vector<std::string> paths;
  for (const auto& request : origin.requests()) paths.push_back(request.path);
  // Only the first variant's playlist is fetched, and each of its three segments is fetched
  // exactly once.
  EXPECT_EQ(paths, (std::vector<std::string>{"/v/master.m3u8", "/v/low/index.m3u8", "/v/low/seg0.ts",
                                             "/v/low/seg1.ts", "/v/low/seg2.ts"}));
}

TEST_F(SimulatedPlayerTest, ReloadsALivePlaylistAndSlidesItsSeekableRange) {
  // No end tag, so the stream is live: five 2 s segments starting at sequence 10, 10 s in all.
  origin.route("/v/live.m3u8", {200, "application/vnd.apple.mpegurl", mediaPlaylist(10, 5, 2, false)});
  serveSegments(origin, 10, 30);
  player->replaceCurrentItem(*platform::Url::parse(origin.url("/v/live.m3u8")));
  settle();
  ASSERT_TRUE(player->isLive());
  // Five 2 s segments: the playhead starts three target durations from the live edge.
  auto range = player->currentItem()->seekableTimeRanges().at(0);
  EXPECT_DOUBLE_EQ(range.startSeconds(), 0);
  EXPECT_DOUBLE_EQ(range.endSeconds(), 4);
  EXPECT_DOUBLE_EQ(position(), 4);

  player->play();
  // The reloaded playlist slides the window one segment (11 to 15). After 2 s the range is 2 to 6:
  // one 2 s segment dropped at the start and one added at the end. The position is 4 + 2 = 6.
  origin.route("/v/live.m3u8", {200, "application/vnd.apple.mpegurl", mediaPlaylist(11, 5, 2, false)});
  advance(2);
  range = player->currentItem()->seekableTimeRanges().at(0);
  EXPECT_DOUBLE_EQ(range.startSeconds(), 2);
  EXPECT_DOUBLE_EQ(range.endSeconds(), 6);
  EXPECT_NEAR(position(), 6, 1e-6);
}

TEST_F(SimulatedPlayerTest, StallsAtTheEndOfWhatItHasLoadedUntilThePlaylistGrows) {
  // Three 2 s segments make 6 s of media, and the playlist never grows.
  origin.route("/v/live.m3u8", {200, "application/vnd.apple.mpegurl", mediaPlaylist(0, 3, 2, false)});
  serveSegments(origin, 0, 10);
  player->replaceCurrentItem(*platform::Url::parse(origin.url("/v/live.m3u8")));
  settle();
  player->play();
  advance(6);  // the playlist does not move: the player plays to its end and waits there
  EXPECT_NEAR(position(), 6, 1e-6);
  // Rate stays 1, which tells a stall apart from reaching the end of an item.
  EXPECT_EQ(player->rate(), 1.0f);
}

TEST_F(SimulatedPlayerTest, AFailedFetchEndsTheItemWithTheFailedToPlayNotification) {
  origin.route("/v/index.m3u8", {200, "application/vnd.apple.mpegurl", mediaPlaylist(0, 3, 4, true)});
  origin.route("/v/seg0.ts", {200, "video/mp2t", "x"});  // seg1 is missing: 404
  std::vector<std::string> errors;
  // A null sender means notifications from any item are heard. any_cast requires the stored value
  // to be exactly a MediaError.
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      platform::PlayerItem::failedToPlayToEndNotification, nullptr, [&](const platform::Notification& n) {
        errors.push_back(std::any_cast<platform::MediaError>(n.userInfo.at(platform::PlayerItem::failedToPlayToEndErrorKey))
                             .localizedDescription);
      });
  // No settle before play. The 8 s advance covers seg0's 4 s and the failing fetch of seg1.
  player->replaceCurrentItem(*platform::Url::parse(origin.url("/v/index.m3u8")));
  player->play();
  advance(8);
  // Removed while errors, which the block captures by reference, is still in scope.
  platform::NotificationCenter::defaultCenter().removeObserver(observer);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "HTTP status 404");
  EXPECT_EQ(player->rate(), 0.0f);
  EXPECT_TRUE(player->failure());
}

TEST_F(SimulatedPlayerTest, ABodyThatIsNoPlaylistFailsTheItem) {
  // A successful response whose body is HTML must fail the item with a message containing "not a
  // playlist".
  origin.route("/v/index.m3u8", {200, "text/html", "<html>nope</html>"});
  player->replaceCurrentItem(*platform::Url::parse(origin.url("/v/index.m3u8")));
  settle();
  ASSERT_TRUE(player->failure());
  EXPECT_NE(player->failure()->find("not a playlist"), std::string::npos);
}

}  // namespace
