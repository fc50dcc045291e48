#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "SchedulerRig.h"
#include "tolvere/behaviours/IntervalSchedulerBehaivour.h"
#include "tolvere/overlays/SkipView.h"
#include "tolvere/overlays/TLCloseView.h"
#include "tolvere/playback/PlaybackProgress.h"

using namespace schedtest;
using tolvere::StreamConfig;
using tolvere::VideoType;

namespace {

constexpr float hostVolume = 0.7f;

// Ads from `path` with a skip control that lets go after 2 s.
std::optional<tolvere::AdConfig> withSkip(const std::optional<tolvere::AdConfig>& ads) {
  if (!ads) return ads;
  return tolvere::AdConfig(true, 2.0f, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ads->vastUrl(),
                           std::nullopt, std::nullopt);
}

// The rig's stream configuration, every break with a skip control.
StreamConfig withControls(StreamConfig config) {
  config.prerollAdConfig = withSkip(config.prerollAdConfig);
  config.midrollAdConfig = withSkip(config.midrollAdConfig);
  return config;
}

// Where a break stands when the host stops the session: an ad on screen with its skip and close
// controls, or the break still waiting for its VAST answer, which comes after the stop.
using Begin = std::function<void(RealProvider&)>;

struct StopCase {
  const char* name;
  VideoType videoType;
  Begin begin;
};

void PrintTo(const StopCase& row, std::ostream* os) { *os << row.name; }

// 3 s into the break's first ad, whose skip control has let go; the next ad would fit.
Begin midrollPlaying() {
  return [](RealProvider& rig) {
    rig.send(startOf(30, "/twentyten"));
    rig.advance(3);
  };
}

Begin prerollPlaying() {
  return [](RealProvider& rig) {
    rig.scheduler->setStreamConfig(withControls(rig.streamConfig(2, 30, "/twentyten")));
    rig.advance(3);
  };
}

// Not settled: the answer comes after the stop.
Begin midrollWaiting(const std::string& path) {
  return [path](RealProvider& rig) { rig.sendUnsettled(startOf(30, path)); };
}

Begin prerollWaiting(const std::string& path) {
  return [path](RealProvider& rig) { rig.scheduler->setStreamConfig(withControls(rig.streamConfig(1, 30, path))); };
}

// Being prepared while the notice counts down.
Begin midrollPrepared() {
  return [](RealProvider& rig) {
    rig.send(waitFor(4));
    rig.sendUnsettled(prepareIn(3.5, 30, "/pair"));
  };
}

const StopCase stopCases[] = {
    {"AnOnDemandMidrollWithAnAdPlaying", VideoType::vod, midrollPlaying()},
    {"ALiveMidrollWithAnAdPlaying", VideoType::live, midrollPlaying()},
    {"AnOnDemandPrerollWithAnAdPlaying", VideoType::vod, prerollPlaying()},
    {"ALivePrerollWithAnAdPlaying", VideoType::live, prerollPlaying()},
    {"AnOnDemandMidrollThenLateAds", VideoType::vod, midrollWaiting("/pair")},
    {"AnOnDemandMidrollThenALateFailure", VideoType::vod, midrollWaiting("/gone")},
    {"ALiveMidrollThenLateAds", VideoType::live, midrollWaiting("/pair")},
    {"AnOnDemandPrerollThenLateAds", VideoType::vod, prerollWaiting("/pair")},
    {"AnOnDemandPrerollThenALateFailure", VideoType::vod, prerollWaiting("/gone")},
    {"ALivePrerollThenLateAds", VideoType::live, prerollWaiting("/pair")},
    {"ALivePrerollThenALateFailure", VideoType::live, prerollWaiting("/gone")},
    {"AnOnDemandMidrollPreparedUnderTheNotice", VideoType::vod, midrollPrepared()},
    {"ALiveMidrollPreparedUnderTheNotice", VideoType::live, midrollPrepared()},
};

// What the host's player and video view show.
struct HostState {
  int plays;
  int pauses;
  float rate;
  float volume;
  std::vector<std::string> views;  // the video view's subviews, by class

  friend bool operator==(const HostState&, const HostState&) = default;
};

void PrintTo(const HostState& state, std::ostream* os) {
  *os << "plays " << state.plays << ", pauses " << state.pauses << ", rate " << state.rate << ", volume "
      << state.volume << ", views [";
  for (const auto& view : state.views) *os << " " << view;
  *os << " ]";
}

class MidBreakStop : public RealProvider {
 protected:
  void begin(const StopCase& row) {
    contentPlayer->setVolume(hostVolume);
    answer("/twentyten", {{"twenty", 20}, {"ten", 10}});
    configure(row.videoType);
    row.begin(*this);
  }

  // As the session configures its scheduler, with a close callback and no preroll.
  void configure(VideoType videoType) {
    scheduler->setCloseCompletion([this] { ++closed; });
    scheduler->setVideoType(videoType);
    scheduler->setStreamConfig(withControls(streamConfig()));
  }

  HostState host() const {
    std::vector<std::string> views;
    for (const auto& view : videoView->subviews()) views.push_back(view->className());
    return {contentPlayer->playCount(), contentPlayer->pauseCount(), contentPlayer->rate(), contentPlayer->volume(),
            views};
  }

