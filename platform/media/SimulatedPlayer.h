#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Timer.h"
#include "platform/foundation/HttpHeaders.h"
#include "platform/foundation/Url.h"
#include "platform/media/Player.h"
#include "platform/media/SimulatedPlayerItem.h"

namespace platform {

// A content player that plays HLS the way a device's player would, without decoding: it loads the
// master playlist and its first variant through the URL session, fetches segments ahead of the
// playhead, reloads a live playlist every target duration (its seekable range slides with it), and
// moves the playhead on the main queue's clock while its rate is not 0. A fetch that fails ends
// the item with the failed-to-play-to-end notification. Main thread only.
class SimulatedPlayer : public Player, public std::enable_shared_from_this<SimulatedPlayer> {
 public:
  static std::shared_ptr<SimulatedPlayer> create() { return std::make_shared<SimulatedPlayer>(); }
  ~SimulatedPlayer() override;

  // Replaces the item with the stream at `url` and starts loading it.
  void replaceCurrentItem(const Url& url);
  // Fields sent with every request from now on, as some players send "Range: bytes=0-" with each.
  void setRequestFields(std::vector<HttpRequestField> fields) { requestFields_ = std::move(fields); }

  TimeObserverToken addPeriodicTimeObserver(MediaTime interval, MainQueue& queue, TimeBlock block) override;
  void removeTimeObserver(TimeObserverToken token) override;
  std::shared_ptr<PlayerItem> currentItem() const override { return item_; }

  // True while a playlist or segment fetch is under way.
  bool isLoading() const { return fetchesInFlight_ > 0; }
  bool isLive() const { return live_; }
  // Set once the item has failed; the item stays, frozen.
  const std::optional<std::string>& failure() const { return failure_; }
  // Segments fetched so far for the current item.
  int segmentsLoaded() const { return segmentsLoaded_; }

 protected:
  void rateDidChange(float oldRate, float newRate) override;

 private:
  struct Segment {
    std::int64_t sequence;
    double start;
    double duration;
    Url url;
  };
  struct MediaPlaylist;

  void fetch(const Url& url, std::function<void(SimulatedPlayer&, const std::string&)> onBody);
  void playlistArrived(const Url& url, const std::string& body);
  void mediaPlaylistArrived(const MediaPlaylist& playlist);
  void loadMoreSegments();
  void tick();
  void fail(const std::string& message);
  void stopItem();

  std::vector<HttpRequestField> requestFields_;
  std::shared_ptr<SimulatedPlayerItem> item_;
  std::uint64_t generation_ = 0;
  int fetchesInFlight_ = 0;
  std::optional<Url> mediaPlaylistUrl_;
  std::deque<Segment> segments_;  // the current playlist window, in order
  std::optional<std::int64_t> nextSequenceToLoad_;
  bool segmentFetchInFlight_ = false;
  bool playlistFetchInFlight_ = false;
  bool live_ = false;
  bool ended_ = false;  // the playlist is complete (on demand, or a live stream that ended)
  bool started_ = false;
  double targetDuration_ = 6;
  int segmentsLoaded_ = 0;
  std::optional<std::string> failure_;
  std::shared_ptr<Timer> clockTimer_;
  std::shared_ptr<Timer> reloadTimer_;

  std::map<TimeObserverToken, std::shared_ptr<Timer>> observers_;
  TimeObserverToken nextToken_ = 1;
};

}  // namespace platform
