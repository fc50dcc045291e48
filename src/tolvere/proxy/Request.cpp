#include "tolvere/proxy/Request.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/ByteBudget.h"
#include "platform/foundation/ContentDecoder.h"
#include "platform/foundation/HttpHeaders.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/hls/HlsPlaylistParser.h"
#include "tolvere/manifest/ManifestParser.h"
#include "tolvere/proxy/PlayerProxyServer.h"

namespace tolvere {

namespace {

constexpr const char* kDefaultContentType = "audio/mpegurl";
// What the proxy speaks to the player, and so the scheme of its authority in a request's target.
constexpr std::string_view kProxyScheme = "http";
// Enough of a body to tell whether it can be a playlist: a byte-order mark and the "#EXTM3U"
// line with its end.
constexpr std::size_t kFirstBytesToTell = 16;
// Of a compressed body, enough to decode those first bytes: a gzip header and the first block.
constexpr std::size_t kCodedFirstBytesToTell = 4096;
// A playlist is read in pieces of this size.
constexpr std::size_t kPlaylistReadBytes = 64 * 1024;
// A compressed playlist is inflated in slices of this size, so that what one slice can grow to
// is known before: deflate inflates at most 1032 times, and the decoder works in steps of up to
// 64 KB beyond what it has produced.
constexpr std::size_t kCodedSliceBytes = 1024;
constexpr std::size_t kCodedSliceRoom = kCodedSliceBytes * 1032 + 64 * 1024;

using Outcome = platform::Result<Request::Fetched, Request::NetworkError>;

Outcome failure(std::string message) {
  return Outcome::failure({Request::NetworkError::Case::error, {std::move(message)}});
}

struct Origin {
  std::string base;       // scheme and authority as given, without a trailing "/"
  std::string scheme;     // "http" or "https"
  std::string authority;  // host and, when given, port
};

// Only "http" or "https" with a host and nothing after the authority but an optional "/": the
// request's path is appended as it stands, so nothing in it may change where it goes.
std::optional<Origin> parseOrigin(std::string_view text) {
  const auto url = platform::Url::parse(text);
  if (!url) return std::nullopt;
  const auto scheme = url->scheme();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (url->host().value_or("").empty() || url->user() || url->query() || url->fragment()) return std::nullopt;
  if (!url->path().empty() && url->path() != "/") return std::nullopt;
  const auto separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  if (text.ends_with('/')) text.remove_suffix(1);
  return Origin{std::string(text), *scheme, std::string(text.substr(separator + 3))};
}

// The player's byte range, the one part of its request that the origin must see: without it a
// stream of byte ranges gets the whole file for every segment.
std::vector<platform::HttpFetcher::RequestField> rangeFields(const platform::HttpServerRequest& request) {
  std::vector<platform::HttpFetcher::RequestField> fields;
  if (request.range) fields.push_back({"Range", *request.range});
  if (request.ifRange) fields.push_back({"If-Range", *request.ifRange});
  return fields;
}

// An answer to a byte range: passed on as the origin sent it, unless it is a whole playlist.
bool isPartial(long status) { return status == 206 || status == 416; }

// A content coding other than none: the body as sent is then not the body as meant.
std::optional<std::string> contentCoding(const platform::HttpFetch& fetch) {
  auto coding = fetch.header("Content-Encoding");
  if (!coding || coding->empty() || platform::lowercase(*coding) == "identity") return std::nullopt;
  return coding;
}

// Any other body, read by the server as the player takes it: the origin is read no faster.
class FetchedStream : public platform::HttpServerBodyStream {
 public:
  FetchedStream(std::unique_ptr<platform::HttpFetch> fetch, std::optional<std::string> coding)
      : fetch_(std::move(fetch)), coding_(std::move(coding)) {}

  // The origin's own length and coding: the bytes pass as sent.
  std::optional<std::uint64_t> length() const override { return fetch_->announcedLength(); }
  std::optional<std::string> contentEncoding() const override { return coding_; }

  std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override {
    const auto count = fetch_->read(buffer);
    if (count.isFailure()) return std::nullopt;
    return count.value();
  }

