/*
 * Reads a VAST document holding one inline linear ad into an InlineAd record of id, title and
 * duration, or into an AdFetchFailure with an empty user context that names the first check the
 * document failed. The size is checked before pugixml parses anything. The parsed tree is then
 * walked from the VAST root to its first Ad, that ad's InLine and the first Creative that holds a
 * Linear. The Linear's Duration text goes through parseAdDuration, which takes up to three
 * colon-separated fields weighted as hours, minutes and seconds, with a fraction allowed only on
 * the last.
 */
#include "platform/adsdk/InlineAdDocument.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include <pugixml.hpp>

namespace platform {

namespace {

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

Result<InlineAd, AdFetchFailure> failure(AdFetchFailure::Reason reason, std::string message) {
  return Result<InlineAd, AdFetchFailure>::failure(AdFetchFailure{reason, std::move(message), {}});
}

}  // namespace

// Example: "01:02:03.5" splits into "01", "02" and "03.5", which sum to 3.5 + 2*60 + 1*3600 =
// 3723.5. Fields are not range-checked, so "1:75" gives 135. Empty or blank text leaves one empty
// piece, which fails the digit test.
std::optional<double> parseAdDuration(std::string_view text) {
  text = trimmed(text);
  std::vector<std::string_view> pieces;
  for (;;) {
    auto colon = text.find(':');
    pieces.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  if (pieces.size() > 3) return std::nullopt;

  std::string_view seconds = pieces.back();
  auto point = seconds.find('.');
  // The seconds field needs digits before any point and, when there is a point, digits after it,
  // so "1.", ".5" and "1.2.3" are refused.
  if (!allDigits(seconds.substr(0, point))) return std::nullopt;
  if (point != std::string_view::npos && !allDigits(seconds.substr(point + 1))) return std::nullopt;

  double total = 0;
  double weight = 1;
  // The weight goes 1, 60, 3600 from the last field backwards, and only the last field may carry a
  // fraction.
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece, weight *= 60) {
    if (piece != pieces.rbegin() && !allDigits(*piece)) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(piece->data(), piece->data() + piece->size(), value);
    // from_chars must consume the whole piece, and it fails on out-of-range values.
    if (error != std::errc() || end != piece->data() + piece->size()) return std::nullopt;
    total += value * weight;
  }
  // A large hour field can still overflow once it is multiplied by 3600, so a non-finite total is
  // refused.
  if (!std::isfinite(total)) return std::nullopt;
  return total;
}

Result<InlineAd, AdFetchFailure> parseInlineAdDocument(std::string_view document, std::size_t maxBytes) {
  using Reason = AdFetchFailure::Reason;
  if (document.size() > maxBytes) return failure(Reason::documentTooLarge, "the document exceeds the size limit");

  pugi::xml_document xml;
  // pugixml expands no DTD entities, so a hostile document cannot blow up while it is read.
  pugi::xml_parse_result parsed = xml.load_buffer(document.data(), document.size(), pugi::parse_default,
                                                   pugi::encoding_utf8);
  if (!parsed) return failure(Reason::malformedDocument, parsed.description());

  pugi::xml_node vast = xml.document_element();
  if (std::string_view(vast.name()) != "VAST") return failure(Reason::malformedDocument, "the root is not VAST");
  pugi::xml_node ad = vast.child("Ad");
  if (!ad) return failure(Reason::noAd, "the document holds no ad");
  // Wrapper is tested before InLine, so an Ad holding both is refused as a wrapper.
  if (ad.child("Wrapper")) return failure(Reason::wrapperAd, "wrapper ads are not followed");
  pugi::xml_node inLine = ad.child("InLine");
  if (!inLine) return failure(Reason::noAd, "the ad is not inline");

  pugi::xml_node linear;
  for (pugi::xml_node creative : inLine.child("Creatives").children("Creative")) {
    linear = creative.child("Linear");
    if (linear) break;
  }
  if (!linear) return failure(Reason::noLinearCreative, "the ad has no linear creative");

  pugi::xml_node durationNode = linear.child("Duration");
  std::optional<double> duration = durationNode ? parseAdDuration(durationNode.text().get()) : std::nullopt;
  if (!duration) return failure(Reason::badDuration, "the linear creative has no readable duration");

  // pugixml gives empty strings for a missing id attribute or AdTitle, so neither of them fails
  // the parse.
  return Result<InlineAd, AdFetchFailure>::success(
      InlineAd{ad.attribute("id").value(), inLine.child("AdTitle").text().get(), *duration});
}

}  // namespace platform
