#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fasta/compress/block_deflater.h"

namespace fasplice {

// Compresses BGZF blocks on worker threads while the caller fills the next ones, and hands the
// compressed blocks back in the order they were submitted. Memory stays bounded: a fixed ring of
// kBlocksPerThread input and output buffers per thread, allocated once. Used by one caller thread.
class BlockCompressionPool {
 public:
  static constexpr std::size_t kBlocksPerThread = 4;
  // Receives one compressed block and the number of input bytes it holds.
  using BlockSink = std::function<void(const unsigned char* block, std::size_t block_bytes,
                                       std::size_t input_bytes)>;

  // Starts `threads` workers (at least 1), each with a deflater from `make_deflater`.
  BlockCompressionPool(const DeflaterFactory& make_deflater, unsigned threads);
  // Stops the workers; blocks not yet handed to a sink are dropped.
  ~BlockCompressionPool();
  BlockCompressionPool(const BlockCompressionPool&) = delete;
  BlockCompressionPool& operator=(const BlockCompressionPool&) = delete;

  // The buffer (kBgzfBlockInputBytes) to fill with the next block. When every buffer is taken,
  // first waits for the oldest submitted block and hands it to `sink`.
  char* input_buffer(const BlockSink& sink);
  // Queues the buffer last returned by input_buffer(), holding `input_bytes`, for compression.
  void submit(std::size_t input_bytes);
  // Waits for every submitted block and hands them to `sink` in order. An exception from `sink`
  // leaves the block that it was given undelivered.
  void drain(const BlockSink& sink);

 private:
  struct Slot {
    std::unique_ptr<char[]> input;
    std::unique_ptr<unsigned char[]> block;
    std::size_t input_bytes = 0;
    std::size_t block_bytes = 0;
    bool compressed = false;  // guarded by mutex_
  };

  void run_worker(BlockDeflater& deflater);
  void stop_workers();
  void deliver_oldest(const BlockSink& sink);

  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<BlockDeflater>> deflaters_;
  std::mutex mutex_;
  std::condition_variable work_available_;
  std::condition_variable block_compressed_;
  // Sequence numbers of blocks; block n lives in slots_[n % slots_.size()].
  std::size_t submitted_ = 0;  // guarded by mutex_
  std::size_t claimed_ = 0;    // taken by a worker; guarded by mutex_
  std::size_t delivered_ = 0;  // caller's thread only
  bool stopping_ = false;      // guarded by mutex_
  std::vector<std::thread> workers_;
};

}  // namespace fasplice
