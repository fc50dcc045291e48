/*
 * Serves scripted HTTP answers from libmicrohttpd on loopback: a URI hook saves the raw target,
 * answer() splits path and query, copies the route under the mutex, cuts it to a byte range,
 * records the request, then waits out any delay and queues a buffered, trickled or body-less
 * response. The destructor flags the stop and wakes every pause before stopping the daemon.
 */
#include "support/LocalOrigin.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace testsupport {

namespace {

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

MHD_Result collectHeader(void* headers, MHD_ValueKind, const char* name, const char* value) {
  (*static_cast<std::map<std::string, std::string>*>(headers))[lowercase(name)] = value ? value : "";
  return MHD_YES;
}

// A route's answer to one byte range of its body, as a file server gives it; the route unchanged
// for anything else (no range, several ranges, a stale If-Range).
LocalOrigin::Route rangeOf(LocalOrigin::Route route, const std::map<std::string, std::string>& headers) {
  const auto range = headers.find("range");
  if (!route.servesRanges || range == headers.end() || !range->second.starts_with("bytes=")) return route;
  if (const auto ifRange = headers.find("if-range"); ifRange != headers.end()) {
    const auto tag = route.headers.find("ETag");
    // The If-Range value must equal the route's "ETag" header exactly; with no such header the
    // whole body goes out.
    if (tag == route.headers.end() || tag->second != ifRange->second) return route;
  }
  const std::string spec = range->second.substr(6);
  const auto dash = spec.find('-');
  if (dash == std::string::npos || spec.find(',') != std::string::npos) return route;
  const std::size_t size = route.body.size();
  std::size_t first = 0;
  // With a 10-byte body, last starts at 9: "bytes=2-5" gives 2..5, "bytes=-3" gives 7..9,
  // "bytes=4-" gives 4..9 and "bytes=3-99" is clamped to 3..9.
  std::size_t last = size == 0 ? 0 : size - 1;
  // std::stoul throws on an empty or non-numeric part, as in "bytes=-" or "bytes=a-".
  try {
    if (dash == 0) {  // the last N bytes
      first = size - std::min<std::size_t>(size, std::stoul(spec.substr(1)));
    } else {
      first = std::stoul(spec.substr(0, dash));
      if (dash + 1 < spec.size()) last = std::min<std::size_t>(last, std::stoul(spec.substr(dash + 1)));
    }
  } catch (const std::exception&) {
    return route;  // not a range this origin reads
  }
  if (first >= size || first > last) {
    route.status = MHD_HTTP_RANGE_NOT_SATISFIABLE;
    route.headers["Content-Range"] = "bytes */" + std::to_string(size);
    route.body.clear();
    return route;
  }
  route.status = MHD_HTTP_PARTIAL_CONTENT;
  // E.g. 2..5 of 10 bytes gives "bytes 2-5/10" and the 4 bytes from offset 2.
  route.headers["Content-Range"] =
      "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
  route.body = route.body.substr(first, last - first + 1);
  return route;
}

}  // namespace

// Only static functions; as a friend, they reach the origin's private state through the `self`
// pointer libmicrohttpd passes back.
struct LocalOrigin::Callbacks {
  // Runs before libmicrohttpd parses the URI: the raw text becomes the request's context.
  static void* keepRawUri(void*, const char* uri, MHD_Connection*) { return new std::string(uri); }

  static void forgetRawUri(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    delete static_cast<std::string*>(*context);
    *context = nullptr;
  }

  // Owned by a trickling response: its body copy outlives the route copy answer() discards, and
  // the origin pointer lets each byte wait in pause().
  struct Trickle {
    LocalOrigin* origin;
    std::string body;
    double pause;
  };

  // The buffer size is ignored: each call sends exactly one byte after waiting, and a stopping
  // origin ends the response with an error.
  static ssize_t trickleByte(void* context, std::uint64_t position, char* buffer, std::size_t) {
    auto& trickle = *static_cast<Trickle*>(context);
    if (position >= trickle.body.size()) return MHD_CONTENT_READER_END_OF_STREAM;
    if (!trickle.origin->pause(trickle.pause)) return MHD_CONTENT_READER_END_WITH_ERROR;
    buffer[0] = trickle.body[position];
    return 1;
  }

  static void freeTrickle(void* context) { delete static_cast<Trickle*>(context); }

  static ssize_t endAtOnce(void*, std::uint64_t, char*, std::size_t) { return MHD_CONTENT_READER_END_OF_STREAM; }

