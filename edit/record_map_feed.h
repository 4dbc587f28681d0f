#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "edit/coordinate_map.h"

namespace fasplice {

// Thrown to the reader of a RecordMapFeed whose writer gave up: the writer's own error is the
// run's.
class FeedAbandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "the records were not all written"; }
};

// Thrown to the writer of a RecordMapFeed whose reader gave up: the reader's error is the run's.
class FeedNotRead : public std::exception {
 public:
  const char* what() const noexcept override { return "the records' maps are no longer read"; }
};

// The maps of the records' positions, handed from the thread that writes the genome, record by
// record in the FASTA's order, to one that lifts an annotation meanwhile: the lift of a record's
// lines waits only until that record is written.
class RecordMapFeed {
 public:
  explicit RecordMapFeed(std::size_t records) : maps_(records) {}

  // Writer: `record` is written (and every record before it), its edits moving positions as
  // `map` says, or none with a null map. A map handed over is no longer changed. Throws
  // FeedNotRead once the reader has given up, so that the writing stops early.
  void pass(std::size_t record, std::shared_ptr<const CoordinateMap> map);
  // Writer: every record is written.
  void finish();
  // Writer: the writing failed; the reader's waits end in FeedAbandoned.
  void abandon();

  // Reader: waits until `record` is written, and gives its map (null where no edit changes it).
  std::shared_ptr<const CoordinateMap> map(std::size_t record);
  // Reader: it failed, and reads no more.
  void give_up();

 private:
  std::mutex mutex_;
  std::condition_variable passed_;
  std::vector<std::shared_ptr<const CoordinateMap>> maps_;
  std::size_t written_ = 0;  // records [0, written_) are written
  bool abandoned_ = false;
  bool given_up_ = false;
};

}  // namespace fasplice
