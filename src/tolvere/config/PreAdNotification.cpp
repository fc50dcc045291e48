/*
 * Converts PreAdNotification and its Position enumeration to and from JSON. Positions travel as
 * hyphenated text through rawValue, and fromRawValue looks up in kPositions the case whose text
 * matches. fromJson reads each field strictly through JsonFieldReader, and toJson writes only the
 * present fields through JsonFieldWriter.
 */
#include "tolvere/config/PreAdNotification.h"

#include "tolvere/config/JsonFields.h"

namespace tolvere {

namespace {

// Lists every Position so that each case can be decoded; a case left out here could still be
// encoded but would never decode back.
constexpr PreAdNotification::Position kPositions[] = {
    PreAdNotification::Position::top_left, PreAdNotification::Position::top_right,
    PreAdNotification::Position::bottom_right, PreAdNotification::Position::bottom_left};

}  // namespace

std::string rawValue(PreAdNotification::Position value) {
  switch (value) {
    case PreAdNotification::Position::top_left:
      return "top-left";
    case PreAdNotification::Position::top_right:
      return "top-right";
    case PreAdNotification::Position::bottom_right:
      return "bottom-right";
    case PreAdNotification::Position::bottom_left:
      return "bottom-left";
  }
  return {};  // not reached: every case is listed
}

// Only an exact match succeeds: "top-left" gives top_left, but "top_left" or "Top-Left" gives
// nothing, which textEnumeration reports as position: no raw value: "top_left".
template <>
std::optional<PreAdNotification::Position> fromRawValue<PreAdNotification::Position>(std::string_view raw) {
  return caseWithRawValue(kPositions, raw);
}

std::shared_ptr<PreAdNotification> PreAdNotification::fromJson(const nlohmann::json& json) {
  const JsonFieldReader fields(json);
  auto notification = create();
  notification->showTimer = fields.boolean("showTimer");
  notification->position = fields.textEnumeration<Position>("position");
  notification->text = fields.text("text");
  notification->timerCount = fields.integer("timerCount");
  return notification;
}

nlohmann::json PreAdNotification::toJson() const {
  JsonFieldWriter fields;
  fields.put("showTimer", showTimer);
  fields.put("position", position, [](Position value) { return rawValue(value); });
  fields.put("text", text);
  fields.put("timerCount", timerCount);
  return fields.take();
}

}  // namespace tolvere
