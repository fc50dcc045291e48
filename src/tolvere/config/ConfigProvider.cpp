#include "tolvere/config/ConfigProvider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dispatch/GlobalQueue.h"
#include "tolvere/config/JsonCoding.h"

namespace tolvere {

namespace {

// The content of a regular file, at most `limit` bytes of it. Anything else (a directory, a pipe or
// device that could block or never end) counts as no file.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> content;
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    content.emplace();
    char buffer[64 * 1024];
    while (content->size() < limit) {
      const auto count = ::read(descriptor, buffer, std::min(sizeof buffer, limit - content->size()));
      if (count == 0) break;
      if (count < 0) {
        content.reset();
        break;
      }
      content->append(buffer, static_cast<std::size_t>(count));
    }
  }
  ::close(descriptor);
  return content;
}

// Whatever goes wrong in decoding, running out of memory included, the document does not decode.
ConfigProvider::Outcome decodeDocument(std::string_view text) {
  try {
    return ConfigProvider::Outcome::success(ConfigData::decode(text).data());
  } catch (...) {
    return ConfigProvider::Outcome::failure(ConfigProvider::Error::decodeFailed);
  }
}

bool isSuccessStatus(long status) { return status >= 200 && status <= 299; }

// An empty completion is allowed: the load runs and its outcome goes nowhere.
void report(const ConfigProvider::Completion& completion, ConfigProvider::Outcome outcome) {
  if (completion) completion(std::move(outcome));
}

}  // namespace

void ConfigProvider::load(Completion completion) const {
  if (configURL_.isFileUrl()) {
    loadFromLocal(std::move(completion));
  } else {
    loadFromRemote(std::move(completion));
  }
}

void ConfigProvider::loadFromLocal(Completion completion) const {
  platform::GlobalQueue::utility().async([path = configURL_.filePath(), completion = std::move(completion)] {
    // One byte past the limit is enough to know that the document is too long.
    const auto content = path ? readRegularFile(*path, ConfigData::maxDocumentBytes + 1) : std::nullopt;
    report(completion, content ? decodeDocument(*content) : Outcome::failure(Error::fileNotFound));
  });
}

void ConfigProvider::loadFromRemote(Completion completion) const {
  using Response = platform::Result<platform::HttpResponse, platform::UrlError>;
  auto finished = [completion = std::move(completion)](Response outcome) mutable {
    if (outcome.isFailure()) {
      // A body past the limit still came with an HTTP answer, whose status decides first.
      const auto& error = outcome.error();
      if (!error.bodyTooLarge) return report(completion, Outcome::failure(Error::uknownError));
      return report(completion, Outcome::failure(isSuccessStatus(error.statusCode) ? Error::decodeFailed
                                                                                   : Error::httpError));
    }
    auto& response = outcome.value();
    if (!isSuccessStatus(response.statusCode)) return report(completion, Outcome::failure(Error::httpError));
    if (!response.body) return report(completion, Outcome::failure(Error::decodeFailed));
    // Decoding may take a while: off the URL session's thread, which delivers everyone's answers.
    platform::GlobalQueue::utility().async([completion = std::move(completion), body = std::move(*response.body)] {
      report(completion, decodeDocument(std::string_view(reinterpret_cast<const char*>(body.data()), body.size())));
    });
  };
  session_.dataTask(configURL_, std::move(finished), platform::UrlSession::defaultIdleTimeoutSeconds,
                    ConfigData::maxDocumentBytes);
}

}  // namespace tolvere
