#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/hls/HlsPlaylistParser.h"
#include "tolvere/config/JsonCoding.h"
#include "tolvere/manifest/CuePoint.h"
#include "tolvere/playback/VideoType.h"

namespace tolvere {

// The playlist analysis: reads the playlists that pass through the stream proxy, tells live from
// on-demand, rewrites master playlists to lead back to the proxy, and finds the ad cues of media
// playlists. Cue times are seconds of playlist content after the cue (seconds before the end of
// the playlist), the scale of the session's live position.
//
// Instances belong to the main thread. checkVideoType() and updateMasterManifest() read nothing
// shared and may run on any thread, several at once.
class ManifestParser {
 public:
  enum class Tags { EXT_X_CUE_OUT, EXTINF, EXT_X_ENDLIST, EXT_X_CUE_IN };

  // The largest playlist held and read, in bytes. Real media playlists of a long live window are a
  // few hundred kilobytes; this leaves room for hours of on-demand segments while keeping a hostile
  // origin from costing a TV device more than a few times this much memory.
  static constexpr std::size_t playlistByteLimit = std::size_t{16} << 20;

  using CuePoints = std::vector<std::shared_ptr<CuePoint>>;
  // Receives the break starts (the one nearest the end of the playlist first) and the playlist's
  // total seconds.
  using ManifestParsed = std::function<void(const CuePoints& cuePoints, double total)>;

  static std::shared_ptr<ManifestParser> create() { return std::make_shared<ManifestParser>(); }

  ManifestParser() = default;
  ManifestParser(const ManifestParser&) = delete;
  ManifestParser& operator=(const ManifestParser&) = delete;

  // The last body handed over. Every assignment analyses it, also when it equals the old one: a
  // media playlist replaces the cue points and the total, anything else changes nothing more.
  // The first media playlist is announced to the listener set at that moment. A body larger than
  // playlistByteLimit, or one whose analysis outlasts the parse limit, is not analysed: like a
  // body that does not parse, it leaves the results as they were.
  const platform::Data& playListData() const { return *playListData_; }
  void setPlayListData(platform::SharedData playListData);
  void setPlayListData(platform::Data playListData) {
    setPlayListData(std::make_shared<const platform::Data>(std::move(playListData)));
  }

  // The one listener; an empty callback is none.
  void setManifestParsed(ManifestParsed manifestParsed) { manifestParsed_ = std::move(manifestParsed); }

  // The break starts of the last media playlist analysed; none before the first.
  const std::optional<CuePoints>& cuePoints() const { return cuePoints_; }
  // The total seconds of the last media playlist analysed; 0 before the first.
  double timeCounter() const { return timeCounter_; }

  // Hands the latest cue points and total to the listener, once a media playlist has been analysed.
  void updateManifest();

  // `vod` for a media playlist whose last entry is "#EXT-X-ENDLIST", `live` for any other media
  // playlist with entries, none for a master playlist, a body that does not parse or one larger
  // than playlistByteLimit. Allocates nothing.
  static std::optional<VideoType> checkVideoType(std::span<const std::uint8_t> data);

  // A master playlist in UTF-8 comes back with a non-empty `host` (the origin's authority, "host" or
  // "host:port", served over `scheme`) replaced by `replaceURL` wherever it stands as a URL's whole
  // authority: after "scheme://", or after the "//" of a scheme-relative reference that begins a
  // line or a quoted URI="..." value. A port that is its scheme's default names the same origin as
  // none; another port is another origin. An "https://" before it, in any case, turns "http://"
  // (the proxy speaks plain HTTP to the player). Any other body comes back unchanged.
  static platform::Data updateMasterManifest(std::string_view host, platform::Data data, std::string_view replaceURL,
                                             std::string_view scheme = "http");

 private:
  void getAdsRange();

  platform::SharedData playListData_ = std::make_shared<const platform::Data>();
  ManifestParsed manifestParsed_;
  std::optional<CuePoints> cuePoints_;
  double timeCounter_ = 0;
  const platform::HlsPlaylistParser parser_{};
};

std::string rawValue(ManifestParser::Tags value);
template <>
std::optional<ManifestParser::Tags> fromRawValue<ManifestParser::Tags>(std::string_view raw);

}  // namespace tolvere
