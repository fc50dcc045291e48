#include "tolvere/config/JsonFields.h"

#include <cmath>
#include <limits>

namespace tolvere {

namespace {

// The path and the reason of a decoding failure, kept apart so that enclosing records can prefix
// the path on the way out.
class LocatedDecodingError : public DecodingError {
 public:
  LocatedDecodingError(std::string path, std::string reason)
      : DecodingError(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// 2^63: a double at or beyond it in magnitude may stand for a number outside signed 64 bits
// (-9223372036854775809 parses to -2^63), so such a double is refused.
constexpr double kInt64Bound = 0x1p63;
// The smallest magnitude that rounds to infinity as a float: FLT_MAX plus half an ulp.
constexpr double kFloatBound = 0x1.ffffffp127;

std::optional<std::int64_t> wholeNumber(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
      return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
      const auto unsignedValue = value.get<std::uint64_t>();
      if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(unsignedValue);
    }
    case nlohmann::json::value_t::number_float: {
      const double number = value.get<double>();
      if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
      if (number <= -kInt64Bound || number >= kInt64Bound) return std::nullopt;
      return static_cast<std::int64_t>(number);
    }
    default:
      return std::nullopt;
  }
}

std::optional<float> singlePrecision(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
      return static_cast<float>(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return static_cast<float>(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
      const double number = value.get<double>();
      if (!std::isfinite(number) || std::fabs(number) >= kFloatBound) return std::nullopt;
      return static_cast<float>(number);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

JsonFieldReader::JsonFieldReader(const nlohmann::json& json) : object_(json) {
  if (!json.is_object()) throw DecodingError(expected("an object", json));
}

std::optional<std::int64_t> JsonFieldReader::integer(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (auto number = wholeNumber(*value)) return number;
  fail(key, expected("a whole number within 64 bits", *value));
}

std::optional<float> JsonFieldReader::float32(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (auto number = singlePrecision(*value)) return number;
  fail(key, expected("a number within the range of a float", *value));
}

std::optional<bool> JsonFieldReader::boolean(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) fail(key, expected("true or false", *value));
  return value->get<bool>();
}

std::optional<std::string> JsonFieldReader::text(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) fail(key, expected("a string", *value));
  return value->get<std::string>();
}

std::string JsonFieldReader::expected(std::string_view what, const nlohmann::json& got) {
  // Numbers are shown by value (the type alone would not say why 2.5 fails); other values by type.
  const std::string shown = got.is_number() ? got.dump() : std::string(got.type_name());
  return "expected " + std::string(what) + ", got " + shown;
}

const nlohmann::json* JsonFieldReader::find(const char* key) const {
  const auto found = object_.find(key);
  if (found == object_.end() || found->is_null()) return nullptr;
  return &*found;
}

void JsonFieldReader::fail(std::string_view key, const std::string& reason) {
  throw LocatedDecodingError(std::string(key), reason);
}

void JsonFieldReader::rethrowWithin(std::string_view step) {
  try {
    throw;
  } catch (const LocatedDecodingError& error) {
    const char* separator = error.path().starts_with('[') ? "" : ".";
    throw LocatedDecodingError(std::string(step) + separator + error.path(), error.reason());
  } catch (const DecodingError& error) {
    throw LocatedDecodingError(std::string(step), error.what());
  }
}

void JsonFieldWriter::put(const char* key, const std::optional<float>& value) {
  if (!value) return;
  if (!std::isfinite(*value)) throw EncodingError(std::string(key) + ": not a finite number");
  // Held as the exact double of the float, so that decoding gives back the same float.
  object_[key] = static_cast<double>(*value);
}

}  // namespace tolvere
