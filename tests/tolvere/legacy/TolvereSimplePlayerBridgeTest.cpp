/*
 * Tests TolvereSimplePlayerBridge against a RecordingPlayer, which logs each load, play, pause and
 * seek it is asked for and reports whatever progress the test sets. The bridge is driven by
 * play(url, flag) calls, with the flag true for the ad URLs. The tests check that coming back from
 * ads to the same content seeks to where that content was when the first ad began, while different
 * content loads without a seek.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tolvere/legacy/Tolvere.h"
#include "tolvere/legacy/TolverePlayerBridge.h"

using tolvere::PlayerProgress;

namespace {

// Records what the bridge asks of it; its progress is whatever the test says.
class RecordingPlayer : public tolvere::TolverePlayer {
 public:
  // Tests set current between bridge calls to stand in for playback progress.
  PlayerProgress progress() const override { return current; }
  void load(const platform::Url& url) override { calls.push_back("load " + url.absoluteString()); }
  void play() override { calls.push_back("play"); }
  void pause() override { calls.push_back("pause"); }
  // std::to_string prints six decimals, so a seek to 42 s is logged as "seek 42.000000".
  void seek(platform::MediaTime time) override { calls.push_back("seek " + std::to_string(time.seconds())); }

  PlayerProgress current = PlayerProgress::notReady();
  std::vector<std::string> calls;
};

// Dereferences the parse result without a check, so only valid URL literals are passed.
platform::Url url(const char* text) { return *platform::Url::parse(text); }

TEST(TolvereSimplePlayerBridge, ContentResumesWhereItWasAfterAds) {
  auto player = std::make_shared<RecordingPlayer>();
  tolvere::TolvereSimplePlayerBridge bridge(platform::View::create(), player);
  bridge.play(url("http://c.example/a.m3u8"), false);
  // The content is 42 s into 600 s when the first ad starts.
  player->current = PlayerProgress::time(platform::MediaTime::fromSeconds(42, 1), platform::MediaTime::fromSeconds(600, 1));
  bridge.play(url("http://ads.example/1.mp4"), true);
  player->current = PlayerProgress::time(platform::MediaTime::fromSeconds(7, 1), platform::MediaTime::fromSeconds(15, 1));
  bridge.play(url("http://ads.example/2.mp4"), true);  // the second ad keeps the content's position
  // Cleared so that only the calls made on the return to content are compared.
  player->calls.clear();
  bridge.play(url("http://c.example/a.m3u8"), false);
  // The seek goes to 42, the content's position, not to the second ad's 7, and it comes between
  // the load and the play.
  EXPECT_EQ(player->calls,
            (std::vector<std::string>{"pause", "load http://c.example/a.m3u8", "seek 42.000000", "play"}));
}

TEST(TolvereSimplePlayerBridge, OtherContentStartsWithoutASeek) {
  auto player = std::make_shared<RecordingPlayer>();
  tolvere::TolvereSimplePlayerBridge bridge(platform::View::create(), player);
  bridge.play(url("http://c.example/a.m3u8"), false);
  player->current = PlayerProgress::time(platform::MediaTime::fromSeconds(42, 1), platform::MediaTime::fromSeconds(600, 1));
  bridge.play(url("http://ads.example/1.mp4"), true);
  player->calls.clear();
  // A URL that differs from the content played before the ads gets no seek.
  bridge.play(url("http://c.example/b.m3u8"), false);
  EXPECT_EQ(player->calls, (std::vector<std::string>{"pause", "load http://c.example/b.m3u8", "play"}));
}

TEST(Placeholders, AnswerAsDeclared) {
  tolvere::Tolvere::shared().foo();
  EXPECT_EQ(tolvere::test::test_(), "asd");
}

}  // namespace
