#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

namespace platform {

// One GET request as the handler sees it.
struct HttpServerRequest {
  // The request target exactly as the client sent it: path and raw query, percent-encoding kept,
  // or whatever other form the client wrote (an absolute URL, "*").
  std::string target;
  std::optional<std::string> host;  // the Host header, when sent
};

// A data response. An empty content type sends no Content-Type header.
struct HttpServerResponse {
  int status = 200;
  Data body;
  std::string contentType;
};

// An embedded HTTP server over libmicrohttpd, listening on the loopback interface only
// (127.0.0.1, and ::1 where the machine has it). Each connection gets a thread of its own, so a
// handler may block for as long as it needs. Only GET reaches the handler; other methods (HEAD
// included) get 405. A handler that returns nothing, or throws, is answered with 500 and no body.
// Every answer carries a date, the server's name, "Cache-Control: no-cache" and
// "Connection: close". The server logs nothing.
//
// start() and stop() come from one thread at a time; stop() may also come from inside a handler.
class HttpServer {
 public:
  using Handler = std::function<std::optional<HttpServerResponse>(const HttpServerRequest&)>;

  explicit HttpServer(Handler getHandler);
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
  // Requests already received are still answered; when some are (a handler still running, maybe
  // the caller itself), the server's threads wind down in the background instead of being joined
  // here. Safe to call twice, and on a server that never started.
  void stop();

  // Blocks until every server stopped with requests still running has wound down. A host calls it
  // before returning from main, once what those requests wait on has been stopped, so that no
  // server thread outlives what its handler uses. Not from a handler.
  static void waitForStoppedServers();

 private:
  class Listener;  // one start's daemons, shared with libmicrohttpd's callbacks

  Handler handler_;
  std::shared_ptr<Listener> listener_;
};

}  // namespace platform
