#include "tolvere/config/ConfigProvider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/dispatch/GlobalQueue.h"
#include "tolvere/config/JsonCoding.h"

namespace tolvere {

namespace {

// The whole content of a regular file. Anything else (a directory, a pipe or device that could
// block or never end) counts as no file.
std::optional<std::string> readRegularFile(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> content;
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    content.emplace();
    char buffer[64 * 1024];
    for (;;) {
      const auto count = ::read(descriptor, buffer, sizeof buffer);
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

ConfigProvider::Outcome decodeDocument(std::string_view text) {
  try {
    return ConfigProvider::Outcome::success(ConfigData::decode(text).data());
  } catch (const DecodingError&) {
    return ConfigProvider::Outcome::failure(ConfigProvider::Error::decodeFailed);
  }
}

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
    const auto content = path ? readRegularFile(*path) : std::nullopt;
    report(completion, content ? decodeDocument(*content) : Outcome::failure(Error::fileNotFound));
  });
}

void ConfigProvider::loadFromRemote(Completion completion) const {
  using Response = platform::Result<platform::HttpResponse, platform::UrlError>;
  session_.dataTask(configURL_, [completion = std::move(completion)](Response outcome) {
    if (outcome.isFailure()) return report(completion, Outcome::failure(Error::uknownError));
    const auto& response = outcome.value();
    if (response.statusCode < 200 || response.statusCode > 299) {
      return report(completion, Outcome::failure(Error::httpError));
    }
    if (!response.body) return report(completion, Outcome::failure(Error::decodeFailed));
    report(completion, decodeDocument(platform::stringFromData(*response.body)));
  });
}

}  // namespace tolvere
