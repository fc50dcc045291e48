/*
 * Tests a session that gets its ad configuration from a URL or from the host, starts a local proxy
 * on localhost:8080, hands the host a proxied stream URL, and then reads the media playlists
 * passing through that proxy to decide the stream kind and install a scheduler behaviour.
 * SessionTest owns a LocalOrigin server, a fake player and a player bundle. prepare() calls
 * prepareURL and runs the main queue until the host's completion arrives. playThroughProxy()
 * serves a body from the origin, fetches it through the proxy and waits for the network to settle.
 * Each test leaves the session stopped and the network settled, so no request or observer outlives
 * it.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UrlSession.h"
#include "platform/ui/View.h"
#include "support/FakePlayer.h"
#include "support/LocalOrigin.h"
#include "support/PortHolder.h"
#include "support/SettledNetwork.h"
#include "tolvere/behaviours/IntervalSchedulerBehaivour.h"
#include "tolvere/behaviours/LiveSlotsSchedulerBehaivour.h"
#include "tolvere/behaviours/ManifestSchedulerBehaivour.h"
#include "tolvere/behaviours/WODSlotsSchedulerBehaivour.h"
#include "tolvere/session/TolvereSession.h"
#include "support/PrintByName.h"

using platform::MainQueue;
using testsupport::FakePlayer;
using testsupport::LocalOrigin;
using tolvere::ConfigProvider;
using tolvere::TolvereSession;
using tolvere::VideoType;

namespace {

using testsupport::PrintTo;

using Outcome = platform::Result<platform::Url, TolvereSession::Error>;

// Decodes the JSON text and returns the decoded configuration object that tests pass to the
// session as the host's own configuration.
std::shared_ptr<tolvere::Config> configFrom(const std::string& json) { return tolvere::ConfigData::decode(json).data(); }

// Wraps per-section JSON under "data"; document("{}") yields {"data": {"default": {}, "live": {},
// "onDemand": {}}}, so callers only spell out what differs from empty.
std::string document(const std::string& defaults, const std::string& live = "{}", const std::string& onDemand = "{}") {
  return R"({"data": {"default": )" + defaults + R"(, "live": )" + live + R"(, "onDemand": )" + onDemand + "}}";
}

// Channel "ch", publisher "pub" and configuration id "cfg" are fixed here; the download test
// expects all three in the configuration request's query.
tolvere::SDKConfig settings(std::optional<std::string> configURL, std::shared_ptr<tolvere::Config> adsConfig) {
  return tolvere::SDKConfig("ch", "pub", "cfg", std::move(configURL), std::move(adsConfig), std::nullopt);
}

// Every segment lasts 6 s and the list ends with EXT-X-ENDLIST, so vodPlaylist(3) spans 18 s, the
// timeCounter the stream-kind test expects.
std::string vodPlaylist(int segments) {
  std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n";
  for (int i = 0; i < segments; ++i) text += "#EXTINF:6.0,\ns" + std::to_string(i) + ".ts\n";
  return text + "#EXT-X-ENDLIST\n";
}

// Same 6 s segments but with a media sequence and no end tag; the selection tests expect the
// session to read this body as live.
std::string livePlaylist(int segments) {
  std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:100\n";
  for (int i = 0; i < segments; ++i) text += "#EXTINF:6.0,\ns" + std::to_string(i) + ".ts\n";
  return text;
}

// Fixture shared by every test here; the player bundle is only attached to the session by tests
// that need a player.
struct SessionTest : ::testing::Test {
  LocalOrigin origin;
  std::shared_ptr<FakePlayer> player = FakePlayer::create();
  // The bundle wraps the fake player in a 1920x1080 view; tests inspect its videoView's subviews
  // to see whether a cover was put up.
  std::shared_ptr<tolvere::TolvereAVPlayer> bundle = tolvere::TolvereAVPlayer::create(
      player, platform::View::create({0, 0, 1920, 1080}), tolvere::TolvereTVAVPlayerViewController::create());
  std::shared_ptr<TolvereSession> session;

  // Stopping before settling means the proxy and any time observer are shut down before the
  // network is drained, so nothing carries over to the next test.
  ~SessionTest() override {
    if (session) session->stop();
    testsupport::settleNetwork([] { return false; });
  }

  void settle() {
    testsupport::settleNetwork([] { return false; });
  }

  // prepareURL and the outcome the host receives.
  Outcome prepare(const std::string& stream) {
    // Set only by the completion; it stays empty until the main queue delivers the outcome.
    std::optional<Outcome> outcome;
    session->prepareURL(*platform::Url::parse(stream), [&](Outcome result) { outcome = std::move(result); });
    // The completion must not run inside prepareURL itself; hosts rely on hearing the result
    // later, from the main queue.
    EXPECT_FALSE(outcome) << "the host hears after prepareURL returned";
    // Pumps the main queue until the outcome arrives, with a limit of 20.
    MainQueue::main().runUntil([&] { return outcome.has_value(); }, 20);
    return *outcome;
  }

  // The player asks the proxy for `path`, which the origin answers with `body`.
  void playThroughProxy(const std::string& path, const std::string& body) {
    // The origin must know the route before the request goes out, because the proxy forwards the
    // request to it straight away.
    origin.route(path, {200, "application/vnd.apple.mpegurl", body});
    // The response is ignored; what matters is that the body passes through the proxy, where the
    // session reads it.
    platform::UrlSession::shared().dataTask(*platform::Url::parse("http://localhost:8080" + path),
                                            [](platform::Result<platform::HttpResponse, platform::UrlError>) {});
    settle();
  }
};

// Neither a configuration URL nor a host configuration: prepare fails with noConfigProvided, yet
// the scheduler and proxy server already exist and no configuration is stored.
TEST_F(SessionTest, WithoutAConfigurationSourceTheHostHearsNoConfigProvided) {
  session = TolvereSession::create(settings(std::nullopt, nullptr));
  auto outcome = prepare("http://cdn.example.com/v.m3u8");
  ASSERT_TRUE(outcome.isFailure());
  EXPECT_EQ(std::get<TolvereSession::SessionError>(outcome.error()), TolvereSession::SessionError::noConfigProvided);
  EXPECT_TRUE(session->tolvereScheduler());
  EXPECT_TRUE(session->server());
  EXPECT_FALSE(session->config());
}

TEST_F(SessionTest, ABusyProxyPortIsReportedInsteadOfTheProxiedUrl) {
  origin.route("/config.json", {200, "application/json", document("{}")});
  session = TolvereSession::create(settings(origin.url("/config.json"), nullptr));
  {
    // Holding the proxy's port on IPv4 keeps the proxy from binding to it for as long as this
    // scope lasts.
    testsupport::PortHolder other(AF_INET, tolvere::PlayerProxyServer::port);
    ASSERT_TRUE(other.held());
    auto outcome = prepare("http://cdn.example.com/v.m3u8");
    ASSERT_TRUE(outcome.isFailure());
    EXPECT_EQ(std::get<TolvereSession::SessionError>(outcome.error()),
              TolvereSession::SessionError::proxyPortUnavailable);
    EXPECT_FALSE(session->config());
    // The port failure comes before any configuration download, so the origin never receives a
    // request.
    EXPECT_TRUE(origin.requests().empty()) << "no configuration is requested";
  }
  // The holder has released the port at the end of the scope, so the same session now prepares
  // successfully.
  EXPECT_TRUE(prepare("http://cdn.example.com/v.m3u8").isSuccess()) << "the port is free again";
}

struct ProxiedCase {
  const char* stream;
  const char* played;
};
void PrintTo(const ProxiedCase& param, std::ostream* out) { *out << param.stream; }

class ProxiedUrl : public SessionTest, public ::testing::WithParamInterface<ProxiedCase> {};

// Per the table, the scheme becomes http and the authority becomes localhost:8080 while user info,
// path, query and fragment stay as written, even where they repeat the original host; an empty
// path becomes "/" and a file URL is returned unchanged.
TEST_P(ProxiedUrl, ReplacesTheStreamsAuthorityAndScheme) {
  auto config = configFrom(document(R"({"prerollPods": 2})"));
  session = TolvereSession::create(settings(std::nullopt, config));
  auto outcome = prepare(GetParam().stream);
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_EQ(outcome.value().absoluteString(), GetParam().played);
  // The session keeps the very pointer the host passed in, not a copy.
  EXPECT_EQ(session->config(), config) << "the host's own object";
  // prerollPods was given only under "default", yet live now has 2: preparing merged the defaults
  // into that same object.
  EXPECT_EQ(config->live.prerollPods, 2) << "merged in place";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ProxiedUrl,
    ::testing::Values(
        ProxiedCase{"https://cdn.example.com/live/index.m3u8?token=a", "http://localhost:8080/live/index.m3u8?token=a"},
        ProxiedCase{"http://cdn.example.com:8443/v.m3u8?from=cdn.example.com:8443",
                    "http://localhost:8080/v.m3u8?from=cdn.example.com:8443"},
        ProxiedCase{"https://cdn.example.com/v.m3u8?next=https://cdn.example.com/a#t=https://x",
                    "http://localhost:8080/v.m3u8?next=https://cdn.example.com/a#t=https://x"},
        ProxiedCase{"http://cdn.example.com/cdn.example.com/v.m3u8", "http://localhost:8080/cdn.example.com/v.m3u8"},
        ProxiedCase{"http://me@cdn.example.com/v.m3u8", "http://me@localhost:8080/v.m3u8"},
        ProxiedCase{"http://[::1]:8081/v.m3u8?o=[::1]:8081", "http://localhost:8080/v.m3u8?o=[::1]:8081"},
        ProxiedCase{"http://cdn.example.com", "http://localhost:8080/"},
        ProxiedCase{"file:///tmp/v.m3u8?q=1", "file:///tmp/v.m3u8?q=1"}));

TEST_F(SessionTest, TheOriginReceivesThePathAndQueryExactlyAsTheHostWroteThem) {
  session = TolvereSession::create(settings(std::nullopt, configFrom(document("{}"))));
  const auto authority = "127.0.0.1:" + std::to_string(origin.port());
  // The path and the query both contain the origin's authority and localhost:8080, so any rewrite
  // that touched them would show up in what the origin receives.
  const auto path = "/echo/" + authority + "/x.m3u8";
  const auto query = "origin=" + authority + "&back=http://" + authority + "/y&self=localhost:8080";
  origin.route(path, {200, "application/vnd.apple.mpegurl", "#EXTM3U\n"});
  auto outcome = prepare(origin.url(path + "?" + query));
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_EQ(outcome.value().absoluteString(), "http://localhost:8080" + path + "?" + query);

  // Shared ownership keeps the promise alive inside a callback that may run after this scope or on
  // another thread.
  auto status = std::make_shared<std::promise<long>>();
  platform::UrlSession::shared().dataTask(
      outcome.value(), [status](platform::Result<platform::HttpResponse, platform::UrlError> result) {
        // A transport failure is recorded as status 0, so it fails the 200 check instead of
        // hanging.
        status->set_value(result.isSuccess() ? result.value().statusCode : 0);
      });
  auto answered = status->get_future();
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(answered.get(), 200);
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, path);
  EXPECT_EQ(requests[0].query, query);
}

TEST_F(SessionTest, ADownloadedConfigurationWinsOverTheHostsAndIsMerged) {
  // Default sets midrollTime 300 and live overrides it with 600; the downloaded document replaces
  // the host's empty one.
  origin.route("/config.json", {200, "application/json", document(R"({"midrollTime": 300})", R"({"midrollTime": 600})")});
  session = TolvereSession::create(settings(origin.url("/config.json"), configFrom(document("{}"))));
  auto outcome = prepare("http://cdn.example.com/v.m3u8");
  ASSERT_TRUE(outcome.isSuccess());
  ASSERT_TRUE(session->config());
  // onDemand has no value of its own, so it takes the default's 300, while live keeps its own 600.
  EXPECT_EQ(session->config()->onDemand.midrollTime, 300);
  EXPECT_EQ(session->config()->live.midrollTime, 600);
  auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].query.value_or("").find("TL_PUBLISHERID=pub&TL_CHANNELID=ch&TL_CFGID=cfg"), std::string::npos);
}

TEST_F(SessionTest, ConfigurationFailuresReachTheHostAndLeaveNoConfiguration) {
  origin.route("/config.json", {500, "text/plain", "down"});
  // An HTTP 500 from the origin maps to httpError, and a string that is not a URL maps to
  // urlNotFound.
  for (auto [url, error] : {std::pair{origin.url("/config.json"), ConfigProvider::Error::httpError},
                            std::pair{std::string("no url at all"), ConfigProvider::Error::urlNotFound}}) {
    session = TolvereSession::create(settings(url, nullptr));
    auto outcome = prepare("http://cdn.example.com/v.m3u8");
    ASSERT_TRUE(outcome.isFailure()) << url;
    EXPECT_EQ(std::get<ConfigProvider::Error>(outcome.error()), error) << url;
    EXPECT_FALSE(session->config());
    // Each iteration's session is stopped before the next replaces it; the fixture's destructor
    // stops only the last.
    session->stop();
  }
}

TEST_F(SessionTest, TheFirstMediaPlaylistDecidesTheStreamKindOnce) {
  session = TolvereSession::create(settings(std::nullopt, configFrom(document("{}"))));
  ASSERT_TRUE(prepare(origin.url("/v/master.m3u8")).isSuccess());
  // A master playlist, which lists variants but no segments, leaves the stream kind undecided.
  playThroughProxy("/v/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n");
  EXPECT_FALSE(session->videoType());
  playThroughProxy("/v/low.m3u8", vodPlaylist(3));
  // The first media playlist, an on-demand one, decides vod.
  EXPECT_EQ(session->videoType(), VideoType::vod);
  playThroughProxy("/v/other.m3u8", livePlaylist(3));
  // A later live playlist does not change the kind already decided.
  EXPECT_EQ(session->videoType(), VideoType::vod);
  // 3 segments of 6 s from the first media playlist give 18; the live playlist added nothing.
  EXPECT_DOUBLE_EQ(session->manifestParser()->timeCounter(), 18);
}

// The proxy has handed the body over, but the main queue has not analysed it when the host stops:
// it decides nothing afterwards, so no preroll pauses or covers the host's player after the stop.
TEST_F(SessionTest, APlaylistStillWaitingAtTheStopDecidesNothingAfterIt) {
  session = TolvereSession::create(settings(std::nullopt, configFrom(document(R"({"prerollPods": 1})"))));
  session->player = bundle;
  ASSERT_TRUE(prepare(origin.url("/v/index.m3u8")).isSuccess());
  session->start();
  origin.route("/v/index.m3u8", {200, "application/vnd.apple.mpegurl", vodPlaylist(3)});
  auto answered = std::make_shared<std::promise<void>>();
  platform::UrlSession::shared().dataTask(
      *platform::Url::parse("http://localhost:8080/v/index.m3u8"),
      [answered](platform::Result<platform::HttpResponse, platform::UrlError>) { answered->set_value(); });
  // The proxy hands the body on before it answers; the main queue has not run since.
  ASSERT_EQ(answered->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  // Stopped while the handed-over body still waits for the main queue; settling afterwards lets
  // that queued work run.
  session->stop();
  settle();
  // The late body still decides no kind, and the prerollPods of 1 leads to no pause and no cover.
  EXPECT_FALSE(session->videoType());
  EXPECT_EQ(player->pauseCount(), 0);
  EXPECT_TRUE(bundle->videoView->subviews().empty()) << "no cover";
  EXPECT_FALSE(session->tolvereScheduler()->isPrerollActive);
}

struct SelectionCase {
  const char* name;
  // Inserted verbatim as JSON, so string values carry their own quotes.
  const char* mode;  // JSON value of breakingAdsMode, or "" for none
  bool live;
  std::optional<std::string> adMode;
  const char* behaviour;
};

class Selection : public SessionTest, public ::testing::WithParamInterface<SelectionCase> {};

// Names a behaviour by its dynamic type: "none" for null, "other" for a type not listed here.
std::string behaviourName(const std::shared_ptr<tolvere::TolvereSchedulerBehaivour>& behaviour) {
  if (!behaviour) return "none";
  if (std::dynamic_pointer_cast<tolvere::IntervalSchedulerBehaivour>(behaviour)) return "interval";
  if (std::dynamic_pointer_cast<tolvere::LiveSlotsSchedulerBehaivour>(behaviour)) return "live slots";
  if (std::dynamic_pointer_cast<tolvere::WODSlotsSchedulerBehaivour>(behaviour)) return "on-demand slots";
  if (std::dynamic_pointer_cast<tolvere::ManifestSchedulerBehaivour>(behaviour)) return "cue points";
  return "other";
}

TEST_P(Selection, InstallsTheBehaviourOfTheModeAndKind) {
  const auto& c = GetParam();
  // An empty mode gives "{}", so neither section has a breakingAdsMode; otherwise the same mode
  // goes into both the live and the onDemand sections.
  std::string mode = *c.mode ? std::string(R"({"breakingAdsMode": )") + c.mode + "}" : "{}";
  session = TolvereSession::create(settings(std::nullopt, configFrom(document("{}", mode, mode))));
  ASSERT_TRUE(prepare(origin.url("/v/index.m3u8")).isSuccess());
  // Cleared so adMode and live reflect only the selection caused by the playlist below.
  tolvere::TolvereLogs::clearLogs();
  playThroughProxy("/v/index.m3u8", c.live ? livePlaylist(3) : vodPlaylist(3));
  EXPECT_EQ(tolvere::TolvereLogs::shared()->adMode(), c.adMode);
  EXPECT_EQ(tolvere::TolvereLogs::shared()->live(), c.live);
  EXPECT_EQ(behaviourName(session->tolvereScheduler()->behavaiour), c.behaviour);
  EXPECT_EQ(session->tolvereScheduler()->videoType(), c.live ? VideoType::live : VideoType::vod);
  // The stream configuration reaches the scheduler even in the NoMode row, where no behaviour is
  // installed.
  EXPECT_TRUE(session->tolvereScheduler()->streamConfig()) << "handed over also without a mode";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Selection,
    ::testing::Values(SelectionCase{"IntervalVod", R"("os")", false, "Interval", "interval"},
                      SelectionCase{"SlotsVod", R"("default")", false, "Slots", "on-demand slots"},
                      SelectionCase{"SlotsLive", R"("default")", true, "Slots", "live slots"},
                      SelectionCase{"CueLive", R"("cue")", true, "Cue Points", "cue points"},
                      SelectionCase{"NoMode", "", false, std::nullopt, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, OnDemandSettingsWithAPrerollPauseTheContentAtSelection) {
  auto config = configFrom(document(R"({"prerollPods": 2})"));
  session = TolvereSession::create(settings(std::nullopt, nullptr));
  session->player = bundle;
  // prerollPods sits only under "default" and setConfig does not merge, so onDemand has no preroll
  // and the player is not paused.
  session->setConfig(config);  // before prepareURL: stored, the selection ends without a scheduler
  EXPECT_EQ(session->config(), config);
  EXPECT_EQ(config->onDemand.prerollPods, std::nullopt) << "setConfig does not merge";
  EXPECT_EQ(player->pauseCount(), 0);

  // Setting the preroll directly on the onDemand section and passing the configuration again
  // pauses the content once.
  config->onDemand.prerollPods = 2;
  session->setConfig(config);
  EXPECT_EQ(player->pauseCount(), 1);
}

TEST_F(SessionTest, StartInstallsOneObserverThatFollowsThePollingSpeed) {
  session = TolvereSession::create(settings(std::nullopt, configFrom(document("{}"))));
  ASSERT_TRUE(prepare("http://cdn.example.com/v.m3u8").isSuccess());
  tolvere::TolvereLogs::shared()->setAdMode("before");
  // Without a player, start installs no observer and leaves the debug record, including adMode
  // "before", untouched.
  session->start();  // no player: nothing at all
  EXPECT_FALSE(session->isObserving());
  EXPECT_EQ(tolvere::TolvereLogs::shared()->adMode(), "before");

  session->player = bundle;
  session->start();
  // A second start adds no observer: exactly one, polling every 1.0 s.
  session->start();
  EXPECT_EQ(player->timeObserverIntervals(), std::vector<double>{1.0});
  // The start with a player cleared the debug record, so the earlier adMode is gone.
  EXPECT_FALSE(tolvere::TolvereLogs::shared()->adMode()) << "the debug record starts empty";
  session->tolvereScheduler()->changeObservationType(tolvere::ObservationType::fast);
  // Switching to fast observation replaces the 1.0 s observer with a single 0.05 s one.
  EXPECT_EQ(player->timeObserverIntervals(), std::vector<double>{0.05});
  session->stop();
  session->stop();
  // Stopping twice is harmless and leaves no observer installed.
  EXPECT_EQ(player->timeObserverCount(), 0u);
}

struct TickCase {
  const char* name;
  bool live;
  // Absent for a player item that reports no seekable range.
  std::optional<std::pair<double, double>> seekable;  // start, duration
  double current;
  double expectedSample;
  // The value the debug record's pos is expected to hold after one tick.
  std::int64_t expectedPos;
};

class Tick : public SessionTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(Tick, SamplesThePositionOnTheCuePointScale) {
  const auto& c = GetParam();
  session = TolvereSession::create(settings(std::nullopt, configFrom(document("{}"))));
  session->player = bundle;
  ASSERT_TRUE(prepare(origin.url("/v/index.m3u8")).isSuccess());
  // 6 segments of 6 s, so the playlist spans 36 s.
  playThroughProxy("/v/index.m3u8", c.live ? livePlaylist(6) : vodPlaylist(6));  // 36 s of playlist
  session->start();
  if (c.seekable) player->item()->setSeekableSeconds(c.seekable->first, c.seekable->second);
  player->item()->setCurrentSeconds(c.current);
  // One observer tick samples the item's current time into the scheduler's playback progress, with
  // the 1.0 s polling delay.
  player->fireTimeObservers();
  EXPECT_NEAR(session->tolvereScheduler()->playbackProgress().position(), c.expectedSample, 1e-9);
  EXPECT_EQ(session->tolvereScheduler()->playbackProgress().pollingDelay(), 1.0);
  EXPECT_EQ(tolvere::TolvereLogs::shared()->pos(), c.expectedPos);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Tick,
    ::testing::Values(TickCase{"LiveAheadOfThePlayhead", true, std::pair{100.0, 30.0}, 110, 26, 26},
                      TickCase{"OnDemandPlayhead", false, std::pair{0.0, 36.0}, 42.6, 42.6, -43},
                      TickCase{"OnDemandWithoutSeekableRanges", false, std::nullopt, 12.5, 12.5, -13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, ATickWithoutAFiniteTimeChangesNothing) {
  session = TolvereSession::create(settings(std::nullopt, configFrom(document("{}"))));
  session->player = bundle;
  ASSERT_TRUE(prepare("http://cdn.example.com/v.m3u8").isSuccess());
  session->start();
  // A non-finite time is ignored: pos stays unset and the scheduler's position keeps its initial
  // 0.
  player->item()->setCurrentTime(platform::MediaTime::invalid());
  player->fireTimeObservers();
  EXPECT_FALSE(tolvere::TolvereLogs::shared()->pos());
  EXPECT_EQ(session->tolvereScheduler()->playbackProgress().position(), 0);
}

}  // namespace
