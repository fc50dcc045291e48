/*
 * Test host for end-to-end runs: a local origin serves the configuration, VAST, on-demand and live
 * playlists, a session is prepared and played against it, and the main queue's clock is moved by
 * hand. After each step the network is settled and a Frame records what the video view shows, so
 * breaks, ads shown and notice lead are read back from the frame history afterwards. A live
 * channel's playlist is published again before each step from the clock the step ends at. Debug
 * notifications are caught into debugText, which debugInfo splits into labelled fields.
 */
#include "Host.h"

#include <any>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Color.h"
#include "support/RawHttpClient.h"
#include "support/SettledNetwork.h"
#include "tolvere/overlays/TLPreAdnotificationView.h"
#include "tolvere/player/TolvereAVPlayer.h"
#include "tolvere/proxy/PlayerProxyServer.h"

namespace e2e {

namespace {

constexpr const char* kPlaylistType = "application/vnd.apple.mpegurl";
// Segment numbers the live origin serves; far more than any test plays.
constexpr int kLiveSegments = 400;

// Formats whole seconds as HH:MM:SS: 3725 gives 01:02:05; hours do not wrap.
std::string vastDuration(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace

// Each ad's title serves as both its id attribute and its AdTitle, inserted as it is without
// escaping.
std::string vastResponse(const std::vector<Ad>& ads) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VAST version=\"3.0\">\n";
  for (const auto& ad : ads) {
    text += "  <Ad id=\"" + ad.title + "\"><InLine><AdSystem>Origin</AdSystem><AdTitle>" + ad.title +
            "</AdTitle><Creatives><Creative><Linear><Duration>" + vastDuration(ad.seconds) +
            "</Duration></Linear></Creative></Creatives></InLine></Ad>\n";
  }
  return text + "</VAST>\n";
}

// Every segment lasts exactly `seconds` and is named seg0.ts upward; the end list marks the stream
// as on demand.
std::string onDemandPlaylist(int count, int seconds) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(seconds) +
                     "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
  for (int i = 0; i < count; ++i) {
    text += "#EXTINF:" + std::to_string(seconds) + ".000,\nseg" + std::to_string(i) + ".ts\n";
  }
  return text + "#EXT-X-ENDLIST\n";
}

std::string LiveChannel::playlistAt(double now) const {
  // The small bias keeps a step that lands a hair before a segment boundary from missing it.
  const int newest = window - 1 + static_cast<int>(std::floor((now - startsAt_) / segmentSeconds + 1e-6));
  const int first = newest - window + 1;
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(segmentSeconds) +
                     "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
  for (int i = first; i <= newest; ++i) {
    // A break marks its first segment with CUE-OUT and its full length, the segments inside it
    // with CUE-OUT-CONT and the elapsed time, and the segment right after it with CUE-IN: first
    // segment 10, 3 segments of 6 s give CUE-OUT:18 at 10, elapsed 6 at 11, elapsed 12 at 12, and
    // CUE-IN at 13.
    for (const auto& cue : breaks_) {
      const int length = cue.segments * segmentSeconds;
      if (i == cue.firstSegment) {
        text += "#EXT-X-CUE-OUT:" + std::to_string(length) + "\n";
      } else if (i > cue.firstSegment && i < cue.firstSegment + cue.segments) {
        text += "#EXT-X-CUE-OUT-CONT:ElapsedTime=" + std::to_string((i - cue.firstSegment) * segmentSeconds) +
                ",Duration=" + std::to_string(length) + "\n";
      } else if (i == cue.firstSegment + cue.segments) {
        text += "#EXT-X-CUE-IN\n";
      }
    }
    text += "#EXTINF:" + std::to_string(segmentSeconds) + ".000,\nseg" + std::to_string(i) + ".ts\n";
  }
  return text;
}

bool Frame::sameAdAs(const Frame& other) const {
  // Compares ownership, not contents: two weak pointers to the same view are equal even after that
  // view is gone, and two empty ones are equal too.
  return !adView.owner_before(other.adView) && !other.adView.owner_before(adView);
}

Titles CoveredBreak::titles() const {
  Titles result;
  for (const auto& ad : ads) result.push_back(ad.title);
  return result;
}

void HostTest::SetUp() {
  // The proxy's port is shared with other test programs; one that holds it would answer our player.
  testsupport::RawHttpConnection probe("127.0.0.1", tolvere::PlayerProxyServer::port);
  ASSERT_FALSE(probe.connected()) << "port 8080 is in use by another program; run again when it is free";

  playerController->view()->addSubview(videoView);
  debugObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      tolvere::TolvereSession::updeteDebugInfo, nullptr, [this](const platform::Notification& notification) {
        ++debugPosts;
        auto text = notification.userInfo.find(tolvere::tolvereLogsKey);
        debugText = text == notification.userInfo.end() ? std::string() : std::any_cast<std::string>(text->second);
      });
}

