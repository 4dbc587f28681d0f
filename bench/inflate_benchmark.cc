// Compares the inflate and CRC-32 routines of libdeflate, zlib and ISA-L on FASTA-like text, in the
// two ways the reader decompresses: BGZF blocks whole (up to 64 KiB each) and a plain gzip stream
// into a reused buffer. Every case checks its output once against the text before it is timed.
#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// The text ends a little above this: the 55-byte header and whole 61-byte lines first pass
// 67108864 at 67108900 bytes.
constexpr std::size_t kTextBytes = 64 << 20;
constexpr std::size_t kLineResidues = 60;
constexpr std::size_t kBgzfPieceBytes = 65280;  // what bgzip puts in a block
// Output room for one block. The decompressors get it as their capacity, so it must not be less
// than kBgzfPieceBytes.
constexpr std::size_t kMaxBlockBytes = 1 << 16;
constexpr std::size_t kStreamChunkBytes = 1 << 20;  // the reader's input and output chunk size
constexpr int kLevel = 6;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "inflate_benchmark: %s\n", message.c_str());
  std::abort();
}

// splitmix64: the same text on every platform and library version.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

std::string make_text() {
  std::string text = ">chrBench synthetic sequence for the inflate benchmark\n";
  // The last line starts at a size of at most kTextBytes - 1 and adds 61 bytes, so the text fits
  // this room exactly at worst and is not reallocated while it grows.
  text.reserve(kTextBytes + kLineResidues);
  std::uint64_t seed = 20240601;
  std::uint64_t bits = 0;
  int bits_left = 0;
  while (text.size() < kTextBytes) {
    for (std::size_t i = 0; i < kLineResidues; ++i) {
      // One 64-bit number serves 32 residues of 2 bits. What is left carries over the line's end:
      // the first line takes 32 residues and then 28, and the second starts with the 4 left.
      if (bits_left == 0) {
        bits = next_random(seed);
        bits_left = 32;
      }
      text.push_back("ACGT"[bits & 3]);
      bits >>= 2;
      --bits_left;
    }
    text.push_back('\n');
  }
  return text;
}

// Built at the first call and kept until exit. The packers and the checks read this one copy, so
// spans and offsets into it stay valid.
const std::string& text() {
  static const std::string value = make_text();
  return value;
}

std::span<const unsigned char> bytes_of(const std::string& value) {
  return {reinterpret_cast<const unsigned char*>(value.data()), value.size()};
}

// Offsets instead of pointers, because `compressed` may move when a block is appended. The
// uncompressed offset is a position in text(), and the CRC is that of the uncompressed bytes.
struct Block {
  std::size_t compressed_offset;
  std::size_t compressed_bytes;
  std::size_t uncompressed_offset;
  std::size_t uncompressed_bytes;
  std::uint32_t crc;
};

// Raw deflate blocks kept back to back in one buffer, as they lie in a BGZF file.
struct BlockedData {
  std::vector<unsigned char> compressed;
  std::vector<Block> blocks;
};

// The same text inflates at different speeds depending on the encoder that deflated it, and BGZF
// files are written with either library, so the blocks are made with both.
enum class Packer { kLibdeflate, kZlib };

// Appends the piece to `output` as raw deflate, with no header or trailer, and returns its
// compressed size. `piece` must not lie in `output`, whose resizing may move it.
std::size_t deflate_with_libdeflate(std::span<const unsigned char> piece,
                                    std::vector<unsigned char>& output) {
  static const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> owner(
      libdeflate_alloc_compressor(kLevel), libdeflate_free_compressor);
  libdeflate_compressor* compressor = owner.get();
  if (compressor == nullptr) fail("cannot allocate a libdeflate compressor");
  std::size_t at = output.size();
  // Grow by the worst case, compress into the new tail, then cut back to what was made. A result
  // of 0 means that the output did not fit, which this much room rules out.
  std::size_t bound = libdeflate_deflate_compress_bound(compressor, piece.size());
  output.resize(at + bound);
  std::size_t made = libdeflate_deflate_compress(compressor, piece.data(), piece.size(),
                                                 output.data() + at, bound);
  if (made == 0) fail("libdeflate could not compress a block");
  output.resize(at + made);
  return made;
}

