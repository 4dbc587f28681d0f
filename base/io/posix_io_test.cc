/*
 * Checks two ways of obtaining a descriptor: opening an optional file that must be regular, and
 * duplicating a descriptor that this process already holds. Both tests run a table of paths
 * against real files, links, a FIFO and sockets, and compare the outcome with the expected error
 * text or open state.
 */
#include "base/io/posix_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/io/error.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::write_file;

class PosixIoTest : public testing_support::ScratchDirTest {};

TEST_F(PosixIoTest, OptionalFileIsOpenedOnlyWhenRegularAndNeverWaits) {
  write_file(path("index.fai"), "chr1\t4\t6\t4\t5\n");
  // The link target is relative, so it resolves beside the link, whatever the current folder is.
  ASSERT_EQ(::symlink("index.fai", path("link.fai").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("fifo.fai").c_str(), 0600), 0);  // no writer: a plain open would wait
  ASSERT_EQ(::mkdir(path("folder.fai").c_str(), 0700), 0);

  for (const std::string name : {"index.fai", "link.fai"}) {
    FileDescriptor file = open_regular_file_for_reading(path(name));
    char bytes[32] = {};
    // The line written above is 13 bytes long and the buffer holds 32, so the read reaches the end
    // of the file and returns the shorter count.
    EXPECT_EQ(pread_full(file.get(), bytes, sizeof bytes, 0, name), 13u) << name;
  }
  const struct {
    std::string path;
    std::string reason;
  } refused[] = {
      {path("fifo.fai"), "not a regular file"},
      {path("folder.fai"), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {path("missing.fai"), "No such file or directory"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(error_of([&] { (void)open_regular_file_for_reading(c.path); }),
              "cannot open '" + c.path + "': " + c.reason);
  }
}

TEST_F(PosixIoTest, OwnDescriptorIsDuplicatedOnlyThroughFdLinksForItsAccessMode) {
  int sockets[2];
  // A socket cannot be opened again through its /dev/fd name, so an open result for it can only
  // come from duplication. It is readable and writable, which lets the cases below ask for either
  // access mode.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  write_file(path("plain"), "");
  const int read_only = ::open(path("plain").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  const struct {
    std::string path;
    int access_mode;
    bool duplicated;
  } cases[] = {
      {"/dev/fd/" + std::to_string(sockets[1]), O_WRONLY, true},
      {"/proc/self/fd/" + std::to_string(sockets[1]), O_RDONLY, true},
      {"/dev/fd/" + std::to_string(read_only), O_RDONLY, true},
      {"/dev/fd/" + std::to_string(read_only), O_WRONLY, false},
      {path("plain"), O_RDONLY, false},  // a name, not a descriptor of this process
      {"/dev/fd/999999", O_RDONLY, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileDescriptor duplicate = duplicate_own_descriptor(c.path, c.access_mode);
    EXPECT_EQ(duplicate.is_open(), c.duplicated);
    if (!duplicate.is_open()) continue;
    struct stat original_info, duplicate_info;
    // stat follows the descriptor link to the open file itself, so equal inode numbers show that
    // the duplicate refers to the same file.
    ASSERT_EQ(::stat(c.path.c_str(), &original_info), 0);
    ASSERT_EQ(::fstat(duplicate.get(), &duplicate_info), 0);
    EXPECT_EQ(duplicate_info.st_ino, original_info.st_ino);
    EXPECT_NE(::fcntl(duplicate.get(), F_GETFD) & FD_CLOEXEC, 0);
  }
  // These are plain integers without an owner, unlike the duplicates, which close at the end of
  // each pass.
  for (const int fd : {sockets[0], sockets[1], read_only}) ::close(fd);
}

}  // namespace
}  // namespace fasplice
