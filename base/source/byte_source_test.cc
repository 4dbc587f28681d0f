// Inputs that are not regular files (pipes, FIFOs) are read through an unnamed temporary copy,
// in any format, and have no index path.
#include "base/source/byte_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "base/io/error.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::names_in;
using testing_support::ScratchDir;

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes `bytes` from a thread into the descriptor that `open_write_end` gives, then closes it.
class StreamWriter {
 public:
  // The thread starts while the object is being built, so bytes_ must be declared, and therefore
  // filled, before thread_.
  StreamWriter(std::string bytes, std::function<int()> open_write_end)
      : bytes_(std::move(bytes)), thread_([this, open = std::move(open_write_end)] {
          const int fd = open();
          // A write may take only part of the bytes, so the loop carries on from `written`; a
          // failed open skips it altogether.
          for (std::size_t written = 0; fd >= 0 && written < bytes_.size();) {
            const ssize_t put = ::write(fd, bytes_.data() + written, bytes_.size() - written);
            if (put <= 0) break;  // the reader has gone
            written += static_cast<std::size_t>(put);
          }
          if (fd >= 0) ::close(fd);
        }) {}
  // Waits for the writer, so the reading end must have been read out or closed by then, or the
  // writer could block for good.
  ~StreamWriter() { thread_.join(); }

 private:
  std::string bytes_;
  std::thread thread_;
};

class ByteSourceTest : public testing_support::ScratchDirTest {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // a failed test leaves the writer to fail with EPIPE
    ::setenv("TMPDIR", temporary_folder_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  std::string compressed(const std::string& bytes, const std::string& tool) {
    if (tool.empty()) return bytes;
    const std::string plain = scratch_.write("plain", bytes);
    const std::string command = tool + " -c '" + plain + "' > '" + path("compressed") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ScratchDir::read(path("compressed"));
  }

  // Kept apart from scratch_, so that the only names to turn up in it would be those of temporary
  // copies.
  ScratchDir temporary_;
  const std::string temporary_folder_ = temporary_.folder();
};

TEST_F(ByteSourceTest, PipeOrFifoIsReadInAnyFormatThroughACopyWithoutIndexPath) {
  std::string bytes = ">chr1 piped\n";
  // 40000 lines of 61 bytes, about 2.4 MB, are far more than a pipe usually holds. The plain case
  // therefore works only if the writer runs beside the reader.
  for (int line = 0; line < 40000; ++line) bytes += std::string(60, "ACGT"[line % 4]) + "\n";
  const std::string fifo = path("in.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string tool : {"", "gzip", "bgzip"}) {
    if (!tool.empty() && !have(tool.c_str())) continue;
    for (const bool through_fifo : {false, true}) {
      SCOPED_TRACE((tool.empty() ? "plain" : tool) + (through_fifo ? " through a FIFO" : ""));
      int pipe_fds[2];
      ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
      const std::string input = through_fifo ? fifo : "/dev/fd/" + std::to_string(pipe_fds[0]);
      std::unique_ptr<ByteSource> source;
      {
        // Compression is done before the thread starts. The FIFO is opened inside the thread,
        // because opening it for writing blocks until a reader opens it too.
        StreamWriter writer(compressed(bytes, tool), [&] {
          return through_fifo ? ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC) : pipe_fds[1];
        });
        // The writer closes the pipe's write end only when it uses it; with a FIFO nobody else
        // would.
        if (through_fifo) ::close(pipe_fds[1]);
        // Returns only after the stream has ended, because the copy is made first. The checks
        // below can thus run with the writer and the pipe gone.
        source = open_byte_source(input);
        ::close(pipe_fds[0]);
      }

      EXPECT_EQ(source->path(), input);
      EXPECT_FALSE(source->has_index_path());
      EXPECT_EQ(source->has_random_access(), tool != "gzip");
      EXPECT_EQ(source->block_index().empty(), tool != "bgzip");
      EXPECT_EQ(source->size(), bytes.size());
      std::string read(bytes.size(), '\0');
      EXPECT_EQ(source->read_at(read.data(), read.size(), 0), bytes.size());
      EXPECT_TRUE(read == bytes);
      // The source is still open here, so this shows that its copy has no name even while in use.
      EXPECT_TRUE(names_in(temporary_folder_).empty());
    }
  }
}

TEST_F(ByteSourceTest, RegularFileHasItsIndexPathAndPipedDamageNamesThePathGiven) {
  const std::string file = scratch_.write("in.fa", ">r\nAC\n");
  EXPECT_TRUE(open_byte_source(file)->has_index_path());

  // Comes after the first check, which needs no tool and so runs everywhere.
  if (!have("gzip")) GTEST_SKIP() << "gzip is needed";
  const std::string gzip = compressed(">r\nACGTACGT\n", "gzip");
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const std::string input = "/dev/fd/" + std::to_string(pipe_fds[0]);
  std::string message;
  {
    // The gzip trailer has 8 bytes; dropping 5 leaves the compressed data whole and cuts only the
    // trailer.
    StreamWriter writer(gzip.substr(0, gzip.size() - 5), [&] { return pipe_fds[1]; });
    // Opening looks at the first bytes alone, so it takes size(), which decompresses to the end,
    // to meet the damage.
    message = error_of([&] { (void)open_byte_source(input)->size(); });
    ::close(pipe_fds[0]);
  }
  EXPECT_EQ(
      message,
      "'" + input + "' is truncated: the gzip data ends in the middle of the member at byte 0");
}

}  // namespace
}  // namespace fasplice
