#include "platform/foundation/HttpFetcher.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <mutex>

#include "platform/foundation/HttpHeaders.h"
#include "platform/foundation/IdleLimit.h"

namespace platform {

namespace {

// Idle transfers kept for the next fetch, with the connections they hold open: a player fetches
// from one origin over and over, a few at a time, and a burst of parallel fetches should not have
// to connect anew each time. Each kept one holds its receive buffer and a little of its body buffer.
constexpr std::size_t kIdleTransfersKept = 32;
// What a kept body buffer keeps in memory; the rest of it goes back to the system.
constexpr std::size_t kKeptBodyBufferBytes = 64 * 1024;
// libcurl's receive buffer per transfer: large enough for few writes per segment.
constexpr long kReceiveBufferBytes = 256 * 1024;
// The longest single wait for the network before the idle limit is checked again.
constexpr int kPollMilliseconds = 250;

// The loopback addresses, and the "any" addresses through which a connection also ends up here.
bool isLocalAddress(const char* text) {
  in_addr ipv4{};
  if (::inet_pton(AF_INET, text, &ipv4) == 1) {
    const auto address = ntohl(ipv4.s_addr);
    return (address >> 24) == 127 || address == 0;
  }
  in6_addr ipv6{};
  if (::inet_pton(AF_INET6, text, &ipv6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&ipv6) || IN6_IS_ADDR_UNSPECIFIED(&ipv6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&ipv6) && (ipv6.s6_addr[12] == 127 || std::all_of(ipv6.s6_addr + 12, ipv6.s6_addr + 16, [](auto b) { return b == 0; }));
}

// "host:port" as a redirect target names it, the port as its scheme implies when not written.
std::optional<std::string> authorityOf(const Url& url) {
  const auto host = url.host();
  if (!host) return std::nullopt;
  const int port = url.port().value_or(url.scheme() == "https" ? 443 : 80);
  return *host + ":" + std::to_string(port);
}

// The body bytes between libcurl and the reader: a region of fixed size mapped on first use and
// unmapped with its transfer, so that its memory goes back to the system at once rather than
// lingering in malloc's per-thread arenas after a burst of parallel segments.
class BodyBuffer {
 public:
  explicit BodyBuffer(std::size_t capacity) : capacity_(capacity) {}
  ~BodyBuffer() {
    if (bytes_ != nullptr) ::munmap(bytes_, capacity_);
  }
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;

  std::span<const std::uint8_t> pending() const { return {bytes_ + from_, to_ - from_}; }

  // False when the bytes do not fit (or no memory could be mapped).
  bool append(const char* data, std::size_t count) {
    if (bytes_ == nullptr) {
      void* mapped = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED) return false;
      bytes_ = static_cast<std::uint8_t*>(mapped);
    }
    if (capacity_ - to_ < count && from_ > 0) {
      std::memmove(bytes_, bytes_ + from_, to_ - from_);
      to_ -= from_;
      from_ = 0;
    }
    if (capacity_ - to_ < count) return false;
    std::memcpy(bytes_ + to_, data, count);
    to_ += count;
    highWater_ = std::max(highWater_, to_);
    return true;
  }

  std::size_t take(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), to_ - from_);
    std::memcpy(into.data(), bytes_ + from_, count);
    from_ += count;
    if (from_ == to_) clear();
    return count;
  }

  void clear() { from_ = to_ = 0; }

  // Hands back the memory beyond the first `kept` bytes; it is mapped again, zeroed, when touched.
  void release(std::size_t kept) {
    if (bytes_ == nullptr || highWater_ <= kept) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t from = (kept + page - 1) / page * page;
    if (from < capacity_) ::madvise(bytes_ + from, capacity_ - from, MADV_DONTNEED);
    highWater_ = kept;
  }

 private:
  const std::size_t capacity_;
  std::uint8_t* bytes_ = nullptr;
  std::size_t from_ = 0;  // first byte not read
  std::size_t to_ = 0;    // end of the bytes received
  std::size_t highWater_ = 0;  // the most ever used, so untouched memory is not released again
};