 private:
  const std::unique_ptr<platform::HttpFetch> fetch_;
  const std::optional<std::string> coding_;
};

// Whether the body, decoded when it is compressed, can begin a playlist.
bool canBePlaylist(platform::HttpFetch& fetch, const std::optional<std::string>& coding) {
  if (!coding) return platform::HlsPlaylistParser::canBePlaylist(fetch.pending());
  auto decoder = platform::ContentDecoder::create(*coding);
  if (!decoder) return false;  // a coding the proxy cannot undo goes through as it is
  fetch.fill(kCodedFirstBytesToTell);
  platform::Data first;
  decoder->decode(fetch.pending(), first, kFirstBytesToTell);
  return platform::HlsPlaylistParser::canBePlaylist(first);
}

// Why a playlist was not read: its failure, or no room among the playlists held at once.
struct PlaylistFailure {
  bool noRoom = false;
  std::string message;
};

// A playlist read whole, and the room its bytes take among those the proxy holds at once.
struct HeldPlaylist {
  platform::Data body;
  platform::ByteBudget::Reservation reservation;
};

// The whole playlist, decoded; a failure past the size limit, or when no room comes in time.
platform::Result<HeldPlaylist, PlaylistFailure> readPlaylist(platform::HttpFetch& fetch,
                                                             const std::optional<std::string>& coding) {
  using Read = platform::Result<HeldPlaylist, PlaylistFailure>;
  constexpr std::size_t limit = ManifestParser::playlistByteLimit;
  const auto tooLarge = [] { return Read::failure({false, "a playlist larger than " + std::to_string(limit) + " bytes"}); };
  auto decoder = coding ? platform::ContentDecoder::create(*coding) : nullptr;
  platform::Data body;
  auto reservation = PlayerProxyServer::heldPlaylists().reservation();
  const auto deadline = std::chrono::steady_clock::now() + PlayerProxyServer::heldPlaylistWait;
  // Grows the body's capacity to at least `bytes`, its room reserved first (waiting, all in all,
  // until the deadline); false when no room came.
  const auto makeRoom = [&](std::size_t bytes) {
    if (bytes <= body.capacity()) return true;
    const std::size_t capacity = std::max(bytes, std::min(2 * body.capacity(), limit + kCodedSliceRoom));
    const auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
    if (!reservation.growTo(capacity, left)) return false;
    body.reserve(capacity);
    return true;
  };
  const auto noRoom = [] { return Read::failure({true, "no room among the playlists held at once"}); };
  // An announced length (of the bytes as sent) sizes the reads: one more byte shows the end.
  const auto announced = fetch.announcedLength();
  if (!decoder && announced && !makeRoom(static_cast<std::size_t>(std::min<std::uint64_t>(*announced, limit) + 1))) {
    return noRoom();
  }
  platform::Data piece;
  std::uint64_t received = 0;
  for (;;) {
    // Uncoded bytes go straight into the body; coded ones through a piece of their own.
    platform::Data& into = decoder ? piece : body;
    const std::size_t start = decoder ? 0 : body.size();
    const auto step = announced && *announced >= received
                          ? std::clamp<std::uint64_t>(*announced - received + 1, 1, kPlaylistReadBytes)
                          : kPlaylistReadBytes;
    if (!decoder && !makeRoom(start + static_cast<std::size_t>(step))) return noRoom();
    into.resize(start + static_cast<std::size_t>(step));
    const auto count = fetch.read(std::span(into).subspan(start));
    if (count.isFailure()) return Read::failure({false, count.error().message});
    into.resize(start + count.value());
    if (count.value() == 0) break;
    received += count.value();
    if (decoder) {
      // Slice by slice, so that the room for what a slice inflates to is reserved before.
      for (std::span<const std::uint8_t> rest(piece); !rest.empty();) {
        const auto slice = rest.first(std::min(rest.size(), kCodedSliceBytes));
        rest = rest.subspan(slice.size());
        if (!makeRoom(body.size() + kCodedSliceRoom)) return noRoom();
        const auto outcome = decoder->decode(slice, body, limit);
        if (outcome == platform::ContentDecoder::Outcome::overLimit) return tooLarge();
        if (outcome == platform::ContentDecoder::Outcome::invalid) {
          return Read::failure({false, "a playlist whose coding is broken"});
        }
      }
    } else if (body.size() > limit) {
      return tooLarge();
    }
  }
  if (decoder && !decoder->finished()) return Read::failure({false, "a compressed playlist cut short"});
  return Read::success({std::move(body), std::move(reservation)});
}

}  // namespace

platform::Result<Request::Fetched, Request::NetworkError> Request::run() const {
  const auto origin = parseOrigin(host_);
  // Only a path keeps the fetch on the origin; any other form of target is refused.
  if (!origin || !request_.target.starts_with('/')) return Outcome::failure({NetworkError::Case::badURL, {}});
  const auto url = platform::Url::parse(
      origin->base +
      platform::replacingAuthority(request_.target, {kProxyScheme, PlayerProxyServer::authority}, origin->authority));
  if (!url) return Outcome::failure({NetworkError::Case::badURL, {}});

  // A player that goes away ends its fetch, also one streaming later from a stalled origin.
  auto opened = fetcher_.open(*url, kFirstBytesToTell, rangeFields(request_), request_.clientGone);
  if (opened.isFailure()) return Outcome::failure({NetworkError::Case::error, opened.error()});
  auto fetch = std::move(opened.value());
  // Nothing pending once the head is in means the transfer ended: with no body at all, noData.
  if (fetch->pending().empty() && !fetch->hasBody()) return Outcome::failure({NetworkError::Case::noData, {}});
  auto contentType = fetch->header("Content-Type").value_or("");
  if (contentType.empty()) contentType = kDefaultContentType;
  auto coding = contentCoding(*fetch);

  const auto status = fetch->statusCode();
  const bool partial = isPartial(status);
  auto contentRange = partial ? fetch->header("Content-Range") : std::nullopt;
  // A player that asks every time for "bytes=0-" (as ffmpeg does) gets the whole body in a 206:
  // a playlist in it is read, rewritten and analysed as in a 200, which is how it is answered.
  const bool wholeBody = status == 206 && contentRange && platform::rangeIsWholeBody(*contentRange);
  if ((partial && !wholeBody) || !canBePlaylist(*fetch, coding)) {
    return Outcome::success({std::make_shared<FetchedStream>(std::move(fetch), std::move(coding)), std::move(contentType),
                             partial ? static_cast<int>(status) : 200, std::move(contentRange)});
  }
  auto playlist = readPlaylist(*fetch, coding);
  if (playlist.isFailure()) {
    if (playlist.error().noRoom) return Outcome::failure({NetworkError::Case::noRoom, {playlist.error().message}});
    return failure(playlist.error().message);
  }
  auto& [body, reservation] = playlist.value();
  body = ManifestParser::updateMasterManifest(origin->authority, std::move(body), PlayerProxyServer::authority,
                                              origin->scheme);
  // A rewritten master may have grown by a few bytes a line: counted when there is room at once.
  reservation.growTo(body.capacity(), std::chrono::nanoseconds::zero());
  return Outcome::success(
      {platform::ByteBudget::holding(std::move(body), std::move(reservation)), std::move(contentType)});
}

}  // namespace tolvere