std::size_t deflate_with_zlib(std::span<const unsigned char> piece,
                              std::vector<unsigned char>& output) {
  z_stream stream{};
  // Negative window bits ask for raw deflate without a zlib header, here with a 32 KiB window: the
  // form that the block inflaters read.
  if (deflateInit2(&stream, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    fail("cannot start a zlib compressor");
  }
  std::size_t at = output.size();
  std::size_t bound = deflateBound(&stream, piece.size());
  output.resize(at + bound);
  stream.next_in = const_cast<unsigned char*>(piece.data());
  stream.avail_in = static_cast<uInt>(piece.size());
  stream.next_out = output.data() + at;
  stream.avail_out = static_cast<uInt>(bound);
  // deflateBound gives room for the whole result, so a single Z_FINISH call must reach the end;
  // Z_OK would mean that output is still pending.
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) fail("zlib could not compress a block");
  std::size_t made = stream.total_out;
  deflateEnd(&stream);
  output.resize(at + made);
  return made;
}

// Cuts the text every 65280 bytes whatever the packer, so both sets share their boundaries and
// CRCs and differ only in the compressed bytes. The 67108900 bytes give 1029 blocks, the last of
// 1060 bytes.
BlockedData make_blocks(Packer packer) {
  BlockedData data;
  std::span<const unsigned char> input = bytes_of(text());
  for (std::size_t offset = 0; offset < input.size(); offset += kBgzfPieceBytes) {
    std::span<const unsigned char> piece =
        input.subspan(offset, std::min(kBgzfPieceBytes, input.size() - offset));
    std::size_t at = data.compressed.size();
    std::size_t made = packer == Packer::kLibdeflate
                           ? deflate_with_libdeflate(piece, data.compressed)
                           : deflate_with_zlib(piece, data.compressed);
    // zlib's CRC is the reference that each library's own CRC must match.
    std::uint32_t crc = crc32(0, piece.data(), static_cast<uInt>(piece.size()));
    data.blocks.push_back({at, made, offset, piece.size(), crc});
  }
  return data;
}

// Each set is built the first time it is asked for, so a run filtered to one packer does not wait
// for the other.
const BlockedData& blocked_data(Packer packer) {
  if (packer == Packer::kLibdeflate) {
    static const BlockedData by_libdeflate = make_blocks(Packer::kLibdeflate);
    return by_libdeflate;
  }
  static const BlockedData by_zlib = make_blocks(Packer::kZlib);
  return by_zlib;
}

std::vector<unsigned char> make_gzip_stream() {
  z_stream stream{};
  // 31 is 15 window bits plus 16, which asks zlib for a gzip header and a trailer with the CRC and
  // length.
  if (deflateInit2(&stream, kLevel, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    fail("cannot start a zlib compressor");
  }
  std::span<const unsigned char> input = bytes_of(text());
  std::vector<unsigned char> output(deflateBound(&stream, input.size()));
  stream.next_in = const_cast<unsigned char*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) fail("zlib could not compress the stream");
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return output;
}

const std::vector<unsigned char>& gzip_stream() {
  static const std::vector<unsigned char> value = make_gzip_stream();
  return value;
}

// Each block inflater decompresses one raw deflate block whole and returns the bytes made, or
// SIZE_MAX when the data does not decompress.

class LibdeflateBlocks {
 public:
  LibdeflateBlocks() : decompressor_(libdeflate_alloc_decompressor()) {
    if (decompressor_ == nullptr) fail("cannot allocate a libdeflate decompressor");
  }
  ~LibdeflateBlocks() { libdeflate_free_decompressor(decompressor_); }
  // The destructor frees the raw pointer, so a copy would free it twice.
  LibdeflateBlocks(const LibdeflateBlocks&) = delete;
  LibdeflateBlocks& operator=(const LibdeflateBlocks&) = delete;

  std::size_t inflate(const unsigned char* input, std::size_t input_bytes, unsigned char* output,
                      std::size_t capacity) {
    std::size_t made = 0;
    // Passing `made` lets the output be shorter than the capacity, as with 65280 bytes in a
    // 65536-byte buffer; given a null pointer, libdeflate would demand that the output fill the
    // buffer.
    if (libdeflate_deflate_decompress(decompressor_, input, input_bytes, output, capacity, &made) !=
        LIBDEFLATE_SUCCESS) {
      return SIZE_MAX;
    }
    return made;
  }
  static std::uint32_t crc(const unsigned char* bytes, std::size_t size) {
    return libdeflate_crc32(0, bytes, size);
  }

 private:
  libdeflate_decompressor* decompressor_;
};

class ZlibBlocks {
 public:
  ZlibBlocks() {
    if (inflateInit2(&stream_, -15) != Z_OK) fail("cannot start a zlib decompressor");
  }
  ~ZlibBlocks() { inflateEnd(&stream_); }
  ZlibBlocks(const ZlibBlocks&) = delete;
  ZlibBlocks& operator=(const ZlibBlocks&) = delete;

