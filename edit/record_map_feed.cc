/*
 * Both threads share the maps and the written_ count under one mutex; the writer's calls wake a
 * reader waiting in map(), while give_up() only sets a flag that the next pass() finds.
 */
#include "edit/record_map_feed.h"

#include <algorithm>

namespace fasplice {

void RecordMapFeed::pass(std::size_t record, std::shared_ptr<const CoordinateMap> map) {
  {
    const std::lock_guard lock(mutex_);
    if (given_up_) throw FeedNotRead();
    if (record < maps_.size()) maps_[record] = std::move(map);
    // Never moves back, and stops at maps_.size(), the value that means finished.
    written_ = std::min(std::max(written_, record + 1), maps_.size());
  }
  passed_.notify_all();
}

void RecordMapFeed::finish() {
  {
    const std::lock_guard lock(mutex_);
    written_ = maps_.size();
  }
  passed_.notify_all();
}

void RecordMapFeed::abandon() {
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  passed_.notify_all();
}

void RecordMapFeed::give_up() {
  const std::lock_guard lock(mutex_);
  given_up_ = true;
}

std::shared_ptr<const CoordinateMap> RecordMapFeed::map(std::size_t record) {
  std::unique_lock lock(mutex_);
  // The finished case lets an index past the end return null instead of waiting.
  passed_.wait(lock, [&] { return abandoned_ || record < written_ || written_ == maps_.size(); });
  if (abandoned_) throw FeedAbandoned();
  return record < maps_.size() ? maps_[record] : nullptr;
}

}  // namespace fasplice
