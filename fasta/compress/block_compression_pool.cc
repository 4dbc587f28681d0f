/*
 * Runs a ring of slots between one caller and several workers. The caller fills the buffer from
 * input_buffer() and queues it with submit(); a worker claims the next number, compresses outside
 * the lock and marks the slot. deliver_oldest waits for the lowest undelivered number, so blocks
 * come out in order even when later ones are ready sooner.
 */
#include "fasta/compress/block_compression_pool.h"

#include <algorithm>

#include "fasta/compress/bgzf_block.h"

namespace fasplice {

BlockCompressionPool::BlockCompressionPool(const DeflaterFactory& make_deflater, unsigned threads) {
  threads = std::max(threads, 1u);
  slots_.resize(threads * kBlocksPerThread);
  for (Slot& slot : slots_) {
    slot.input = std::make_unique_for_overwrite<char[]>(kBgzfBlockInputBytes);
    slot.block = std::make_unique_for_overwrite<unsigned char[]>(kMaxBgzfBlockBytes);
  }
  // Made here, so that a failure reaches the caller instead of ending a worker.
  for (unsigned i = 0; i < threads; ++i) deflaters_.push_back(make_deflater());
  try {
    for (auto& deflater : deflaters_) {
      // Workers hold references into deflaters_, so it must not grow from here on.
      workers_.emplace_back([this, &deflater] { run_worker(*deflater); });
    }
  } catch (...) {
    // The destructor does not run after a throwing constructor, and destroying unjoined threads
    // would end the program.
    stop_workers();
    throw;
  }
}

BlockCompressionPool::~BlockCompressionPool() { stop_workers(); }

void BlockCompressionPool::stop_workers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_available_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BlockCompressionPool::run_worker(BlockDeflater& deflater) {
  std::unique_lock lock(mutex_);
  while (true) {
    work_available_.wait(lock, [this] { return stopping_ || claimed_ < submitted_; });
    // Checked before claiming, so queued blocks are dropped on stopping.
    if (stopping_) return;
    Slot& slot = slots_[claimed_++ % slots_.size()];
    lock.unlock();
    slot.block_bytes =
        compress_bgzf_block(deflater, slot.input.get(), slot.input_bytes, slot.block.get());
    lock.lock();
    slot.compressed = true;
    block_compressed_.notify_all();
  }
}

void BlockCompressionPool::deliver_oldest(const BlockSink& sink) {
  Slot& slot = slots_[delivered_ % slots_.size()];
  {
    std::unique_lock lock(mutex_);
    block_compressed_.wait(lock, [&slot] { return slot.compressed; });
  }
  // Called without the lock, so workers carry on. If it throws, the slot stays marked and the next
  // call offers the same block again.
  sink(slot.block.get(), slot.block_bytes, slot.input_bytes);
  std::lock_guard lock(mutex_);
  slot.compressed = false;
  ++delivered_;
}

char* BlockCompressionPool::input_buffer(const BlockSink& sink) {
  // submitted_ changes only on this thread: reading it without the lock is safe.
  if (submitted_ - delivered_ == slots_.size()) deliver_oldest(sink);
  // With 8 slots, block 8 reuses slot 0, once block 0 is delivered.
  return slots_[submitted_ % slots_.size()].input.get();
}

void BlockCompressionPool::submit(std::size_t input_bytes) {
  {
    std::lock_guard lock(mutex_);
    slots_[submitted_ % slots_.size()].input_bytes = input_bytes;
    ++submitted_;
  }
  work_available_.notify_one();
}

void BlockCompressionPool::drain(const BlockSink& sink) {
  while (delivered_ < submitted_) deliver_oldest(sink);
}

}  // namespace fasplice
