#include "tolvere/vast/VASTLoader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <utility>

#include <re2/re2.h>

#include "platform/dispatch/Timer.h"
#include "platform/foundation/Utf8.h"
#include "tolvere/vast/AdCutting.h"

namespace tolvere {

namespace {

constexpr std::int64_t durationWhenAbsent = 3;

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional sign and digits; with `fraction`, also a point and digits after them, dropped.
std::optional<std::int64_t> readPiece(std::string_view text, bool fraction) {
  if (auto point = text.find('.'); fraction && point != std::string_view::npos) {
    if (!isDigits(text.substr(point + 1))) return std::nullopt;
    text = text.substr(0, point);
  }
  bool plus = !text.empty() && text.front() == '+';
  bool minus = !text.empty() && text.front() == '-';
  if (!isDigits(text.substr(plus || minus ? 1 : 0))) return std::nullopt;
  if (plus) text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whole seconds of "[[HH:]MM:]SS[.mmm]": pieces from the right weigh 1, 60 and 3600; a piece that
// does not read, or whose share would overflow, counts 0.
std::int64_t wholeSeconds(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start <= text.size();) {
    auto colon = std::min(text.find(':', start), text.size());
    if (colon > start) pieces.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  constexpr std::array<std::int64_t, 3> weights{1, 60, 3600};
  std::int64_t total = 0;
  for (std::size_t i = 0; i < weights.size() && i < pieces.size(); ++i) {
    auto value = readPiece(pieces[pieces.size() - 1 - i], i == 0);
    std::int64_t weighted = 0, sum = 0;
    if (!value || __builtin_mul_overflow(*value, weights[i], &weighted) ||
        __builtin_add_overflow(total, weighted, &sum)) {
      continue;
    }
    total = sum;
  }
  return total;
}

// A negative length counts as none: it would stretch a break's budget instead of using it.
std::int64_t durationOf(std::string_view ad) {
  const auto text = durationText(ad);
  if (!text) return durationWhenAbsent;
  return std::max<std::int64_t>(wholeSeconds(*text), 0);
}

}  // namespace

std::shared_ptr<VASTLoader> VASTLoader::create(Completion completion, platform::UrlSession& session) {
  return std::make_shared<VASTLoader>(Private{}, std::move(completion), session);
}

VASTLoader::VASTLoader(Private, Completion completion, platform::UrlSession& session)
    : completion_(std::move(completion)), session_(session) {}

void VASTLoader::requestVAST(std::string_view url, bool reserveRequest) {
  auto parsed = platform::Url::parse(url);
  if (!parsed) return fail(Error::uknownError);
  // The answer and the deadline race: whichever comes first gives the outcome, the other nothing.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto completion = [self = shared_from_this(), reserveRequest, answered](auto result) {
    if (answered->exchange(true)) return;
    // The transport error itself is not looked at; a body over the bound is one too.
    if (result.isFailure()) return self->fail(Error::uknownError);
    const auto& response = result.value();
    if (response.statusCode < 200 || response.statusCode > 299) return self->fail(Error::httpError);
    if (!response.body) return self->fail(Error::decodeFailed);
    self->parseResponse(*response.body, reserveRequest);
  };
  auto task = session_.dataTask(*parsed, std::move(completion), platform::UrlSession::defaultIdleTimeoutSeconds,
                                maxResponseBytes);
  // Holds neither the loader nor the task beyond their own lives.
  platform::Timer::scheduledTimer(
      requestDeadlineSeconds, false,
      [weakSelf = weak_from_this(), weakTask = std::weak_ptr(task), answered](platform::Timer&) {
        if (answered->exchange(true)) return;
        if (auto task = weakTask.lock()) task->cancel();
        // As a transfer that timed out.
        if (auto self = weakSelf.lock()) self->fail(Error::uknownError);
      });
}

std::vector<std::string> VASTLoader::matches(std::string_view regex, std::string_view text) const {
  RE2::Options options;
  options.set_log_errors(false);  // the only console line is ours
  RE2 pattern(re2::StringPiece(regex.data(), regex.size()), options);
  if (!pattern.ok()) {
    std::cout << "invalid regex: " << pattern.error() << std::endl;
    return {};
  }
  const auto found = allMatches(pattern, text, std::numeric_limits<std::size_t>::max());
  return {found.begin(), found.end()};
}

void VASTLoader::fail(Error error) const {
  if (completion_) completion_(platform::Result<Loaded, Error>::failure(error));
}

void VASTLoader::parseResponse(const platform::Data& data, bool reserveRequest) const {
  std::string_view body(reinterpret_cast<const char*>(data.data()), data.size());
  if (!platform::isValidUtf8(body)) body = {};
  Loaded loaded{{}, reserveRequest};
  for (const auto ad : cutAds(body, maxAdsPerResponse)) {
    loaded.ads.push_back(TolvereVast::create(std::string(ad), durationOf(ad)));
  }
  if (completion_) completion_(platform::Result<Loaded, Error>::success(std::move(loaded)));
}

}  // namespace tolvere
