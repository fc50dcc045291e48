/*
 * Keeps one shared diagnostics record, turns its set fields into labelled lines of text and posts
 * that text as a notification. shared() hands out the record held in a function-local static, and
 * clearLogs() swaps a fresh record into that slot, so anyone still holding the old one keeps a
 * separate object. The describe overloads give each field type its text form for appendLine.
 * fireNotification() always reads the shared record's text, whichever record sends it.
 */
#include "tolvere/log/TolvereLogs.h"

#include <any>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/foundation/NotificationCenter.h"

namespace tolvere {

namespace {

// A function-local static, so the first record is made on first use and the slot can be reassigned
// later by clearLogs().
std::shared_ptr<TolvereLogs>& sharedSlot() {
  static std::shared_ptr<TolvereLogs> record = std::make_shared<TolvereLogs>();
  return record;
}

// Shortest text that reads back as the same value; whole numbers keep ".0" (5.0, 100000.0), and
// only magnitudes far outside any span of seconds switch to exponent form (1e+16, 1e-05).
std::string describe(double value) {
  char buffer[64];
  double magnitude = std::fabs(value);
  // Zero, non-finite values and magnitudes from 1e-4 up to just under 1e16 use fixed notation;
  // anything else uses scientific. For example, 0.00005 becomes "5e-05".
  bool plain = !std::isfinite(value) || magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
  auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr;
  std::string text(buffer, end);
  // Fixed output of a whole number has no point, so 100000 becomes "100000.0". Scientific text
  // such as "1e+16" already holds an "e" and is left alone. "inf" and "nan" get nothing added.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string describe(std::int64_t value) { return std::to_string(value); }

// The negated value, exact even for the smallest integer, whose negation has no int64.
std::string describeNegated(std::int64_t value) {
  // Negating in unsigned arithmetic wraps the smallest int64 to its exact magnitude. The sign is
  // then added only for positive input: -5 gives "5", 7 gives "-7" and 0 gives "0".
  auto magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return (value > 0 ? "-" : "") + std::to_string(magnitude);
}

std::string describe(bool value) { return value ? "true" : "false"; }

const std::string& describe(const std::string& value) { return value; }

template <class T>
void appendLine(std::string& text, const char* label, const std::optional<T>& field) {
  // A field that is not set adds no line at all.
  if (field) text.append(label).append(describe(*field)).append("\n");
}

}  // namespace

std::shared_ptr<TolvereLogs> TolvereLogs::shared() { return sharedSlot(); }

void TolvereLogs::clearLogs() { sharedSlot() = std::make_shared<TolvereLogs>(); }

std::string TolvereLogs::getDescription() const {
  std::string text;
  appendLine(text, "Next Ad: ", nextQueTime_);
  appendLine(text, "AdCount: ", adCount_);
  appendLine(text, "CashedAds: ", cashedAds_);
  appendLine(text, "Ad Duration: ", adPos_);
  // The position is shown with its sign flipped, unlike every other field.
  if (pos_) text.append("Pos: ").append(describeNegated(*pos_)).append("\n");
  appendLine(text, "Ad Mode: ", adMode_);
  appendLine(text, "Live:", live_);
  appendLine(text, "CurentChunk:", curentChunk_);
  appendLine(text, "Ads Ready to Show:", prefetchetAds_);
  appendLine(text, "Ads Ready to Show Time:", prefetchedAdsTime_);
  appendLine(text, "Connection Error: ", internetError_);
  return text;
}

void TolvereLogs::fireNotification() const {
  // The text comes from the shared record even when this record is not the shared one, while the
  // sender is always this record.
  std::map<std::string, std::any> userInfo{{tolvereLogsKey, shared()->getDescription()}};
  platform::NotificationCenter::defaultCenter().post(updeteDebugInfo, this, std::move(userInfo));
}

}  // namespace tolvere
