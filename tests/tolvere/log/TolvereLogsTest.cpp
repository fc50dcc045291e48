/*
 * Tests TolvereLogs, a record of playback debug fields with a replaceable shared instance. Each
 * setter stores or clears one optional field and at once posts tolvere::updeteDebugInfo through
 * the default NotificationCenter. The post carries the setting object as sender and the shared
 * record's description under tolvereLogsKey. getDescription lists the set fields as labelled lines
 * in a fixed order, whatever order they were assigned in. clearLogs swaps in a fresh shared record
 * without posting, and the fixture calls it before each test so that fields do not carry over.
 * DebugPosts collects the posts for as long as it lives.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "tolvere/log/TolvereLogs.h"
#include "support/PrintByName.h"

using tolvere::TolvereLogs;

namespace {

using testsupport::PrintTo;

struct Post {
  const void* sender;
  std::string text;
};

// Records every debug notification while it lives.
class DebugPosts {
 public:
  // The observer is registered with a null object, so posts from any sender are recorded,
  // including the non-shared record in the sender test.
  DebugPosts()
      : id_(platform::NotificationCenter::defaultCenter().addObserver(
            tolvere::updeteDebugInfo, nullptr, [this](const platform::Notification& notification) {
              // A failed ASSERT here returns only from the lambda. Each post must carry exactly
              // one userInfo entry, and any_cast throws if that entry is not a std::string.
              ASSERT_EQ(notification.userInfo.size(), 1u);
              posts.push_back({notification.object,
                               std::any_cast<std::string>(notification.userInfo.at(tolvere::tolvereLogsKey))});
            })) {}
  // Removes the one registration, so the lambda, which holds `this`, never runs after the object
  // is gone.
  ~DebugPosts() { platform::NotificationCenter::defaultCenter().removeObserver(id_); }
  // Copying is deleted because a copy would hold the same observer id and remove it a second time.
  DebugPosts(const DebugPosts&) = delete;
  DebugPosts& operator=(const DebugPosts&) = delete;

  std::vector<Post> posts;

 private:
  platform::NotificationCenter::ObserverId id_;
};

class TolvereLogsTest : public ::testing::Test {
 protected:
  void SetUp() override { TolvereLogs::clearLogs(); }
};

struct DescriptionCase {
  const char* name;
  std::function<void(TolvereLogs&)> assign;
  std::string text;
};

class Description : public TolvereLogsTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Description, ListsSetFieldsInFieldOrder) {
  auto record = TolvereLogs::shared();
  GetParam().assign(*record);
  EXPECT_EQ(record->getDescription(), GetParam().text);
}

// The smallest int64, whose magnitude is one more than the largest int64.
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

// Expected line order: Next Ad, AdCount, CashedAds, Ad Duration (setAdPos), Pos, Ad Mode, Live,
// CurentChunk, Ads Ready to Show (setPrefetchetAds), Ads Ready to Show Time, Connection Error.
// Whole doubles get ".0", as in 12 → "12.0" and -0.0 → "-0.0". Other doubles take the shortest
// round-trip text, with exponent form at 1e16 and 1.5e-5.
INSTANTIATE_TEST_SUITE_P(
    TolvereLogs, Description,
    ::testing::Values(
        DescriptionCase{"Empty", [](TolvereLogs&) {}, ""},
        DescriptionCase{"ModeBeforeLiveWhateverTheAssignmentOrder",
                        [](TolvereLogs& r) {
                          // Live is assigned before Ad Mode, yet the Ad Mode line comes first.
                          r.setLive(false);
                          r.setAdMode("Interval");
                        },
                        "Ad Mode: Interval\nLive:false\n"},
        DescriptionCase{"EveryFieldWithItsExactLabel",
                        [](TolvereLogs& r) {
                          // These setters run in a different order from the expected output, which
                          // shows that the output order is fixed.
                          r.setInternetError("offline");
                          r.setPrefetchedAdsTime(60);
                          r.setPrefetchetAds(3);
                          r.setCurentChunk(7);
                          r.setLive(true);
                          r.setAdMode("Cue Points");
                          // Pos is printed negated: -5 shows as "Pos: 5" and 26 as "Pos: -26". For
                          // int64 min the expected 9223372036854775808 lies beyond the int64
                          // range.
                          r.setPos(-5);
                          r.setAdPos(30);
                          r.setCashedAds(2);
                          r.setAdCount(-1);
                          // Only Pos is negated: AdCount -1 prints as -1, and 12.5 is kept with
                          // its fraction.
                          r.setNextQueTime(12.5);
                        },
                        "Next Ad: 12.5\nAdCount: -1\nCashedAds: 2\nAd Duration: 30.0\nPos: 5\nAd Mode: Cue Points\n"
                        "Live:true\nCurentChunk:7\nAds Ready to Show:3\nAds Ready to Show Time:60\n"
                        "Connection Error: offline\n"},
        DescriptionCase{"EmptyTextIsStillSet", [](TolvereLogs& r) { r.setInternetError(""); }, "Connection Error: \n"},
        DescriptionCase{"ClearedFieldDisappears",
                        [](TolvereLogs& r) {
                          // Assigning nullopt removes the line, while an empty string still prints
                          // its label.
                          r.setAdCount(4);
                          r.setAdCount(std::nullopt);
                        },
                        ""},
        DescriptionCase{"PosNegative", [](TolvereLogs& r) { r.setPos(-43); }, "Pos: 43\n"},
        DescriptionCase{"PosPositive", [](TolvereLogs& r) { r.setPos(26); }, "Pos: -26\n"},
        DescriptionCase{"PosZero", [](TolvereLogs& r) { r.setPos(0); }, "Pos: 0\n"},
        DescriptionCase{"PosSmallestIntegerNegatesExactly", [](TolvereLogs& r) { r.setPos(int64Min); },
                        "Pos: 9223372036854775808\n"},
        DescriptionCase{"WholeDouble", [](TolvereLogs& r) { r.setNextQueTime(12); }, "Next Ad: 12.0\n"},
        DescriptionCase{"LargeWholeDoubleStaysPlain", [](TolvereLogs& r) { r.setNextQueTime(100000); },
                        "Next Ad: 100000.0\n"},
        DescriptionCase{"NegativeWholeDouble", [](TolvereLogs& r) { r.setAdPos(-3); }, "Ad Duration: -3.0\n"},
        DescriptionCase{"SmallFraction", [](TolvereLogs& r) { r.setAdPos(0.05); }, "Ad Duration: 0.05\n"},
        DescriptionCase{"ShortestRoundTrip", [](TolvereLogs& r) { r.setAdPos(0.1 + 0.2); },
                        "Ad Duration: 0.30000000000000004\n"},
        DescriptionCase{"NegativeZero", [](TolvereLogs& r) { r.setAdPos(-0.0); }, "Ad Duration: -0.0\n"},
        DescriptionCase{"HugeMagnitudeInExponentForm", [](TolvereLogs& r) { r.setAdPos(1e16); },
                        "Ad Duration: 1e+16\n"},
        DescriptionCase{"TinyMagnitudeInExponentForm", [](TolvereLogs& r) { r.setAdPos(1.5e-5); },
                        "Ad Duration: 1.5e-05\n"},
        DescriptionCase{"Infinity", [](TolvereLogs& r) { r.setAdPos(-std::numeric_limits<double>::infinity()); },
                        "Ad Duration: -inf\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each post is checked right after its setter returns, so the posts must be synchronous.
TEST_F(TolvereLogsTest, EveryAssignmentPostsSynchronouslyWithTheRecordAsSender) {
  DebugPosts debug;
  auto record = TolvereLogs::shared();
  record->setAdCount(std::nullopt);  // empty over empty still posts
  ASSERT_EQ(debug.posts.size(), 1u);
  record->setAdCount(1);
  record->setAdCount(1);  // the same value again posts again
  ASSERT_EQ(debug.posts.size(), 3u);
  EXPECT_EQ(debug.posts[0].sender, record.get());
  // The first post carries empty text because no field was set yet.
  EXPECT_EQ(debug.posts[0].text, "");
  EXPECT_EQ(debug.posts[2].text, "AdCount: 1\n");
}

TEST_F(TolvereLogsTest, ClearLogsReplacesTheSharedRecordWithoutPosting) {
  DebugPosts debug;
  auto before = TolvereLogs::shared();
  before->setAdMode("Slots");
  before->setLive(true);
  TolvereLogs::clearLogs();
  // Still 2: the two setter posts, with none from clearLogs.
  EXPECT_EQ(debug.posts.size(), 2u);
  auto after = TolvereLogs::shared();
  // `before` keeps the old record alive, so the new one cannot reuse its address and pointer
  // inequality shows a real replacement.
  EXPECT_NE(after, before);
  after->setPos(-7);
  ASSERT_EQ(debug.posts.size(), 3u);
  EXPECT_EQ(debug.posts.back().sender, after.get());
  // The new record starts empty, so its first post shows only the negated Pos, "Pos: 7".
  EXPECT_EQ(debug.posts.back().text, "Pos: 7\n");
}

TEST_F(TolvereLogsTest, APostFromAnotherRecordCarriesTheSharedText) {
  DebugPosts debug;
  TolvereLogs::shared()->setLive(false);
  TolvereLogs other;
  other.setAdCount(9);
  ASSERT_EQ(debug.posts.size(), 2u);
  // The sender is the other record, but the text is the shared record's "Live:false" and not
  // "AdCount: 9".
  EXPECT_EQ(debug.posts[1].sender, &other);
  EXPECT_EQ(debug.posts[1].text, "Live:false\n");
}

// The observer replaces the shared record while a setter's post is in progress. Afterwards the
// shared record reads empty.
TEST_F(TolvereLogsTest, AnObserverMayClearTheLogsWhileBeingNotified) {
  auto id = platform::NotificationCenter::defaultCenter().addObserver(
      tolvere::updeteDebugInfo, nullptr, [](const platform::Notification&) { TolvereLogs::clearLogs(); });
  TolvereLogs::shared()->setAdMode("Interval");
  platform::NotificationCenter::defaultCenter().removeObserver(id);
  EXPECT_EQ(TolvereLogs::shared()->getDescription(), "");
}

}  // namespace
