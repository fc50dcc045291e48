#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "platform/foundation/Data.h"

namespace platform {

// One GET request as the handler sees it.
struct HttpServerRequest {
  // The request target exactly as the client sent it: path and raw query, percent-encoding kept,
  // or whatever other form the client wrote (an absolute URL, "*").
  std::string target;
  std::optional<std::string> host;  // the Host header, when sent
  // The byte range asked for ("Range", "If-Range"), when sent: what a relay passes on.
  std::optional<std::string> range;
  std::optional<std::string> ifRange;
  // Whether the client has closed its side of the connection, or broken it, meanwhile (absent:
  // never known), so that a handler waiting on something slow can give up. Call it only on the thread that runs
  // the handler, while the handler runs or its body stream is read.
  std::function<bool()> clientGone;
};

// A body sent while it is produced, for bodies too large to hold whole. Read on the connection's
// own thread, one read at a time.
class HttpServerBodyStream {
 public:
  virtual ~HttpServerBodyStream() = default;
  // Sent as "Content-Length" when known. Otherwise the body goes out chunked (to HTTP/1.1
  // clients), so that a body cut short shows either way.
  virtual std::optional<std::uint64_t> length() const = 0;
  // The body's "Content-Encoding", when it has one: the bytes are sent as they come.
  virtual std::optional<std::string> contentEncoding() const = 0;
  // Copies the next bytes into `buffer`, waiting until at least one is there: their count, 0 at
  // the end of the body, or nothing when the body failed. A failure cuts the connection, so the
  // client sees a short body, never one reported complete.
  virtual std::optional<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

// A response. An empty content type sends no Content-Type header.
struct HttpServerResponse {
  // Held whole (owned, or shared and sent without a copy), or streamed.
  using Body = std::variant<Data, SharedData, std::shared_ptr<HttpServerBodyStream>>;

  HttpServerResponse(int status = 200, Body body = {}, std::string contentType = {},
                     std::optional<std::string> contentRange = {})
      : status(status), body(std::move(body)), contentType(std::move(contentType)), contentRange(std::move(contentRange)) {}

  int status;
  Body body;
  std::string contentType;
  std::optional<std::string> contentRange;  // sent as "Content-Range" with a partial answer (206, 416)
};

struct HttpServerLimits {
  // From accepting a connection to the end of its request head. A player sends its head at once;
  // ten seconds is far beyond a loaded device's delay, and bounds how long slow clients hold a slot.
  double headSeconds = 10;
  // Connections on each address (IPv4, IPv6). Every connection holds a thread (for a stream, also
  // a bounded buffer). A player needs a handful at once; the cap stays above the few hundred that
  // slow local clients can hold open within the head deadline, so they cannot lock the player
  // out, while bounding threads and memory.
  unsigned connections = 512;
};

// An embedded HTTP server over libmicrohttpd, listening on the loopback interface only
// (127.0.0.1, and ::1 where the machine has it). Each connection gets a thread of its own, so a
// handler may block for as long as it needs. Only GET reaches the handler; other methods (HEAD
// included) get 405. A handler that returns nothing, or throws, is answered with 500 and no body.
// Every answer carries a date, the server's name, "Cache-Control: no-cache" and
// "Connection: close". The server logs nothing.
//
// stop() leaves the requests already received to be answered: a handler still running is waited
// for, but an answer that its client has not taken half a second after the stop is cut, so that a
// client that stopped reading cannot hold the stopped server.
//
// Local clients may be hostile (a web page can open connections to loopback): a connection whose
// request head has not arrived within a deadline is closed, however it trickles in, and the count
// of connections is capped.
//
// start() and stop() come from one thread at a time; stop() may also come from inside a handler.
class HttpServer {
 public:
  using Handler = std::function<std::optional<HttpServerResponse>(const HttpServerRequest&)>;

  using Limits = HttpServerLimits;

  explicit HttpServer(Handler getHandler, Limits limits = {});
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on `port` (0: an ephemeral port, the same on both addresses). True when listening;
  // a server already listening keeps its port and reports true.
  bool start(std::uint16_t port);
  bool isListening() const { return listener_ != nullptr; }
  // The port listened on; 0 when not listening.
  std::uint16_t port() const;

  // Stops listening at once: the port is free when it returns, and new requests are refused.
  // Requests already received are still answered (an answer left untaken is cut, see above); when
  // some are (a handler still running, maybe the caller itself), the server's threads wind down in
  // the background instead of being joined here. Safe to call twice, and on a server that never
  // started.
  void stop();

  // Blocks until every server stopped with requests still running has wound down. A host calls it
  // before returning from main, once what those requests wait on has been stopped, so that no
  // server thread outlives what its handler uses. Not from a handler.
  static void waitForStoppedServers();

 private:
  class Listener;  // one start's daemons, shared with libmicrohttpd's callbacks

  Handler handler_;
  Limits limits_;
  std::shared_ptr<Listener> listener_;
};

}  // namespace platform
