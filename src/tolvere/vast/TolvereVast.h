#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tolvere {

// One ad of a VAST response: the verbatim text of its <Ad> element and its length in whole
// seconds. Immutable once made, so it may cross threads freely.
class TolvereVast {
 public:
  // A record with a fresh random UUID as its id.
  static std::shared_ptr<TolvereVast> create(std::string vast, std::int64_t duration);
  TolvereVast(std::string vast, std::int64_t duration);

  const std::string& vast() const { return vast_; }
  std::int64_t duration() const { return duration_; }
  const std::string& id() const { return id_; }

 private:
  std::string vast_;
  std::int64_t duration_;
  std::string id_;
};

}  // namespace tolvere
