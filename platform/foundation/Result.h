#pragma once

#include <utility>
#include <variant>

namespace platform {

// A value or an error. `T` may be std::monostate for outcomes that carry no value.
template <class T, class E>
class Result {
 public:
  static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

  bool isSuccess() const { return storage_.index() == 0; }
  bool isFailure() const { return storage_.index() == 1; }
  const T& value() const { return std::get<0>(storage_); }
  T& value() { return std::get<0>(storage_); }
  const E& error() const { return std::get<1>(storage_); }

 private:
  template <std::size_t I, class V>
  Result(std::in_place_index_t<I> index, V&& value) : storage_(index, std::forward<V>(value)) {}

  std::variant<T, E> storage_;
};

}  // namespace platform
