// The HLS parser, the playlist analysis and the cue-point behaviour on arbitrary bytes: no crash,
// no hang, no entry whose name or data holds a line break, and answers that agree with the parse.
// Each input is also tried behind a "#EXTM3U" line, so that most of them reach the analysis.
//   fuzz_PlaylistFuzz -dict=fuzz/PlaylistFuzz.dict -timeout=5 CORPUS_DIR
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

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
  for (const auto& entry : result.entries()) {
    check(!holdsLineBreak(entry.data));
    if (entry.name) {
      check(entry.name->starts_with("#EXT") && entry.name->find(':') == std::string::npos);
      check(!holdsLineBreak(*entry.name));
    }
  }
  const auto videoType = ManifestParser::checkVideoType(body);
  check(videoType.has_value() == (result.isMedia() && !result.entries().empty()));
  const auto rewritten = ManifestParser::updateMasterManifest("origin.example.com", body, "localhost:8080");
  check(result.isMaster() || rewritten == body);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::Data body(data, data + size);
  checkParse(body);
  analyse(body);
  auto playlist = platform::dataFromString("#EXTM3U\n");
  playlist.insert(playlist.end(), body.begin(), body.end());
  checkParse(playlist);
  analyse(playlist);

  const auto number = tolvere::readDecimalNumber(std::string_view(reinterpret_cast<const char*>(data), size));
  check(!number || !std::isnan(*number));
  return 0;
}
