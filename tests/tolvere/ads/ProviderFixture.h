/*
 * Builds ProviderRig, an ad provider wired to a fake content player, a 1920x1080 video view, a
 * simulated ad fetcher and a views manager, running on the main queue in virtual time, plus
 * helpers to make VAST ads, print outcomes as text and build skip and stream configurations. The
 * rig's members are created in declaration order, and the constructor then hands the provider its
 * views manager and a completion that appends each outcome's text to `outcomes`. Tests read the
 * on-screen state by searching the video view's subviews for overlay types. ProviderTest mixes the
 * rig into a gtest fixture so test bodies use its members directly.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/FakePlayer.h"
#include "platform/adsdk/SimulatedAdController.h"
#include "platform/adsdk/SimulatedAdFetcher.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/View.h"
#include "tolvere/ads/IMAAdsProvider.h"
#include "tolvere/config/AdConfig.h"
#include "tolvere/config/StreamConfig.h"
#include "tolvere/overlays/SkipView.h"
#include "tolvere/overlays/TLCloseView.h"
#include "tolvere/overlays/ViewsManager.h"
#include "tolvere/player/TolvereAVPlayer.h"
#include "tolvere/player/TolvereTVAVPlayerViewController.h"
#include "tolvere/vast/TolvereVast.h"
#include "tolvere/vast/VASTManager.h"

namespace adstest {

using tolvere::IMAAdsProvider;

// The <Ad> element of a playable inline ad named `id`, `seconds` long.
inline std::string adElement(const std::string& id, std::int64_t seconds) {
  // Formats the duration as HH:MM:SS; for example 30 gives "00:00:30" and 3725 gives "01:02:05".
  char duration[32];
  std::snprintf(duration, sizeof duration, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return "<Ad id=\"" + id + "\"><InLine><AdTitle>" + id + "</AdTitle><Creatives><Creative><Linear><Duration>" +
         duration + "</Duration></Linear></Creative></Creatives></InLine></Ad>";
}

// Wraps the element in a pool entry whose duration is the same whole number of seconds.
inline std::shared_ptr<tolvere::TolvereVast> ad(const std::string& id, std::int64_t seconds) {
  return tolvere::TolvereVast::create(adElement(id, seconds), seconds);
}

// One outcome as text: "adsLoaded", "stopAdsLoadingAfterSkip(3)", "notEnoughAds(2, 25)".
inline std::string describe(const IMAAdsProvider::Outcome& outcome) {
  // A success prints its kind, and only stopAdsLoadingAfterSkip carries a number.
  if (outcome.isSuccess()) {
    switch (outcome.value().kind()) {
      case IMAAdsProvider::IMAAdsProviderState::Case::stopAdsLoadingAfterSkip:
        return "stopAdsLoadingAfterSkip(" + std::to_string(outcome.value().seconds()) + ")";
      case IMAAdsProvider::IMAAdsProviderState::Case::adsLoaded: return "adsLoaded";
      case IMAAdsProvider::IMAAdsProviderState::Case::adsShowed: return "adsShowed";
    }
  }
  // %g drops trailing zeros, so an error with 10.0 seconds prints as "notEnoughAds(1, 10)", with
  // the count before the seconds.
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", outcome.error().seconds());
  // Any error kind other than notEnoughAds is printed as firstAddLoaded.
  const char* name = outcome.error().kind() == IMAAdsProvider::ProviderError::Case::notEnoughAds ? "notEnoughAds"
                                                                                                  : "firstAddLoaded";
  return std::string(name) + "(" + std::to_string(outcome.error().count()) + ", " + seconds + ")";
}

inline tolvere::AdConfig skipConfig(std::optional<bool> skip, std::optional<float> skipTimer,
                                    std::optional<tolvere::AdConfig::SkipDisplay> display,
                                    std::optional<std::string> text = std::nullopt) {
  // Only the skip flag, the wait, the display mode and the button text are set; every other
  // AdConfig argument stays std::nullopt.
  return tolvere::AdConfig(skip, skipTimer, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           display, std::move(text));
}

inline tolvere::StreamConfig streamConfig(std::optional<tolvere::StreamConfig::Mode> mode,
                                          std::optional<std::int64_t> stopFetchingBelow = std::nullopt) {
  // Only the breaking mode and the stop-fetching threshold are set; every other field keeps its
  // default.
  tolvere::StreamConfig config;
  config.breakingAdsMode = mode;
  config.stopFetchingAdsBellowXRemainingSec = stopFetchingBelow;
  return config;
}

// A provider over a fake content player and a real overlay manager, playing through the simulator
// in virtual time, with every outcome written down. Not copyable: the completion refers to it.
struct ProviderRig {
  ProviderRig() {
    // The views manager is set before any break is shown, and the completion records the text of
    // every outcome in arrival order.
    provider->setViewsManager(viewsManager);
    provider->setCompletion([this](const IMAAdsProvider::Outcome& outcome) { outcomes.push_back(describe(outcome)); });
  }
  ProviderRig(const ProviderRig&) = delete;
  ProviderRig& operator=(const ProviderRig&) = delete;

  // Sets up one break and hands the provider its pool.
  void prepareBreak(double target, std::int64_t maxPods, const std::vector<std::shared_ptr<tolvere::TolvereVast>>& ads) {
    provider->setTargetDuration(target);
    provider->setMaxPods(maxPods);
    provider->addNewVast(ads);
    // Outcomes from the setup calls are cleared, so a test compares only what happens after this
    // point.
    outcomes.clear();
  }

  std::vector<std::string> poolIds() const {
    std::vector<std::string> ids;
    // Takes the text between the first `id="` and the next quote of each VAST entry, so an entry
    // made by ad("a", 30) gives "a".
    for (const auto& vast : provider->vastManager()->tolvereVast()) {
      auto start = vast->vast().find("id=\"") + 4;
      ids.push_back(vast->vast().substr(start, vast->vast().find('"', start) - start));
    }
    return ids;
  }

  template <class T>
  std::shared_ptr<T> overlay() const {
    for (const auto& view : videoView->subviews()) {
      if (auto typed = std::dynamic_pointer_cast<T>(view)) return typed;
    }
    return nullptr;
  }
  std::shared_ptr<tolvere::SkipView> skipView() const { return overlay<tolvere::SkipView>(); }
  std::shared_ptr<tolvere::TLCloseView> closeView() const { return overlay<tolvere::TLCloseView>(); }
  bool adOnScreen() const {
    for (const auto& view : videoView->subviews()) {
      // The ad is recognised by its view's class name alone.
      if (view->className() == "AdView") return true;
    }
    return false;
  }
  std::shared_ptr<platform::SimulatedAdController> currentAd() const {
    // Null when the provider has no ads manager or it is not a simulated controller.
    return std::dynamic_pointer_cast<platform::SimulatedAdController>(provider->imaAdsManager());
  }

  platform::MainQueue& queue = platform::MainQueue::main();
  std::shared_ptr<testsupport::FakePlayer> contentPlayer = testsupport::FakePlayer::create();
  std::shared_ptr<platform::View> videoView = platform::View::create({0, 0, 1920, 1080});
  std::shared_ptr<tolvere::TolvereAVPlayer> bundle =
      tolvere::TolvereAVPlayer::create(contentPlayer, videoView, tolvere::TolvereTVAVPlayerViewController::create());
  std::shared_ptr<platform::SimulatedAdFetcher> engine = platform::SimulatedAdFetcher::create();
  // Declared after bundle and engine, which it is created from; members are initialised in
  // declaration order.
  std::shared_ptr<IMAAdsProvider> provider = IMAAdsProvider::create(bundle, engine);
  std::shared_ptr<tolvere::ViewsManager> viewsManager = tolvere::ViewsManager::create();
  std::vector<std::string> outcomes;
};

// Protected inheritance lets TEST_F bodies use provider, queue, outcomes and the helpers without a
// prefix, and lets them pass *this as a ProviderRig.
class ProviderTest : public ::testing::Test, protected ProviderRig {};

}  // namespace adstest