// A multi handle with its one easy handle and a body buffer: the multi handle keeps the
// connection cache, so a set reused keeps its connections to the origin.
struct Handles {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  BodyBuffer* buffer = nullptr;

  void destroy() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    delete buffer;
    easy = nullptr;
    multi = nullptr;
    buffer = nullptr;
  }
};

}  // namespace

// The settings, the share of DNS answers and TLS sessions between transfers, and the idle pairs.
class HttpFetcher::Shared {
 public:
  explicit Shared(Settings settings) : settings(std::move(settings)), noProxy(noProxyHosts()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    // Not connections: libcurl cannot share those between threads safely.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  ~Shared() {
    for (auto& handles : idle_) handles.destroy();
    if (share_ != nullptr) curl_share_cleanup(share_);
  }

  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  CURLSH* share() const { return share_; }

  // Null handles when libcurl cannot make them.
  Handles take() {
    {
      std::lock_guard lock(idleMutex_);
      if (!idle_.empty()) {
        const Handles handles = idle_.back();
        idle_.pop_back();
        return handles;
      }
    }
    Handles handles{curl_multi_init(), curl_easy_init(),
                    new BodyBuffer(settings.bufferBytes + static_cast<std::size_t>(kReceiveBufferBytes))};
    if (handles.multi == nullptr || handles.easy == nullptr) handles.destroy();
    return handles;
  }

  void giveBack(Handles handles) {
    curl_easy_reset(handles.easy);
    handles.buffer->clear();
    handles.buffer->release(kKeptBodyBufferBytes);
    std::lock_guard lock(idleMutex_);
    if (idle_.size() < kIdleTransfersKept) {
      idle_.push_back(handles);
    } else {
      handles.destroy();
    }
  }

  const Settings settings;
  const std::string noProxy;
  std::atomic<bool> cancelled = false;

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks_[static_cast<std::size_t>(data) % kLockCount].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Shared*>(self)->locks_[static_cast<std::size_t>(data) % kLockCount].unlock();
  }

  static constexpr std::size_t kLockCount = CURL_LOCK_DATA_LAST;
  std::array<std::mutex, kLockCount> locks_;
  CURLSH* share_ = nullptr;
  std::mutex idleMutex_;
  std::vector<Handles> idle_;
};

// One transfer at a time on a pair of handles, driven by whoever waits for it.
class HttpFetch::Transfer {
 public:
  Transfer(std::shared_ptr<HttpFetcher::Shared> shared, Handles handles)
      : shared_(std::move(shared)), handles_(handles), buffer_(*handles.buffer) {}

  ~Transfer() {
    end();
    shared_->giveBack(handles_);
  }

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The request fields of every GET this transfer starts.
  void setFields(HttpRequestFieldList fields) { fields_ = std::move(fields); }
  void abandonWhen(HttpFetcher::Abandoned abandoned) { abandoned_ = std::move(abandoned); }

  // Starts a fresh GET for `url`; false when libcurl refuses to.
  bool begin(const Url& url) {
    end();
    head_ = {};
    status_ = 0;
    headDone_ = false;
    bodyDelivered_ = false;
    buffer_.clear();
    paused_ = false;
    done_ = false;
    code_ = CURLE_OK;
    ledBack_ = false;
    cancelled_ = false;
    wasAbandoned_ = false;
    errorText_[0] = '\0';
    configure(url);
    added_ = curl_multi_add_handle(handles_.multi, handles_.easy) == CURLM_OK;
    return added_;
  }

