/*
 * Undoes gzip, x-gzip or deflate coding with zlib, a piece of input at a time, without ever
 * holding more than a caller-given number of decoded bytes. `create` accepts only those three
 * codings and sets up an inflate stream whose window detects either header, so all three take the
 * same path. The `Stream` ends that zlib stream only if setup succeeded. Each `decode` call
 * resumes the same stream. `finished_` stays set across calls, so input after the stream's end is
 * left unread.
 */
#include "platform/foundation/ContentDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "platform/foundation/HttpHeaders.h"

namespace platform {

namespace {

// Output produced per inflate call: small, so that the limit is never overshot by much.
constexpr std::size_t kStepBytes = 64 * 1024;
// zlib's window with automatic detection of a gzip or zlib header.
constexpr int kGzipOrZlibWindow = 15 + 32;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// `ready` is set only once `inflateInit2` succeeded, so the destructor never ends a stream zlib
// did not set up.
struct ContentDecoder::Stream {
  z_stream z{};
  bool ready = false;
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
};

std::unique_ptr<ContentDecoder> ContentDecoder::create(std::string_view contentEncoding) {
  // A list such as "gzip, deflate" stays one string and matches none of the three, so several
  // codings in a row are refused.
  const auto coding = lowercase(trimmed(contentEncoding));
  if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") return nullptr;
  auto stream = std::make_unique<Stream>();
  if (inflateInit2(&stream->z, kGzipOrZlibWindow) != Z_OK) return nullptr;
  stream->ready = true;
  return std::unique_ptr<ContentDecoder>(new ContentDecoder(std::move(stream)));
}

ContentDecoder::ContentDecoder(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}

ContentDecoder::~ContentDecoder() = default;

ContentDecoder::Outcome ContentDecoder::decode(std::span<const std::uint8_t> encoded, Data& decoded,
                                               std::size_t limit) {
  z_stream& z = stream_->z;
  while (!encoded.empty() && !finished_) {
    // One byte past the limit tells a body of exactly the limit from a longer one.
    const std::size_t room = std::min(kStepBytes, limit + 1 - std::min(limit + 1, decoded.size()));
    const std::size_t before = decoded.size();
    decoded.resize(before + room);
    // `avail_in` is a zlib `uInt`, so longer input is passed in slices that the loop picks up
    // again.
    const auto input = std::min<std::size_t>(encoded.size(), std::numeric_limits<uInt>::max());
    // zlib's `next_in` is not const, but inflate only reads through it.
    z.next_in = const_cast<Bytef*>(encoded.data());
    z.avail_in = static_cast<uInt>(input);
    z.next_out = decoded.data() + before;
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = room - z.avail_out;
    const std::size_t consumed = input - z.avail_in;
    decoded.resize(before + produced);
    encoded = encoded.subspan(consumed);
    // Producing the extra byte proves more would follow. The output is then cut back to exactly
    // `limit`.
    if (decoded.size() > limit) {
      decoded.resize(limit);
      return Outcome::overLimit;
    }
    if (status == Z_STREAM_END) {
      finished_ = true;
    } else if ((status != Z_OK && status != Z_BUF_ERROR) || (produced == 0 && consumed == 0)) {
      // A buffer error with nothing read and nothing written means no further progress is
      // possible, which would otherwise loop forever.
      return Outcome::invalid;
    }
  }
  return Outcome::decoded;
}

}  // namespace platform