  std::size_t inflate(const unsigned char* input, std::size_t input_bytes, unsigned char* output,
                      std::size_t capacity) {
    // Starts a new block but keeps the stream's memory, so no allocation is timed; the raw deflate
    // mode chosen in the constructor stays in force.
    inflateReset(&stream_);
    stream_.next_in = const_cast<unsigned char*>(input);
    stream_.avail_in = static_cast<uInt>(input_bytes);
    stream_.next_out = output;
    stream_.avail_out = static_cast<uInt>(capacity);
    // The global name is spelled out because this member function hides it. With the whole block
    // at hand, a return other than Z_STREAM_END means bad or cut input or too little room.
    if (::inflate(&stream_, Z_FINISH) != Z_STREAM_END) return SIZE_MAX;
    return capacity - stream_.avail_out;
  }
  static std::uint32_t crc(const unsigned char* bytes, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(size)));
  }

 private:
  z_stream stream_{};
};

// Needs no constructor, destructor or ban on copies: inflate_state holds its tables and buffers in
// itself, so there is nothing to free.
class IsalBlocks {
 public:
  std::size_t inflate(const unsigned char* input, std::size_t input_bytes, unsigned char* output,
                      std::size_t capacity) {
    isal_inflate_init(&state_);
    state_.next_in = const_cast<unsigned char*>(input);
    state_.avail_in = static_cast<std::uint32_t>(input_bytes);
    state_.next_out = output;
    state_.avail_out = static_cast<std::uint32_t>(capacity);
    if (isal_inflate_stateless(&state_) != ISAL_DECOMP_OK) return SIZE_MAX;
    return state_.next_out - output;
  }
  static std::uint32_t crc(const unsigned char* bytes, std::size_t size) {
    // ISA-L has several CRC-32 functions; this is the bit-reflected one that gzip uses, so its
    // values agree with those of zlib's crc32.
    return crc32_gzip_refl(0, bytes, size);
  }

 private:
  inflate_state state_{};
};

template <typename Inflater>
void check_blocks(Inflater& inflater, const BlockedData& data, unsigned char* output) {
  const std::string& original = text();
  for (const Block& block : data.blocks) {
    std::size_t made = inflater.inflate(data.compressed.data() + block.compressed_offset,
                                        block.compressed_bytes, output, kMaxBlockBytes);
    // The size is compared first, so the SIZE_MAX of a failed block never reaches memcmp as a
    // length.
    if (made != block.uncompressed_bytes ||
        std::memcmp(output, original.data() + block.uncompressed_offset, made) != 0) {
      fail("block at " + std::to_string(block.uncompressed_offset) + " decompressed wrongly");
    }
    if (Inflater::crc(output, made) != block.crc) {
      fail("CRC of the block at " + std::to_string(block.uncompressed_offset) + " is wrong");
    }
  }
}

