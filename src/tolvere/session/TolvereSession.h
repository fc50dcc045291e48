#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Url.h"
#include "platform/media/Player.h"
#include "tolvere/config/Config.h"
#include "tolvere/config/ConfigProvider.h"
#include "tolvere/config/SDKConfig.h"
#include "tolvere/log/TolvereLogs.h"
#include "tolvere/manifest/ManifestParser.h"
#include "tolvere/playback/ObservationType.h"
#include "tolvere/playback/VideoType.h"
#include "tolvere/player/TolvereAVPlayer.h"
#include "tolvere/proxy/PlayerProxyServer.h"
#include "tolvere/scheduler/TolvereScheduler.h"
#include "tolvere/session/PendingPlaylists.h"

namespace tolvere {

// The host's handle on the framework for one stream: it obtains the ad configuration, routes the
// stream through the local proxy, samples playback and drives the scheduler. Main thread only,
// but for the proxy's body callback.
class TolvereSession : public std::enable_shared_from_this<TolvereSession> {
 public:
  // noConfigProvided: the settings name no configuration source. proxyPortUnavailable: the stream
  // proxy cannot listen on port 8080 because another program holds it; the player would play
  // through that program, without the proxy and without ads.
  enum class SessionError { noConfigProvided, proxyPortUnavailable };
  // What prepareURL reports on failure: the configuration loader's error (`urlNotFound` also when
  // the proxied URL text forms no URL), or a SessionError.
  using Error = std::variant<ConfigProvider::Error, SessionError>;
  using PrepareCompletion = std::function<void(platform::Result<platform::Url, Error>)>;

  // The name of the debug notification, published for the host.
  static constexpr const char* updeteDebugInfo = tolvere::updeteDebugInfo;

  static std::shared_ptr<TolvereSession> create(SDKConfig sdkConfig, std::function<void()> closeCompletion = {}) {
    return std::make_shared<TolvereSession>(std::move(sdkConfig), std::move(closeCompletion));
  }
  TolvereSession(SDKConfig sdkConfig, std::function<void()> closeCompletion)
      : sdkConfig_(std::move(sdkConfig)), closeCompletion_(std::move(closeCompletion)) {}
  TolvereSession(const TolvereSession&) = delete;
  TolvereSession& operator=(const TolvereSession&) = delete;

  // The host's player bundle; set it before start().
  std::shared_ptr<TolvereAVPlayer> player;
  const SDKConfig& sdkConfig() const { return sdkConfig_; }

  // Starts a scheduler and the proxy, obtains the configuration, and answers once, on the main
  // queue after this call has returned, with the URL the player must play or the error. When the
  // proxy cannot listen, the answer is proxyPortUnavailable and no configuration is requested.
  void prepareURL(const platform::Url& videoURL, PrepareCompletion completion);
  // Gives the scheduler its ads provider and starts sampling playback. Nothing without a player.
  void start();
  // Stops sampling, the proxy and the scheduler, which ends a break under way and hands the player
  // back. The objects stay; start() resumes.
  void stop();
  // Uses the configuration as it is (no merge) and selects the behaviour at once.
  void setConfig(std::shared_ptr<Config> config);
  // Downloads a configuration from this base URL; on success uses it and selects the behaviour.
  // A failure changes nothing.
  void setConfigURL(std::string configURL);
  void setConsentString(std::string text) { sdkConfig_.consentString = std::move(text); }

  // State, for the host's diagnostics and for tests.
  const std::shared_ptr<Config>& config() const { return config_; }
  const std::optional<VideoType>& videoType() const { return videoType_; }
  ObservationType observationType() const { return observationType_; }
  const std::shared_ptr<TolvereScheduler>& tolvereScheduler() const { return tolvereScheduler_; }
  const std::shared_ptr<PlayerProxyServer>& server() const { return server_; }
  const std::shared_ptr<ManifestParser>& manifestParser() const { return manifestParser_; }
  const std::shared_ptr<ConfigProvider>& configProvider() const { return configProvider_; }
  const std::optional<double>& totalManifestDuration() const { return totalManifestDuration_; }
  double oldTime() const { return oldTime_; }
  bool isObserving() const { return timeObserver_.has_value(); }

 private:
  using ConfigOutcome = platform::Result<std::shared_ptr<Config>, Error>;
  using ConfigCompletion = std::function<void(ConfigOutcome)>;

  void getStreamConfig(ConfigCompletion completion);
  void downloadStreamConfig(const std::string& url, ConfigCompletion completion);
  // True when the new proxy listens.
  bool startWebserver(const std::string& proxyHost);

  void setObservationType(ObservationType observationType);
  void setVideoType(std::optional<VideoType> videoType);
  void addObserver();
  void removeObserver();
  void tick();
  // Analyses the oldest playlist waiting, then asks the main queue for the next turn.
  static void analyseNextPlaylist(const std::weak_ptr<TolvereSession>& weak);
  void playlistBodyArrived(const platform::SharedData& body);
  void setUpBehaviur();
  // A callback that keeps the reported playlist total, holding the session weakly.
  std::function<void(double)> totalKeeper();

  SDKConfig sdkConfig_;
  std::function<void()> closeCompletion_;
  std::shared_ptr<TolvereScheduler> tolvereScheduler_;
  std::shared_ptr<Config> config_;
  std::shared_ptr<PlayerProxyServer> server_;
  std::shared_ptr<ManifestParser> manifestParser_ = ManifestParser::create();
  // The bodies handed over by the proxy's workers, waiting for the main thread.
  const std::shared_ptr<PendingPlaylists> pendingPlaylists_ = std::make_shared<PendingPlaylists>();
  std::shared_ptr<ConfigProvider> configProvider_;
  std::optional<double> totalManifestDuration_;
  double oldTime_ = 0;
  std::optional<platform::Player::TimeObserverToken> timeObserver_;
  ObservationType observationType_ = ObservationType::slow;
  std::optional<VideoType> videoType_;
  // Between stop() and the next start(): no playlist is analysed.
  bool stopped_ = false;
};

}  // namespace tolvere
