#include "platform/http/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kServerName = "Tolvere";
// Idle connections (a request never finished, a client that stopped reading) are closed after
// this long; a handler that blocks is not idle time and is never cut short.
constexpr unsigned kIdleConnectionSeconds = 30;
// Once the server is stopped, an answer still unsent this long after its handler returned (or
// after the stop, if later) is cut: a client that reads takes a held body within a few
// milliseconds over loopback, and one that has stopped reading must not hold the stop for the
// idle limit.
constexpr auto kStoppedAnswerTime = std::chrono::milliseconds(500);
// The stack of each connection's thread. Handlers need little (a libcurl transfer with TLS, a
// scan of a playlist); a small stack keeps a thread's start and end cheap, as the C library then
// reuses stacks instead of mapping and unmapping them, and bounds the memory of many connections.
constexpr std::size_t kConnectionStackBytes = 512 * 1024;
// A longer head deadline asked for counts as this (a day): far beyond any real wait, and a sum
// with the clock that cannot overflow.
constexpr double kMostHeadSeconds = 86400;
// An ephemeral IPv4 port may be taken on ::1; a few fresh tries find one free on both.
constexpr int kEphemeralAttempts = 8;

bool machineHasIpv6Loopback() {
  static const bool available = [] {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
  }();
  return available;
}

// Threads that wind down stopped servers whose requests were still running. Finished ones are
// joined when the next one starts, the rest at exit.
class WindDowns {
 public:
  static WindDowns& shared() {
    static WindDowns windDowns;
    return windDowns;
  }

  void add(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    joinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::thread([work = std::move(work), done] {
                          work();
                          done->store(true);
                        }),
                        done});
  }

  ~WindDowns() { joinAll(); }

  void joinAll() {
    std::list<Entry> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& entry : threads) entry.thread.join();
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void joinFinished() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mutex_;
  std::list<Entry> threads_;
};

bool isSendableStatus(int status) { return status >= 200 && status <= 599; }

// What libmicrohttpd reads a streamed body in: large enough for few system calls per segment,
// small beside the stream's own buffer.
constexpr std::size_t kStreamBlockBytes = 64 * 1024;

using BodyStream = std::shared_ptr<HttpServerBodyStream>;

ssize_t readStream(void* context, std::uint64_t, char* buffer, std::size_t capacity) noexcept {
  try {
    const auto count = (*static_cast<BodyStream*>(context))->read({reinterpret_cast<std::uint8_t*>(buffer), capacity});
    if (!count) return MHD_CONTENT_READER_END_WITH_ERROR;
    if (*count == 0) return MHD_CONTENT_READER_END_OF_STREAM;
    return static_cast<ssize_t>(std::min(*count, capacity));
  } catch (...) {
    return MHD_CONTENT_READER_END_WITH_ERROR;
  }
}

const Data& bytesOf(const Data& data) { return data; }
const Data& bytesOf(const SharedData& data) { return *data; }

// libmicrohttpd sends held bodies straight from their own buffer and frees them once sent.
template <class Held>
MHD_Response* heldResponse(Held held) {
  auto* kept = new Held(std::move(held));
  const Data& bytes = bytesOf(*kept);
  MHD_Response* reply = MHD_create_response_from_buffer_with_free_callback_cls(
      bytes.size(), const_cast<std::uint8_t*>(bytes.data()), [](void* data) { delete static_cast<Held*>(data); }, kept);
  if (reply == nullptr) delete kept;
  return reply;
}

MHD_Response* makeResponse(HttpServerResponse::Body& body) {
  if (auto* owned = std::get_if<Data>(&body)) return heldResponse(std::move(*owned));
  if (auto* shared = std::get_if<SharedData>(&body)) {
    if (!*shared) return heldResponse(Data());
    return heldResponse(std::move(*shared));
  }
  auto& stream = std::get<BodyStream>(body);
  if (!stream) return heldResponse(Data());
  const auto length = stream->length();
  auto* kept = new BodyStream(std::move(stream));
  MHD_Response* reply = MHD_create_response_from_callback(length.value_or(MHD_SIZE_UNKNOWN), kStreamBlockBytes,
                                                          &readStream, kept,
                                                          [](void* data) { delete static_cast<BodyStream*>(data); });
  if (reply == nullptr) delete kept;
  return reply;
}

