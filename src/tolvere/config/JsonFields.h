#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvere/config/JsonCoding.h"

namespace tolvere {

// Reads the fields of one JSON object strictly. A missing or null key is absent; a value of
// another JSON type, or an enumeration value that is no raw value, throws a DecodingError that
// names the path to the field. nlohmann's own conversions are lenient (3.7 or true as an int),
// so every JSON type is checked here.
class JsonFieldReader {
 public:
  // Throws unless `json` is an object.
  explicit JsonFieldReader(const nlohmann::json& json);

  // A number with a whole value within signed 64 bits (5 and 5.0, not 2.5 nor "5").
  std::optional<std::int64_t> integer(const char* key) const;
  // Any number within the range of a 32-bit float.
  std::optional<float> float32(const char* key) const;
  std::optional<bool> boolean(const char* key) const;
  std::optional<std::string> text(const char* key) const;

  // An enumeration by its raw value: a string for text raw values, a whole number otherwise.
  template <class E>
  std::optional<E> textEnumeration(const char* key) const {
    return enumeration<E>(key, text(key));
  }
  template <class E>
  std::optional<E> integerEnumeration(const char* key) const {
    return enumeration<E>(key, integer(key));
  }

  // A nested value made by `decode`; a failure inside it names this key in its path.
  template <class Decode>
  auto nested(const char* key, Decode decode) const -> std::optional<decltype(decode(nlohmann::json()))> {
    const nlohmann::json* value = find(key);
    if (value == nullptr) return std::nullopt;
    try {
      return decode(*value);
    } catch (const DecodingError&) {
      rethrowWithin(key);
    }
  }

  // Like `nested`, but a missing or null key fails too.
  template <class Decode>
  auto required(const char* key, Decode decode) const -> decltype(decode(nlohmann::json())) {
    auto value = nested(key, decode);
    if (!value) fail(key, "missing");
    return std::move(*value);
  }

  // An array whose elements are each made by `decode`, in array order.
  template <class Decode>
  auto list(const char* key, Decode decode) const -> std::optional<std::vector<decltype(decode(nlohmann::json()))>> {
    const nlohmann::json* value = find(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_array()) fail(key, expected("an array", *value));
    std::vector<decltype(decode(nlohmann::json()))> elements;
    elements.reserve(value->size());
    for (std::size_t index = 0; index < value->size(); ++index) {
      try {
        elements.push_back(decode((*value)[index]));
      } catch (const DecodingError&) {
        rethrowWithin(std::string(key) + "[" + std::to_string(index) + "]");
      }
    }
    return elements;
  }

  static std::string expected(std::string_view what, const nlohmann::json& got);

 private:
  template <class E, class Raw>
  std::optional<E> enumeration(const char* key, const std::optional<Raw>& raw) const {
    if (!raw) return std::nullopt;
    if (auto value = fromRawValue<E>(*raw)) return value;
    fail(key, "no raw value: " + nlohmann::json(*raw).dump());
  }

  // The value under `key`, or null when the key is missing or its value is null.
  const nlohmann::json* find(const char* key) const;
  [[noreturn]] static void fail(std::string_view key, const std::string& reason);
  // Called inside a catch block: throws the caught DecodingError again with `step` before its path.
  [[noreturn]] static void rethrowWithin(std::string_view step);

  const nlohmann::json& object_;
};

// The case among `cases` whose raw value equals `raw`, or nothing.
template <class E, std::size_t N, class Raw>
std::optional<E> caseWithRawValue(const E (&cases)[N], const Raw& raw) {
  for (E value : cases) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

// Builds one JSON object: absent fields are left out, never written as null.
class JsonFieldWriter {
 public:
  template <class T>
  void put(const char* key, const std::optional<T>& value) {
    if (value) object_[key] = *value;
  }
  // Throws an EncodingError for a value that JSON cannot carry (not finite).
  void put(const char* key, const std::optional<float>& value);
  // A value written through `encode` (a raw value or a nested record); `value` is an optional or a
  // shared pointer, absent when empty.
  template <class Holder, class Encode>
  void put(const char* key, const Holder& value, Encode encode) {
    if (value) object_[key] = encode(*value);
  }

  nlohmann::json take() { return std::move(object_); }

 private:
  nlohmann::json object_ = nlohmann::json::object();
};

}  // namespace tolvere