void HostTest::TearDown() {
  // A host stops the session before it lets it go.
  if (session) {
    // The stop is settled before the reference is dropped, so work it starts still runs while the
    // test holds the session.
    session->stop();
    settle();
    session.reset();
  }
  if (debugObserver_) platform::NotificationCenter::defaultCenter().removeObserver(debugObserver_);
}

void HostTest::serveConfig(const json& onDemand, const json& live) {
  json document = {{"data", {{"default", json::object()}, {"live", live}, {"onDemand", onDemand}}}};
  origin.route("/config", {200, "application/json", document.dump()});
}

void HostTest::serveVast(const std::string& path, const std::vector<Ad>& ads) {
  origin.route(path, {200, "application/xml", vastResponse(ads)});
}

void serveOnDemandStream(testsupport::LocalOrigin& at, int segments, int segmentSeconds, VariantForm form) {
  // The variant names the origin, so only the proxy's rewrite of the master keeps it on the proxy.
  auto variant = at.url("/vod/index.m3u8");
  // Erases everything before the double slash for a scheme-relative URL, or swaps the scheme for
  // an upper-case secure one, so the proxy's rewrite is tested on both spellings.
  if (form == VariantForm::schemeRelative) variant.erase(0, variant.find("//"));
  if (form == VariantForm::upperCaseSecure) variant.replace(0, variant.find("//"), "HTTPS:");
  const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\n" + variant + "\n";
  at.route("/vod/master.m3u8", {200, kPlaylistType, master});
  at.route("/vod/index.m3u8", {200, kPlaylistType, onDemandPlaylist(segments, segmentSeconds)});
  // Each segment's body is just the bytes "ts"; only the requests matter.
  for (int i = 0; i < segments; ++i) at.route("/vod/seg" + std::to_string(i) + ".ts", {200, "video/mp2t", "ts"});
}

void HostTest::serveOnDemandStream(int segments, int segmentSeconds, VariantForm form) {
  e2e::serveOnDemandStream(origin, segments, segmentSeconds, form);
}

void HostTest::serveLiveChannel(LiveChannel channel) {
  liveChannel_ = std::move(channel);
  // Published at once, so the first load sees the window for the current clock; runUntil publishes
  // it again on every step.
  origin.route("/live/index.m3u8", {200, kPlaylistType, liveChannel_->playlistAt(platform::MainQueue::main().now())});
  for (int i = 0; i < kLiveSegments; ++i) {
    origin.route("/live/seg" + std::to_string(i) + ".ts", {200, "video/mp2t", "ts"});
  }
}

void HostTest::askForRanges() {
  // The origin answers ranges on every path, and the player asks each request from byte 0 onward.
  origin.serveRangesEverywhere();
  contentPlayer->setRequestFields({{"Range", "bytes=0-"}});
}

json HostTest::adConfig(const std::string& path) const { return {{"vastUrl", origin.url(path)}}; }

// Counts by path alone, whatever the query.
int HostTest::requestsTo(const std::string& path) const {
  int count = 0;
  for (const auto& request : origin.requests()) count += request.path == path ? 1 : 0;
  return count;
}

