#include "edit/record_map_feed.h"

#include <gtest/gtest.h>

#include <thread>

namespace fasplice {
namespace {

// A reader in another thread gets each record's map once it is passed, null for a record without
// edits or one left to finish(); a reader that waits when the writer gives up gets
// FeedAbandoned instead of waiting for ever, and a writer whose reader gave up FeedNotRead.
TEST(RecordMapFeed, HandsOverMapsAcrossThreadsAndStopsEitherSideWhenTheOtherGivesUp) {
  RecordMapFeed feed(4);
  const auto map = std::make_shared<const CoordinateMap>(100);
  std::shared_ptr<const CoordinateMap> got[4];
  std::thread reader([&] {
    for (std::size_t record = 0; record < 4; ++record) got[record] = feed.map(record);
  });
  feed.pass(0, nullptr);
  feed.pass(1, map);
  feed.finish();
  reader.join();
  EXPECT_EQ(got[0], nullptr);
  EXPECT_EQ(got[1], map);
  EXPECT_EQ(got[2], nullptr);
  EXPECT_EQ(got[3], nullptr);

  RecordMapFeed abandoned(3);
  bool thrown = false;
  std::thread waiting([&] {
    try {
      abandoned.map(2);
    } catch (const FeedAbandoned&) {
      thrown = true;
    }
  });
  abandoned.pass(0, map);
  abandoned.abandon();
  waiting.join();
  EXPECT_TRUE(thrown);

  // A reader that gives up stops the writer at its next record.
  RecordMapFeed unread(3);
  unread.pass(0, map);
  unread.give_up();
  EXPECT_THROW(unread.pass(1, map), FeedNotRead);
}

}  // namespace
}  // namespace fasplice
