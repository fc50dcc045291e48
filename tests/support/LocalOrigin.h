#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace testsupport {

// A scripted HTTP origin for tests: listens on 127.0.0.1 with an ephemeral port (or the one asked
// for, such as HTTP's default inside a test's own network namespace), answers GET
// requests from its routes (a thread per connection, so a delayed answer holds no other request
// up) and records every request. Unknown paths get 404 with an empty body.
class LocalOrigin {
 public:
  struct Route {
    Route() = default;
    Route(int status, std::optional<std::string> contentType, std::string body)
        : status(status), contentType(std::move(contentType)), body(std::move(body)) {}

    int status = 200;
    std::optional<std::string> contentType;      // none: no Content-Type header
    std::string body;
    std::map<std::string, std::string> headers;  // extra response headers, e.g. "Location"
    double delaySeconds = 0;                     // wait before answering (cut short by the origin's end)
    double pauseBetweenBytes = 0;                // send the body one byte at a time, pausing before each
    bool noBody = false;  // headers alone: no length, no chunks, the connection closed after them
    // Answers one "Range: bytes=..." with 206 and that part (416 when it lies past the end), unless
    // an "If-Range" differs from the route's "ETag" header: then the whole body.
    bool servesRanges = false;
  };

  struct Request {
    std::string path;                            // as sent, percent-encoding kept
    std::optional<std::string> query;            // raw, without "?"
    std::map<std::string, std::string> headers;  // names in lower case
  };

  // Listening once constructed; throws std::runtime_error when it cannot listen.
  explicit LocalOrigin(std::uint16_t port = 0);
  ~LocalOrigin();
  LocalOrigin(const LocalOrigin&) = delete;
  LocalOrigin& operator=(const LocalOrigin&) = delete;

  // Adds or replaces the route for an exact path (no query); any thread, at any time.
  void route(std::string path, Route route);
  // Every route answers byte ranges from now on, as a static file server does.
  void serveRangesEverywhere();
  // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
  std::string url(std::string_view pathAndQuery) const;
  int port() const { return port_; }
  // The requests received so far, in arrival order.
  std::vector<Request> requests() const;
  // Waits until at least `count` requests have arrived, for at most `seconds`; false if they have not.
  bool waitForRequests(std::size_t count, double seconds) const;

  // A URL on 127.0.0.1 whose port nothing listens on: a request to it is refused.
  static std::string refusingUrl(std::string_view pathAndQuery);

 private:
  struct Callbacks;  // libmicrohttpd's entry points
  friend struct Callbacks;

  // Waits up to `seconds`; false when the origin is shutting down.
  bool pause(double seconds);

  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  mutable std::condition_variable arrived_;
  bool stopped_ = false;
  std::map<std::string, Route> routes_;
  bool rangesEverywhere_ = false;
  std::vector<Request> requests_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
};

}  // namespace testsupport
