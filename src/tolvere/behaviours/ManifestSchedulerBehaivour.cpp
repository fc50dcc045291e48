#include "tolvere/behaviours/ManifestSchedulerBehaivour.h"

#include <cmath>
#include <utility>

namespace tolvere {

namespace {

// Every cue break may hold this many ads, whatever the configuration says.
constexpr std::int64_t cueBreakPods = 1000;
constexpr double preparationWindow = 15.0;
constexpr double noCueAhead = 99999.0;

}  // namespace

std::shared_ptr<ManifestSchedulerBehaivour> ManifestSchedulerBehaivour::create(
    StreamConfig streamConfig, TimedEventOccured timedEventOccured, std::shared_ptr<ManifestParser> manifestParser,
    TotalManifestDuretionCalculeted totalManifestDuretionCalculeted) {
  std::shared_ptr<ManifestSchedulerBehaivour> behaviour(
      new ManifestSchedulerBehaivour(std::move(streamConfig), std::move(timedEventOccured), std::move(manifestParser),
                                     std::move(totalManifestDuretionCalculeted)));
  // Replaces the analysis's listener. The analysis keeps the handler after the behaviour is gone,
  // so it holds the behaviour weakly.
  const std::weak_ptr<ManifestSchedulerBehaivour> weak = behaviour;
  behaviour->manifestParser_->setManifestParsed([weak](const ManifestParser::CuePoints& cuePoints, double total) {
    TotalManifestDuretionCalculeted totalCallback;
    if (const auto self = weak.lock()) totalCallback = self->totalManifestDuretionCalculeted_;
    if (totalCallback) totalCallback(total);
    // The total's receiver may have let the behaviour go.
    if (const auto self = weak.lock()) self->cuePoints_ = cuePoints;
  });
  return behaviour;
}

ManifestSchedulerBehaivour::ManifestSchedulerBehaivour(StreamConfig streamConfig, TimedEventOccured timedEventOccured,
                                                       std::shared_ptr<ManifestParser> manifestParser,
                                                       TotalManifestDuretionCalculeted totalManifestDuretionCalculeted)
    : TolvereSchedulerBehaivour(std::move(timedEventOccured)),
      streamConfig_(std::move(streamConfig)),
      totalManifestDuretionCalculeted_(std::move(totalManifestDuretionCalculeted)),
      manifestParser_(std::move(manifestParser)) {}

void ManifestSchedulerBehaivour::calculeteTimings(const PlaybackProgress& playbackProgress) {
  if (!cuePoints_) return;
  // A `stopAd` does not end the tick, and its receiver may let this behaviour go.
  const auto keepAlive = weak_from_this().lock();
  const double position = playbackProgress.position();
  const auto& midroll = streamConfig_.midrollAdConfig;
  const std::optional<std::string> vastURL = midroll ? midroll->vastUrl() : std::nullopt;
  // A copy: the receiver of a `stopAd` may hand over a new list before the walk ends.
  const ManifestParser::CuePoints cues = *cuePoints_;
  double next = noCueAhead;
  for (const auto& cue : cues) {
    if (cue->type() == CuePoint::CuePointType::endAdd) {
      if (std::isfinite(cue->timeEnd) && std::round(cue->timeEnd) == std::round(position)) {
        report(TimedEvent(TimedEvent::EventType::stopAd));
      }
      continue;
    }
    // How far the cue's start still lies ahead of the playhead; negative once passed.
    const double ahead = position - cue->timeStart;
    if (cue->timeEnd <= position && position <= cue->timeStart) {
      report(TimedEvent(TimedEvent::EventType::start, position - cue->timeEnd, cueBreakPods, vastURL, ahead));
      return;
    }
    if (ahead >= 0 && ahead <= preparationWindow) {
      report(TimedEvent(TimedEvent::EventType::prepare, cue->timeStart - cue->timeEnd, cueBreakPods, vastURL, ahead));
      return;
    }
    // The cues come nearest the end of the playlist first, so the last one ahead is the nearest.
    if (ahead > 0) next = ahead;
  }
  oldNextTimeValue_ = next;
  report(waitEvent(next));
}

void ManifestSchedulerBehaivour::adFinished() {}

void ManifestSchedulerBehaivour::ignoreEvents() {}

}  // namespace tolvere
