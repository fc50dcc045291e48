/*
 * Runs HTTP GET transfers for callers on one background network thread that drives a curl multi
 * handle. dataTask builds a Task, configures its easy handle and queues it under mutex_ in
 * incoming_, and the network thread moves arrived tasks into running_, performs them, then
 * finishes completed and cancelled ones. Each outcome goes through deliver, which frees the Task
 * and posts its completion to a one-thread queue, and only after the completion returns is
 * outstanding_ lowered, which is what waitUntilIdle waits on. writeBody and readHeader are curl
 * callbacks that fill the Task in place, and shutdown stops the loop and drops whatever has not
 * been delivered.
 */
#include "platform/foundation/UrlSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/GlobalQueue.h"
#include "platform/foundation/HttpHeaders.h"
#include "platform/foundation/IdleLimit.h"

namespace platform {

namespace {

// One transfer: owned by the network thread from the moment it is handed over.
struct Task {
  using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

  HttpRequestFieldList fields{nullptr, &curl_slist_free_all};  // outlives the handle that sends them
  EasyHandle easy{curl_easy_init(), &curl_easy_cleanup};
  UrlSession::Completion completion;
  // Shared with the caller: cancel() sets its flag, and the network thread reads it in
  // endCancelledTransfers.
  std::shared_ptr<UrlSessionTask> handle = std::make_shared<UrlSessionTask>();
  HttpResponse response;
  HttpHeaderFields head;
  Data body;
  // Tells a transfer that sent no body apart from one that sent an empty body, which decides
  // whether the response gets a body at all.
  bool bodyDelivered = false;
  std::optional<std::size_t> maxBodySize;
  // Set only here, so that finish can tell a write refused for size from other curl failures.
  bool bodyTooLarge = false;
  IdleLimit idle;
  char errorText[CURL_ERROR_SIZE] = {};
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto& task = *static_cast<Task*>(context);
  const auto bytes = size * count;
  // Example: limit 1000, 900 bytes held, 150 arriving: 150 > 100, so the transfer stops. The min
  // keeps the subtraction from wrapping.
  if (task.maxBodySize && bytes > *task.maxBodySize - std::min(task.body.size(), *task.maxBodySize)) {
    // Any count other than `bytes` makes curl stop the transfer at once.
    task.bodyTooLarge = true;
    return 0;
  }
  if (!task.bodyDelivered) {
    // Room for the announced length at once (capped: the header is the peer's word, not ours).
    constexpr std::size_t kMostReservedAtOnce = 64u << 20;
    const auto length = task.head.fields.find("content-length");
    std::size_t announced = 0;
    if (length != task.head.fields.end()) {
      // A missing or unparsable length leaves `announced` at 0, which reserves nothing.
      std::from_chars(length->second.data(), length->second.data() + length->second.size(), announced);
    }
    // Example: an announced 200 MiB with no limit reserves 64 MiB, and with a 1 MB limit it
    // reserves 1 MB.
    task.body.reserve(std::min({announced, kMostReservedAtOnce, task.maxBodySize.value_or(kMostReservedAtOnce)}));
  }
  task.body.insert(task.body.end(), data, data + bytes);
  task.bodyDelivered = true;
  return bytes;
}

std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto& task = *static_cast<Task*>(context);
  const auto bytes = size * count;
  // A header line counts as activity for the idle limit, just as body data does.
  task.idle.touch();
  task.head.add(std::string_view(data, bytes));
  return bytes;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  // Stored names are lower case, so the name asked for is lowered to match.
  const auto entry = headers.find(lowercase(name));
  if (entry == headers.end()) return std::nullopt;
  return entry->second;
}

// One network thread drives every transfer through a curl multi handle; completions are handed
// to a serial delivery thread, so a slow completion never stalls the transfers of others.
class UrlSession::Impl {
 public:
  Impl() : noProxy_(noProxyHosts()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    network_ = std::thread([this] { networkLoop(); });
  }

  ~Impl() {
    shutdown();
    curl_multi_cleanup(multi_);
  }

  std::shared_ptr<UrlSessionTask> dataTask(const Url& url, Completion completion, double idleTimeoutSeconds,
                                           std::optional<std::size_t> maxBodySize,
                                           const std::vector<HttpRequestField>& fields) {
    auto task = std::make_unique<Task>();
    auto handle = task->handle;
    task->completion = std::move(completion);
    // Gets the idle limit in place before configure installs it on the easy handle.
    task->idle = IdleLimit(milliseconds(idleTimeoutSeconds));
    task->maxBodySize = maxBodySize;
    auto list = requestFieldList(fields);
    if (list) task->fields = std::move(*list);
    configure(*task, url, noProxy_);
    // curl would guess a host for a URL that names none; such a task fails without a transfer.
    if (!url.host() || !list) task->easy.reset();
    {
      std::lock_guard lock(mutex_);
      // Dropped: the task is released after the lock.
      if (stopping_) return handle;
      // Raised for each queued task and lowered by deliver's job once its completion has returned.
      ++outstanding_;
      incoming_.push_back(std::move(task));
    }
    // Breaks the network thread out of curl_multi_poll, so the new task is added at once rather
    // than after up to a second.
    curl_multi_wakeup(multi_);
    return handle;
  }

