#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/hls/HlsTagEntry.h"

namespace platform {

// The entries of a playlist's text, one per line that is not blank, in document order. Nothing is
// copied or stored: each entry is cut from the text as an iterator reaches it, in either direction,
// so reading a playlist allocates nothing. The text must outlive the entries.
//
// Lines end at LF, CR or CRLF; since blank lines make no entry, a line is simply a run of bytes
// without either.
class HlsTagEntries {
 public:
  class iterator {
   public:
    using iterator_concept = std::bidirectional_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // entries are made on reading, not referred to
    using value_type = HlsTagEntry;
    using reference = HlsTagEntry;
    using pointer = void;
    using difference_type = std::ptrdiff_t;

    iterator() = default;

    HlsTagEntry operator*() const { return HlsTagEntry::ofLine(line()); }
    // The line of the entry, without its line end.
    std::string_view line() const { return {lineBegin_, static_cast<std::size_t>(lineEnd_ - lineBegin_)}; }

    iterator& operator++() {
      seekForward(lineEnd_);
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    iterator& operator--() {
      seekBackward(lineBegin_);
      return *this;
    }
    iterator operator--(int) {
      iterator before = *this;
      --*this;
      return before;
    }

    friend bool operator==(const iterator& a, const iterator& b) { return a.lineBegin_ == b.lineBegin_; }

   private:
    friend class HlsTagEntries;

    iterator(std::string_view text, const char* at) : textBegin_(text.data()), textEnd_(text.data() + text.size()) {
      if (at == textEnd_) {
        lineBegin_ = lineEnd_ = textEnd_;
      } else {
        seekForward(at);
      }
    }

    static bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

    // The first line at or after `from`; the end when there is none.
    void seekForward(const char* from) {
      while (from != textEnd_ && isLineEnd(*from)) ++from;
      lineBegin_ = lineEnd_ = from;
      if (from == textEnd_) return;
      const auto* lf = static_cast<const char*>(std::memchr(from, '\n', textEnd_ - from));
      const char* end = lf ? lf : textEnd_;
      const auto* cr = static_cast<const char*>(std::memchr(from, '\r', end - from));
      lineEnd_ = cr ? cr : end;
    }

    // The last line before `to`; there is one.
    void seekBackward(const char* to) {
      while (to != textBegin_ && isLineEnd(to[-1])) --to;
      lineEnd_ = to;
      const auto* lf = static_cast<const char*>(memrchr(textBegin_, '\n', to - textBegin_));
      const char* begin = lf ? lf + 1 : textBegin_;
      const auto* cr = static_cast<const char*>(memrchr(begin, '\r', to - begin));
      lineBegin_ = cr ? cr + 1 : begin;
    }

    const char* textBegin_ = nullptr;
    const char* textEnd_ = nullptr;
    const char* lineBegin_ = nullptr;
    const char* lineEnd_ = nullptr;
  };

  HlsTagEntries() = default;
  explicit HlsTagEntries(std::string_view text) : text_(text) {}

  iterator begin() const { return iterator(text_, text_.data()); }
  iterator end() const { return iterator(text_, text_.data() + text_.size()); }
  bool empty() const { return begin() == end(); }
  // The last entry, found from the end of the text; there is one.
  HlsTagEntry back() const { return *--end(); }

 private:
  std::string_view text_;
};

}  // namespace platform
