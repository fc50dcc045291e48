#include "tolvere/session/TolvereSession.h"

#include <cmath>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "tolvere/ads/IMAAdsProvider.h"
#include "tolvere/behaviours/IntervalSchedulerBehaivour.h"
#include "tolvere/behaviours/LiveSlotsSchedulerBehaivour.h"
#include "tolvere/behaviours/ManifestSchedulerBehaivour.h"
#include "tolvere/behaviours/WODSlotsSchedulerBehaivour.h"
#include "tolvere/config/TolvereConfigURL.h"

namespace tolvere {

namespace {

// The stream's authority as the player addresses it: the host, and the port when the URL names one.
std::string authorityOf(const platform::Url& url) {
  auto host = url.host().value_or("");
  if (host.empty()) return host;
  auto port = url.port();
  return port ? host + ":" + std::to_string(*port) : host;
}

// The URL the player plays: the stream's own host and port become the proxy's and its secure
// scheme plain (the proxy speaks plain HTTP), while its path and query stay exactly as written:
// the proxy hands them on to the origin as it gets them. A URL without a host (only a file URL
// parses so) stays as it is.
std::optional<platform::Url> proxiedURL(const platform::Url& videoURL, const std::string& authority) {
  if (authority.empty()) return videoURL;
  auto scheme = videoURL.scheme().value_or("");
  if (scheme == "https") scheme = "http";
  return videoURL.withSchemeAndAuthority(scheme, PlayerProxyServer::authority);
}

// A strong hold of the session that the first caller takes away, so that no copy of a one-shot
// completion keeps the session alive on a worker thread once the completion has run.
using SessionHold = std::shared_ptr<std::shared_ptr<TolvereSession>>;

}  // namespace

void TolvereSession::prepareURL(const platform::Url& videoURL, PrepareCompletion completion) {
  using Outcome = platform::Result<platform::Url, Error>;
  tolvereScheduler_ = TolvereScheduler::create();
  tolvereScheduler_->start();

  const std::string authority = authorityOf(videoURL);
  // The proxy fetches from the stream's own scheme and authority, so https and other ports play.
  if (!startWebserver(authority.empty() ? std::string() : videoURL.scheme().value_or("http") + "://" + authority)) {
    // The proxied URL would lead the player to whatever holds the port, so none is handed out.
    platform::MainQueue::main().async([completion = std::move(completion)] {
      completion(Outcome::failure(SessionError::proxyPortUnavailable));
    });
    return;
  }

  auto hold = std::make_shared<std::shared_ptr<TolvereSession>>(shared_from_this());
  getStreamConfig([hold, completion = std::move(completion), videoURL, authority](ConfigOutcome outcome) {
    auto self = std::move(*hold);
    if (!self) return;
    platform::MainQueue::main().async([self = std::move(self), completion, videoURL, authority,
                                       outcome = std::move(outcome)] {
      if (outcome.isFailure()) return completion(Outcome::failure(outcome.error()));
      auto url = proxiedURL(videoURL, authority);
      if (!url) return completion(Outcome::failure(ConfigProvider::Error::urlNotFound));
      self->config_ = outcome.value();
      completion(Outcome::success(*url));
    });
  });
}

void TolvereSession::getStreamConfig(ConfigCompletion completion) {
  if (sdkConfig_.configURL()) return downloadStreamConfig(*sdkConfig_.configURL(), std::move(completion));
  if (sdkConfig_.adsConfig) {
    sdkConfig_.adsConfig->mergeConfigs();
    return completion(ConfigOutcome::success(sdkConfig_.adsConfig));
  }
  completion(ConfigOutcome::failure(SessionError::noConfigProvided));
}

void TolvereSession::downloadStreamConfig(const std::string& url, ConfigCompletion completion) {
  auto text = TolvereConfigURL(sdkConfig_, url).build();
  auto requestURL = text ? platform::Url::parseReference(*text) : std::nullopt;
  if (!requestURL) return completion(ConfigOutcome::failure(ConfigProvider::Error::urlNotFound));
  configProvider_ = ConfigProvider::create(*requestURL);
  configProvider_->load([completion = std::move(completion)](ConfigProvider::Outcome outcome) {
    if (outcome.isFailure()) return completion(ConfigOutcome::failure(outcome.error()));
    // Merged here, on the loader's thread, before any other part of the system sees the object.
    outcome.value()->mergeConfigs();
    completion(ConfigOutcome::success(outcome.value()));
  });
}

bool TolvereSession::startWebserver(const std::string& proxyHost) {
  // The old proxy must let go of the port before the new one listens on it.
  if (server_) server_->stop();
  std::weak_ptr<TolvereSession> weak = weak_from_this();
  server_ = PlayerProxyServer::create([weak, pending = pendingPlaylists_](const platform::SharedData& body) {
    // A worker thread: no strong hold here, the session is only touched on the main queue.
    if (weak.expired()) return;
    if (pending->add(body)) platform::MainQueue::main().async([weak] { analyseNextPlaylist(weak); });
  });
  return server_->start(proxyHost);
}

void TolvereSession::start() {
  if (!player) return;
  if (tolvereScheduler_) {
    tolvereScheduler_->setAdsProvider(IMAAdsProvider::create(player));
    std::weak_ptr<TolvereSession> weak = weak_from_this();
    tolvereScheduler_->changeObservationType = [weak](ObservationType type) {
      if (auto self = weak.lock()) self->setObservationType(type);
    };
  }
  stopped_ = false;
  addObserver();
  TolvereLogs::clearLogs();
}

void TolvereSession::stop() {
  removeObserver();
  if (server_) server_->stop();
  // A playlist not yet analysed must not decide the stream kind after the stop: that would pause
  // or cover the host's player for a preroll. The proxy is gone, so none of them is needed again.
  stopped_ = true;
  pendingPlaylists_->clear();
  if (tolvereScheduler_) tolvereScheduler_->stop();
}

void TolvereSession::setConfig(std::shared_ptr<Config> config) {
  config_ = std::move(config);
  setUpBehaviur();
}

void TolvereSession::setConfigURL(std::string configURL) {
  auto hold = std::make_shared<std::shared_ptr<TolvereSession>>(shared_from_this());
  downloadStreamConfig(configURL, [hold](ConfigOutcome outcome) {
    auto self = std::move(*hold);
    if (!self || outcome.isFailure()) return;
    platform::MainQueue::main().async([self = std::move(self), config = outcome.value()] {
      self->config_ = config;
      self->setUpBehaviur();
    });
  });
}

void TolvereSession::setObservationType(ObservationType observationType) {
  if (observationType == observationType_) return;
  observationType_ = observationType;
  removeObserver();
  addObserver();
}

void TolvereSession::setVideoType(std::optional<VideoType> videoType) {
  videoType_ = videoType;
  setUpBehaviur();
}

void TolvereSession::addObserver() {
  if (!player || !player->contentPlayer) return;
  if (timeObserver_) removeObserver();
  std::weak_ptr<TolvereSession> weak = weak_from_this();
  timeObserver_ = player->contentPlayer->addPeriodicTimeObserver(getInterval(observationType_), platform::MainQueue::main(),
                                                                 [weak](platform::MediaTime) {
                                                                   if (auto self = weak.lock()) self->tick();
                                                                 });
}

void TolvereSession::removeObserver() {
  if (timeObserver_ && player && player->contentPlayer) player->contentPlayer->removeTimeObserver(*timeObserver_);
  timeObserver_.reset();
}

void TolvereSession::tick() {
  if (!player || !player->contentPlayer) return;
  auto item = player->contentPlayer->currentItem();
  if (!item) return;
  double liveOffset = 0;
  double seekableEnd = 0;
  auto ranges = item->seekableTimeRanges();
  if (!ranges.empty()) {
    double start = ranges.back().start.seconds();
    double duration = ranges.back().duration.seconds();
    liveOffset = totalManifestDuration_.value_or(0) - duration;
    seekableEnd = start + duration;
  }
  double current = item->currentTime().seconds();
  // For a live stream: the seconds of playlist after the playhead, the scale of the cue points.
  double position = seekableEnd - current;
  bool live = videoType_ == VideoType::live;
  if (live) position += liveOffset;
  if (position > oldTime_) manifestParser_->updateManifest();
  oldTime_ = position;

  double sample = live ? position : current;
  // The debug text prints the position negated, so on demand it shows the playhead time.
  double rounded = std::round(live ? position : -current);
  constexpr double int64Bound = 9223372036854775808.0;  // 2^63
  if (!std::isfinite(rounded) || !(rounded > -int64Bound && rounded < int64Bound)) return;
  TolvereLogs::shared()->setPos(static_cast<std::int64_t>(rounded));
  if (tolvereScheduler_) tolvereScheduler_->setPlaybackProgress(PlaybackProgress(sample, getInterValSecounds(observationType_)));
}

void TolvereSession::analyseNextPlaylist(const std::weak_ptr<TolvereSession>& weak) {
  auto self = weak.lock();
  if (!self) return;
  // A body that a worker still delivered after the stop is dropped too.
  if (self->stopped_) self->pendingPlaylists_->clear();
  const auto body = self->pendingPlaylists_->take();
  if (!body) return;
  self->playlistBodyArrived(body);
  // One body per turn, so that the player's ticks run between large playlists.
  platform::MainQueue::main().async([weak] { analyseNextPlaylist(weak); });
}

void TolvereSession::playlistBodyArrived(const platform::SharedData& body) {
  if (!videoType_) {
    if (auto kind = ManifestParser::checkVideoType(*body)) setVideoType(kind);
  }
  manifestParser_->setPlayListData(body);
}

std::function<void(double)> TolvereSession::totalKeeper() {
  std::weak_ptr<TolvereSession> weak = weak_from_this();
  return [weak](double total) {
    if (auto self = weak.lock()) self->totalManifestDuration_ = total;
  };
}

void TolvereSession::setUpBehaviur() {
  if (!config_) return;
  auto logs = TolvereLogs::shared();
  logs->setLive(false);
  StreamConfig streamConfig = config_->onDemand;
  if (videoType_ == VideoType::live) {
    logs->setLive(true);
    streamConfig = config_->live;
    auto keepTotal = totalKeeper();
    manifestParser_->setManifestParsed([keepTotal](const ManifestParser::CuePoints&, double total) { keepTotal(total); });
  } else if (streamConfig.prerollPods.value_or(0) > 0 && player && player->contentPlayer) {
    player->contentPlayer->pause();
  }

  auto scheduler = tolvereScheduler_;
  if (!scheduler) return;
  if (streamConfig.breakingAdsMode) {
    switch (*streamConfig.breakingAdsMode) {
      case StreamConfig::Mode::interval:
        logs->setAdMode("Interval");
        scheduler->behavaiour = IntervalSchedulerBehaivour::create(streamConfig, scheduler->timedEventOccured);
        break;
      case StreamConfig::Mode::slots:
        logs->setAdMode("Slots");
        if (videoType_ == VideoType::live) {
          scheduler->behavaiour = LiveSlotsSchedulerBehaivour::create(streamConfig, scheduler->timedEventOccured);
        } else {
          scheduler->behavaiour = WODSlotsSchedulerBehaivour::create(streamConfig, scheduler->timedEventOccured);
        }
        break;
      case StreamConfig::Mode::cue:
        logs->setAdMode("Cue Points");
        scheduler->behavaiour = ManifestSchedulerBehaivour::create(streamConfig, scheduler->timedEventOccured,
                                                                   manifestParser_, totalKeeper());
        break;
    }
  }
  scheduler->setCloseCompletion(closeCompletion_);
  scheduler->setVideoType(videoType_);
  scheduler->setStreamConfig(streamConfig);
}

}  // namespace tolvere
