/*
 * Converts ad settings to and from JSON. SkipDisplay travels as an integer: rawValue() maps each
 * case to 1, 2 or 3, and fromRawValue() finds a case by trying each listed one in turn, so any
 * other number has no case. fromJson() reads each field through JsonFieldReader in constructor
 * order. toJson() writes each field through JsonFieldWriter, turning the enumeration into its
 * number.
 */
#include "tolvere/config/AdConfig.h"

#include "tolvere/config/JsonFields.h"

namespace tolvere {

namespace {

// The cases that fromRawValue() searches. A new SkipDisplay case must be added here as well as in
// rawValue(), or its number will never decode.
constexpr AdConfig::SkipDisplay kSkipDisplays[] = {AdConfig::SkipDisplay::hideBeforeShow,
                                                   AdConfig::SkipDisplay::greyBeforeShow,
                                                   AdConfig::SkipDisplay::countDownBeforeShow};

}  // namespace

std::int64_t rawValue(AdConfig::SkipDisplay value) {
  switch (value) {
    case AdConfig::SkipDisplay::hideBeforeShow:
      return 1;
    case AdConfig::SkipDisplay::greyBeforeShow:
      return 2;
    case AdConfig::SkipDisplay::countDownBeforeShow:
      return 3;
  }
  return 0;  // not reached: every case is listed
}

template <>
std::optional<AdConfig::SkipDisplay> fromRawValue<AdConfig::SkipDisplay>(std::int64_t raw) {
  for (auto value : kSkipDisplays) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

AdConfig::AdConfig(std::optional<bool> skip, std::optional<float> skipTimer, std::optional<bool> soundButton,
                   std::optional<bool> pauseButton, std::optional<bool> clickThrough,
                   std::optional<std::int64_t> errorLimit, std::optional<std::string> vastUrl,
                   std::optional<SkipDisplay> skipDisplay, std::optional<std::string> skipText)
    : skip_(skip),
      skipTimer_(skipTimer),
      soundButton_(soundButton),
      pauseButton_(pauseButton),
      clickThrough_(clickThrough),
      errorLimit_(errorLimit),
      vastUrl_(std::move(vastUrl)),
      skipDisplay_(skipDisplay),
      skipText_(std::move(skipText)) {}

AdConfig AdConfig::fromJson(const nlohmann::json& json) {
  const JsonFieldReader fields(json);
  // A braced list evaluates in order, so the first failing field is the one reported.
  return AdConfig{fields.boolean("skip"),         fields.float32("skipTimer"),
                  fields.boolean("soundButton"),  fields.boolean("pauseButton"),
                  fields.boolean("clickThrough"), fields.integer("errorLimit"),
                  fields.text("vastUrl"),         fields.integerEnumeration<SkipDisplay>("skipDisplay"),
                  fields.text("skipText")};
}

nlohmann::json AdConfig::toJson() const {
  JsonFieldWriter fields;
  fields.put("skip", skip_);
  fields.put("skipTimer", skipTimer_);
  fields.put("soundButton", soundButton_);
  fields.put("pauseButton", pauseButton_);
  fields.put("clickThrough", clickThrough_);
  fields.put("errorLimit", errorLimit_);
  fields.put("vastUrl", vastUrl_);
  // greyBeforeShow is written as 2, which fromRawValue() turns back into the same case.
  fields.put("skipDisplay", skipDisplay_, [](SkipDisplay value) { return rawValue(value); });
  fields.put("skipText", skipText_);
  return fields.take();
}

}  // namespace tolvere
