#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/UrlSession.h"
#include "tolvere/vast/TolvereVast.h"

namespace tolvere {

// Fetches a break's VAST response and cuts it into its ads with text patterns (no XML parsing).
// Each outcome reaches the completion once, on the thread that produced it: the URL session's, or
// the caller's for a text that is no URL. Made only through create(), since a request under way
// keeps its loader alive.
class VASTLoader : public std::enable_shared_from_this<VASTLoader> {
  struct Private {
    explicit Private() = default;
  };

 public:
  enum class Error { decodeFailed, emptyResponse, httpError, uknownError };

  // Real answers are kilobytes; the bound keeps a runaway or hostile answer from filling the
  // device's memory before it is cut. A longer body fails the request as a transport failure does.
  static constexpr std::size_t maxResponseBytes = 4u << 20;
  // The whole of one request, however its answer keeps arriving: the usual default of video-ad SDKs.
  // A break that is due waits for its answer under the cover, and an answer later than this is of
  // no use to it; an answer that trickles would otherwise hold it for as long as it keeps sending,
  // since the transfer's own limit counts only silence. Main queue's clock.
  static constexpr double requestDeadlineSeconds = 8;
  // Far more ads than any break can play; a pool beyond this only costs memory and main-thread
  // time. Only the first ones of an answer are kept.
  static constexpr std::size_t maxAdsPerResponse = 1000;

  // The ads of one response in document order, with the flag of the request that fetched them.
  struct Loaded {
    std::vector<std::shared_ptr<TolvereVast>> ads;
    bool reserveRequest = false;
  };
  using Completion = std::function<void(platform::Result<Loaded, Error>)>;

  static std::shared_ptr<VASTLoader> create(Completion completion,
                                            platform::UrlSession& session = platform::UrlSession::shared());
  VASTLoader(Private, Completion completion, platform::UrlSession& session);

  // One plain GET of `url`. Failures: `uknownError` at once for a text that is no URL, later for a
  // transport failure, a body too large to be a real answer, or no answer by the request deadline
  // (the transfer is then cancelled and whatever it still brings is dropped); `httpError` for a
  // status outside 200 to 299; `decodeFailed` for no body. Main thread.
  void requestVAST(std::string_view url, bool reserveRequest = false);

  // The texts of all non-overlapping matches of `regex` over `text`, in order; a pattern that does
  // not compile prints "invalid regex: " with the error and gives nothing. Linear time (RE2).
  std::vector<std::string> matches(std::string_view regex, std::string_view text) const;
  // Cuts the body into ads (a body that is not UTF-8 holds none; only the first ones are kept; a
  // negative length counts 0) and reports them as a success.
  void parseResponse(const platform::Data& data, bool reserveRequest) const;

 private:
  void fail(Error error) const;

  Completion completion_;
  platform::UrlSession& session_;
};

}  // namespace tolvere