  void waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return outstanding_ == 0; });
  }

  void shutdown() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    network_.join();
    // The network thread is gone: its transfers, and the tasks that never reached it, end here.
    for (auto& [easy, task] : running_) curl_multi_remove_handle(multi_, easy);
    running_.clear();
    // Waits for the completion that is running; the others are dropped.
    delivery_.shutdown();
    std::vector<std::unique_ptr<Task>> neverStarted;
    {
      std::lock_guard lock(mutex_);
      // The never-started Tasks are destroyed at the end of this function, after the lock is
      // released.
      neverStarted.swap(incoming_);
      // Jobs dropped by delivery_.shutdown() and tasks never started will never lower the count,
      // so it is reset to let waiters return.
      outstanding_ = 0;
    }
    idle_.notify_all();
  }

 private:
  static void configure(Task& task, const Url& url, const std::string& noProxy) {
    CURL* easy = task.easy.get();
    // libcurl copies string options, so the temporary URL string need not outlive this call.
    curl_easy_setopt(easy, CURLOPT_URL, url.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty string accepts every encoding libcurl supports and decodes the body before
    // writeBody sees it.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Stops libcurl from using signals, which would be unsafe for a library running on its own
    // thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    task.idle.install(easy);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, task.errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024);  // fewer, larger writes for segments
    // The Task is heap-owned and never moves in memory, so this pointer stays valid while the
    // handle runs.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &task);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &readHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &task);
    if (task.fields) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, task.fields.get());
  }

  void networkLoop() {
    for (;;) {
      std::vector<std::unique_ptr<Task>> arrived;
      {
        std::lock_guard lock(mutex_);
        // Transfers still in running_ are left for shutdown to remove once this thread has been
        // joined.
        if (stopping_) return;
        arrived.swap(incoming_);
      }
      for (auto& task : arrived) {
        CURL* easy = task->easy.get();
        if (easy == nullptr || curl_multi_add_handle(multi_, easy) != CURLM_OK) {
          deliver(std::move(task), Result<HttpResponse, UrlError>::failure({"the transfer could not be started"}));
          continue;
        }
        running_.emplace(easy, std::move(task));
      }
      int active = 0;
      curl_multi_perform(multi_, &active);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        // Only completed transfers produce messages; finish removes each of them from running_.
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
      }
      endCancelledTransfers();
      // While transfers run, wake often enough for the idle check to be timely.
      curl_multi_poll(multi_, nullptr, 0, running_.empty() ? 1000 : 100, nullptr);
    }
  }

  void finish(CURL* easy, CURLcode code) {
    const auto entry = running_.find(easy);
    if (entry == running_.end()) return;
    auto task = std::move(entry->second);
    running_.erase(entry);
    curl_multi_remove_handle(multi_, easy);
    if (code != CURLE_OK) {
      std::string message = curl_easy_strerror(code);
      UrlError error;
      // An idle time-out or a size limit also surfaces as a curl error; these are checked first so
      // the failure names its real cause.
      if (task->idle.timedOut()) {
        message = task->idle.message();
      } else if (task->bodyTooLarge) {
        message = "the body passed its limit of " + std::to_string(*task->maxBodySize) + " bytes";
        error.bodyTooLarge = true;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &error.statusCode);
      } else if (task->errorText[0] != '\0') {
        message += std::string(": ") + task->errorText;
      }
      error.message = std::move(message);
      deliver(std::move(task), Result<HttpResponse, UrlError>::failure(std::move(error)));
      return;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &task->response.statusCode);
    task->response.headers = std::move(task->head.fields);
    // Otherwise the body stays absent, as for a 204 or a response made of headers alone.
    if (task->bodyDelivered || task->head.bodyAnnounced) task->response.body = std::move(task->body);
    auto response = std::move(task->response);
    deliver(std::move(task), Result<HttpResponse, UrlError>::success(std::move(response)));
  }

  void endCancelledTransfers() {
    for (auto entry = running_.begin(); entry != running_.end();) {
      if (!entry->second->handle->isCancelled()) {
        ++entry;
        continue;
      }
      auto task = std::move(entry->second);
      // The handle is removed while the entry's key is still valid, before erase invalidates the
      // entry.
      curl_multi_remove_handle(multi_, entry->first);
      entry = running_.erase(entry);
      deliver(std::move(task), Result<HttpResponse, UrlError>::failure({"cancelled"}));
    }
  }

  void deliver(std::unique_ptr<Task> task, Result<HttpResponse, UrlError> outcome) {
    auto completion = std::move(task->completion);
    // The Task, and so its easy handle, is destroyed on the network thread; only the completion
    // and the outcome move to the delivery thread.
    task.reset();
    delivery_.async([this, completion = std::move(completion), outcome = std::move(outcome)]() mutable {
      if (completion) completion(std::move(outcome));
      completion = nullptr;  // whatever it holds is released before waiters learn it is done
      std::lock_guard lock(mutex_);
      // The last completion to return wakes waitUntilIdle.
      if (--outstanding_ == 0) idle_.notify_all();
    });
  }

  const std::string noProxy_;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<std::unique_ptr<Task>> incoming_;
  std::size_t outstanding_ = 0;
  bool stopping_ = false;
  std::map<CURL*, std::unique_ptr<Task>> running_;  // network thread only
  // A single thread, so completions run one at a time, in the order they are queued.
  GlobalQueue delivery_{1};
  std::thread network_;
};

UrlSession& UrlSession::shared() {
  // Built on first use; a host calls shutdown() on it before main returns.
  static UrlSession session;
  return session;
}

UrlSession::UrlSession() : impl_(std::make_unique<Impl>()) {}

// Destroying Impl runs shutdown() and then frees the multi handle.
UrlSession::~UrlSession() = default;

std::shared_ptr<UrlSessionTask> UrlSession::dataTask(const Url& url, Completion completion,
                                                    double idleTimeoutSeconds,
                                                    std::optional<std::size_t> maxBodySize,
                                                    const std::vector<HttpRequestField>& fields) {
  return impl_->dataTask(url, std::move(completion), idleTimeoutSeconds, maxBodySize, fields);
}

void UrlSession::waitUntilIdle() { impl_->waitUntilIdle(); }

void UrlSession::shutdown() { impl_->shutdown(); }

}  // namespace platform
