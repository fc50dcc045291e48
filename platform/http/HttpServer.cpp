#include "platform/http/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kServerName = "Tolvere";
// Idle connections (a request never finished, a client that stopped reading) are closed after
// this long; a handler that blocks is not idle time and is never cut short.
constexpr unsigned kIdleConnectionSeconds = 30;
// Every connection holds a thread; past this many, new ones are refused.
constexpr unsigned kConnectionLimit = 256;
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

MHD_Result send(MHD_Connection* connection, HttpServerResponse response, bool allowGetOnly) {
  if (!isSendableStatus(response.status)) response = HttpServerResponse{500, {}, {}};
  // libmicrohttpd sends straight from the body's own buffer and frees it once sent.
  auto* body = new Data(std::move(response.body));
  MHD_Response* reply = MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(), [](void* data) { delete static_cast<Data*>(data); }, body);
  if (reply == nullptr) {
    delete body;
    return MHD_NO;
  }
  MHD_add_response_header(reply, MHD_HTTP_HEADER_SERVER, kServerName);
  MHD_add_response_header(reply, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  MHD_add_response_header(reply, MHD_HTTP_HEADER_CONNECTION, "close");
  if (!response.contentType.empty()) {
    MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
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
  explicit Listener(Handler handler) : handler_(std::move(handler)) {}
  ~Listener() { close(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  static std::shared_ptr<Listener> open(const Handler& handler, std::uint16_t port) {
    const int attempts = port == 0 ? kEphemeralAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      auto listener = std::make_shared<Listener>(handler);
      if (listener->listen(port)) return listener;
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
    std::lock_guard lock(mutex_);
    stopping_ = true;
    return requestsInProgress_ == 0;
  }

  void waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return requestsInProgress_ == 0; });
  }

  void close() {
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
        &Listener::onCompleted, this, MHD_OPTION_CONNECTION_TIMEOUT, kIdleConnectionSeconds,
        MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_END);
    if (daemon == nullptr) return false;
    daemons_.push_back(daemon);
    return true;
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
    try {
      if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0) {
        return send(connection, HttpServerResponse{405, {}, {}}, true);
      }
      HttpServerRequest request{*target, std::nullopt};
      if (const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST)) {
        request.host = host;
      }
      std::optional<HttpServerResponse> response;
      try {
        response = static_cast<Listener*>(self)->handler_(request);
      } catch (...) {
        response.reset();
      }
      return send(connection, response ? std::move(*response) : HttpServerResponse{500, {}, {}}, false);
    } catch (...) {
      return MHD_NO;
    }
  }

  const Handler handler_;
  std::vector<MHD_Daemon*> daemons_;
  std::vector<MHD_socket> quiescedSockets_;
  std::uint16_t port_ = 0;

  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t requestsInProgress_ = 0;
  bool stopping_ = false;
};

HttpServer::HttpServer(Handler getHandler) : handler_(std::move(getHandler)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::uint16_t port) {
  if (!listener_) listener_ = Listener::open(handler_, port);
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
