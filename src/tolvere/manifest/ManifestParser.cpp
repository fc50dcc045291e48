#include "tolvere/manifest/ManifestParser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include "platform/foundation/Text.h"
#include "platform/foundation/Utf8.h"
#include "tolvere/manifest/DecimalNumber.h"

namespace tolvere {

namespace {

using Tags = ManifestParser::Tags;
using CuePoints = ManifestParser::CuePoints;

constexpr std::string_view cueOutContinued = "#EXT-X-CUE-OUT-CONT";

constexpr std::string_view tagText(Tags tag) {
  switch (tag) {
    case Tags::EXT_X_CUE_OUT:
      return "#EXT-X-CUE-OUT";
    case Tags::EXTINF:
      return "#EXTINF";
    case Tags::EXT_X_ENDLIST:
      return "#EXT-X-ENDLIST";
    case Tags::EXT_X_CUE_IN:
      return "#EXT-X-CUE-IN";
  }
  return {};
}

// `text` without any occurrence of a non-empty `pattern` (left to right, without overlaps). The
// text itself when it holds none; otherwise the result is written into `scratch`, which the caller
// reuses from line to line so that reading a playlist does not allocate for each line.
std::string_view withoutAll(std::string_view text, std::string_view pattern, std::string& scratch) {
  if (pattern.empty() || text.find(pattern) == std::string_view::npos) return text;
  platform::replaceAllInto(text, pattern, {}, scratch);
  return scratch;
}

double numberOrZero(std::string_view text) { return readDecimalNumber(text).value_or(0.0); }

// The duration before the first comma of an "#EXTINF" entry. A segment cannot last less than
// nothing: a negative duration counts as 0, which also keeps positions growing along the walk.
double segmentDuration(std::string_view data) {
  return std::max(0.0, numberOrZero(data.substr(0, data.find(','))));
}

// The part of `text` between the separator before it (or the start) and the next one (or the end).
std::string_view partAt(std::string_view text, std::size_t begin, char separator) {
  const std::size_t end = text.find(separator, begin);
  return text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// The elapsed time and the duration of a running break, written "ElapsedTime=10,Duration=30"
// (in any order, among other comma-separated parts) or "10/30". What is missing or does not read
// counts as 0.
std::pair<double, double> elapsedAndDuration(std::string_view data, std::string& scratch) {
  std::optional<double> elapsed;
  std::optional<double> duration;
  if (data.find(',') == std::string_view::npos) {
    const std::size_t slash = data.find('/');
    if (slash != std::string_view::npos) {
      elapsed = readDecimalNumber(data.substr(0, slash));
      duration = readDecimalNumber(partAt(data, slash + 1, '/'));
    }
  } else {
    for (std::size_t begin = 0; begin <= data.size();) {
      const std::string_view part = partAt(data, begin, ',');
      // Both tests apply to every part; a later match overwrites, also with nothing.
      if (part.find("ElapsedTime") != std::string_view::npos) {
        elapsed = readDecimalNumber(withoutAll(part, "ElapsedTime=", scratch));
      }
      if (part.find("Duration") != std::string_view::npos) {
        duration = readDecimalNumber(withoutAll(part, "Duration=", scratch));
      }
      begin += part.size() + 1;
    }
  }
  return {elapsed.value_or(0.0), duration.value_or(0.0)};
}

// Every line of one break ("#EXT-X-CUE-OUT" and its "#EXT-X-CUE-OUT-CONT" lines) names the same
// start: of a run met one after another within one whole second, the first on the way back (the
// last in the document) is kept.
void keepStart(CuePoints& starts, double timeStart, double timeEnd) {
  if (!starts.empty() && std::floor(starts.back()->timeStart) == std::floor(timeStart)) return;
  starts.push_back(CuePoint::create(timeStart, timeEnd, CuePoint::CuePointType::startAdd));
}

// A break ends at the "#EXT-X-CUE-IN" nearest after its start among those within its declared
// span. `cueIns` grow along the walk, so that one is the last at or before the start, if it lies
// within the span.
void endAtCueIns(const CuePoints& starts, const std::vector<double>& cueIns) {
  for (const auto& start : starts) {
    const auto after = std::upper_bound(cueIns.begin(), cueIns.end(), start->timeStart);
    if (after == cueIns.begin()) continue;
    const double cueIn = *std::prev(after);
    if (start->timeEnd <= cueIn && cueIn <= start->timeStart) start->timeEnd = cueIn;
  }
}

}  // namespace

std::string rawValue(ManifestParser::Tags value) { return std::string(tagText(value)); }

template <>
std::optional<ManifestParser::Tags> fromRawValue<ManifestParser::Tags>(std::string_view raw) {
  for (const auto tag : {Tags::EXT_X_CUE_OUT, Tags::EXTINF, Tags::EXT_X_ENDLIST, Tags::EXT_X_CUE_IN}) {
    if (tagText(tag) == raw) return tag;
  }
  return std::nullopt;
}

void ManifestParser::setPlayListData(platform::SharedData playListData) {
  playListData_ = playListData ? std::move(playListData) : std::make_shared<const platform::Data>();
  getAdsRange();
}

void ManifestParser::updateManifest() {
  if (!cuePoints_ || !manifestParsed_) return;
  // Copies: the listener may replace itself or hand over a new playlist.
  const auto listener = manifestParsed_;
  const CuePoints cuePoints = *cuePoints_;
  listener(cuePoints, timeCounter_);
}

std::optional<VideoType> ManifestParser::checkVideoType(std::span<const std::uint8_t> data) {
  if (data.size() > playlistByteLimit) return std::nullopt;
  // The parse only checks the lines; the last entry is then cut from the end of the body.
  const auto result = platform::HlsPlaylistParser().parse(data);
  if (!result.isMedia() || result.entries().empty()) return std::nullopt;
  return result.entries().back().name == tagText(Tags::EXT_X_ENDLIST) ? VideoType::vod : VideoType::live;
}

platform::Data ManifestParser::updateMasterManifest(std::string_view host, platform::Data data,
                                                    std::string_view replaceURL, std::string_view scheme) {
  if (host.empty() || !platform::HlsPlaylistParser::isMasterPlaylist(data)) return data;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (!platform::isValidUtf8(text)) return data;
  // Only whole authorities, so that a longer name that contains the host, or the host on another
  // port, is left alone (the player fetches those straight from where they name); the proxy
  // speaks plain HTTP, so entries led back to it lose the secure scheme. Scheme-relative entries
  // name the origin as much as absolute ones do.
  const std::string rewritten = platform::replacingAuthority(text, {scheme, host}, replaceURL,
                                                             platform::SchemeOfReplaced::plain,
                                                             platform::NetworkPathReferences::replaced);
  return platform::Data(rewritten.begin(), rewritten.end());
}

void ManifestParser::getAdsRange() {
  // The body stays alive while its entries are read, whatever the listener hands over.
  const platform::SharedData body = playListData_;
  if (body->size() > playlistByteLimit) return;
  // One deadline for the parse and the walk over its entries, so that no body holds the main
  // thread longer than the parse limit. The entries are views: nothing is left to free after it.
  const auto started = std::chrono::steady_clock::now();
  const auto result = parser_.parse(*body);
  if (!result.isMedia()) return;

  // Walking back from the end, `counter` holds the seconds of content after each entry.
  double counter = 0;
  CuePoints starts;
  std::vector<double> cueIns;
  std::string scratch;
  const auto& entries = result.entries();
  std::size_t count = 0;
  for (auto at = entries.end(); at != entries.begin();) {
    if (count++ % platform::HlsPlaylistParser::linesPerClockRead == 0 &&
        std::chrono::steady_clock::now() - started >= platform::HlsPlaylistParser::defaultTimeLimit) {
      return;
    }
    const platform::HlsTagEntry entry = *--at;
    if (!entry.name) continue;
    const std::string_view name = *entry.name;
    const std::string_view data = entry.data;
    if (name == cueOutContinued) {
      const auto [elapsed, duration] = elapsedAndDuration(data, scratch);
      keepStart(starts, counter + elapsed, counter + elapsed - duration);
      continue;
    }
    const auto tag = fromRawValue<Tags>(name);
    if (!tag) continue;
    switch (*tag) {
      case Tags::EXTINF:
        counter += segmentDuration(data);
        break;
      case Tags::EXT_X_CUE_OUT:
        keepStart(starts, counter, counter - numberOrZero(withoutAll(data, ",", scratch)));
        break;
      case Tags::EXT_X_CUE_IN:
        cueIns.push_back(counter);
        break;
      case Tags::EXT_X_ENDLIST:
        break;
    }
  }
  endAtCueIns(starts, cueIns);
  timeCounter_ = counter;

  if (!cuePoints_) {
    cuePoints_ = starts;
    if (const auto listener = manifestParsed_) listener(starts, counter);
  }
  cuePoints_ = std::move(starts);
}

}  // namespace tolvere
