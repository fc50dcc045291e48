#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace platform {

// The idle limit of one libcurl transfer: it fails once no byte has moved for that long, however
// long the whole transfer runs. Connecting moves no byte either, so the limit bounds it too.
// Lives as long as the transfer it is installed on; touched from that transfer's thread only.
class IdleLimit {
 public:
  explicit IdleLimit(long limitMs = 0) : limitMs_(limitMs) {}

  // Installs the limit on `easy`; nothing when there is none. Starts the wait afresh.
  void install(CURL* easy);
  // Restarts the wait: bytes moved, or the wait was ours (a paused reader), not the peer's.
  void touch() { lastActivity_ = Clock::now(); }

  long limitMs() const { return limitMs_; }
  bool timedOut() const { return timedOut_; }
  // The error text for a transfer that timed out.
  std::string message() const { return "timed out: no data for " + std::to_string(limitMs_) + " ms"; }

 private:
  using Clock = std::chrono::steady_clock;

  static int check(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);

  long limitMs_;
  Clock::time_point lastActivity_ = Clock::now();
  curl_off_t bytesSeen_ = 0;
  bool timedOut_ = false;
};

}  // namespace platform
