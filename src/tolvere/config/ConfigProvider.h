#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Result.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UrlSession.h"
#include "tolvere/config/Config.h"

namespace tolvere {

// Loads the configuration document from one URL: a file URL from disk, any other with one GET.
// Delivers the configuration as decoded, not merged.
class ConfigProvider {
 public:
  enum class Error { fileNotFound, decodeFailed, uknownError, httpError, urlNotFound };
  using Outcome = platform::Result<std::shared_ptr<Config>, Error>;
  // Runs exactly once per load, on another thread (the utility pool for a document that is decoded,
  // the URL session's thread for a request that fails before), never within the call that started
  // the load. A document longer than ConfigData::maxDocumentBytes is decodeFailed, from either source.
  using Completion = std::function<void(Outcome)>;

  static std::shared_ptr<ConfigProvider> create(platform::Url configURL,
                                                platform::UrlSession& session = platform::UrlSession::shared()) {
    return std::shared_ptr<ConfigProvider>(new ConfigProvider(std::move(configURL), session));
  }
  ConfigProvider(const ConfigProvider&) = delete;
  ConfigProvider& operator=(const ConfigProvider&) = delete;

  const platform::Url& configURL() const { return configURL_; }
  platform::UrlSession& session() const { return session_; }

  // Each load is independent and needs nothing of the provider once started.
  void load(Completion completion) const;
  // Reads the file at the URL's path (query and fragment play no part); a URL that is not a file
  // URL names no file.
  void loadFromLocal(Completion completion) const;
  void loadFromRemote(Completion completion) const;

 private:
  ConfigProvider(platform::Url configURL, platform::UrlSession& session)
      : configURL_(std::move(configURL)), session_(session) {}

  platform::Url configURL_;
  platform::UrlSession& session_;
};

}  // namespace tolvere
