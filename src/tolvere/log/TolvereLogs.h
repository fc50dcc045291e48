#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvere {

// The debug notification's name; the session publishes it to the host as well.
inline constexpr char updeteDebugInfo[] = "updeteDebugInfo";
// The user-info key under which the debug notification carries the debug text.
inline constexpr char tolvereLogsKey[] = "TolvereLogs";

// The scheduling state reported to the host for diagnostics. Every assignment of a field posts
// `updeteDebugInfo` synchronously with this record as sender and the shared record's text.
// Main thread only.
class TolvereLogs {
 public:
  // The shared record, created empty on first use.
  static std::shared_ptr<TolvereLogs> shared();
  // Replaces the shared record by an empty one without posting.
  static void clearLogs();

  const std::optional<double>& nextQueTime() const { return nextQueTime_; }
  const std::optional<std::int64_t>& adCount() const { return adCount_; }
  const std::optional<std::int64_t>& cashedAds() const { return cashedAds_; }
  const std::optional<double>& adPos() const { return adPos_; }
  const std::optional<std::int64_t>& pos() const { return pos_; }
  const std::optional<std::string>& adMode() const { return adMode_; }
  const std::optional<bool>& live() const { return live_; }
  const std::optional<std::int64_t>& curentChunk() const { return curentChunk_; }
  const std::optional<std::int64_t>& prefetchetAds() const { return prefetchetAds_; }
  const std::optional<std::int64_t>& prefetchedAdsTime() const { return prefetchedAdsTime_; }
  const std::optional<std::string>& internetError() const { return internetError_; }

  // Each stores the value (empty included, equal or not) and then posts.
  void setNextQueTime(std::optional<double> value) { assign(nextQueTime_, value); }
  void setAdCount(std::optional<std::int64_t> value) { assign(adCount_, value); }
  void setCashedAds(std::optional<std::int64_t> value) { assign(cashedAds_, value); }
  void setAdPos(std::optional<double> value) { assign(adPos_, value); }
  void setPos(std::optional<std::int64_t> value) { assign(pos_, value); }
  void setAdMode(std::optional<std::string> value) { assign(adMode_, std::move(value)); }
  void setLive(std::optional<bool> value) { assign(live_, value); }
  void setCurentChunk(std::optional<std::int64_t> value) { assign(curentChunk_, value); }
  void setPrefetchetAds(std::optional<std::int64_t> value) { assign(prefetchetAds_, value); }
  void setPrefetchedAdsTime(std::optional<std::int64_t> value) { assign(prefetchedAdsTime_, value); }
  void setInternetError(std::optional<std::string> value) { assign(internetError_, std::move(value)); }

  // One line per field that is set, in field order: label, value, line feed.
  std::string getDescription() const;
  // Posts `updeteDebugInfo` with this record as sender and the shared record's text.
  void fireNotification() const;

 private:
  template <class T>
  void assign(std::optional<T>& field, std::optional<T> value) {
    field = std::move(value);
    fireNotification();
  }

  std::optional<double> nextQueTime_;
  std::optional<std::int64_t> adCount_;
  std::optional<std::int64_t> cashedAds_;
  std::optional<double> adPos_;
  std::optional<std::int64_t> pos_;
  std::optional<std::string> adMode_;
  std::optional<bool> live_;
  std::optional<std::int64_t> curentChunk_;
  std::optional<std::int64_t> prefetchetAds_;
  std::optional<std::int64_t> prefetchedAdsTime_;
  std::optional<std::string> internetError_;
};

}  // namespace tolvere
