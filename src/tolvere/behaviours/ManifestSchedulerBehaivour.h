#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "tolvere/behaviours/TolvereSchedulerBehaivour.h"
#include "tolvere/config/StreamConfig.h"
#include "tolvere/manifest/ManifestParser.h"

namespace tolvere {

// Breaks at the ad cues of a live stream's playlists. It takes over the playlist analysis's
// listener, keeps the latest cue list and passes each playlist total on. Each tick compares the
// position (seconds of playlist after the playhead, the cues' scale) with the cues in list order:
// `start` while the position lies inside a cue, with the part of it still to come; `prepare` from
// 15 s before a cue's start; otherwise `wait` with the distance to the nearest cue ahead (99999
// when none). A `stopAd` precedes for each end cue met on the way at the position's whole second.
// Silent until the first cue list arrives. adFinished() and ignoreEvents() change nothing.
class ManifestSchedulerBehaivour final : public TolvereSchedulerBehaivour {
 public:
  using TotalManifestDuretionCalculeted = std::function<void(double total)>;

  // `manifestParser` is not null; its listener is replaced by one that holds the behaviour weakly.

  static std::shared_ptr<ManifestSchedulerBehaivour> create(
      StreamConfig streamConfig, TimedEventOccured timedEventOccured, std::shared_ptr<ManifestParser> manifestParser,
      TotalManifestDuretionCalculeted totalManifestDuretionCalculeted);

  const std::optional<ManifestParser::CuePoints>& cuePoints() const { return cuePoints_; }
  void setCuePoints(std::optional<ManifestParser::CuePoints> cuePoints) { cuePoints_ = std::move(cuePoints); }
  const std::shared_ptr<ManifestParser>& manifestParser() const { return manifestParser_; }
  // The distance of the latest `wait`; nothing depends on it.
  const std::optional<double>& oldNextTimeValue() const { return oldNextTimeValue_; }

  void calculeteTimings(const PlaybackProgress& playbackProgress) override;
  void adFinished() override;
  void ignoreEvents() override;

 private:
  ManifestSchedulerBehaivour(StreamConfig streamConfig, TimedEventOccured timedEventOccured,
                             std::shared_ptr<ManifestParser> manifestParser,
                             TotalManifestDuretionCalculeted totalManifestDuretionCalculeted);

  const StreamConfig streamConfig_;
  TotalManifestDuretionCalculeted totalManifestDuretionCalculeted_;
  std::optional<ManifestParser::CuePoints> cuePoints_;
  std::shared_ptr<ManifestParser> manifestParser_;
  std::optional<double> oldNextTimeValue_;
};

}  // namespace tolvere