// Whether the client of a connection has closed its side or broken the connection, learnt without
// reading what it may have sent before.
std::function<bool()> clientGoneCheck(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info == nullptr) return {};
  return [socket = info->connect_fd] {
    pollfd watched{socket, POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
  };
}

MHD_Result send(MHD_Connection* connection, HttpServerResponse response, bool allowGetOnly) {
  if (!isSendableStatus(response.status)) response = HttpServerResponse{500, {}, {}};
  std::optional<std::string> contentEncoding;
  if (const auto* stream = std::get_if<BodyStream>(&response.body); stream && *stream) {
    contentEncoding = (*stream)->contentEncoding();
  }
  MHD_Response* reply = makeResponse(response.body);
  if (reply == nullptr) return MHD_NO;
  MHD_add_response_header(reply, MHD_HTTP_HEADER_SERVER, kServerName);
  MHD_add_response_header(reply, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  MHD_add_response_header(reply, MHD_HTTP_HEADER_CONNECTION, "close");
  if (!response.contentType.empty()) {
    MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
  }
  if (contentEncoding) MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_ENCODING, contentEncoding->c_str());
  if (response.contentRange) {
    MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_RANGE, response.contentRange->c_str());
  }
  if (allowGetOnly) MHD_add_response_header(reply, MHD_HTTP_HEADER_ALLOW, "GET");
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
  MHD_destroy_response(reply);
  return queued;
}

}  // namespace

// The daemons of one start (one per loopback address) with the requests they are serving.
class HttpServer::Listener {
 public:
  Listener(Handler handler, Limits limits) : handler_(std::move(handler)), limits_(limits) {}
  ~Listener() { close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  static std::shared_ptr<Listener> open(const Handler& handler, Limits limits, std::uint16_t port) {
    const int attempts = port == 0 ? kEphemeralAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      auto listener = std::make_shared<Listener>(handler, limits);
      if (listener->listen(port)) {
        listener->watchdog_ = std::thread([raw = listener.get()] { raw->watchConnections(); });
        return listener;
      }
    }
    return nullptr;
  }

  std::uint16_t port() const { return port_; }