HostTest::Outcome HostTest::prepare(const std::string& stream) {
  // The channel, publisher and config ids here are the ones the configuration tests look for in
  // the query.
  tolvere::SDKConfig settings("channel-1", "publisher-1", "config-1", origin.url("/config"), nullptr, std::nullopt);
  session = tolvere::TolvereSession::create(std::move(settings), [this] { ++closeCalls; });
  session->player = tolvere::TolvereAVPlayer::create(contentPlayer, videoView, playerController);

  std::optional<Outcome> outcome;
  int answers = 0;
  const auto url = platform::Url::parse(stream.starts_with('/') ? origin.url(stream) : stream);
  // The answer must come on the main thread and only after prepareURL has returned; the checks on
  // both sides of settle test that.
  session->prepareURL(*url, [&](Outcome answer) {
    EXPECT_TRUE(platform::MainQueue::main().isMainThread());
    ++answers;
    outcome.emplace(std::move(answer));
  });
  EXPECT_EQ(answers, 0) << "the host is answered after prepareURL has returned";
  settle();
  EXPECT_EQ(answers, 1);
  // With no answer after settling, noConfigProvided is returned so the caller always gets an
  // outcome.
  if (!outcome) return Outcome::failure(tolvere::TolvereSession::SessionError::noConfigProvided);
  return *outcome;
}

void HostTest::startPlayback(const platform::Url& url) {
  session->start();
  contentPlayer->replaceCurrentItem(url);
  contentPlayer->play();
  settle();
  frames.push_back(look());
}

void HostTest::startStream(const std::string& stream) {
  auto outcome = prepare(stream);
  ASSERT_TRUE(outcome.isSuccess());
  startPlayback(outcome.value());
}

void HostTest::settle() {
  testsupport::settleNetwork([this] { return contentPlayer->isLoading(); });
}

void HostTest::run(double seconds) {
  // The condition is never met, so the whole time runs.
  runUntil([](const Frame&) { return false; }, seconds);
}

bool HostTest::runUntil(const std::function<bool(const Frame&)>& done, double seconds) {
  auto& queue = platform::MainQueue::main();
  const double end = queue.now() + seconds;
  // The 1e-9 slack keeps float drift from adding a tiny extra step; each step is at most `step`
  // and the last one is cut to the end: step 0.5 over 1.2 s gives 0.5, 0.5 and 0.2.
  while (queue.now() < end - 1e-9) {
    const double next = std::min(queue.now() + step, end);
    // Published before the clock moves, so that a reload during the step reads a fixed window.
    if (liveChannel_) origin.route("/live/index.m3u8", {200, kPlaylistType, liveChannel_->playlistAt(next)});
    queue.advance(next - queue.now());
    settle();
    frames.push_back(look());
    // Stops at the first frame that meets the condition, leaving the rest of the time unrun.
    if (done(frames.back())) return true;
  }
  return false;
}

Frame HostTest::look() const {
  Frame frame;
  frame.time = platform::MainQueue::main().now();
  if (auto item = contentPlayer->currentItem()) frame.content = item->currentTime().seconds();
  frame.rate = contentPlayer->rate();
  frame.volume = contentPlayer->volume();
  // Only visible subviews count, told apart by class name; a plain View with a black background is
  // the cover, and when several AdViews show, the last one wins.
  for (const auto& view : videoView->subviews()) {
    if (view->isHidden()) continue;
    const auto name = view->className();
    if (name == "AdView") {
      frame.ad = view->debugText().value_or("");
      frame.adView = view;
    } else if (name == "SkipView") {
      frame.skip = true;
    } else if (name == "TLCloseView") {
      frame.close = true;
    } else if (name == "TLPreAdnotificationView") {
      frame.notice = true;
      frame.noticeFrame = view->frame();
      if (auto label = static_cast<const tolvere::TLPreAdnotificationView&>(*view).textLabel()) {
        frame.noticeText = label->text();
      }
    } else if (name == "View" && view->backgroundColor() == platform::Color::black()) {
      frame.cover = true;
    }
  }
  return frame;
}

