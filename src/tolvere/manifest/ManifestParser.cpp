#include "tolvere/manifest/ManifestParser.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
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

// Every occurrence of a non-empty `pattern`, left to right, without overlaps.
std::string removingAll(std::string_view text, std::string_view pattern) {
  return platform::replacingAll(text, pattern, {});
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
std::pair<double, double> elapsedAndDuration(std::string_view data) {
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
        elapsed = readDecimalNumber(removingAll(part, "ElapsedTime="));
      }
      if (part.find("Duration") != std::string_view::npos) {
        duration = readDecimalNumber(removingAll(part, "Duration="));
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
  const auto result = platform::HlsPlaylistParser().parse(data);
  if (!result.isMedia() || result.entries().empty()) return std::nullopt;
  const auto& last = result.entries().back();
  return last.name == tagText(Tags::EXT_X_ENDLIST) ? VideoType::vod : VideoType::live;
}

platform::Data ManifestParser::updateMasterManifest(std::string_view host, platform::Data data,
                                                    std::string_view replaceURL) {
  if (host.empty() || !platform::HlsPlaylistParser::isMasterPlaylist(data)) return data;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (!platform::isValidUtf8(text)) return data;
  // Only whole authorities, so that a longer name that contains the host is left alone; the proxy
  // speaks plain HTTP, so entries led back to it lose the secure scheme.
  const std::string rewritten =
      platform::replacingAuthority(text, host, replaceURL, platform::SchemeOfReplaced::plain);
  return platform::Data(rewritten.begin(), rewritten.end());
}

void ManifestParser::getAdsRange() {
  const auto result = parser_.parse(*playListData_);
  if (!result.isMedia()) return;

  // Walking back from the end, `counter` holds the seconds of content after each entry.
  double counter = 0;
  CuePoints starts;
  std::vector<double> cueIns;
  const auto& entries = result.entries();
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (!entry->name) continue;
    const std::string_view name = *entry->name;
    const std::string_view data = entry->data;
    if (name == cueOutContinued) {
      const auto [elapsed, duration] = elapsedAndDuration(data);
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
        keepStart(starts, counter, counter - numberOrZero(removingAll(data, ",")));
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