  // Stops accepting and frees the port. True when no request is in progress, so that the
  // daemons can be closed at once without waiting on any handler.
  bool stopListening() {
    for (MHD_Daemon* daemon : daemons_) {
      const MHD_socket socket = MHD_quiesce_daemon(daemon);
      if (socket == MHD_INVALID_SOCKET) continue;
      // The socket stays open until its daemon is stopped (a daemon thread may still hold it);
      // shutting it down ends the listening state now.
      ::shutdown(socket, SHUT_RDWR);
      quiescedSockets_.push_back(socket);
    }
    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      stoppedAt_ = Clock::now();
      idle = requestsInProgress_ == 0;
    }
    watch_.notify_all();  // answers being sent now have a deadline
    return idle;
  }

  void waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return requestsInProgress_ == 0; });
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    watch_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    for (MHD_Daemon* daemon : daemons_) MHD_stop_daemon(daemon);
    daemons_.clear();
    for (MHD_socket socket : quiescedSockets_) ::close(socket);
    quiescedSockets_.clear();
  }

 private:
  bool listen(std::uint16_t port) {
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(port);
    ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!startDaemon(reinterpret_cast<const sockaddr*>(&ipv4), 0)) return false;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemons_.front(), MHD_DAEMON_INFO_BIND_PORT);
    if (info == nullptr || info->port == 0) return false;
    port_ = info->port;
    if (!machineHasIpv6Loopback()) return true;
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(port_);
    ipv6.sin6_addr = in6addr_loopback;
    return startDaemon(reinterpret_cast<const sockaddr*>(&ipv6), MHD_USE_IPv6);
  }

  bool startDaemon(const sockaddr* address, unsigned extraFlags) {
    // No MHD_USE_ERROR_LOG: the server stays silent.
    const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ITC | extraFlags;
    MHD_Daemon* daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Listener::onRequest, this, MHD_OPTION_SOCK_ADDR, address,
        MHD_OPTION_URI_LOG_CALLBACK, &Listener::onRequestLine, this, MHD_OPTION_NOTIFY_COMPLETED,
        &Listener::onCompleted, this, MHD_OPTION_NOTIFY_CONNECTION, &Listener::onConnection, this,
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleConnectionSeconds, MHD_OPTION_CONNECTION_LIMIT, limits_.connections,
        MHD_OPTION_THREAD_STACK_SIZE, kConnectionStackBytes, MHD_OPTION_END);
    if (daemon == nullptr) return false;
    daemons_.push_back(daemon);
    return true;
  }

  // One accepted connection, watched until its request head has arrived, and again while its
  // answer is sent by a stopped server.
  struct Connection {
    MHD_socket socket;
    Clock::time_point headDeadline;
    bool headArrived = false;
    bool answered = false;  // the handler has returned: the answer is being sent
    Clock::time_point answeredAt;
    bool cut = false;
  };

  static void onConnection(void* self, MHD_Connection* connection, void** socketContext,
                           MHD_ConnectionNotificationCode code) noexcept {
    auto& listener = *static_cast<Listener*>(self);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info == nullptr) return;
      bool wake = false;
      try {
        auto watched = std::make_unique<Connection>(Connection{info->connect_fd, Clock::now() + listener.headTime(), false, false, {}, false});
        std::lock_guard lock(listener.mutex_);
        // Deadlines come in order, so the watchdog needs waking only when it watches none.
        wake = watched->headDeadline < listener.watchUntil_;
        listener.connections_.insert(watched.get());
        *socketContext = watched.release();
      } catch (...) {
        return;  // unwatched: it still has the idle limit
      }
      if (wake) listener.watch_.notify_all();
      return;
    }
    auto* watched = static_cast<Connection*>(*socketContext);
    if (watched == nullptr) return;
    {
      // Before libmicrohttpd closes the socket: the watchdog never touches a number reused since.
      std::lock_guard lock(listener.mutex_);
      listener.connections_.erase(watched);
    }
    delete watched;
    *socketContext = nullptr;
  }

  static Connection* watchedOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info == nullptr ? nullptr : static_cast<Connection*>(info->socket_context);
  }

  void headArrived(MHD_Connection* connection) {
    Connection* watched = watchedOf(connection);
    if (watched == nullptr) return;
    std::lock_guard lock(mutex_);
    watched->headArrived = true;
  }

  void answering(MHD_Connection* connection) {
    Connection* watched = watchedOf(connection);
    if (watched == nullptr) return;
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      watched->answered = true;
      watched->answeredAt = Clock::now();
      wake = stopping_;
    }
    if (wake) watch_.notify_all();
  }

  Clock::duration headTime() const {
    const double seconds = std::clamp(limits_.headSeconds, 0.0, kMostHeadSeconds);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  // When a connection is cut, if ever: when its head is late, or, once the server is stopped,
  // when its answer has not been taken in time. A handler still running is waited for.
  std::optional<Clock::time_point> cutTime(const Connection& watched) const {
    if (!watched.headArrived) return watched.headDeadline;
    if (stopping_ && watched.answered) return std::max(watched.answeredAt, stoppedAt_) + kStoppedAnswerTime;
    return std::nullopt;
  }

  // The watchdog: shuts down every connection whose time is up; libmicrohttpd then closes it.
  // The idle limit alone would let a client that sends a byte now and then hold its slot forever,
  // and one that stopped reading hold a stopped server for that limit.
  void watchConnections() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
      auto next = Clock::time_point::max();
      const auto now = Clock::now();
      for (Connection* watched : connections_) {
        if (watched->cut) continue;
        const auto due = cutTime(*watched);
        if (!due) continue;
        if (*due <= now) {
          ::shutdown(watched->socket, SHUT_RDWR);
          watched->cut = true;
        } else {
          next = std::min(next, *due);
        }
      }
      watchUntil_ = next;
      if (next == Clock::time_point::max()) {
        watch_.wait(lock);
      } else {
        watch_.wait_until(lock, next);
      }
    }
  }

  // The URI-log callback sees the request target before libmicrohttpd decodes and splits it; its
  // result becomes the request's context. Requests that begin after stop() get none and are refused.
  static void* onRequestLine(void* self, const char* uri, MHD_Connection*) noexcept {
    auto& listener = *static_cast<Listener*>(self);
    try {
      auto target = std::make_unique<std::string>(uri);
      std::lock_guard lock(listener.mutex_);
      if (listener.stopping_) return nullptr;
      ++listener.requestsInProgress_;
      return target.release();
    } catch (...) {
      return nullptr;
    }
  }

  static void onCompleted(void* self, MHD_Connection*, void** context, MHD_RequestTerminationCode) noexcept {
    auto* target = static_cast<std::string*>(*context);
    if (target == nullptr) return;
    delete target;
    *context = nullptr;
    auto& listener = *static_cast<Listener*>(self);
    std::lock_guard lock(listener.mutex_);
    if (--listener.requestsInProgress_ == 0) listener.idle_.notify_all();
  }

  static MHD_Result onRequest(void* self, MHD_Connection* connection, const char*, const char* method,
                              const char*, const char*, size_t*, void** context) noexcept {
    const auto* target = static_cast<const std::string*>(*context);
    if (target == nullptr) return MHD_NO;
    auto& listener = *static_cast<Listener*>(self);
    listener.headArrived(connection);
    try {
      if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0) {
        listener.answering(connection);
        return send(connection, HttpServerResponse{405, {}, {}}, true);
      }
      HttpServerRequest request{*target, std::nullopt, std::nullopt, std::nullopt, clientGoneCheck(connection)};
      for (auto [name, field] : {std::pair{MHD_HTTP_HEADER_HOST, &request.host},
                                 std::pair{MHD_HTTP_HEADER_RANGE, &request.range},
                                 std::pair{MHD_HTTP_HEADER_IF_RANGE, &request.ifRange}}) {
        if (const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name)) *field = value;
      }
      std::optional<HttpServerResponse> response;
      try {
        response = listener.handler_(request);
      } catch (...) {
        response.reset();
      }
      listener.answering(connection);
      return send(connection, response ? std::move(*response) : HttpServerResponse{500, {}, {}}, false);
    } catch (...) {
      return MHD_NO;
    }
  }

  const Handler handler_;
  const Limits limits_;
  std::vector<MHD_Daemon*> daemons_;
  std::vector<MHD_socket> quiescedSockets_;
  std::uint16_t port_ = 0;

  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t requestsInProgress_ = 0;
  bool stopping_ = false;
  Clock::time_point stoppedAt_;
  std::condition_variable watch_;
  Clock::time_point watchUntil_ = Clock::time_point::min();  // when the watchdog wakes next
  std::unordered_set<Connection*> connections_;
  bool closing_ = false;
  std::thread watchdog_;
};

HttpServer::HttpServer(Handler getHandler, Limits limits) : handler_(std::move(getHandler)), limits_(limits) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::uint16_t port) {
  if (!listener_) listener_ = Listener::open(handler_, limits_, port);
  return isListening();
}

std::uint16_t HttpServer::port() const { return listener_ ? listener_->port() : 0; }

void HttpServer::waitForStoppedServers() { WindDowns::shared().joinAll(); }

void HttpServer::stop() {
  std::shared_ptr<Listener> listener = std::move(listener_);
  listener_.reset();
  if (!listener) return;
  if (listener->stopListening()) {
    listener->close();
    return;
  }
  // Joining here could wait on a long handler, or on the calling thread itself.
  WindDowns::shared().add([listener = std::move(listener)] {
    listener->waitUntilIdle();
    listener->close();
  });
}

}  // namespace platform
