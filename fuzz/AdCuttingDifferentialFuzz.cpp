// The hand-written VAST cut against its RE2 pattern on arbitrary UTF-8 text: the same ads at the
// same places in the same order, with and without a bound on their number, and the same Duration
// text for each ad and for the whole input. Bytes that are not UTF-8 are no answer the loader
// cuts, so they are skipped.
//   fuzz_AdCuttingDifferentialFuzz -timeout=5 -dict=fuzz/AdCuttingDifferentialFuzz.dict
//       CORPUS_DIR fuzz/corpus/AdCuttingDifferentialFuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/foundation/Utf8.h"
#include "tolvere/vast/AdCutting.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Views into the same text: equal when they start at the same byte and have the same length.
bool same(std::optional<std::string_view> a, std::optional<std::string_view> b) {
  if (!a || !b) return !a && !b;
  return a->data() == b->data() && a->size() == b->size();
}

void compare(std::string_view text, std::size_t limit) {
  const auto scanned = tolvere::cutAds(text, limit);
  const auto matched = tolvere::cutAdsByPattern(text, limit);
  check(scanned.size() == matched.size());
  for (std::size_t i = 0; i < scanned.size(); ++i) {
    check(same(scanned[i], matched[i]));
    check(same(tolvere::durationText(scanned[i]), tolvere::durationTextByPattern(matched[i])));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!platform::isValidUtf8(text)) return 0;
  compare(text, std::numeric_limits<std::size_t>::max());
  if (size > 0) compare(text, static_cast<unsigned char>(text[0]) % 4);
  check(same(tolvere::durationText(text), tolvere::durationTextByPattern(text)));
  return 0;
}
