/*
 * Feeds copy_stream_to_unnamed_file from a pipe and a socket and reads the copy back, then makes
 * the folder and the stream fail in turn. TMPDIR steers the copy into the scratch folder, whose
 * listing shows whether a name was left, or to a folder that does not exist. That variable belongs
 * to the whole process, so it is put back at the end of each scope.
 */
#include "base/io/stream_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/io/error.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::names_in;

// Sets TMPDIR for one test.
class ScopedTemporaryFolder {
 public:
  explicit ScopedTemporaryFolder(const std::string& folder) {
    if (const char* previous = ::getenv("TMPDIR")) previous_ = previous;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  // A TMPDIR that was set but empty comes back as unset, which temporary_folder() treats alike.
  ~ScopedTemporaryFolder() {
    if (previous_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", previous_.c_str(), 1);
    }
  }

 private:
  std::string previous_;
};

class StreamCopyTest : public testing_support::ScratchDirTest {};

TEST_F(StreamCopyTest, PipeOrSocketIsCopiedWholeIntoAFileThatNoFolderLists) {
  ScopedTemporaryFolder temporary(folder_);
  std::string bytes(3 * (1 << 20) + 17, '\0');  // pieces of 1 MiB and a remainder
  // The pattern repeats after 251 bytes, which does not divide 1 MiB, so a lost or swapped piece
  // changes the content.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  for (const bool socket : {false, true}) {  // a socket takes the way without splice
    SCOPED_TRACE(socket ? "socket" : "pipe");
    int fds[2];
    ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds)
                     : ::pipe2(fds, O_CLOEXEC),
              0);
    // A non-blocking read end: the copy waits for data rather than taking EAGAIN for an error.
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    // A thread is needed because the data exceeds a pipe's usual buffer and the write would block.
    // The delay lets the copy meet an empty stream first, and the close gives it its end.
    std::thread writer([&] {
      ::usleep(20 * 1000);
      write_all(fds[1], bytes.data(), bytes.size(), "writer");
      ::close(fds[1]);
    });

    FileDescriptor copy = copy_stream_to_unnamed_file(fds[0], "/dev/fd/63");
    writer.join();
    ::close(fds[0]);

    EXPECT_TRUE(names_in(folder_).empty());
    EXPECT_EQ(file_size(copy.get(), "copy"), bytes.size());
    std::string copied(bytes.size(), '\0');
    EXPECT_EQ(pread_full(copy.get(), copied.data(), copied.size(), 0, "copy"), bytes.size());
    EXPECT_TRUE(copied == bytes);
  }
}

TEST_F(StreamCopyTest, ErrorsNameTheStreamAndTheFolder) {
  {
    const std::string missing = path("missing");
    ScopedTemporaryFolder temporary(missing);
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    ::close(pipe_fds[1]);
    EXPECT_EQ(error_of([&] { (void)copy_stream_to_unnamed_file(pipe_fds[0], "/dev/fd/63"); }),
              "cannot copy '/dev/fd/63' to a temporary file in '" + missing +
                  "': No such file or directory");
    ::close(pipe_fds[0]);
  }
  ScopedTemporaryFolder temporary(folder_);
  // Neither end is a pipe, so splice gives EINVAL and the copy falls back to read, which fails
  // with EISDIR.
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(error_of([&] { (void)copy_stream_to_unnamed_file(folder, "in.fa"); }),
            "cannot read 'in.fa': Is a directory");
  ::close(folder);
}

}  // namespace
}  // namespace fasplice