std::vector<CoveredBreak> HostTest::breaks() const {
  std::vector<CoveredBreak> result;
  bool open = false;
  // The previous frame is tracked across uncovered frames too, so an ad that starts right as a
  // break opens is still seen as new.
  const Frame* previous = nullptr;
  for (const auto& frame : frames) {
    // A break closes at the first uncovered frame, taking that frame's time, rate and volume; a
    // break still covered at the last frame keeps them unset.
    if (!frame.cover) {
      if (open) {
        auto& covered = result.back();
        covered.to = frame.time;
        covered.rateAfter = frame.rate;
        covered.volumeAfter = frame.volume;
        open = false;
      }
      previous = &frame;
      continue;
    }
    if (!open) {
      result.emplace_back();
      result.back().from = frame.time;
      result.back().contentFrom = frame.content;
      open = true;
    }
    auto& covered = result.back();
    covered.contentTo = frame.content;
    // The content has moved when any covered frame's position differs from the break's first by
    // more than 1e-6.
    covered.contentMoved = covered.contentMoved || std::abs(frame.content - covered.contentFrom) > 1e-6;
    covered.contentAudible = covered.contentAudible || (frame.rate > 0 && frame.volume > 0);
    covered.noticeShown = covered.noticeShown || frame.notice;
    covered.closeShown = covered.closeShown || frame.close;
    if (frame.ad) {
      // A new ad entry starts when the previous frame showed no ad or a different AdView; the same
      // view extends the entry's end: view A at 10 and 10.5, then B at 11, gives A 10-10.5 and B
      // 11-11.
      if (!previous || !previous->ad || !frame.sameAdAs(*previous)) {
        covered.ads.push_back({*frame.ad, frame.time, frame.time});
      }
      covered.ads.back().to = frame.time;
    }
    previous = &frame;
  }
  return result;
}

std::string HostTest::describeBreaks() const {
  std::string text;
  char line[160];
  for (const auto& covered : breaks()) {
    // One line per break: clock span, content span, rate and volume after it, then each ad's title
    // and span.
    std::snprintf(line, sizeof line, "clock %.2f-%.2f content %.2f-%.2f after rate %g volume %g:", covered.from,
                  covered.to, covered.contentFrom, covered.contentTo, covered.rateAfter, covered.volumeAfter);
    text += line;
    for (const auto& ad : covered.ads) {
      std::snprintf(line, sizeof line, " %s %.2f-%.2f", ad.title.c_str(), ad.from, ad.to);
      text += line;
    }
    text += "\n";
  }
  return text;
}

Titles HostTest::adsShown() const {
  Titles result;
  const Frame* previous = nullptr;
  for (const auto& frame : frames) {
    // The same rule for a new ad as in breaks, over every frame, covered or not.
    if (frame.ad && (!previous || !previous->ad || !frame.sameAdAs(*previous))) result.push_back(*frame.ad);
    previous = &frame;
  }
  return result;
}

// Walks back from the newest frame to the unbroken run of notice frames just before the break:
// notice frames at 8.5, 9 and 9.5 with the break at 10 give a lead of 1.5; no notice right before
// it gives 0.
double HostTest::noticeLead(const CoveredBreak& covered) const {
  double since = covered.from;
  for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
    if (frame->time >= covered.from) continue;
    if (!frame->notice) break;
    since = frame->time;
  }
  return covered.from - since;
}

std::map<std::string, std::string> HostTest::debugInfo() const {
  // Longer labels first where one begins another.
  static const char* const labels[] = {"Next Ad: ",       "AdCount: ",    "CashedAds: ",
                                       "Ad Duration: ",   "Pos: ",        "Ad Mode: ",
                                       "Live:",           "CurentChunk:", "Ads Ready to Show Time:",
                                       "Ads Ready to Show:", "Connection Error: "};
  std::map<std::string, std::string> info;
  std::size_t at = 0;
  while (at < debugText.size()) {
    // Splits on line feeds; a last line without one is still read.
    auto end = debugText.find('\n', at);
    if (end == std::string::npos) end = debugText.size();
    const std::string line = debugText.substr(at, end - at);
    at = end + 1;
    for (const char* label : labels) {
      const std::string text(label);
      if (line.compare(0, text.size(), text) != 0) continue;
      // The key is the label up to its first colon and the value is the rest of the line:
      // "AdCount: 3" gives AdCount mapped to 3; a line that matches no label is dropped.
      auto name = text.substr(0, text.find(':'));
      info[name] = line.substr(text.size());
      break;
    }
  }
  return info;
}

}  // namespace e2e
