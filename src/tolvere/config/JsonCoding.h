#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tolvere {

// Thrown when a JSON value does not decode to a record; the message says where and why.
struct DecodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown when a record holds a value that JSON cannot carry (a non-finite skipTimer).
struct EncodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Raw values of the configuration enumerations: fromRawValue<E>(raw) is the case whose raw value
// equals `raw` exactly, or nothing. Specialised beside each enumeration.
template <class E>
std::optional<E> fromRawValue(std::string_view raw);
template <class E>
std::optional<E> fromRawValue(std::int64_t raw);

}  // namespace tolvere
