// Compresses a file into BGZF through BgzfWriter with a deflater of the library named on the
// command line, for bench/compression_benchmark.sh:
//   bgzf_compress libdeflate|isal|zlib LEVEL THREADS INPUT OUTPUT
// The program itself links libdeflate only; ISA-L and zlib are here to be measured against it.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/io/error.h"
#include "base/io/posix_io.h"
#include "base/io/replacing_file.h"
#include "fasta/compress/bgzf_writer.h"

namespace fasplice {
namespace {

// igzip levels 0 to 3, each with the level buffer size that igzip_lib.h recommends.
class IsalDeflater : public BlockDeflater {
 public:
  explicit IsalDeflater(int level) : level_(level) {
    static constexpr std::size_t kLevelBufferBytes[] = {
        ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    // Checked before the level indexes the table.
    if (level < 0 || level > ISAL_DEF_MAX_LEVEL) throw Error("igzip levels are 0 to 3");
    level_buffer_.resize(kLevelBufferBytes[level]);
  }

  // Compresses one block in a single call and returns its size, or 0 on failure, such as output
  // that does not fit; a real DEFLATE stream is never empty, so 0 cannot be mistaken for one. The
  // level buffer is shared by all calls, so one object serves one call at a time.
  std::size_t deflate(const char* input, std::size_t size, unsigned char* output,
                      std::size_t capacity) override {
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    stream.level = static_cast<std::uint32_t>(level_);
    stream.level_buf = level_buffer_.data();
    stream.level_buf_size = static_cast<std::uint32_t>(level_buffer_.size());
    // Raw DEFLATE, with no header or trailer from the library.
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input));
    stream.avail_in = static_cast<std::uint32_t>(size);
    stream.next_out = output;
    stream.avail_out = static_cast<std::uint32_t>(capacity);
    if (isal_deflate_stateless(&stream) != COMP_OK) return 0;
    return stream.total_out;
  }

  std::uint32_t crc32(const char* data, std::size_t size) override {
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data), size);
  }

 private:
  int level_;
  std::vector<std::uint8_t> level_buffer_;
};

// Raw DEFLATE with the window and memory settings that bgzip uses with zlib.
class ZlibDeflater : public BlockDeflater {
 public:
  // The stream is set up once and kept for all blocks; -15 asks for raw DEFLATE with a 32 KiB
  // window, and 8 is the memory level. When this throws, the destructor does not run.
  explicit ZlibDeflater(int level) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw Error("zlib refuses level " + std::to_string(level));
    }
  }
  ~ZlibDeflater() override { deflateEnd(&stream_); }
  // A copied z_stream would share zlib's internal state, which both copies would then try to free.
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

  std::size_t deflate(const char* input, std::size_t size, unsigned char* output,
                      std::size_t capacity) override {
    // Drops the previous block's history and zeroes total_out, which is returned below, while
    // keeping the memory and the level.
    deflateReset(&stream_);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = output;
    stream_.avail_out = static_cast<uInt>(capacity);
    // Z_FINISH in one call reaches Z_STREAM_END only if all the output fitted. The `::` gets past
    // the method of the same name.
    if (::deflate(&stream_, Z_FINISH) != Z_STREAM_END) return 0;
    return stream_.total_out;
  }

  std::uint32_t crc32(const char* data, std::size_t size) override {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
  }

 private:
  // Zeroed, so that deflateInit2() picks zlib's own allocator.
  z_stream stream_ = {};
};

// An unknown library fails here, but a bad level for isal or zlib only when the factory makes a
// deflater. The lambdas copy `level`, as they outlive this call.
DeflaterFactory deflater_factory(const std::string& library, int level) {
  if (library == "libdeflate") return [level] { return make_libdeflate_deflater(level); };
  if (library == "isal") return [level] { return std::make_unique<IsalDeflater>(level); };
  if (library == "zlib") return [level] { return std::make_unique<ZlibDeflater>(level); };
  throw Error("unknown library '" + library + "': libdeflate, isal or zlib");
}

// Reads the input in pieces of up to 1 MiB, hands them to the writer in order, and commits the
// output only after the writer has finished; an exception on the way skips the commit.
void compress(const DeflaterFactory& make_deflater, unsigned threads, const std::string& input,
              const std::string& output) {
  constexpr std::size_t kReadBufferBytes = std::size_t{1} << 20;
  FileDescriptor in = open_for_reading(input);
  ReplacingFile out = ReplacingFile::create(output);
  BgzfWriter writer(out, make_deflater, threads);
  std::vector<char> buffer(kReadBufferBytes);
  std::uint64_t offset = 0;
  // A read of 0 bytes is the end; an empty input goes straight to finish().
  while (std::size_t got = pread_full(in.get(), buffer.data(), buffer.size(), offset, input)) {
    writer.write(buffer.data(), got);
    offset += got;
  }
  writer.finish();
  out.commit();
}

}  // namespace
}  // namespace fasplice

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s libdeflate|isal|zlib LEVEL THREADS INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  try {
    fasplice::compress(fasplice::deflater_factory(argv[1], std::atoi(argv[2])),
                       static_cast<unsigned>(std::atoi(argv[3])), argv[4], argv[5]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bgzf_compress: %s\n", error.what());
    return 1;
  }
  return 0;
}