// Each block is inflated into one reused 64 KiB buffer, so that the case measures the
// decompressor rather than the speed of writing 64 MiB of memory.
template <typename Inflater>
void bgzf_blocks(benchmark::State& state, Packer packer, bool check_crc) {
  // What comes before the loop is untimed, as the clock starts when the range-for begins. The
  // benchmark library may call this function several times with different iteration counts; the
  // blocks are then reused, but the check is repeated.
  const BlockedData& data = blocked_data(packer);
  Inflater inflater;
  std::vector<unsigned char> output(kMaxBlockBytes);
  check_blocks(inflater, data, output.data());
  for (auto _ : state) {
    for (const Block& block : data.blocks) {
      std::size_t made = inflater.inflate(data.compressed.data() + block.compressed_offset,
                                          block.compressed_bytes, output.data(), kMaxBlockBytes);
      if (made != block.uncompressed_bytes) fail("a block did not decompress");
      // With check_crc false the CRC is not computed at all, so the two groups of cases differ by
      // its cost.
      if (check_crc && Inflater::crc(output.data(), made) != block.crc) {
        fail("a block's CRC differs");
      }
      // Together these make the compiler treat the buffer as read, so that it cannot drop the
      // writes to it, which nothing else here looks at when the CRC is off.
      benchmark::DoNotOptimize(output.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
  // Compressed over uncompressed size. A line holds 60 residues of 2 random bits, 120 bits in the
  // 488 of its 61 bytes, so the ratio stays close to 0.25 or above it.
  state.counters["ratio"] = static_cast<double>(data.compressed.size()) / text().size();
}

// The CRC alone over the same blocks, to tell its share of the cost with CRC.
template <typename Inflater>
void crc32_blocks(benchmark::State& state) {
  // Either packer would do: only the offsets and CRCs of the uncompressed pieces are used, and
  // these are the same for both.
  const BlockedData& data = blocked_data(Packer::kLibdeflate);
  std::span<const unsigned char> input = bytes_of(text());
  for (const Block& block : data.blocks) {
    if (Inflater::crc(input.data() + block.uncompressed_offset, block.uncompressed_bytes) !=
        block.crc) {
      fail("CRC of the block at " + std::to_string(block.uncompressed_offset) + " is wrong");
    }
  }
  for (auto _ : state) {
    for (const Block& block : data.blocks) {
      std::uint32_t crc =
          Inflater::crc(input.data() + block.uncompressed_offset, block.uncompressed_bytes);
      benchmark::DoNotOptimize(crc);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

// Each stream inflater decompresses the whole gzip stream, fed in 1 MiB pieces, into one reused
// 1 MiB buffer, and hands every filled part of it to `sink`; the gzip trailer's CRC and length are
// checked by the library. It returns the bytes made.

template <typename Sink>
std::size_t zlib_stream(z_stream& stream, std::span<const unsigned char> input,
                        std::span<unsigned char> output, Sink&& sink) {
  // Lets one stream serve every iteration without a new allocation. The caller must have set it up
  // for the gzip format.
  inflateReset(&stream);
  std::size_t fed = 0;
  std::size_t total = 0;
  for (;;) {
    // New input is given only when the last piece is used up: a full output buffer can end a call
    // with input left over, and the next call must go on from there.
    if (stream.avail_in == 0 && fed < input.size()) {
      std::size_t piece = std::min(kStreamChunkBytes, input.size() - fed);
      stream.next_in = const_cast<unsigned char*>(input.data() + fed);
      stream.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    // The buffer is refilled from its start on every pass, so `sink` must be done with the bytes
    // when it returns.
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    int result = inflate(&stream, Z_NO_FLUSH);
    std::size_t made = output.size() - stream.avail_out;
    if (result != Z_OK && result != Z_STREAM_END) fail("zlib could not decompress the stream");
    sink(output.data(), made);
    total += made;
    if (result == Z_STREAM_END) return total;
    // All input is used and this call made nothing, so no further pass could reach the end. A call
    // without output is fine while input is still to come.
    if (made == 0 && stream.avail_in == 0 && fed == input.size()) fail("the stream is truncated");
  }
}

template <typename Sink>
std::size_t isal_stream(inflate_state& state, std::span<const unsigned char> input,
                        std::span<unsigned char> output, Sink&& sink) {
  isal_inflate_init(&state);
  // Set after the init, which selects raw deflate; this makes ISA-L read the gzip header and check
  // the trailer.
  state.crc_flag = ISAL_GZIP;
  state.avail_in = 0;
  std::size_t fed = 0;
  std::size_t total = 0;
  for (;;) {
    if (state.avail_in == 0 && fed < input.size()) {
      std::size_t piece = std::min(kStreamChunkBytes, input.size() - fed);
      state.next_in = const_cast<unsigned char*>(input.data() + fed);
      state.avail_in = static_cast<std::uint32_t>(piece);
      fed += piece;
    }
    state.next_out = output.data();
    state.avail_out = static_cast<std::uint32_t>(output.size());
    // ISA-L returns ISAL_DECOMP_OK also when it has merely run out of input or room, so the end is
    // told by block_state below.
    if (isal_inflate(&state) != ISAL_DECOMP_OK) fail("ISA-L could not decompress the stream");
    std::size_t made = state.next_out - output.data();
    sink(output.data(), made);
    total += made;
    if (state.block_state == ISAL_BLOCK_FINISH) return total;
    if (made == 0 && state.avail_in == 0 && fed == input.size()) fail("the stream is truncated");
  }
}

// Runs the given stream function once with a sink that compares each part with the text at a
// running offset, so no buffer for the whole output is needed.
template <typename Inflate>
void check_stream(Inflate&& inflate_stream) {
  const std::string& original = text();
  std::size_t offset = 0;
  std::size_t total = inflate_stream([&](const unsigned char* bytes, std::size_t size) {
    // The bound comes first, so that a stream that makes too much is not compared past the text's
    // end.
    if (offset + size > original.size() ||
        std::memcmp(bytes, original.data() + offset, size) != 0) {
      fail("the stream decompressed wrongly near byte " + std::to_string(offset));
    }
    offset += size;
  });
  // Catches a stream that ends early, since each part it made would have matched.
  if (total != original.size()) fail("the stream decompressed to the wrong size");
}

auto ignore_output = [](const unsigned char* bytes, std::size_t) {
  benchmark::DoNotOptimize(bytes);
  benchmark::ClobberMemory();
};

void gzip_stream_zlib(benchmark::State& state) {
  const std::vector<unsigned char>& input = gzip_stream();
  std::vector<unsigned char> output(kStreamChunkBytes);
  z_stream stream{};
  // Window bits 31 select the gzip format, so zlib checks the trailer. The setup stands outside
  // the timed loop, as does inflateEnd.
  if (inflateInit2(&stream, 31) != Z_OK) fail("cannot start a zlib decompressor");
  check_stream([&](auto&& sink) { return zlib_stream(stream, input, output, sink); });
  for (auto _ : state) {
    benchmark::DoNotOptimize(zlib_stream(stream, input, output, ignore_output));
  }
  inflateEnd(&stream);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
  state.counters["ratio"] = static_cast<double>(input.size()) / text().size();
}

void gzip_stream_isal(benchmark::State& state) {
  const std::vector<unsigned char>& input = gzip_stream();
  std::vector<unsigned char> output(kStreamChunkBytes);
  inflate_state inflater{};
  check_stream([&](auto&& sink) { return isal_stream(inflater, input, output, sink); });
  for (auto _ : state) {
    benchmark::DoNotOptimize(isal_stream(inflater, input, output, ignore_output));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
  state.counters["ratio"] = static_cast<double>(input.size()) / text().size();
}

// Not streaming: libdeflate needs room for the whole output at once, here all 64 MiB.
void gzip_whole_libdeflate(benchmark::State& state) {
  const std::vector<unsigned char>& input = gzip_stream();
  const std::string& original = text();
  std::vector<unsigned char> output(original.size());
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (decompressor == nullptr) fail("cannot allocate a libdeflate decompressor");
  // Shared by the check and the timed loop. It ends the run on bad data, which includes a CRC or
  // length that differs from the gzip trailer.
  auto decompress = [&] {
    std::size_t made = 0;
    if (libdeflate_gzip_decompress(decompressor, input.data(), input.size(), output.data(),
                                   output.size(), &made) != LIBDEFLATE_SUCCESS) {
      fail("libdeflate could not decompress the stream");
    }
    return made;
  };
  if (decompress() != original.size() ||
      std::memcmp(output.data(), original.data(), original.size()) != 0) {
    fail("libdeflate decompressed the stream wrongly");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(decompress());
    benchmark::ClobberMemory();
  }
  libdeflate_free_decompressor(decompressor);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
  state.counters["ratio"] = static_cast<double>(input.size()) / original.size();
}

template <typename Inflater>
void add_blocks_case(const char* group, const char* packed_by, const char* library, Packer packer,
                     bool check_crc) {
  // Gives names such as BgzfBlocksCrc/zlib-packed/isal, so a filter on the command line can pick a
  // group, packer or library.
  std::string name = std::string(group) + "/" + packed_by + "/" + library;
  benchmark::RegisterBenchmark(name.c_str(), bgzf_blocks<Inflater>, packer, check_crc)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Registered case by case so that the libraries' results for one case are side by side.
  for (bool check_crc : {false, true}) {
    const char* group = check_crc ? "BgzfBlocksCrc" : "BgzfBlocks";
    for (auto [packer, packed_by] : {std::pair{Packer::kLibdeflate, "libdeflate-packed"},
                                     std::pair{Packer::kZlib, "zlib-packed"}}) {
      add_blocks_case<LibdeflateBlocks>(group, packed_by, "libdeflate", packer, check_crc);
      add_blocks_case<ZlibBlocks>(group, packed_by, "zlib", packer, check_crc);
      add_blocks_case<IsalBlocks>(group, packed_by, "isal", packer, check_crc);
    }
  }
  benchmark::RegisterBenchmark("Crc32Only/libdeflate", crc32_blocks<LibdeflateBlocks>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Crc32Only/zlib", crc32_blocks<ZlibBlocks>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Crc32Only/isal", crc32_blocks<IsalBlocks>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("GzipStream/zlib", gzip_stream_zlib)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("GzipStream/isal", gzip_stream_isal)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("GzipWholeBuffer/libdeflate", gzip_whole_libdeflate)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