  static MHD_Response* makeResponse(LocalOrigin& origin, const Route& route) {
    if (route.noBody) {
      // Unknown length under HTTP/1.0 framing: headers, then the connection closes.
      auto* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 1, &endAtOnce, nullptr, nullptr);
      // The callback reports the end at once, so only headers go out, and HTTP/1.0 framing lets
      // the closed connection mark that end.
      if (response) MHD_set_response_options(response, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
      return response;
    }
    if (route.pauseBetweenBytes > 0) {
      auto* trickle = new Trickle{&origin, route.body, route.pauseBetweenBytes};
      return MHD_create_response_from_callback(route.body.size(), 1, &trickleByte, trickle, &freeTrickle);
    }
    return MHD_create_response_from_buffer(route.body.size(), const_cast<char*>(route.body.data()),
                                           MHD_RESPMEM_MUST_COPY);
  }

  static MHD_Result answer(void* self, MHD_Connection* connection, const char*, const char*, const char*,
                           const char*, std::size_t*, void** context) {
    auto& origin = *static_cast<LocalOrigin*>(self);
    const std::string rawUri = *context ? *static_cast<std::string*>(*context) : std::string();
    Request request;
    const auto mark = rawUri.find('?');
    request.path = rawUri.substr(0, mark);
    if (mark != std::string::npos) request.query = rawUri.substr(mark + 1);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &request.headers);

    Route route(MHD_HTTP_NOT_FOUND, std::nullopt, "");
    {
      std::lock_guard lock(origin.mutex_);
      if (const auto found = origin.routes_.find(request.path); found != origin.routes_.end()) {
        // A copy, so a later route() call or the range cut leaves the table alone, and the lock
        // can be dropped before any delay.
        route = found->second;
        route.servesRanges = route.servesRanges || origin.rangesEverywhere_;
        route = rangeOf(std::move(route), request.headers);
      }
      // Every request is recorded, 404s included, before waiters are woken.
      origin.requests_.push_back(std::move(request));
    }
    origin.arrived_.notify_all();
    // The delay runs outside the locked block above; on shutdown, MHD_NO drops the connection
    // unanswered.
    if (!origin.pause(route.delaySeconds)) return MHD_NO;

    auto* response = makeResponse(origin, route);
    if (response == nullptr) return MHD_NO;
    if (route.contentType) MHD_add_response_header(response, "Content-Type", route.contentType->c_str());
    for (const auto& [name, value] : route.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    const auto queued = MHD_queue_response(connection, static_cast<unsigned int>(route.status), response);
    // libmicrohttpd keeps its own reference to a queued response, so ours is released here.
    MHD_destroy_response(response);
    return queued;
  }
};

LocalOrigin::LocalOrigin(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system choose an ephemeral port, read back below.
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0, nullptr, nullptr,
                             &Callbacks::answer, this, MHD_OPTION_SOCK_ADDR, &address,
                             MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::keepRawUri, nullptr,
                             MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::forgetRawUri, nullptr, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    throw std::runtime_error("the local origin cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  const auto* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? info->port : 0;
  if (port_ == 0) {
    // A throwing constructor gets no destructor call, so the daemon is stopped here.
    MHD_stop_daemon(daemon_);
    throw std::runtime_error("the local origin has no port");
  }
}

LocalOrigin::~LocalOrigin() {
  {
    std::lock_guard lock(mutex_);
    // Set before the daemon stops, so handlers in pause() wake and return false instead of sitting
    // out their delays.
    stopped_ = true;
  }
  stopping_.notify_all();
  MHD_stop_daemon(daemon_);
}

bool LocalOrigin::waitForRequests(std::size_t count, double seconds) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return requests_.size() >= count; });
}

void LocalOrigin::route(std::string path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[std::move(path)] = std::move(route);
}

void LocalOrigin::serveRangesEverywhere() {
  std::lock_guard lock(mutex_);
  rangesEverywhere_ = true;
}

std::string LocalOrigin::url(std::string_view pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

std::vector<LocalOrigin::Request> LocalOrigin::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The temporary origin's URL is built before its destructor runs at the end of the return
// statement.
std::string LocalOrigin::refusingUrl(std::string_view pathAndQuery) {
  // The port was just released by the origin's end; nothing else listens on it.
  return LocalOrigin().url(pathAndQuery);
}

bool LocalOrigin::pause(double seconds) {
  std::unique_lock lock(mutex_);
  if (seconds > 0) {
    // Returns false once stopped, even after a full wait; zero or negative seconds only report the
    // state.
    stopping_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; });
  }
  return !stopped_;
}

}  // namespace testsupport
