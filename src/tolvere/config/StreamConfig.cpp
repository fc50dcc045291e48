/*
 * Converts StreamConfig to and from JSON and maps its Mode to text raw values. fromJson fills a
 * default-constructed record one field at a time. It hands nested records to AdConfig, SlotConfig
 * and PreAdNotification, and each failure inside them gets its key put before its path. toJson
 * mirrors this with JsonFieldWriter: absent fields are left out, and the slot list becomes an
 * array.
 */
#include "tolvere/config/StreamConfig.h"

#include "tolvere/config/JsonFields.h"

namespace tolvere {

namespace {

// Holds every Mode; fromRawValue searches only this array, so a case added to Mode must also be
// added here before it can decode.
constexpr StreamConfig::Mode kModes[] = {StreamConfig::Mode::interval, StreamConfig::Mode::slots,
                                         StreamConfig::Mode::cue};

}  // namespace

// The raw values are not the enumerator names: interval travels as "os" and slots as "default".
std::string rawValue(StreamConfig::Mode value) {
  switch (value) {
    case StreamConfig::Mode::interval:
      return "os";
    case StreamConfig::Mode::slots:
      return "default";
    case StreamConfig::Mode::cue:
      return "cue";
  }
  return {};  // not reached: every case is listed
}

// Only an exact, case-sensitive match succeeds: "cue" gives cue, while "interval" gives nothing.
template <>
std::optional<StreamConfig::Mode> fromRawValue<StreamConfig::Mode>(std::string_view raw) {
  for (auto value : kModes) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

StreamConfig::StreamConfig(std::optional<std::int64_t> prerollPods, std::optional<std::int64_t> maxPrerollTime,
                           std::optional<std::int64_t> midrollPods, std::optional<std::int64_t> maxMidrollTime,
                           std::optional<std::int64_t> midrollTime, std::optional<Mode> breakingAdsMode,
                           std::optional<AdConfig> prerollAdConfig, std::optional<AdConfig> midrollAdConfig,
                           std::optional<std::string> fillerStream, std::optional<std::vector<SlotConfig>> slots,
                           std::optional<std::int64_t> stopFetchingAdsBellowXRemainingSec,
                           std::shared_ptr<PreAdNotification> preAdNotification)
    : prerollPods(prerollPods),
      maxPrerollTime(maxPrerollTime),
      midrollPods(midrollPods),
      maxMidrollTime(maxMidrollTime),
      midrollTime(midrollTime),
      breakingAdsMode(breakingAdsMode),
      prerollAdConfig(std::move(prerollAdConfig)),
      midrollAdConfig(std::move(midrollAdConfig)),
      fillerStream(std::move(fillerStream)),
      slots(std::move(slots)),
      stopFetchingAdsBellowXRemainingSec(stopFetchingAdsBellowXRemainingSec),
      preAdNotification(std::move(preAdNotification)) {}

// Fields are read in statement order, and the first failure throws, so the error names the
// earliest bad field. For example, "slots": [{}, "x"] fails as slots[1]: expected an object, got
// string, and a failure deeper in a slot is joined with a dot, as in slots[0].time.
StreamConfig StreamConfig::fromJson(const nlohmann::json& json) {
  const JsonFieldReader fields(json);
  StreamConfig config;
  config.prerollPods = fields.integer("prerollPods");
  config.maxPrerollTime = fields.integer("maxPrerollTime");
  config.midrollPods = fields.integer("midrollPods");
  config.maxMidrollTime = fields.integer("maxMidrollTime");
  config.midrollTime = fields.integer("midrollTime");
  config.breakingAdsMode = fields.textEnumeration<Mode>("breakingAdsMode");
  config.prerollAdConfig = fields.nested("prerollAdConfig", AdConfig::fromJson);
  config.midrollAdConfig = fields.nested("midrollAdConfig", AdConfig::fromJson);
  config.fillerStream = fields.text("fillerStream");
  config.slots = fields.list("slots", SlotConfig::fromJson);
  config.stopFetchingAdsBellowXRemainingSec = fields.integer("stopFetchingAdsBellowXRemainingSec");
  // value_or(nullptr) turns a missing or null key into a null pointer rather than an empty object.
  config.preAdNotification = fields.nested("preAdNotification", PreAdNotification::fromJson).value_or(nullptr);
  return config;
}

nlohmann::json StreamConfig::toJson() const {
  // The lambda is generic, so it serves both optional AdConfig fields and the PreAdNotification
  // pointer; for each, the writer passes in the dereferenced value.
  const auto record = [](const auto& value) { return value.toJson(); };
  JsonFieldWriter fields;
  fields.put("prerollPods", prerollPods);
  fields.put("maxPrerollTime", maxPrerollTime);
  fields.put("midrollPods", midrollPods);
  fields.put("maxMidrollTime", maxMidrollTime);
  fields.put("midrollTime", midrollTime);
  fields.put("breakingAdsMode", breakingAdsMode, [](Mode value) { return rawValue(value); });
  fields.put("prerollAdConfig", prerollAdConfig, record);
  fields.put("midrollAdConfig", midrollAdConfig, record);
  fields.put("fillerStream", fillerStream);
  // A present but empty list is written as [] rather than left out, and [] decodes back to an
  // empty list, so empty and absent slots stay distinct.
  fields.put("slots", slots, [](const std::vector<SlotConfig>& list) {
    auto array = nlohmann::json::array();
    for (const auto& slot : list) array.push_back(slot.toJson());
    return array;
  });
  fields.put("stopFetchingAdsBellowXRemainingSec", stopFetchingAdsBellowXRemainingSec);
  fields.put("preAdNotification", preAdNotification, record);
  return fields.take();
}

}  // namespace tolvere
