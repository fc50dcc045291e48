#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Url.h"
#include "platform/media/SimulatedPlayer.h"
#include "platform/ui/View.h"
#include "support/LocalOrigin.h"
#include "tolvere/player/TolvereTVAVPlayerViewController.h"
#include "tolvere/session/TolvereSession.h"

namespace e2e {

using nlohmann::json;
using Titles = std::vector<std::string>;

struct Ad {
  std::string title;
  int seconds;
};

// A VAST response holding `ads` in document order; each ad's id and title is its title.
std::string vastResponse(const std::vector<Ad>& ads);

// A complete on-demand media playlist of `count` segments "seg<i>.ts", `seconds` long each.
std::string onDemandPlaylist(int count, int seconds);

// A live channel of 2-second segments whose playlist window of 5 segments follows the clock: at
// virtual time t the newest segment is number 4 + floor((t - startsAt) / 2), so segment i covers
// media time 2i to 2i + 2. A break is marked by "#EXT-X-CUE-OUT" before its first segment,
// "#EXT-X-CUE-OUT-CONT" with the elapsed time before each later one, and "#EXT-X-CUE-IN" before
// the segment after it.
class LiveChannel {
 public:
  static constexpr int segmentSeconds = 2;
  static constexpr int window = 5;

  struct CueBreak {
    int firstSegment;
    int segments;
  };

  explicit LiveChannel(std::vector<CueBreak> breaks = {}, double startsAt = 0)
      : breaks_(std::move(breaks)), startsAt_(startsAt) {}
  std::string playlistAt(double now) const;

 private:
  std::vector<CueBreak> breaks_;
  double startsAt_;
};

// How a master names its variant: by its absolute URL, by a scheme-relative one ("//" and the
// origin's authority), or by its absolute URL with the secure scheme in upper case ("HTTPS://").
enum class VariantForm { absolute, schemeRelative, upperCaseSecure };

// "/vod/master.m3u8" on `at`, whose one variant is "/vod/index.m3u8", named on `at` in `form`, of
// `segments` segments "seg<i>.ts" `segmentSeconds` long each.
void serveOnDemandStream(testsupport::LocalOrigin& at, int segments, int segmentSeconds,
                         VariantForm form = VariantForm::absolute);

// What the host sees after one step.
struct Frame {
  double time = 0;     // the virtual clock
  double content = 0;  // the content's playhead
  float rate = 0;
  float volume = 1;
  bool cover = false;
  bool notice = false;
  std::optional<std::string> noticeText;
  platform::Rect noticeFrame;  // in the video view
  bool skip = false;
  bool close = false;
  std::optional<std::string> ad;  // the title of the ad on screen
  // Tells two ads in a row apart: held weakly, so no later view can take its identity.
  std::weak_ptr<const platform::View> adView;

  bool sameAdAs(const Frame& other) const;
};

// An ad as it was on screen: its title and the clock at its first and last frame.
struct ShownAd {
  std::string title;
  double from = 0;
  double to = 0;
};

// A stretch of frames with the cover up, and what the host saw meanwhile.
struct CoveredBreak {
  double from = 0;          // clock at the first covered frame
  double to = 0;            // clock at the first uncovered frame
  double contentFrom = 0;   // playhead at the first covered frame
  double contentTo = 0;     // playhead at the last covered frame
  std::vector<ShownAd> ads;
  bool contentMoved = false;    // the playhead moved under the cover
  bool contentAudible = false;  // some covered frame had the content playing with sound
  bool noticeShown = false;     // the pre-ad notice showed through the cover
  bool closeShown = false;
  float rateAfter = 0;          // at the first uncovered frame
  float volumeAfter = 0;

  Titles titles() const;
};

// A host app in virtual time: it owns a local origin (configuration, stream, VAST), the content
// player, the video view inside its player view controller, and the session; it drives the
// session as a host must and records a frame of what it sees after every step.
class HostTest : public ::testing::Test {
 protected:
  using Outcome = platform::Result<platform::Url, tolvere::TolvereSession::Error>;

  static constexpr double step = 0.1;

  void SetUp() override;
  void TearDown() override;

  // The origin. The configuration is {"data": {"default": {}, "live": live, "onDemand": onDemand}};
  // in it the interval mode is named "os" and the slots mode "default".
  void serveConfig(const json& onDemand, const json& live);
  void serveVast(const std::string& path, const std::vector<Ad>& ads);
  // The on-demand stream above, on the origin.
  void serveOnDemandStream(int segments, int segmentSeconds, VariantForm form = VariantForm::absolute);
  // "/live/index.m3u8", republished before every step.
  void serveLiveChannel(LiveChannel channel);
  // The player asks for "bytes=0-" on every request, as ffmpeg does, and the origin answers ranges.
  void askForRanges();
  // {"vastUrl": <the origin's URL of path>}
  json adConfig(const std::string& path) const;
  int requestsTo(const std::string& path) const;

  // The host's steps: create the session for the configuration at "/config" and ask it for the URL
  // to play; then start the session and play that URL. The stream is a path on the origin, or a
  // whole URL.
  Outcome prepare(const std::string& stream);
  void startPlayback(const platform::Url& url);
  // Both, with the preparation required to succeed.
  void startStream(const std::string& stream);

  // Advances the clock in steps, recording a frame after each.
  void run(double seconds);
  // Steps until `done` holds for the latest frame; false when it did not within `seconds`.
  bool runUntil(const std::function<bool(const Frame&)>& done, double seconds);
  void settle();
  Frame look() const;

  std::vector<CoveredBreak> breaks() const;
  // The breaks, one line each, for failure messages.
  std::string describeBreaks() const;
  // Every ad that was on screen, covered or not, in order.
  Titles adsShown() const;
  // How long before the break the notice came up, running until the break; 0 without a notice.
  double noticeLead(const CoveredBreak& covered) const;
  // The latest debug text, by label ("Ad Mode", "Live", "Pos", ...).
  std::map<std::string, std::string> debugInfo() const;

  testsupport::LocalOrigin origin;
  std::shared_ptr<tolvere::TolvereTVAVPlayerViewController> playerController =
      tolvere::TolvereTVAVPlayerViewController::create();
  std::shared_ptr<platform::View> videoView = platform::View::create({0, 0, 1920, 1080});
  std::shared_ptr<platform::SimulatedPlayer> contentPlayer = platform::SimulatedPlayer::create();
  std::shared_ptr<tolvere::TolvereSession> session;

  int closeCalls = 0;
  std::vector<Frame> frames;
  int debugPosts = 0;
  std::string debugText;

 private:
  std::optional<LiveChannel> liveChannel_;
  platform::NotificationCenter::ObserverId debugObserver_ = 0;
};

}  // namespace e2e
