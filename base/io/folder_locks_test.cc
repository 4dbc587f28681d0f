#include "base/io/folder_locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

class FolderLocksTest : public testing_support::ScratchDirTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(path("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("b").c_str(), 0755), 0);
  }
};

// A second holder of the same folders, in another process: it says which folder it waits for,
// then waits until the first lets go, and takes them all.
TEST_F(FolderLocksTest, SecondHolderSaysWhatItWaitsForAndWaitsUntilTheFirstEnds) {
  int go[2], notes[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(notes), 0);
  ASSERT_EQ(::pipe(done), 0);
  // Forked before the first holder locks: a lock is shared by every copy of its descriptor.
  const pid_t second = ::fork();
  if (second == 0) {
    ::alarm(20);
    char byte;
    if (::read(go[0], &byte, 1) != 1) ::_exit(4);
    const FolderLocks locks({path("a"), path("b")}, [&](const std::string& folder) {
      const std::string note = folder + "\n";
      if (::write(notes[1], note.data(), note.size()) < 0) ::_exit(3);
    });
    ::_exit(::write(done[1], "d", 1) == 1 ? 0 : 2);
  }
  auto first = std::make_unique<FolderLocks>(
      std::vector<std::string>{path("b"), path("a"), path("a") + "/."},
      [](const std::string&) { ADD_FAILURE() << "the first holder waited"; });
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[0]);
  ::close(go[1]);
  ::close(notes[1]);
  ::close(done[1]);
  char buffer[4096];
  const ssize_t got = ::read(notes[0], buffer, sizeof buffer);
  ASSERT_GT(got, 0);
  // The folders are taken in the order of their inodes: the note names the first.
  struct stat a, b;
  ASSERT_EQ(::stat(path("a").c_str(), &a), 0);
  ASSERT_EQ(::stat(path("b").c_str(), &b), 0);
  const std::string first_folder = a.st_ino < b.st_ino ? path("a") : path("b");
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), first_folder + "\n");
  ::usleep(100 * 1000);
  EXPECT_EQ(::waitpid(second, nullptr, WNOHANG), 0) << "the second holder did not wait";

  first.reset();
  EXPECT_EQ(::read(done[0], buffer, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(::read(notes[0], buffer, sizeof buffer), 0) << "more than one note";
  ::close(notes[0]);
  ::close(done[0]);
}

// Folders that cannot be locked order nothing: they are passed over, and the run goes on to
// report its own errors there; the others are held.
TEST_F(FolderLocksTest, PassesOverFoldersThatCannotBeLockedAndHoldsTheOthers) {
  testing_support::write_file(path("file"), "");
  const FolderLocks locks({path("missing"), path("file"), path("a")},
                          [](const std::string&) { ADD_FAILURE() << "waited"; });
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    // Found busy: ends the child at once, without waiting.
    const FolderLocks probe({path("a")}, [](const std::string&) { ::_exit(0); });
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "'a' was not held: " << status;
}

}  // namespace
}  // namespace fasplice