  // Presses every control that the break left on screen.
  void press(const std::vector<std::shared_ptr<platform::View>>& controls) {
    for (const auto& control : controls) {
      if (auto skip = std::dynamic_pointer_cast<tolvere::SkipView>(control)) {
        if (auto button = skip->actionButton()) button->sendPrimaryAction();
      }
      if (auto close = std::dynamic_pointer_cast<tolvere::TLCloseView>(control)) {
        if (auto button = close->closeButton()) button->sendPrimaryAction();
      }
    }
  }

  // The host starts the same session again, or a new session for the same player, as a channel
  // change during a break does.
  void goOn(bool sameSession, VideoType videoType) {
    real = IMAAdsProvider::create(bundle, engine);
    if (sameSession) return scheduler->setAdsProvider(real);
    startScheduler(real);
    configure(videoType);
  }

  int closed = 0;
};

class HandsThePlayerBack : public MidBreakStop, public ::testing::WithParamInterface<StopCase> {};

}  // namespace

// Inside stop() the break ends: its ad stops and live content gets its volume back, while the
// content is neither played nor paused; its overlays are gone by the main queue's next turn. After
// that nothing of the stopped break acts, neither a late VAST answer nor a press on a control that
// was still on screen. Changed on purpose: a stop used to leave the break as it was, its cover up,
// live content muted and its skip control live (a press started the next ad).
TEST_P(HandsThePlayerBack, AndNothingOfTheBreakActsAfterwards) {
  begin(GetParam());
  const auto atStop = host();
  const auto controls = videoView->subviews();
  const auto adsRequested = engine->requestedAdIds().size();

  scheduler->stop();
  EXPECT_FALSE(adOnScreen());
  EXPECT_EQ(contentPlayer->volume(), hostVolume);
  press(controls);
  queue.drain();
  const HostState handedBack{atStop.plays, atStop.pauses, atStop.rate, hostVolume, {}};
  EXPECT_EQ(host(), handedBack);
  EXPECT_FALSE(notice());

  press(controls);
  advance(60);
  EXPECT_EQ(host(), handedBack);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(engine->requestedAdIds().size(), adsRequested);
}

INSTANTIATE_TEST_SUITE_P(MidBreak, HandsThePlayerBack, ::testing::ValuesIn(stopCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class AfterTheStop : public MidBreakStop, public ::testing::WithParamInterface<std::tuple<StopCase, bool>> {};

}  // namespace

// The same session started again begins with no break in progress: the VAST answer held across
// the stop leaves the content neither muted nor covered. A new session for the same player finds
// the content uncovered and with its volume. Either way the next break plays as any break does.
// Changed on purpose: a break stopped with its ad on screen used to stay under way for good.
TEST_P(AfterTheStop, TheNextBreakPlaysAsAnyBreakDoes) {
  const auto& [row, sameSession] = GetParam();
  begin(row);
  scheduler->stop();
  queue.drain();
  goOn(sameSession, row.videoType);
  advance(2);
  EXPECT_EQ(flags(), "");
  EXPECT_TRUE(videoView->subviews().empty());
  EXPECT_EQ(contentPlayer->volume(), hostVolume);

  send(startOf(20, "/pair"));
  advance(1);
  EXPECT_TRUE(adOnScreen());
  EXPECT_TRUE(coverShown());
  if (row.videoType == VideoType::live) {
    EXPECT_EQ(contentPlayer->volume(), 0.0f);
  } else {
    EXPECT_EQ(contentPlayer->rate(), 0.0f);
  }
  advance(21);
  EXPECT_EQ(engine->requestedAdIds().back(), "twenty");
  EXPECT_TRUE(videoView->subviews().empty());
  EXPECT_EQ(contentPlayer->volume(), hostVolume);
  EXPECT_EQ(contentPlayer->rate(), 1.0f);
  EXPECT_EQ(flags(), "");
}

INSTANTIATE_TEST_SUITE_P(MidBreak, AfterTheStop, ::testing::Combine(::testing::ValuesIn(stopCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "SameSession" : "NewSession");
                         });

// A stop during the preroll: the behaviour, which sat the preroll out, reports its breaks again
// once the session is started again.
TEST_F(MidBreakStop, AfterAStopDuringThePrerollTheIntervalBreaksComeAgain) {
  answer("/ads", {{"ten", 10}});
  auto config = withControls(streamConfig(1, 30, "/pair"));
  config.breakingAdsMode = StreamConfig::Mode::interval;
  config.midrollTime = 10;
  config.midrollPods = 1;
  config.maxMidrollTime = 20;
  scheduler->behavaiour = tolvere::IntervalSchedulerBehaivour::create(config, scheduler->timedEventOccured);
  scheduler->setStreamConfig(config);
  advance(3);
  ASSERT_TRUE(adOnScreen());
  scheduler->stop();
  scheduler->setAdsProvider(IMAAdsProvider::create(bundle, engine));

  bool covered = false;
  for (double position = 0; position < 40 && !covered; position += 0.5) {
    scheduler->setPlaybackProgress(tolvere::PlaybackProgress(position, 0.5));
    advance(0.5);
    covered = coverShown() && adOnScreen();
  }
  EXPECT_TRUE(covered) << "the first interval break plays";
}
