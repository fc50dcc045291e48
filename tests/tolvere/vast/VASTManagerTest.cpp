/*
 * Tests the ad pool of VASTManager: how findBest reorders it, which debug texts its size changes
 * post, how sortLongestFirst orders it, how calculeVastDuration sums durations, and the document
 * getBestVast builds. Each ad is made with a short readable text as its vast, so pool orders
 * compare as lists of names. DebugTexts listens on the default notification center for as long as
 * it lives. Tests set up the pool and clear the logs before creating it, so the posts compared are
 * those of the step under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "tolvere/log/TolvereLogs.h"
#include "tolvere/vast/VASTManager.h"
#include "support/PrintByName.h"

using tolvere::TolvereLogs;
using tolvere::TolvereVast;
using tolvere::VASTManager;

namespace {

using testsupport::PrintTo;

using Pool = VASTManager::Pool;

// Ads named by their durations ("30", "20b"), so orders read at a glance.
struct NamedAd {
  // Used as the ad's vast text, so names reads the pool back in these terms.
  std::string name;
  // Summed into the "Ads Ready to Show Time" figure; negative values appear below to show they
  // count as zero.
  std::int64_t duration;
};

// Creates one ad per entry, in the given order.
Pool makePool(const std::vector<NamedAd>& ads) {
  Pool pool;
  for (const auto& ad : ads) pool.push_back(TolvereVast::create(ad.name, ad.duration));
  return pool;
}

// The vast text of each ad, front first.
std::vector<std::string> names(const VASTManager& manager) {
  std::vector<std::string> result;
  for (const auto& ad : manager.tolvereVast()) result.push_back(ad->vast());
  return result;
}

// The debug texts posted while it lives.
class DebugTexts {
 public:
  // Each updeteDebugInfo post must carry a std::string under tolvereLogsKey; otherwise at throws
  // std::out_of_range, or any_cast throws std::bad_any_cast, inside the observer.
  DebugTexts()
      : id_(platform::NotificationCenter::defaultCenter().addObserver(
            tolvere::updeteDebugInfo, nullptr, [this](const platform::Notification& notification) {
              texts.push_back(std::any_cast<std::string>(notification.userInfo.at(tolvere::tolvereLogsKey)));
            })) {}
  // Removing the observer keeps later posts from reaching the captured this of a destroyed object.
  ~DebugTexts() { platform::NotificationCenter::defaultCenter().removeObserver(id_); }
  // No copies: the observer lambda captures the original's this, so a copy would gather nothing,
  // and both objects would remove the same observer id.
  DebugTexts(const DebugTexts&) = delete;
  DebugTexts& operator=(const DebugTexts&) = delete;

  std::vector<std::string> texts;

 private:
  platform::NotificationCenter::ObserverId id_;
};

// The count line of a debug post, for example "Ads Ready to Show:3\n".
std::string debugText(std::int64_t count) { return "Ads Ready to Show:" + std::to_string(count) + "\n"; }
std::string debugText(std::int64_t count, std::int64_t seconds) {
  return debugText(count) + "Ads Ready to Show Time:" + std::to_string(seconds) + "\n";
}
// The four posts of a move: the removal (count n-1), then the insertion (count n).
std::vector<std::string> movePosts(std::int64_t count, std::int64_t secondsWithout, std::int64_t secondsWith) {
  // For movePosts(4, 55, 75) and the pool 30, 20, 15, 10, taking 20 out leaves three ads of 55
  // seconds, and putting it back at the front gives four ads of 75.
  return {debugText(count - 1), debugText(count - 1, secondsWithout), debugText(count, secondsWithout),
          debugText(count, secondsWith)};
}

// order holds the expected names after findBest, and posts the expected debug texts; an empty
// posts list means the pool was left as it was.
struct FindBestCase {
  const char* name;
  std::vector<NamedAd> pool;
  double targetDuration;
  std::vector<std::string> order;
  std::vector<std::string> posts;
};

class FindBest : public ::testing::TestWithParam<FindBestCase> {};

// The pool is set and the logs cleared before DebugTexts exists, so only findBest's posts are
// compared.
TEST_P(FindBest, MovesTheAdToPlayNextToTheFront) {
  VASTManager manager;
  manager.setTolvereVast(makePool(GetParam().pool));
  TolvereLogs::clearLogs();
  DebugTexts debug;
  manager.findBest(GetParam().targetDuration);
  EXPECT_EQ(names(manager), GetParam().order);
  EXPECT_EQ(debug.texts, GetParam().posts);
}

// Already longest first, 75 seconds in all.
const std::vector<NamedAd> longestFirst{{"30", 30}, {"20", 20}, {"15", 15}, {"10", 10}};
// NaN compares false with every duration, so it fits no ad; infinity fits all, and negative
// infinity fits none.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The cases show findBest bringing to the front the longest ad not longer than the target, taking
// the first of equal ones, or the shortest ad when none fits. When that ad is already in front,
// nothing is posted.
INSTANTIATE_TEST_SUITE_P(
    VASTManager, FindBest,
    ::testing::Values(
        FindBestCase{"LongestThatFits", longestFirst, 20.0, {"20", "30", "15", "10"}, movePosts(4, 55, 75)},
        FindBestCase{"FrontAlreadyFits", longestFirst, 30.0, {"30", "20", "15", "10"}, {}},
        FindBestCase{"NothingFitsShortestComesFirst", longestFirst, 5.0, {"10", "30", "20", "15"}, movePosts(4, 65, 75)},
        FindBestCase{"LoneAdThatDoesNotFitStillMoves", {{"10", 10}}, 5.0, {"10"}, movePosts(1, 0, 10)},
        FindBestCase{"ExactLengthFits", {{"25", 25}, {"20", 20}}, 20.0, {"20", "25"}, movePosts(2, 25, 45)},
        FindBestCase{"FirstOfEqualsWins", {{"30", 30}, {"20a", 20}, {"20b", 20}}, 25.0, {"20a", "30", "20b"},
                     movePosts(3, 50, 70)},
        FindBestCase{"NotANumberFitsNothing", {{"30", 30}, {"20", 20}}, nan, {"20", "30"}, movePosts(2, 30, 50)},
        FindBestCase{"InfinityFitsAll", {{"30", 30}, {"20", 20}}, infinity, {"30", "20"}, {}},
        FindBestCase{"NegativeInfinityFitsNothing", {{"30", 30}, {"20", 20}}, -infinity, {"20", "30"},
                     movePosts(2, 30, 50)},
        FindBestCase{"EmptyPool", {}, 20.0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reordering the same ads posts nothing; only a change of size posts the count line, then the
// count with the time.
TEST(VASTManager, SizeChangesReachTheDebugRecordAndReordersDoNot) {
  TolvereLogs::clearLogs();
  DebugTexts debug;
  VASTManager manager;
  EXPECT_TRUE(debug.texts.empty());
  manager.setTolvereVast(makePool({{"15", 15}, {"20", 20}, {"25", 25}}));
  EXPECT_EQ(debug.texts, (std::vector<std::string>{debugText(3), debugText(3, 60)}));
  auto reversed = manager.tolvereVast();
  std::reverse(reversed.begin(), reversed.end());
  manager.setTolvereVast(reversed);
  EXPECT_EQ(debug.texts.size(), 2u);
  // Drops the reversed pool's front, 25, leaving 20 and 15: two ads, 35 seconds.
  auto rest = Pool(reversed.begin() + 1, reversed.end());
  manager.setTolvereVast(rest);
  EXPECT_EQ(debug.texts.back(), debugText(2, 35));
}

// The pool as a vector of shared pointers, the form appendVast is given here.
std::vector<std::shared_ptr<TolvereVast>> ads(const std::vector<NamedAd>& named) {
  const auto pool = makePool(named);
  return {pool.begin(), pool.end()};
}

// Appending three ads posts one pair of texts, with -5 counted as zero (15 + 20 = 35); an empty
// append posts nothing. The totals 20, 20 and 0 after the removals match taking 15, then -5, then
// 20 from the front. The fourth removeFirst, on an empty pool, adds no post.
TEST(VASTManager, AppendingAndRemovingTheFrontAreOneChangeEach) {
  VASTManager manager;
  TolvereLogs::clearLogs();
  DebugTexts debug;
  manager.appendVast(ads({{"15", 15}, {"-5", -5}, {"20", 20}}));
  manager.appendVast({});
  for (int i = 0; i < 4; ++i) manager.removeFirst();
  EXPECT_EQ(debug.texts, (std::vector<std::string>{debugText(3), debugText(3, 35), debugText(2, 35), debugText(2, 20),
                                                   debugText(1, 20), debugText(1, 20), debugText(0, 20),
                                                   debugText(0, 0)}));
}

// However the pool came to its order, sorting it gives what a stable longest-first sort gives.
TEST(VASTManager, SortingAfterEachChangeIsAStableLongestFirstSort) {
  VASTManager manager;
  // Computes a stable descending sort of the pool as it stands, then sorts the manager. == on the
  // vectors compares the shared pointers, so ads of equal duration must keep their previous
  // relative order.
  const auto expectStableSort = [&](const char* step) {
    auto expected = manager.tolvereVast();
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a->duration() > b->duration(); });
    manager.sortLongestFirst();
    EXPECT_TRUE(expected == manager.tolvereVast()) << step;
  };
  manager.appendVast(ads({{"10", 10}, {"30a", 30}, {"20a", 20}, {"30b", 30}, {"20b", 20}, {"5", 5}}));
  expectStableSort("appended");
  EXPECT_EQ(names(manager), (std::vector<std::string>{"30a", "30b", "20a", "20b", "10", "5"}));
  manager.findBest(25);
  // findBest(25) moved 20a before 30a; the next sort must put it back after 30b and ahead of 20b,
  // where it stood before.
  EXPECT_EQ(names(manager), (std::vector<std::string>{"20a", "30a", "30b", "20b", "10", "5"}));
  expectStableSort("a fitting ad moved to the front");
  manager.findBest(1);
  expectStableSort("the shortest moved to the front");
  manager.findBest(30);
  expectStableSort("nothing moved");
  manager.findBest(20);
  manager.removeFirst();
  expectStableSort("the moved ad removed");
  manager.appendVast(ads({{"25", 25}, {"20c", 20}}));
  // findBest(22) moves 20b, the first 20-second ad and none longer fits, and the stable sort then
  // gives the order checked below.
  manager.findBest(22);
  expectStableSort("appended, then moved");
  EXPECT_EQ(names(manager), (std::vector<std::string>{"30a", "30b", "25", "20b", "20c", "10", "5"}));
  manager.setTolvereVast(makePool({{"1", 1}, {"2", 2}}));
  expectStableSort("replaced");
}

// Negative durations add nothing, and a sum past the int64 maximum stays there. With max, max and
// min in either order the result is max, since min counts as zero and never pulls the sum back
// down.
TEST(VASTManager, TotalCountsNegativeAsZeroAndSaturatesOnceWhateverTheOrder) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::vector<NamedAd> pool;
    std::int64_t total;
  };
  for (const auto& [pool, total] : std::vector<Case>{{{}, 0},
                                                     {{{"a", 15}, {"b", -5}, {"c", 20}}, 35},
                                                     {{{"a", max}, {"b", 1}}, max},
                                                     {{{"a", 1}, {"b", max}}, max},
                                                     {{{"a", max}, {"b", max}, {"c", min}}, max},
                                                     {{{"a", min}, {"b", max}, {"c", max}}, max},
                                                     {{{"a", min}, {"b", -1}}, 0}}) {
    VASTManager manager;
    manager.setTolvereVast(makePool(pool));
    EXPECT_EQ(manager.calculeVastDuration(), total);
  }
}

// The fixed prolog and opening VAST tag that getBestVast puts before the ad.
constexpr char header[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VAST xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "version=\"4.0\" xsi:noNamespaceSchemaLocation=\"vast.xsd\">";

// getBestVast wraps only the front ad's text, byte for byte, and closes the document; both ads
// stay in the pool and nothing is posted.
TEST(VASTManager, OneAdDocumentWrapsTheFrontAdVerbatim) {
  // Pins the header at 154 bytes, so any change to it fails at compile time.
  static_assert(sizeof header - 1 == 154);
  VASTManager manager;
  manager.setTolvereVast(makePool({{"<Ad id=\"7\"><InLine><Duration>00:00:15</Duration></InLine></Ad>", 15},
                                   {"<Ad id=\"8\"></Ad>", 3}}));
  TolvereLogs::clearLogs();
  DebugTexts debug;
  EXPECT_EQ(manager.getBestVast(),
            std::string(header) + "<Ad id=\"7\"><InLine><Duration>00:00:15</Duration></InLine></Ad></VAST>");
  EXPECT_EQ(manager.tolvereVast().size(), 2u);
  EXPECT_TRUE(debug.texts.empty());
}

// With no ad, the document is the header followed at once by the closing tag.
TEST(VASTManager, EmptyPoolGivesADocumentWithoutAds) {
  EXPECT_EQ(VASTManager().getBestVast(), std::string(header) + "</VAST>");
}

}  // namespace