  // Drives the transfer until `ready()` holds or the transfer ended.
  template <class Ready>
  void driveUntil(Ready ready) {
    while (!ready() && !done_) {
      if (shared_->cancelled.load()) {
        done_ = true;
        code_ = CURLE_ABORTED_BY_CALLBACK;
        cancelled_ = true;
        return;
      }
      if (abandoned_ && abandoned_()) {
        done_ = true;
        code_ = CURLE_ABORTED_BY_CALLBACK;
        wasAbandoned_ = true;
        return;
      }
      if (paused_) resume();
      int running = 0;
      curl_multi_perform(handles_.multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(handles_.multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
          done_ = true;
          code_ = message->data.result;
        }
      }
      if (ready() || done_) return;
      curl_multi_poll(handles_.multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
  }

  // Never more than the buffer holds: the transfer pauses there.
  void fill(std::size_t bytes) {
    bytes = std::min(bytes, shared_->settings.bufferBytes);
    driveUntil([&] { return pending().size() >= bytes; });
  }

  bool headDone() const { return headDone_; }
  bool failed() const { return done_ && code_ != CURLE_OK; }
  bool succeeded() const { return done_ && code_ == CURLE_OK; }
  long status() const { return status_; }
  const HttpHeaderFields& head() const { return head_; }
  bool hasBody() const { return bodyDelivered_ || head_.bodyAnnounced; }
  std::span<const std::uint8_t> pending() const { return buffer_.pending(); }

  std::optional<std::string> redirectTarget() const {
    char* target = nullptr;
    if (curl_easy_getinfo(handles_.easy, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || target == nullptr) {
      return std::nullopt;
    }
    return std::string(target);
  }

  UrlError error() const {
    if (cancelled_) return {"the fetch was cancelled"};
    if (wasAbandoned_) return {"the fetch was abandoned"};
    if (ledBack_) return {"the fetch leads back to this server's own port"};
    if (idle_.timedOut()) return {idle_.message()};
    std::string message = curl_easy_strerror(code_);
    if (errorText_[0] != '\0') message += std::string(": ") + errorText_;
    return {std::move(message)};
  }

  std::size_t take(std::span<std::uint8_t> into) { return buffer_.take(into); }

 private:

  void resume() {
    paused_ = false;
    idle_.touch();  // waiting for the reader is not the origin's silence
    curl_easy_pause(handles_.easy, CURLPAUSE_CONT);
  }

  void end() {
    if (added_) curl_multi_remove_handle(handles_.multi, handles_.easy);
    added_ = false;
  }

  void configure(const Url& url) {
    CURL* easy = handles_.easy;
    const auto& settings = shared_->settings;
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, shared_->noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (fields_) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, fields_.get());
    if (settings.refusedLoopbackPort != 0) {
      curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
      curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    }
    idle_.install(easy);
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    if (transfer.pending().size() >= transfer.shared_->settings.bufferBytes) {
      transfer.paused_ = true;  // libcurl keeps this piece and hands it over again on resume
      return CURL_WRITEFUNC_PAUSE;
    }
    if (!transfer.buffer_.append(data, bytes)) {
      if (!transfer.pending().empty()) {
        transfer.paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      return 0;  // a piece larger than the whole buffer, or no memory: the transfer fails
    }
    transfer.bodyDelivered_ = true;
    return bytes;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    transfer.idle_.touch();
    const std::string_view line(data, bytes);
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(transfer.handles_.easy, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200) {  // interim answers (100 Continue) are not the response
        transfer.status_ = status;
        transfer.headDone_ = true;
      }
      return bytes;
    }
    transfer.head_.add(line);
    return bytes;
  }

  static int onConnected(void* context, char* primaryAddress, char*, int primaryPort, int) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (primaryPort == transfer.shared_->settings.refusedLoopbackPort && isLocalAddress(primaryAddress)) {
      transfer.ledBack_ = true;
      return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
  }

  const std::shared_ptr<HttpFetcher::Shared> shared_;
  const Handles handles_;
  HttpRequestFieldList fields_{nullptr, &curl_slist_free_all};  // outlives every use: the handles are reset first
  bool added_ = false;

  HttpHeaderFields head_;
  long status_ = 0;
  bool headDone_ = false;
  bool bodyDelivered_ = false;
  BodyBuffer& buffer_;
  bool paused_ = false;
  bool done_ = false;
  CURLcode code_ = CURLE_OK;
  bool ledBack_ = false;
  bool cancelled_ = false;
  HttpFetcher::Abandoned abandoned_;
  bool wasAbandoned_ = false;
  IdleLimit idle_{milliseconds(shared_->settings.idleTimeoutSeconds)};
  char errorText_[CURL_ERROR_SIZE] = {};
};

HttpFetcher::HttpFetcher(Settings settings) : shared_(std::make_shared<Shared>(std::move(settings))) {}

HttpFetcher::~HttpFetcher() = default;

void HttpFetcher::cancel() { shared_->cancelled = true; }

Result<std::unique_ptr<HttpFetch>, UrlError> HttpFetcher::open(const Url& url, std::size_t firstBytes,
                                                             const std::vector<RequestField>& fields,
                                                             Abandoned abandoned) const {
  using Outcome = Result<std::unique_ptr<HttpFetch>, UrlError>;
  auto list = requestFieldList(fields);
  if (!list) return Outcome::failure({"a request field that is not one line of text"});
  const Handles handles = shared_->take();
  if (handles.easy == nullptr) return Outcome::failure({"the transfer could not be started"});
  auto transfer = std::make_unique<HttpFetch::Transfer>(shared_, handles);
  transfer->setFields(std::move(*list));
  transfer->abandonWhen(std::move(abandoned));
  const auto& settings = shared_->settings;
  Url current = url;
  for (int redirects = 0;; ++redirects) {
    if (!transfer->begin(current)) return Outcome::failure({"the transfer could not be started"});
    transfer->driveUntil([&] { return transfer->headDone(); });
    if (transfer->failed()) return Outcome::failure(transfer->error());
    if (!transfer->headDone()) return Outcome::failure({"no response came"});
    const auto target = transfer->redirectTarget();
    if (!target) break;
    if (redirects >= settings.redirectLimit) {
      return Outcome::failure({"more than " + std::to_string(settings.redirectLimit) + " redirects"});
    }
    auto next = Url::parse(*target);
    if (!next || (next->scheme() != "http" && next->scheme() != "https")) {
      return Outcome::failure({"a redirect to an unusable URL: " + *target});
    }
    const auto authority = authorityOf(*next);
    for (const auto& refused : settings.refusedAuthorities) {
      if (!authority || ::strcasecmp(authority->c_str(), refused.c_str()) == 0) {
        return Outcome::failure({"a redirect back to this server: " + *target});
      }
    }
    current = std::move(*next);
  }
  transfer->fill(firstBytes);
  if (transfer->failed()) return Outcome::failure(transfer->error());
  return Outcome::success(std::make_unique<HttpFetch>(std::move(transfer)));
}

HttpFetch::HttpFetch(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

HttpFetch::~HttpFetch() = default;

long HttpFetch::statusCode() const { return transfer_->status(); }

std::optional<std::string> HttpFetch::header(std::string_view name) const { return transfer_->head().find(name); }

std::optional<std::uint64_t> HttpFetch::announcedLength() const {
  if (header("Transfer-Encoding")) return std::nullopt;  // chunked framing overrides a length
  const auto text = header("Content-Length");
  if (!text) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return length;
}

bool HttpFetch::hasBody() const { return transfer_->hasBody(); }

std::span<const std::uint8_t> HttpFetch::pending() const { return transfer_->pending(); }

void HttpFetch::fill(std::size_t bytes) { transfer_->fill(bytes); }

Result<std::size_t, UrlError> HttpFetch::read(std::span<std::uint8_t> buffer) {
  using Outcome = Result<std::size_t, UrlError>;
  if (buffer.empty()) return Outcome::success(0);
  transfer_->driveUntil([&] { return !transfer_->pending().empty(); });
  if (!transfer_->pending().empty()) return Outcome::success(transfer_->take(buffer));
  if (transfer_->failed()) return Outcome::failure(transfer_->error());
  return Outcome::success(0);
}

}  // namespace platform
