#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Url.h"

namespace platform {

struct HttpResponse {
  long statusCode = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::optional<Data> body;                    // absent when the transfer delivered no body at all
  // The header's value, the name compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
};

struct UrlError {
  std::string message;  // transport failure: refused, resolve, TLS, time-out, ...
};

// GET data tasks over libcurl. Completions run on the session's own threads, never inside the
// call that started the task. Redirects are followed, certificates verified for https; the
// time-out is an idle limit (no data for that long), not a cap on the whole transfer.
class UrlSession {
 public:
  using Completion = std::function<void(Result<HttpResponse, UrlError>)>;

  static UrlSession& shared();

  // Starts the task at once. `idleTimeoutSeconds` 0 means none.
  void dataTask(const Url& url, Completion completion, double idleTimeoutSeconds = 60);
  // Blocks until no task is running (tests, shutdown).
  void waitUntilIdle();
};

}  // namespace platform
