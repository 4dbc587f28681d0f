/*
 * Opens an input and picks the source class that fits its first bytes. open_as_file gives a
 * regular file in every case, copying a stream first, so the format check and the sources can read
 * at any offset. Whether a copy was made travels along as a flag and ends up in the type of the
 * source, which answers has_index_path.
 */
#include "base/source/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/io/error.h"
#include "base/io/posix_io.h"
#include "base/io/stream_copy.h"
#include "base/source/bgzf_blocks.h"
#include "base/source/bgzf_source.h"
#include "base/source/gzip_magic.h"
#include "base/source/gzip_stream_source.h"
#include "base/source/plain_file_source.h"

namespace fasplice {
namespace {

// A source read from a temporary copy of a stream: nothing beside its path is its index.
template <class Source>
class CopiedStreamSource final : public Source {
 public:
  using Source::Source;
  bool has_index_path() const override { return false; }
};

// Turns the run-time flag into a choice of class; both branches pass the same arguments to the
// same constructor.
template <class Source, class... Arguments>
std::unique_ptr<ByteSource> make_source(bool has_index_path, Arguments&&... arguments) {
  if (has_index_path) return std::make_unique<Source>(std::forward<Arguments>(arguments)...);
  return std::make_unique<CopiedStreamSource<Source>>(std::forward<Arguments>(arguments)...);
}

FileDescriptor open_input(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
    // No socket opens by name; /dev/stdin may still lead to one that this process holds.
    FileDescriptor own = duplicate_own_descriptor(path, O_RDONLY);
    if (own.is_open()) return own;
  }
  return open_for_reading(path);
}

}  // namespace

FileDescriptor open_as_file(const std::string& path, bool& copied) {
  FileDescriptor file = open_input(path);
  struct stat info;
  // Asks the open descriptor, not the path, so the answer is about the very file that will be
  // read.
  if (::fstat(file.get(), &info) != 0) throw_system_error("cannot stat " + in_quotes(path), errno);
  copied = !S_ISREG(info.st_mode);
  if (copied) file = copy_stream_to_unnamed_file(file.get(), path);
  return file;
}

std::unique_ptr<ByteSource> open_byte_source(const std::string& path) {
  bool copied = false;
  FileDescriptor file = open_as_file(path, copied);
  const bool regular = !copied;

  // Room for the 12 fixed header bytes and one 6-byte "BC" subfield, which is what
  // starts_bgzf_block needs to see.
  unsigned char magic[18];
  std::size_t got = pread_full(file.get(), reinterpret_cast<char*>(magic), sizeof magic, 0, path);
  // BGZF must be tried first, since its blocks are gzip members and would pass the next test as
  // well. An empty file fails both tests and is opened as plain.
  if (starts_bgzf_block(magic, got)) {
    std::vector<BgzfBlock> blocks = list_bgzf_blocks(file.get(), path);
    return make_source<BgzfSource>(regular, path, std::move(file), std::move(blocks));
  }
  if (starts_gzip_member(magic, got)) {
    return make_source<GzipStreamSource>(regular, path, std::move(file));
  }
  return make_source<PlainFileSource>(regular, path, std::move(file));
}

}  // namespace fasplice
