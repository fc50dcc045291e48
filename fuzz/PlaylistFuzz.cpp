// The HLS parser, the playlist analysis and the cue-point behaviour on arbitrary bytes: no crash,
// no hang, no entry whose name or data holds a line break, entries that read the same from either
// end, and answers that agree with the parse. Each input is also tried behind a "#EXTM3U" line, so
// that most of them reach the analysis. An input that begins with a NUL byte (which no playlist
// does) also stands for the rest of it repeated past the size limit: a body the analysis must
// refuse without reading it.
//   fuzz_PlaylistFuzz -dict=fuzz/PlaylistFuzz.dict -timeout=5 CORPUS_DIR fuzz/corpus/PlaylistFuzz
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/hls/HlsPlaylistParser.h"
#include "tolvere/behaviours/ManifestSchedulerBehaivour.h"
#include "tolvere/manifest/DecimalNumber.h"
#include "tolvere/manifest/ManifestParser.h"

namespace {

using tolvere::ManifestParser;

void check(bool condition) {
  if (!condition) std::abort();
}

bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void checkParse(const platform::Data& body) {
  const auto result = platform::HlsPlaylistParser().parse(body);
  check(result.isMedia() || result.entries().empty());
  const auto& entries = result.entries();
  std::vector<platform::HlsTagEntry> forwards;
  for (const auto entry : entries) {
    check(!holdsLineBreak(entry.data));
    if (entry.name) {
      check(entry.name->starts_with("#EXT") && entry.name->find(':') == std::string_view::npos);
      check(!holdsLineBreak(*entry.name));
    }
    forwards.push_back(entry);
  }
  auto forward = forwards.rbegin();
  for (auto at = entries.end(); at != entries.begin(); ++forward) {
    check(forward != forwards.rend() && *--at == *forward);
  }
  check(forward == forwards.rend());
  check(forwards.empty() || entries.back() == forwards.back());

  const auto videoType = ManifestParser::checkVideoType(body);
  check(videoType.has_value() == (result.isMedia() && !entries.empty()));
  // The origin's host alone, and with a port written out under the secure scheme.
  for (const auto& [host, scheme] : {std::pair{"origin.example.com", "http"}, {"origin.example.com:443", "https"}}) {
    const auto rewritten = ManifestParser::updateMasterManifest(host, body, "localhost:8080", scheme);
    check(result.isMaster() || rewritten == body);
  }
}

void analyse(const platform::Data& body) {
  const auto parser = ManifestParser::create();
  const auto behaviour = tolvere::ManifestSchedulerBehaivour::create(
      {}, [](const tolvere::TimedEvent&) {}, parser, [](double) {});
  parser->setPlayListData(body);
  check(parser->cuePoints().has_value() == platform::HlsPlaylistParser().parse(body).isMedia());
  if (!parser->cuePoints()) return;
  check(behaviour->cuePoints() == parser->cuePoints());
  const double total = parser->timeCounter();
  check(!std::isnan(total) && total >= 0);
  for (const auto& cue : *parser->cuePoints()) {
    check(cue->type() == tolvere::CuePoint::CuePointType::startAdd);
    for (const double position : {cue->timeStart, cue->timeEnd, cue->timeStart + 15.0}) {
      behaviour->calculeteTimings(tolvere::PlaybackProgress(position, 1.0));
    }
  }
  behaviour->calculeteTimings(tolvere::PlaybackProgress(total, 1.0));
}

// `unit` repeated until the body is over the size limit: not classified, and not analysed, so the
// results of the body before stay.
void checkOverLimit(const platform::Data& unit) {
  if (unit.empty()) return;
  // One buffer for every run, doubled rather than appended unit by unit: fresh pages and many
  // copies would make these runs a hundred times slower than the others.
  static const auto body = std::make_shared<platform::Data>();
  body->assign(unit.begin(), unit.end());
  while (body->size() <= ManifestParser::playlistByteLimit) {
    const auto half = static_cast<std::ptrdiff_t>(body->size());
    body->resize(body->size() * 2);
    std::copy(body->begin(), body->begin() + half, body->begin() + half);
  }
  check(!ManifestParser::checkVideoType(*body).has_value());
  const auto parser = ManifestParser::create();
  parser->setPlayListData(unit);
  const auto cuePoints = parser->cuePoints();
  const double total = parser->timeCounter();
  parser->setPlayListData(body);
  check(parser->cuePoints() == cuePoints && parser->timeCounter() == total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::Data body(data, data + size);
  checkParse(body);
  analyse(body);
  auto playlist = platform::dataFromString("#EXTM3U\n");
  playlist.insert(playlist.end(), body.begin(), body.end());
  checkParse(playlist);
  analyse(playlist);
  if (size > 0 && data[0] == 0) checkOverLimit(platform::Data(data + 1, data + size));

  const auto number = tolvere::readDecimalNumber(std::string_view(reinterpret_cast<const char*>(data), size));
  check(!number || !std::isnan(*number));
  return 0;
}
