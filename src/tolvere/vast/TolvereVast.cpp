/*
 * Builds shared ad records; the constructor draws a new id from platform::uuidString, so records
 * with equal text and duration still get distinct ids.
 */
#include "tolvere/vast/TolvereVast.h"

#include <utility>

#include "platform/foundation/Uuid.h"

namespace tolvere {

std::shared_ptr<TolvereVast> TolvereVast::create(std::string vast, std::int64_t duration) {
  return std::make_shared<TolvereVast>(std::move(vast), duration);
}

TolvereVast::TolvereVast(std::string vast, std::int64_t duration)
    : vast_(std::move(vast)), duration_(duration), id_(platform::uuidString()) {}

}  // namespace tolvere
