/*
 * Simulates a device's player for HLS content: it fetches the item's playlist, follows a master's
 * first variant, lays the media playlist's segments on a timeline and fetches segments within a
 * lookahead of the playhead. State is touched on the main queue only; fetch results arrive there
 * through a weak reference and are dropped once the generation has moved on (a new item or a
 * stop). A clock timer drives segment loading and the pause at the end, a reload timer refreshes a
 * live playlist every target duration, and the first failure stops the item and posts the
 * failed-to-play-to-end notification.
 */
#include "platform/media/SimulatedPlayer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UrlSession.h"

namespace platform {

namespace {

// Period of the clock timer that pauses at the end of content and lets segment loading catch up
// with the playhead.
constexpr double kClockTick = 0.1;
// How far ahead of the playhead segments are fetched.
constexpr double kMinimumLookahead = 10;

// Strips trailing CR, spaces and tabs and leading spaces and tabs, so CRLF playlists and indented
// lines read alike.
std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Reads a non-negative, finite number of seconds before the first comma, as in an EXTINF duration
// followed by a title: "6.006,Intro" gives 6.006. strtod needs a terminated string, hence the
// copy; text after the number is ignored.
std::optional<double> readSeconds(std::string_view text) {
  std::string copy(text.substr(0, text.find(',')));
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

// Unlike readSeconds, the whole text must be the integer: "12x" gives nothing.
std::optional<std::int64_t> readInteger(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// What the player reads of a playlist: a master's first variant, or a media playlist's segments.
struct SimulatedPlayer::MediaPlaylist {
  // Only the first variant counts; later ones are skipped.
  std::optional<std::string> firstVariant;
  double targetDuration = 0;
  std::int64_t mediaSequence = 0;
  bool endList = false;
  std::vector<std::pair<double, std::string>> segments;  // duration, URI

  // Nothing when the body is empty or its first line is not "#EXTM3U"; unknown tags are skipped.
  static std::optional<MediaPlaylist> read(std::string_view body) {
    MediaPlaylist playlist;
    bool first = true;
    bool variantFollows = false;
    double pendingDuration = -1;  // none yet
    while (!body.empty()) {
      auto end = body.find('\n');
      auto line = trimmed(body.substr(0, end));
      // The last line may lack a newline; the body then ends with it.
      body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
      if (first) {
        if (line != "#EXTM3U") return std::nullopt;
        first = false;
        continue;
      }
      if (line.empty()) continue;
      if (line.front() != '#') {
        if (variantFollows) {
          if (!playlist.firstVariant) playlist.firstVariant = std::string(line);
          variantFollows = false;
        } else {
          // A URI with no usable EXTINF before it takes the target duration read so far, which is
          // 0 when that tag is missing or comes later.
          playlist.segments.emplace_back(pendingDuration >= 0 ? pendingDuration : playlist.targetDuration,
                                         std::string(line));
          pendingDuration = -1;
        }
      } else if (startsWith(line, "#EXT-X-STREAM-INF")) {
        variantFollows = true;
      } else if (startsWith(line, "#EXTINF:")) {
        // A duration that does not read leaves -1, so the segment falls back to the target
        // duration.
        pendingDuration = readSeconds(line.substr(8)).value_or(-1);
      } else if (startsWith(line, "#EXT-X-TARGETDURATION:")) {
        playlist.targetDuration = readSeconds(line.substr(22)).value_or(0);
      } else if (startsWith(line, "#EXT-X-MEDIA-SEQUENCE:")) {
        playlist.mediaSequence = readInteger(line.substr(22)).value_or(0);
      } else if (line == "#EXT-X-ENDLIST") {
        playlist.endList = true;
      }
    }
    if (first) return std::nullopt;
    return playlist;
  }
};

SimulatedPlayer::~SimulatedPlayer() {
  stopItem();
  for (auto& [token, timer] : observers_) timer->invalidate();
}

void SimulatedPlayer::stopItem() {
  // Bumping the generation makes every fetch still in flight drop its result when it lands.
  ++generation_;
  if (clockTimer_) clockTimer_->invalidate();
  if (reloadTimer_) reloadTimer_->invalidate();
  clockTimer_.reset();
  reloadTimer_.reset();
}

void SimulatedPlayer::replaceCurrentItem(const Url& url) {
  stopItem();
  item_ = std::make_shared<SimulatedPlayerItem>(url);
  // The new item takes the player's current rate, since rateDidChange forwards only later changes.
  item_->setRate(rate());
  mediaPlaylistUrl_.reset();
  segments_.clear();
  nextSequenceToLoad_.reset();
  segmentFetchInFlight_ = playlistFetchInFlight_ = false;
  live_ = ended_ = started_ = false;
  segmentsLoaded_ = 0;
  failure_.reset();
  // Timers and fetches hold the player weakly, so they neither keep it alive nor touch it once it
  // is gone.
  std::weak_ptr<SimulatedPlayer> weak = weak_from_this();
  clockTimer_ = Timer::scheduledTimer(kClockTick, true, [weak](Timer&) {
    if (auto self = weak.lock()) self->tick();
  });
  fetch(url, [url](SimulatedPlayer& self, const std::string& body) { self.playlistArrived(url, body); });
}

void SimulatedPlayer::fetch(const Url& url, std::function<void(SimulatedPlayer&, const std::string&)> onBody) {
  ++fetchesInFlight_;
  std::weak_ptr<SimulatedPlayer> weak = weak_from_this();
  // Captured now, so a result for an earlier or stopped item can be told apart when it lands.
  auto generation = generation_;
  auto completion = [weak, generation, onBody = std::move(onBody)](Result<HttpResponse, UrlError> result) {
    // Only a weak hold crosses threads; the player is touched on the main queue alone.
    MainQueue::main().async([weak, generation, onBody, result = std::move(result)] {
      auto self = weak.lock();
      if (!self) return;
      // Counted down before the generation check, so stale fetches leave the count too.
      --self->fetchesInFlight_;
      if (generation != self->generation_) return;
      // A transport failure or a status outside 200–299 fails the item; an absent body reads as
      // empty.
      if (result.isFailure()) return self->fail(result.error().message);
      const auto& response = result.value();
      if (response.statusCode < 200 || response.statusCode > 299) {
        return self->fail("HTTP status " + std::to_string(response.statusCode));
      }
      const Data empty;
      const Data& body = response.body ? *response.body : empty;
      onBody(*self, std::string(body.begin(), body.end()));
    });
  };
  UrlSession::shared().dataTask(url, std::move(completion), UrlSession::defaultIdleTimeoutSeconds, std::nullopt,
                                requestFields_);
}

void SimulatedPlayer::playlistArrived(const Url& url, const std::string& body) {
  auto playlist = MediaPlaylist::read(body);
  if (!playlist) return fail("not a playlist: " + url.absoluteString());
  if (playlist->firstVariant) {
    // Only the item's own URL may be a master playlist: a variant that is one again would loop.
    if (mediaPlaylistUrl_) return fail("a variant is a master playlist: " + url.absoluteString());
    auto variant = url.resolve(*playlist->firstVariant);
    if (!variant) return fail("bad variant URI: " + *playlist->firstVariant);
    mediaPlaylistUrl_ = *variant;
    fetch(*variant, [variant = *variant](SimulatedPlayer& self, const std::string& body) { self.playlistArrived(variant, body); });
    return;
  }
  // A media playlist reached directly is also the URL it is reloaded from.
  if (!mediaPlaylistUrl_) mediaPlaylistUrl_ = url;
  mediaPlaylistArrived(*playlist);
}

void SimulatedPlayer::mediaPlaylistArrived(const MediaPlaylist& playlist) {
  // A missing or non-positive target duration counts as 6 seconds.
  targetDuration_ = playlist.targetDuration > 0 ? playlist.targetDuration : 6;
  ended_ = playlist.endList;
  // Only playlists before the start decide live or not; a later ENDLIST marks a live stream ended
  // without making it on-demand.
  if (!started_) live_ = !playlist.endList;

  // Segments keep their place on the timeline across reloads, matched by media sequence number.
  double start = 0;
  if (!segments_.empty()) {
    const auto& first = segments_.front();
    const auto& last = segments_.back();
    auto known = std::find_if(segments_.begin(), segments_.end(),
                              [&](const Segment& segment) { return segment.sequence == playlist.mediaSequence; });
    if (known != segments_.end()) {
      start = known->start;
    } else if (playlist.mediaSequence > last.sequence) {
      // A playlist starting past the known window: the unseen segments between are counted one
      // target duration each. Example: last sequence 10 at 50 s lasting 6 s, new first sequence
      // 13, target 6: 56 + 2 × 6 = 68 s.
      start = last.start + last.duration + static_cast<double>(playlist.mediaSequence - last.sequence - 1) * targetDuration_;
    } else {
      // A playlist starting before the known window is placed backwards from its first segment by
      // target durations.
      start = first.start - static_cast<double>(first.sequence - playlist.mediaSequence) * targetDuration_;
    }
  }
  segments_.clear();
  std::int64_t sequence = playlist.mediaSequence;
  for (const auto& [duration, uri] : playlist.segments) {
    auto url = mediaPlaylistUrl_->resolve(uri);
    // The item fails with segments_ holding only the segments before this one.
    if (!url) return fail("bad segment URI: " + uri);
    segments_.push_back({sequence++, start, duration, *url});
    start += duration;
  }
  // An empty playlist sets no seekable range, no start and no reload.
  if (segments_.empty()) return;

  double windowStart = segments_.front().start;
  double windowEnd = segments_.back().start + segments_.back().duration;
  // A live player keeps three target durations away from the live edge.
  double liveEdge = std::max(windowStart, windowEnd - 3 * targetDuration_);
  // On demand everything from 0 is seekable; live, only the window up to the edge.
  item_->setSeekableRange(live_ ? windowStart : 0, live_ ? liveEdge : windowEnd);
  if (!started_) {
    started_ = true;
    double position = live_ ? liveEdge : 0;
    item_->setPosition(position);
    item_->setBufferedEnd(position);
    // Loading begins with the first segment ending after the start position; when that segment
    // starts later, the playhead and buffered end move up to its start.
    for (const auto& segment : segments_) {
      if (segment.start + segment.duration > position) {
        nextSequenceToLoad_ = segment.sequence;
        item_->setPosition(segment.start > position ? segment.start : position);
        item_->setBufferedEnd(segment.start > position ? segment.start : position);
        break;
      }
    }
  }
  // Made once, for the first live playlist, firing every target duration as read then.
  if (live_ && !ended_ && !reloadTimer_) {
    std::weak_ptr<SimulatedPlayer> weak = weak_from_this();
    reloadTimer_ = Timer::scheduledTimer(targetDuration_, true, [weak](Timer&) {
      auto self = weak.lock();
      // A tick while a reload is out does nothing, so reloads never overlap.
      if (!self || self->playlistFetchInFlight_ || !self->mediaPlaylistUrl_) return;
      self->playlistFetchInFlight_ = true;
      self->fetch(*self->mediaPlaylistUrl_, [](SimulatedPlayer& self, const std::string& body) {
        self.playlistFetchInFlight_ = false;
        auto playlist = MediaPlaylist::read(body);
        // A reload that is no playlist, or a master, fails the item.
        if (!playlist || playlist->firstVariant) return self.fail("the media playlist went bad on reload");
        self.mediaPlaylistArrived(*playlist);
      });
    });
  }
  // Once ENDLIST shows, reloading stops.
  if (ended_ && reloadTimer_) {
    reloadTimer_->invalidate();
    reloadTimer_.reset();
  }
  loadMoreSegments();
}

void SimulatedPlayer::loadMoreSegments() {
  // One segment fetch at a time, none after a failure and none before a start segment is chosen.
  if (segmentFetchInFlight_ || failure_ || !nextSequenceToLoad_ || !item_) return;
  auto next = std::find_if(segments_.begin(), segments_.end(),
                           [&](const Segment& segment) { return segment.sequence >= *nextSequenceToLoad_; });
  if (next == segments_.end()) return;  // wait for the next reload
  // Example: target 6 keeps 12 s ahead; target 4 keeps the 10 s minimum.
  double lookahead = std::max(kMinimumLookahead, 2 * targetDuration_);
  // Waits while the next segment starts further ahead than the lookahead; the clock tick tries
  // again.
  if (next->start - item_->positionNow() > lookahead) return;
  segmentFetchInFlight_ = true;
  // The body is discarded: a fetched segment only moves the buffered end to its end and the next
  // wanted sequence on.
  fetch(next->url, [sequence = next->sequence, end = next->start + next->duration](SimulatedPlayer& self, const std::string&) {
    self.segmentFetchInFlight_ = false;
    ++self.segmentsLoaded_;
    self.nextSequenceToLoad_ = sequence + 1;
    self.item_->setBufferedEnd(end);
    self.loadMoreSegments();
  });
}

void SimulatedPlayer::tick() {
  if (!item_ || failure_) return;
  // Only content whose playlist has ended can play out; a live stream still running never pauses
  // here.
  if (ended_ && !segments_.empty() && rate() != 0) {
    double end = segments_.back().start + segments_.back().duration;
    // The tolerance lets a position a rounding error short of the end count as the end.
    if (item_->positionNow() >= end - 1e-9) pause();  // played to its end
  }
  loadMoreSegments();
}

void SimulatedPlayer::fail(const std::string& message) {
  // Only the first failure counts, so the notification goes out once per item.
  if (failure_) return;
  failure_ = message;
  segmentFetchInFlight_ = false;
  // The generation bump here also drops any fetch still out.
  stopItem();
  // Through setRate, so rate observers hear the stop and the item's rate follows.
  pause();
  NotificationCenter::defaultCenter().post(PlayerItem::failedToPlayToEndNotification, item_.get(),
                                           {{PlayerItem::failedToPlayToEndErrorKey, MediaError{message}}});
}

void SimulatedPlayer::rateDidChange(float, float newRate) {
  if (item_) item_->setRate(newRate);
}

Player::TimeObserverToken SimulatedPlayer::addPeriodicTimeObserver(MediaTime interval, MainQueue&, TimeBlock block) {
  double seconds = interval.seconds();
  // Zero, negative, invalid (NaN) or sub-millisecond intervals become 1 ms.
  if (!(seconds > 0.001)) seconds = 0.001;
  std::weak_ptr<SimulatedPlayer> weak = weak_from_this();
  auto token = nextToken_++;
  // A device's player reports time while the content moves, not while it is paused.
  auto timer = Timer::scheduledTimer(seconds, true, [weak, block = std::move(block)](Timer&) {
    auto self = weak.lock();
    // Nothing is reported while paused or with no item.
    if (!self || self->rate() == 0 || !self->item_) return;
    block(self->item_->currentTime());
  });
  observers_.emplace(token, timer);
  return token;
}

void SimulatedPlayer::removeTimeObserver(TimeObserverToken token) {
  auto found = observers_.find(token);
  if (found == observers_.end()) return;
  found->second->invalidate();
  observers_.erase(found);
}

}  // namespace platform
