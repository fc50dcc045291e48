#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/HttpHeaders.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Url.h"

namespace platform {

struct HttpResponse {
  long statusCode = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  // Absent when the transfer delivered no body at all: no byte and no length or chunked framing
  // announced (a 204, or headers alone on a closed connection); "Content-Length: 0" is an empty body.
  std::optional<Data> body;
  // The header's value, the name compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
};

struct UrlError {
  std::string message;  // transport failure: refused, resolve, TLS, time-out, ...
  // The transfer was stopped because its body passed the task's limit; `statusCode` is the status
  // of the answer that carried that body.
  bool bodyTooLarge = false;
  long statusCode = 0;
};

// A task that dataTask() started. cancel(), from any thread, stops its transfer soon after (within
// a tenth of a second); its completion then receives a failure, unless its outcome was known first.
class UrlSessionTask {
 public:
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }

 private:
  std::atomic<bool> cancelled_ = false;
};

// GET data tasks over libcurl. Completions run on the session's own threads, never inside the
// call that started the task. Redirects are followed, certificates verified for https; the
// time-out is an idle limit (no data for that long), not a cap on the whole transfer. Only http and
// https are fetched, redirects included; any other scheme fails as a transport error.
// Completions run one at a time, in the order in which the outcomes become known.
class UrlSession {
 public:
  using Completion = std::function<void(Result<HttpResponse, UrlError>)>;

  static UrlSession& shared();

  UrlSession();
  // Shuts the session down.
  ~UrlSession();
  UrlSession(const UrlSession&) = delete;
  UrlSession& operator=(const UrlSession&) = delete;

  static constexpr double defaultIdleTimeoutSeconds = 60;

  // Starts the task at once; any thread. `idleTimeoutSeconds` 0 means none. With `maxBodySize`,
  // a body that grows past it (counted as delivered, after any content decoding) stops the
  // transfer at once and fails the task. `fields` go with the request, and with each redirect,
  // beside libcurl's own. A URL without a host, or a field that is not one line of text, fails
  // the task as well. After shutdown() the task is dropped without its completion. The task
  // returned is the caller's to cancel, which is how a whole transfer is capped.
  std::shared_ptr<UrlSessionTask> dataTask(const Url& url, Completion completion,
                                           double idleTimeoutSeconds = defaultIdleTimeoutSeconds,
                                           std::optional<std::size_t> maxBodySize = std::nullopt,
                                           const std::vector<HttpRequestField>& fields = {});
  // Blocks until no task is running and every completion has returned (tests, shutdown). Not from
  // within a completion.
  void waitUntilIdle();
  // Stops the session for good: the transfers under way and the completions not yet begun are
  // dropped (their completions released, never called, on the calling thread), the completion
  // that is running is waited for, and the session's threads are joined. A host calls it on the
  // shared session before returning from main, so that no thread of the session is still at work
  // while the program's static objects are destroyed. Safe to call twice; not from within a
  // completion.
  void shutdown();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
