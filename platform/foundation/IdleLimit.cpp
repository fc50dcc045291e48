/*
 * Arms libcurl's progress callback so that a transfer aborts once its combined byte count stops
 * changing for limitMs_. install resets the counters before each transfer.
 */
#include "platform/foundation/IdleLimit.h"

namespace platform {

void IdleLimit::install(CURL* easy) {
  bytesSeen_ = 0;
  timedOut_ = false;
  touch();
  if (limitMs_ <= 0) return;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limitMs_);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &IdleLimit::check);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
}

// Any change in downloaded plus uploaded restarts the wait. Otherwise, returning 1 makes libcurl
// abort the transfer, and timedOut_ records why.
int IdleLimit::check(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& limit = *static_cast<IdleLimit*>(self);
  if (downloaded + uploaded != limit.bytesSeen_) {
    limit.bytesSeen_ = downloaded + uploaded;
    limit.touch();
    return 0;
  }
  const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - limit.lastActivity_);
  limit.timedOut_ = idle.count() >= limit.limitMs_;
  return limit.timedOut_ ? 1 : 0;
}

}  // namespace platform
