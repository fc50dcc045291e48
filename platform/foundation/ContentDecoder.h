#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/foundation/Data.h"

namespace platform {

// Undoes a body's content coding ("gzip", "x-gzip" or "deflate") piece by piece, never producing
// more than a given size: a small compressed body may inflate to gigabytes.
class ContentDecoder {
 public:
  enum class Outcome { decoded, overLimit, invalid };

  // Nothing for a coding it cannot undo (any other, or several in a row).
  static std::unique_ptr<ContentDecoder> create(std::string_view contentEncoding);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Appends what `encoded` decodes to onto `decoded`; stops at `limit` bytes of `decoded`
  // (overLimit when more would follow).
  Outcome decode(std::span<const std::uint8_t> encoded, Data& decoded, std::size_t limit);
  // Whether the coded stream has ended properly.
  bool finished() const { return finished_; }

 private:
  struct Stream;
  explicit ContentDecoder(std::unique_ptr<Stream> stream);

  std::unique_ptr<Stream> stream_;
  bool finished_ = false;
};

}  // namespace platform
