#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/HttpHeaders.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UrlSession.h"

namespace platform {

class HttpFetch;

// GET requests over libcurl driven on the calling thread, whose bodies are read as they arrive:
// no thread of its own, no hand-over between threads, and at most a bounded buffer per fetch (the
// origin is read no faster than the body is taken). For servers that relay a body while a thread
// per connection waits on it. Compression is not asked for; a body comes as the server sent it.
// Redirects are followed here, hop by hop, so that each target can be refused.
//
// Any thread, several fetches at once; one fetch belongs to one thread at a time.
class HttpFetcher {
 public:
  struct Settings {
    // No byte for this long (connecting included) fails the fetch; 0 means none.
    double idleTimeoutSeconds = 60;
    int redirectLimit = 0;
    // Redirect targets that fail the fetch: authorities ("host:port", the port as the scheme
    // implies when not written), compared without regard to case.
    std::vector<std::string> refusedAuthorities;
    // A connection to this port on a loopback address fails the fetch, whatever name led there
    // (0: none). Keeps a local server from fetching from itself.
    std::uint16_t refusedLoopbackPort = 0;
    // The most body bytes held per fetch before the server is read further.
    std::size_t bufferBytes = 1 << 20;
  };

  // A field of the request head, sent with the request and again with each redirect it follows.
  using RequestField = HttpRequestField;

  explicit HttpFetcher(Settings settings);
  ~HttpFetcher();
  HttpFetcher(const HttpFetcher&) = delete;
  HttpFetcher& operator=(const HttpFetcher&) = delete;

  // Whether the one the fetch is for has gone away; asked on the fetching thread.
  using Abandoned = std::function<bool()>;

  // Fetches `url` (http or https, certificates checked), following redirects, and returns once
  // the final response's head and its first `firstBytes` body bytes (all of a shorter body) are
  // in. Blocks the calling thread. `fields` go with the request beside libcurl's own; a field that
  // is not one line of text fails the fetch before anything is sent. While the fetch waits on the
  // network, here or in its reads, `abandoned` (when given) is asked at least every quarter second
  // and fails the fetch once it holds.
  Result<std::unique_ptr<HttpFetch>, UrlError> open(const Url& url, std::size_t firstBytes,
                                                    const std::vector<RequestField>& fields = {},
                                                    Abandoned abandoned = {}) const;

  // Fails every fetch in progress (within a fraction of a second) and every later one, so that a
  // stopped server's requests end instead of waiting on slow origins. Any thread.
  void cancel();

  class Shared;  // what the fetcher's transfers share; may outlive it

 private:
  std::shared_ptr<Shared> shared_;
};

// One response, its body read on the calling thread as it arrives. May outlive its fetcher.
class HttpFetch {
 public:
  class Transfer;
  explicit HttpFetch(std::unique_ptr<Transfer> transfer);
  ~HttpFetch();
  HttpFetch(const HttpFetch&) = delete;
  HttpFetch& operator=(const HttpFetch&) = delete;

  long statusCode() const;
  // A header of the final response, the name compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  // The length the response announced ("Content-Length"), when it did.
  std::optional<std::uint64_t> announcedLength() const;
  // Whether a body came at all: a byte, or its length or chunked framing announced. A response
  // of headers alone on a closed connection has none; "Content-Length: 0" is an empty body.
  bool hasBody() const;
  // The body bytes received and not read yet.
  std::span<const std::uint8_t> pending() const;
  // Waits until at least `bytes` are pending (at most the fetcher's buffer), or the body ended.
  void fill(std::size_t bytes);

  // Moves the next body bytes (as sent, content coding kept) into `buffer`, waiting for at least
  // one: their count, 0 at the end of the body, or the failure that ended it (the transfer broke,
  // went idle, or came short of its announced length).
  Result<std::size_t, UrlError> read(std::span<std::uint8_t> buffer);

 private:
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace platform
