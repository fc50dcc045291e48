/*
 * Checks that three enums convert to and from their raw values with rawValue and fromRawValue,
 * exactly one raw value per case. A string must match exactly, with case and blanks counted, and
 * integers outside the listed ones are rejected.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tolvere/config/AdConfig.h"
#include "tolvere/config/PreAdNotification.h"
#include "tolvere/config/StreamConfig.h"

using tolvere::AdConfig;
using tolvere::fromRawValue;
using tolvere::PreAdNotification;
using tolvere::StreamConfig;

namespace {

TEST(RawValue, EachCaseGoesBothWays) {
  // Case names and raw strings differ: interval is "os" and slots is "default".
  const std::pair<StreamConfig::Mode, std::string> modes[] = {
      {StreamConfig::Mode::interval, "os"}, {StreamConfig::Mode::slots, "default"}, {StreamConfig::Mode::cue, "cue"}};
  for (const auto& [mode, raw] : modes) {
    EXPECT_EQ(rawValue(mode), raw);
    EXPECT_EQ(fromRawValue<StreamConfig::Mode>(raw), mode);
  }
  const std::pair<AdConfig::SkipDisplay, std::int64_t> displays[] = {
      {AdConfig::SkipDisplay::hideBeforeShow, 1},
      {AdConfig::SkipDisplay::greyBeforeShow, 2},
      {AdConfig::SkipDisplay::countDownBeforeShow, 3}};
  for (const auto& [display, raw] : displays) {
    EXPECT_EQ(rawValue(display), raw);
    EXPECT_EQ(fromRawValue<AdConfig::SkipDisplay>(raw), display);
  }
  const std::pair<PreAdNotification::Position, std::string> positions[] = {
      {PreAdNotification::Position::top_left, "top-left"},
      {PreAdNotification::Position::top_right, "top-right"},
      {PreAdNotification::Position::bottom_right, "bottom-right"},
      {PreAdNotification::Position::bottom_left, "bottom-left"}};
  for (const auto& [position, raw] : positions) {
    EXPECT_EQ(rawValue(position), raw);
    EXPECT_EQ(fromRawValue<PreAdNotification::Position>(raw), position);
  }
}

TEST(RawValue, OnlyTheExactRawValueNamesACase) {
  // "slots" and "interval" are case names, not raw values, so they are rejected like wrong case,
  // blanks and the empty string.
  for (const char* raw : {"slots", "interval", "OS", "Default", " cue", "cue ", ""}) {
    EXPECT_FALSE(fromRawValue<StreamConfig::Mode>(raw)) << raw;
  }
  // Only 1, 2 and 3 name cases; zero, negatives and larger values are rejected.
  for (std::int64_t raw : {0, 4, -1, 259}) {
    EXPECT_FALSE(fromRawValue<AdConfig::SkipDisplay>(raw)) << raw;
  }
  for (const char* raw : {"bottom_left", "Top-Left", "top left", "left", ""}) {
    EXPECT_FALSE(fromRawValue<PreAdNotification::Position>(raw)) << raw;
  }
}

}  // namespace
