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
// without either. Reading every entry, in either direction, is one pass over the text whichever
// line ends it uses.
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

    // What the first search for a line's end covers: a few lines of a typical playlist, so that
    // most lines are found in one search. The window doubles while no line end is in it.
    static constexpr std::size_t firstSearchBytes = 256;

    // The first line end (LF or CR) in [from, to), or `to`. Both kinds are searched for within a
    // window only, so a line costs a few times its own length (and one first window) whichever end
    // it has. Searching the whole rest of the text for one kind would cost each line of a text
    // without that kind the whole rest: quadratic time.
    static const char* lineEndWithin(const char* from, const char* to) {
      for (std::size_t window = firstSearchBytes; from != to; window *= 2) {
        const char* const stop = static_cast<std::size_t>(to - from) > window ? from + window : to;
        const auto* lf = static_cast<const char*>(std::memchr(from, '\n', stop - from));
        const char* const before = lf ? lf : stop;
        if (const auto* cr = static_cast<const char*>(std::memchr(from, '\r', before - from))) return cr;
        if (lf) return lf;
        from = stop;
      }
      return to;
    }

    // Just after the last line end (LF or CR) in [from, to), or `from`; the mirror of lineEndWithin.
    static const char* lineBeginWithin(const char* from, const char* to) {
      for (std::size_t window = firstSearchBytes; to != from; window *= 2) {
        const char* const start = static_cast<std::size_t>(to - from) > window ? to - window : from;
        const auto* lf = static_cast<const char*>(memrchr(start, '\n', to - start));
        const char* const after = lf ? lf + 1 : start;
        if (const auto* cr = static_cast<const char*>(memrchr(after, '\r', to - after))) return cr + 1;
        if (lf) return lf + 1;
        to = start;
      }
      return from;
    }

    // The first line at or after `from`; the end when there is none.
    void seekForward(const char* from) {
      while (from != textEnd_ && isLineEnd(*from)) ++from;
      lineBegin_ = from;
      lineEnd_ = lineEndWithin(from, textEnd_);
    }

    // The last line before `to`; there is one.
    void seekBackward(const char* to) {
      while (to != textBegin_ && isLineEnd(to[-1])) --to;
      lineEnd_ = to;
      lineBegin_ = lineBeginWithin(textBegin_, to);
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
